// SPDX-License-Identifier: MIT
#include "app/widgets/AccessibleWindow.h"

AccessibleWindow::AccessibleWindow(QWidget *window) : QAccessibleWidget(window, QAccessible::Window)
{}

// Qt answers the first child whose rectangle holds the point; a control made or raised later
// lies on top of the ones before it, as a ">>" button on its slot's picture.
QAccessibleInterface *AccessibleWindow::childAt(int x, int y) const
{
    for (int i = childCount() - 1; i >= 0; --i) {
        QAccessibleInterface *control = child(i);
        if (control && control->isValid() && !control->state().invisible &&
            control->rect().contains(x, y))
            return control;
    }
    return nullptr;
}
