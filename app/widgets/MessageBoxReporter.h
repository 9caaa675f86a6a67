// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/FailureReporter.h"

// Reports a failure on standard error and in a message box over the failing window.
class MessageBoxReporter : public FailureReporter
{
public:
    // The details are shown in the box only: they come from what has reached standard error.
    void report(QWidget *window, const QString &message, const QString &details = {}) override;
};
