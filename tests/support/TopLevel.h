// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QWidget>

// The top-level window with this object name, such as a settings window the toolbar made.
inline QWidget *topLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}
