// SPDX-License-Identifier: MIT
#pragma once

#include "app/desktop/FirstWindowRule.h"

#include <QByteArray>
#include <QObject>

// A second watch for a start's first window, beside the desktop's own: where the program's window
// may show where the desktop's watch cannot see it, as a native Wayland window under XWayland.
class WindowWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The start's program runs: its window is looked for from now on.
    virtual void watch(const FirstWindowRule::Start &start) = 0;
    // The start is over, whatever ended it.
    virtual void forget(const QByteArray &id) = 0;

Q_SIGNALS:
    void windowShown(const QByteArray &id);
};
