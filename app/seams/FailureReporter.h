// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// Tells the user that a step failed; tests put a recorder in its place.
class FailureReporter
{
public:
    virtual ~FailureReporter() = default;

    // window is the window whose action failed; details, if any, are what the user may look
    // into further, such as a program's own last words.
    virtual void report(QWidget *window, const QString &message, const QString &details = {}) = 0;
};
