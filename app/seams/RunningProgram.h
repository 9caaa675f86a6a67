// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

// A program a start began, as the windows see it until it ends: its process, and how it ended.
// Tests make one and emit ended() themselves.
class RunningProgram : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual qint64 pid() const = 0;

Q_SIGNALS:
    // failure is empty when the program exited with status 0.
    void ended(const QString &failure);
};
