// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

// A window built on a plain QWidget as assistive technology sees it: a window, where Qt would
// take it for the client area of one, and the control under a point is the one on top.
class AccessibleWindow : public QAccessibleWidget
{
public:
    explicit AccessibleWindow(QWidget *window);

    QAccessibleInterface *childAt(int x, int y) const override;
};
