// SPDX-License-Identifier: MIT
#include "app/widgets/AccessibleWindow.h"

#include <vector>

AccessibleWindow::AccessibleWindow(QWidget *window) : QAccessibleWidget(window, QAccessible::Window)
{}

QAccessibleInterface *AccessibleWindow::child(int index) const
{
    return readingOrder().value(index);
}

int AccessibleWindow::indexOfChild(const QAccessibleInterface *child) const
{
    return static_cast<int>(readingOrder().indexOf(child));
}

// Qt answers the first child whose rectangle holds the point; a control made or raised later
// lies on top of the ones before it, as a ">>" button on its slot's picture.
QAccessibleInterface *AccessibleWindow::childAt(int x, int y) const
{
    for (int i = QAccessibleWidget::childCount() - 1; i >= 0; --i) {
        QAccessibleInterface *control = QAccessibleWidget::child(i);
        if (control && control->isValid() && !control->state().invisible &&
            control->rect().contains(x, y))
            return control;
    }
    return nullptr;
}

// Screen readers that find the control at a point by walking the children in order (Orca's
// mouse review) take the first that holds it: the one on top must come first.
QList<QAccessibleInterface *> AccessibleWindow::readingOrder() const
{
    const int count = QAccessibleWidget::childCount();
    QList<QAccessibleInterface *> stacked; // bottom first
    for (int i = 0; i < count; ++i)
        stacked << QAccessibleWidget::child(i);
    const auto liesOn = [&](int above, int below) {
        return stacked[above] && stacked[below] &&
               stacked[below]->rect().contains(stacked[above]->rect().center());
    };

    QList<QAccessibleInterface *> order;
    std::vector<bool> placed(static_cast<std::size_t>(count));
    const auto place = [&](int i) {
        order << stacked[i];
        placed[static_cast<std::size_t>(i)] = true;
    };
    for (int below = 0; below < count; ++below) {
        if (placed[static_cast<std::size_t>(below)])
            continue;
        for (int above = count - 1; above > below; --above) {
            if (!placed[static_cast<std::size_t>(above)] && liesOn(above, below))
                place(above);
        }
        place(below);
    }
    return order;
}
