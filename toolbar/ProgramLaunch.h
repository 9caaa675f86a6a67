// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class RunningProgram;
class Desktop;

// One start of a slot's program, from the user's click until the program's first window shows,
// the program ends, or 30 seconds pass, whichever comes first; then the desktop's startup
// notification ends too. It deletes itself after over().
class ProgramLaunch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds longest{30};

    // id is the start's startup notification id (empty where there is none), windowClass the
    // class its windows are expected to carry; program is the running program.
    ProgramLaunch(Desktop &desktop, const QByteArray &id, const QString &windowClass,
                  RunningProgram &program, QObject *parent);
    // Kestrova ends: the desktop's feedback ends with it.
    ~ProgramLaunch() override;

Q_SIGNALS:
    // failure tells how the program ended if it ended with a failure before it showed a
    // window, and errorOutput the last lines it wrote to its standard error; both are empty
    // otherwise.
    void over(const QString &failure, const QString &errorOutput);

private:
    void finish(const QString &failure, const QString &errorOutput = {});

    Desktop &m_desktop;
    QPointer<RunningProgram> m_program;
    QByteArray m_id;
    QTimer *m_deadline;
    bool m_over = false;
};
