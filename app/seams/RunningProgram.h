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
    // Its start is over: the end of what it writes to its standard error is no longer wanted.
    virtual void forgetErrorOutput() {}

Q_SIGNALS:
    // failure is empty when the program exited with status 0; errorOutput is then empty too,
    // else the last lines the program wrote to its standard error, where they are known.
    void ended(const QString &failure, const QString &errorOutput = {});
};
