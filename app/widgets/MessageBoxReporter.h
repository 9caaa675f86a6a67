// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/FailureReporter.h"

// Reports a failure on standard error and in a message box over the failing window.
class MessageBoxReporter : public FailureReporter
{
public:
    void report(QWidget *window, const QString &message) override;
};
