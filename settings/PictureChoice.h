// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class PictureBox;
class QLineEdit;
class QWidget;
struct SystemServices;

// Gives a slot the picture of the emulator name confirmed for it.
class PictureChoice
{
public:
    explicit PictureChoice(const SystemServices &services);

    // Reports a failed load over window and ends there; what was set before stays.
    void choose(const QLineEdit &nameField, PictureBox &picture, QWidget *window) const;

private:
    bool show(const QString &file, PictureBox &picture, QWidget *window) const;

    const SystemServices &m_services;
};
