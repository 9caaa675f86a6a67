// SPDX-License-Identifier: MIT
#include "app/widgets/AccessiblePictureBox.h"

#include "app/widgets/PictureBox.h"

AccessiblePictureBox::AccessiblePictureBox(PictureBox *box)
    : QAccessibleWidget(box, QAccessible::Button)
{}

QAccessible::State AccessiblePictureBox::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = static_cast<const PictureBox *>(widget())->isBusy();
    return state;
}

QStringList AccessiblePictureBox::actionNames() const
{
    if (static_cast<const PictureBox *>(widget())->takesFiles())
        return {pressAction(), PictureBox::chooseFilesName()};
    return {pressAction()};
}

void AccessiblePictureBox::doAction(const QString &actionName)
{
    auto *box = static_cast<PictureBox *>(widget());
    // Queued, so the call returns at once: a failure's message box, or the file dialog, runs a
    // loop of its own, and the screen reader's call would wait until the user closed it.
    if (actionName == pressAction())
        QMetaObject::invokeMethod(box, &PictureBox::click, Qt::QueuedConnection);
    else if (actionName == PictureBox::chooseFilesName() && box->takesFiles())
        QMetaObject::invokeMethod(box, &PictureBox::chooseFiles, Qt::QueuedConnection);
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList AccessiblePictureBox::keyBindingsForAction(const QString &actionName) const
{
    const QKeySequence key = static_cast<const PictureBox *>(widget())->shortcut();
    if (actionName != pressAction() || key.isEmpty())
        return QAccessibleWidget::keyBindingsForAction(actionName);
    return {key.toString(QKeySequence::NativeText)};
}
