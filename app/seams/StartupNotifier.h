// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Tells the desktop that a program is starting, so that it shows its own feedback and keeps the
// focus where the user is, and tells Kestrova when the program's first window shows. Tests put a
// recorder in its place.
class StartupNotifier : public QObject
{
    Q_OBJECT

public:
    struct Launch
    {
        QString name;        // what the user calls it: the emulator's name, or the file's
        QString binary;      // the program file's name
        QString description; // a sentence for the desktop to show
        QString windowClass; // the WM_CLASS its windows are expected to carry; may be empty
    };

    // Announces a start, with the time the server has now: the user's action is being handled.
    // Gives the start's id, empty where Kestrova has no X server to announce it on.
    virtual QByteArray begin(const Launch &launch) = 0;
    // Watches for the start's first top-level window: one of process pid or a process it started,
    // one that names id as its startup id, on itself or its client leader, or one that names no
    // process of a start and carries the launch's window class. A toolkit that says the start is
    // over ends the watch as well.
    virtual void watch(const QByteArray &id, qint64 pid) = 0;
    // The start is over, whatever ended it: the desktop's feedback ends, and the watch.
    virtual void end(const QByteArray &id) = 0;

Q_SIGNALS:
    void windowShown(const QByteArray &id);
};
