// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include <QWidget>

class PictureBox;
class ProgramFileDialog;
class QLineEdit;
class QPushButton;
struct SystemServices;

// Where a slot's program and emulator name live while Kestrova runs. It is hidden, never
// destroyed, so the toolbar reads the program from it at every click on the slot's picture.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    // slot counts from 1. picture is the toolbar's picture box of the slot, which "&OK" sets: a
    // slot shows the picture of the emulator name confirmed last, and only "&OK" confirms one.
    SettingsWindow(int slot, PictureBox &picture, const SystemServices &services);

    QString programPath() const;
    // The slot's texts, less the prompts the window starts with.
    SlotTexts texts() const;
    // Gives the slot the texts (a text left out keeps the field's), and their picture as "&OK"
    // does, without showing the window; a failed picture is reported over window.
    void fill(const SlotTexts &texts, QWidget *window);
    // The emulator name as "&OK" last confirmed it; empty before the first "&OK", or when it
    // confirmed the name field's prompt.
    QString confirmedName() const { return m_confirmedName; }
    // True for a path field text that is a prompt rather than a program the user picked.
    static bool isPlaceholderPath(const QString &text);

Q_SIGNALS:
    // The user pressed "&OK"; the picture choice runs after the window has hidden.
    void confirmed();
    // The user is done with the window, by "&OK" (after its picture choice) or by closing it
    // (through its frame or with Escape, which choose no picture). It hides, keeping its texts.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void browse();
    void confirm();
    // The name field's text becomes the slot's name, and chooses its picture.
    void takeName(QWidget *window);

    PictureBox &m_picture;
    const SystemServices &m_services;
    QLineEdit *m_path;
    QPushButton *m_browse;
    QLineEdit *m_name;
    QPushButton *m_ok;
    ProgramFileDialog *m_dialog = nullptr; // made at the first browse
    QString m_confirmedName;
};
