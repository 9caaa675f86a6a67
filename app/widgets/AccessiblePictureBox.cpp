// SPDX-License-Identifier: MIT
#include "app/widgets/AccessiblePictureBox.h"

#include "app/widgets/PictureBox.h"

AccessiblePictureBox::AccessiblePictureBox(PictureBox *box)
    : QAccessibleWidget(box, QAccessible::Button)
{}

QStringList AccessiblePictureBox::actionNames() const
{
    return {pressAction()};
}

void AccessiblePictureBox::doAction(const QString &actionName)
{
    if (actionName != pressAction())
        return QAccessibleWidget::doAction(actionName);
    // Queued, so the call returns at once: a failure's message box runs a loop of its own, and
    // the screen reader's call would wait until the user closed it.
    QMetaObject::invokeMethod(static_cast<PictureBox *>(widget()), &PictureBox::click,
                              Qt::QueuedConnection);
}

QStringList AccessiblePictureBox::keyBindingsForAction(const QString &actionName) const
{
    const QKeySequence key = static_cast<const PictureBox *>(widget())->shortcut();
    if (actionName != pressAction() || key.isEmpty())
        return QAccessibleWidget::keyBindingsForAction(actionName);
    return {key.toString(QKeySequence::NativeText)};
}
