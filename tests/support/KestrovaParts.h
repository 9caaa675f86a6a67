// SPDX-License-Identifier: MIT
#pragma once

#include "app/widgets/PictureBox.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowData.h"
#include "toolbar/ToolbarWindow.h"
#include "toolbar/ToolbarWindowData.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>

// Kestrova's windows and controls as tests speak of them: by what they are and their slot
// (slots count from 1, top to bottom). A finder gives the part or, where Kestrova lacks it,
// ends the test run with a message that names the part: no later step could be checked.
namespace Parts {

// The texts a settings window's fields hold until the user changes them.
inline const QString pathPrompt = QString::fromLatin1(SettingsWindowData::pathPrompt);
inline const QString namePrompt = QString::fromLatin1(SettingsWindowData::namePrompt);

// Where the toolbar window's client area opens.
inline QRect toolbarArea()
{
    constexpr ToolbarWindowData::Place place = ToolbarWindowData::place;
    return QRect(place.x, place.y, place.width, place.height);
}

// The design of the slot's settings window: its client area's place, its frame, its tab order.
inline const SettingsWindowData::Window &settingsDesign(int slot)
{
    return SettingsWindowData::windows.at(static_cast<std::size_t>(slot - 1));
}

inline QRect settingsArea(int slot)
{
    const SettingsWindowData::Window &design = settingsDesign(slot);
    return QRect(design.x, design.y, design.width, design.height);
}

// A point on the slot's picture, clear of its ">>" button, in the toolbar window.
inline QPoint pictureSpot(int slot)
{
    return QPoint(40, 40 * (slot - 1) + 20);
}

namespace Detail {

inline QWidget *topLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

template <typename Part> Part *found(Part *part, const QString &role, const QString &name)
{
    if (!part)
        qFatal("Kestrova has no %s (object name \"%s\")", qPrintable(role), qPrintable(name));
    return part;
}

template <typename Part> Part *topLevelPart(const QString &role, const QString &name)
{
    return found(qobject_cast<Part *>(topLevel(name)), role, name);
}

template <typename Part>
Part *childPart(const QWidget *window, const QString &role, const QString &name)
{
    return found(window->findChild<Part *>(name),
                 role + QStringLiteral(" in ") + window->windowTitle(), name);
}

} // namespace Detail

// The windows and controls keep their short object names: they are the names the tests and
// assistive tools find them by.

inline ToolbarWindow *toolbarWindow()
{
    return Detail::topLevelPart<ToolbarWindow>(QStringLiteral("toolbar window"),
                                               QStringLiteral("Form1"));
}

inline QString settingsWindowName(int slot)
{
    return QStringLiteral("Form%1").arg(slot + 1);
}

inline SettingsWindow *settingsWindow(int slot)
{
    return Detail::topLevelPart<SettingsWindow>(QStringLiteral("settings window %1").arg(slot),
                                                settingsWindowName(slot));
}

// Whether the slot's settings window has been made, as its first use makes it.
inline bool settingsWindowExists(int slot)
{
    return Detail::topLevel(settingsWindowName(slot)) != nullptr;
}

inline PictureBox *picture(const QWidget *toolbar, int slot)
{
    return Detail::childPart<PictureBox>(toolbar, QStringLiteral("picture of slot %1").arg(slot),
                                         QStringLiteral("Image%1").arg(slot));
}

// The toolbar's ">>" that opens the slot's settings window.
inline QPushButton *settingsButton(const QWidget *toolbar, int slot)
{
    return Detail::childPart<QPushButton>(toolbar, QStringLiteral("\">>\" of slot %1").arg(slot),
                                          QStringLiteral("Command%1").arg(slot));
}

inline QLineEdit *pathField(const QWidget *settings)
{
    return Detail::childPart<QLineEdit>(settings, QStringLiteral("path field"),
                                        QStringLiteral("Text1"));
}

// The settings window's ">>" that opens "Find File...".
inline QPushButton *browseButton(const QWidget *settings)
{
    return Detail::childPart<QPushButton>(settings, QStringLiteral("browse button"),
                                          QStringLiteral("Command1"));
}

inline QLineEdit *nameField(const QWidget *settings)
{
    return Detail::childPart<QLineEdit>(settings, QStringLiteral("name field"),
                                        QStringLiteral("Text2"));
}

inline QPushButton *okButton(const QWidget *settings)
{
    return Detail::childPart<QPushButton>(settings, QStringLiteral("\"&OK\""),
                                          QStringLiteral("Command2"));
}

// "Find File...", which the first browse makes.
inline QFileDialog *fileDialog(const QWidget *settings)
{
    return Detail::childPart<QFileDialog>(settings, QStringLiteral("file dialog"),
                                          QStringLiteral("Dialog"));
}

// A slot's menu, which a right click or the Menu key opens; one for all slots.
inline QMenu *slotMenu(const QWidget *toolbar)
{
    return Detail::childPart<QMenu>(toolbar, QStringLiteral("slot menu"),
                                    QStringLiteral("SlotMenu"));
}

// Its "Start with a file…".
inline QAction *startWithFileItem(const QMenu *menu)
{
    const QString name = QStringLiteral("StartWithFile");
    return Detail::found(menu->findChild<QAction *>(name), QStringLiteral("item of the slot menu"),
                         name);
}

// The open-file dialog whose files start with a slot's program.
inline QFileDialog *startWithFileDialog(const QWidget *toolbar)
{
    return Detail::childPart<QFileDialog>(toolbar, QStringLiteral("start-with-a-file dialog"),
                                          QStringLiteral("StartWithFileDialog"));
}

inline bool startWithFileDialogExists(const QWidget *toolbar)
{
    return toolbar->findChild<QFileDialog *>(QStringLiteral("StartWithFileDialog")) != nullptr;
}

} // namespace Parts
