// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWidget;

// What differs from one desktop to another, in one place: whether it has an X server, keeping
// Kestrova's small windows off its taskbar, and telling it that a program starts, so that it
// shows its own feedback and keeps the focus where the user is, and hearing when the program's
// first window shows. X11Desktop is the real one; NoDesktop stands where there is none, and tests
// record what is asked of it.
class Desktop : public QObject
{
    Q_OBJECT

public:
    struct Launch
    {
        QString name;        // what the user calls it: the emulator's name, or the program's
        QString binary;      // the file name of the program that runs
        QString description; // a sentence for the desktop to show
        QString windowClass; // the WM_CLASS its windows are expected to carry; may be empty
    };

    // Whether an X server accepts a connection on this display. Asked before the application
    // is made, to choose Qt's platform.
    virtual bool xServerAnswersAt(const QByteArray &display) const = 0;
    // Keeps a window out of the taskbar; called before each time it is shown.
    virtual void keepOffTaskbar(QWidget *window) = 0;

    // Announces a start, with the time the server has now: the user's action is being handled.
    // Gives the start's id, empty where there is no desktop to announce it to. Called before
    // the program starts, so that nothing the program does is missed.
    virtual QByteArray begin(const Launch &launch) = 0;
    // Watches for the start's first top-level window, as FirstWindowRule tells it from the
    // window's facts: of process pid or one it started, naming id as its startup id, or naming
    // no process of a start and carrying windowClass. A toolkit or the desktop saying that the
    // start is over ends the watch as well.
    virtual void watch(const QByteArray &id, qint64 pid, const QString &windowClass) = 0;
    // The start is over, whatever ended it: the desktop's feedback ends, and the watch.
    virtual void end(const QByteArray &id) = 0;

Q_SIGNALS:
    void windowShown(const QByteArray &id);
};
