// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include <QWidget>

#include <array>
#include <memory>

class PictureBox;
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

private:
    void openSettings(int slot);
    void startProgram(int slot);
    // Tells the user why slot k's program could not start, and where to choose one.
    void reportCannotStart(int slot, const QString &programPath, const QString &reason);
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
    QMetaObject::Connection m_focusWatch;
    // A slot's program and emulator name live in its settings window's fields, nowhere else.
    std::array<std::unique_ptr<SettingsWindow>, slotCount> m_settings;
};
