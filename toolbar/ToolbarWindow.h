// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include "app/seams/ProgramStarter.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <memory>

class PictureBox;
class QMenu;
class QPushButton;
class SettingsWindow;
struct SystemServices;

// Kestrova's main window: six slots, each a picture that starts the slot's program and a
// ">>" button that opens the slot's settings window.
class ToolbarWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int slotCount = SlotTexts::slotCount;

    explicit ToolbarWindow(const SystemServices &services);
    ~ToolbarWindow() override;

    // Sets slot k up as its settings window's "&OK" would, without showing the window.
    void fillSlot(int slot, const SlotTexts &texts);
    SlotTexts slotTexts(int slot) const;

Q_SIGNALS:
    // "&OK" confirmed slot k's texts.
    void slotConfirmed(int slot);
    // The user closed the toolbar window: Kestrova ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The Menu key and Shift+F10 on a ">>" open its slot's menu.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openSettings(int slot);
    void startProgram(int slot);
    // Starts the slot's program with the files, dropped or chosen, as a click starts it alone.
    void startWithFiles(int slot, const QList<QUrl> &files);
    // Announces and starts what a reading of the program's file gave; false where it failed,
    // which the user has been told.
    bool launch(int slot, const QString &programPath, const ProgramStarter::Resolved &resolved);
    // Whether a drop of the files would start the slot's program with them.
    bool wouldTake(int slot, const QList<QUrl> &files);
    // The slot's menu, at a point on the screen.
    void openSlotMenu(int slot, const QPoint &at);
    // The open-file dialog whose chosen files start with the slot's program.
    void chooseFiles(int slot);
    // Tells the user why slot k's program could not start (with files), and where to choose one.
    void reportCannotStart(int slot, const QString &programPath, const QString &reason,
                           bool withFiles = false);
    // Every ">>" disabled while a settings window is open.
    void setButtonLock(bool locked);
    // Back from slot k's settings window: the toolbar active, the focus on the ">>" it came from.
    void returnFromSettings(int slot);
    // What assistive technology says of the slot: what it holds, and the key that starts it.
    void describeSlot(int slot);
    // The emulator name "&OK" confirmed, else programName (what the program's file calls it),
    // else the program file's name; empty without a program.
    QString heldBy(int slot, const QString &programName = {}) const;
    // Counts the slot's starts under way, which its picture and the pointer show.
    void countStart(int slot, int change);
    // The slot's settings window, made hidden with its prompts the first time anything refers to
    // it: its ">>" showing it, or a click on its picture reading its program.
    SettingsWindow &settingsWindowMadeOnFirstUse(int slot);

    const SystemServices &m_services;
    std::array<PictureBox *, slotCount> m_pictures{};
    std::array<QPushButton *, slotCount> m_buttons{};
    std::array<int, slotCount> m_starts{};
    bool m_locked = false;
    QMenu *m_slotMenu = nullptr;
    int m_menuSlot = 0;
    QPointer<QWidget> m_fileDialog;
    QMetaObject::Connection m_focusWatch;
    // A slot's program and emulator name live in its settings window's fields, nowhere else.
    std::array<std::unique_ptr<SettingsWindow>, slotCount> m_settings;
};
