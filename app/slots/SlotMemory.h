// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotTexts.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

// The file that keeps the slots between runs when the user asks for it. Nothing is lost: a
// write replaces the file whole or not at all, changes only its own slot of what is on disk
// then, under a lock that keeps two Kestrovas apart, and keeps beside it a file it could not
// read whole.
class SlotMemory
{
    Q_DECLARE_TR_FUNCTIONS(SlotMemory)

public:
    explicit SlotMemory(const QString &fileName);

    // $XDG_CONFIG_HOME/kestrova/slots.conf, or ~/.config/kestrova/slots.conf.
    static QString fileOfThisUser();
    QString fileName() const { return m_fileName; }

    struct Recall
    {
        SlotTable slots{};
        // What the user must hear: the file, and why it could not be read whole.
        std::optional<QString> problem;
    };
    // The slots as the file holds them; a missing file holds none.
    Recall recall() const;

    struct Written
    {
        std::optional<QString> failure; // the file, and why it is left as it was
        QString keptAs;                 // where a file that could not be read whole was kept
    };
    Written remember(int slot, const SlotTexts &texts) const;

private:
    struct OnDisk
    {
        SlotTable slots{};
        bool whole = true;             // false: bad lines, which only a kept copy holds on
        std::optional<QString> unread; // the system's reason the file could not be read
    };
    OnDisk readFile() const;
    void removeLeftovers() const;
    // Copies the file beside itself under a name no file has; the copy's name, or the failure.
    std::optional<QString> keepCopy(QString &copyName) const;

    QString m_fileName;
};
