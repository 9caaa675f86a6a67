// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <optional>

// What a slot holds: the texts of its settings window's program and name fields. A text left
// out is the field's prompt.
struct SlotTexts
{
    static constexpr int slotCount = 6; // numbered 1 to 6, top to bottom

    std::optional<QString> program;
    std::optional<QString> name;

    bool isEmpty() const { return !program && !name; }
    friend bool operator==(const SlotTexts &, const SlotTexts &) = default;
};

// Slot k at index k - 1.
using SlotTable = std::array<SlotTexts, SlotTexts::slotCount>;
