// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class PictureBox;

// A picture box as assistive technology sees it: a button whose Press starts the slot's program
// as a click does, though the box takes no keyboard focus.
class AccessiblePictureBox : public QAccessibleWidget
{
public:
    explicit AccessiblePictureBox(PictureBox *box);

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};
