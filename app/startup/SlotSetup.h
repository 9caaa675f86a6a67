// SPDX-License-Identifier: MIT
#pragma once

#include "app/slots/SlotMemory.h"
#include "app/slots/SlotTexts.h"

#include <QObject>

#include <optional>

class FailureReporter;
class ToolbarWindow;

// Fills the toolbar's slots at start, from the memory when the user turned it on and from the
// command line, which wins for this run; with the memory on, keeps each slot "&OK" confirms.
class SlotSetup : public QObject
{
    Q_OBJECT

public:
    // memory: none unless the user asked Kestrova to remember.
    SlotSetup(ToolbarWindow &toolbar, FailureReporter &reporter, std::optional<SlotMemory> memory);

    void fill(const SlotTable &fromCommandLine);

private:
    void remember(int slot);

    ToolbarWindow &m_toolbar;
    FailureReporter &m_reporter;
    std::optional<SlotMemory> m_memory;
};
