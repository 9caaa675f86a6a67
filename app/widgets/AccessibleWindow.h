// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

// A window built on a plain QWidget as assistive technology sees it: a window, where Qt would
// take it for the client area of one, whose control on top of another comes first, among its
// children as at a point.
class AccessibleWindow : public QAccessibleWidget
{
public:
    explicit AccessibleWindow(QWidget *window);

    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    // Qt's children, bottom first, each moved just after the ones lying on it.
    QList<QAccessibleInterface *> readingOrder() const;
};
