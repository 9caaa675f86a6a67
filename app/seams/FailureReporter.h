// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// Tells the user that a step failed; tests put a recorder in its place.
class FailureReporter
{
public:
    virtual ~FailureReporter() = default;

    // window is the window whose action failed.
    virtual void report(QWidget *window, const QString &message) = 0;
};
