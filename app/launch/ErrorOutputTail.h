// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The end of what a started program wrote to its standard error, read from its relay while the
// start lasts: a bounded amount, whatever the program writes. Where no relay could be started it
// reads the program's standard error itself, and passes everything on to Kestrova's.
class ErrorOutputTail : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kept = 2048; // bytes
    static constexpr int lines = 10;

    enum Mode { Keeping, Forwarding };

    // Takes the pipe's read end, and closes it when done.
    ErrorOutputTail(int fd, Mode mode, QObject *parent = nullptr);
    ~ErrorOutputTail() override;

    bool isFinished() const { return m_fd < 0; }
    // The last lines of what came, without a line cut at the start of what was kept.
    QString lastLines() const;
    // The end is no longer wanted. A relay's pipe is closed: the relay goes on alone. Forwarding
    // goes on until the program's end of the pipe closes, and the object then deletes itself.
    void letGo();

Q_SIGNALS:
    // The relay has ended, or closed its end: everything the program wrote has come.
    void finished();

private:
    void read();
    void close();

    int m_fd;
    Mode m_mode;
    bool m_keeping = true;
    QSocketNotifier *m_notifier;
    QByteArray m_kept;
    bool m_cut = false; // what was kept starts in the middle of a line
};
