// SPDX-License-Identifier: MIT
#include "app/startup/SlotSetup.h"

#include "app/seams/FailureReporter.h"
#include "toolbar/ToolbarWindow.h"

#include <QDir>

#include <cstdio>

// Joins the two sources of slot texts and carries confirmed slots back to the file. fill merges
// the remembered texts with the command line's and hands them to the toolbar; remember runs on
// slotConfirmed and writes what the toolbar then holds. Without a memory the signal is not
// connected, and only the command line counts.
SlotSetup::SlotSetup(ToolbarWindow &toolbar, FailureReporter &reporter,
                     std::optional<SlotMemory> memory)
    : m_toolbar(toolbar), m_reporter(reporter), m_memory(std::move(memory))
{
    if (m_memory)
        connect(&m_toolbar, &ToolbarWindow::slotConfirmed, this, &SlotSetup::remember);
}

void SlotSetup::fill(const SlotTable &fromCommandLine)
{
    SlotTable slots{};
    std::optional<QString> problem;
    if (m_memory) {
        SlotMemory::Recall recall = m_memory->recall();
        slots = recall.slots;
        problem = recall.problem;
    }
    // Merged field by field: a remembered slot 2 with program /usr/games/fceux and name vgs,
    // started with "--name 2=pec", keeps the program and takes pec.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const SlotTexts &given = fromCommandLine[i];
        if (given.program)
            slots[i].program = given.program;
        if (given.name)
            slots[i].name = given.name;
    }
    for (int slot = 1; slot <= SlotTexts::slotCount; ++slot) {
        const SlotTexts &texts = slots[static_cast<std::size_t>(slot - 1)];
        if (!texts.isEmpty())
            m_toolbar.fillSlot(slot, texts);
    }
    if (problem)
        m_reporter.report(&m_toolbar, *problem);
}

void SlotSetup::remember(int slot)
{
    // m_memory needs no test here: the constructor connects the signal only when there is one.
    const SlotMemory::Written written = m_memory->remember(slot, m_toolbar.slotTexts(slot));
    if (written.failure) {
        m_reporter.report(&m_toolbar, *written.failure);
        return;
    }
    if (!written.keptAs.isEmpty())
        std::fprintf(stderr,
                     "kestrova: %s held lines that could not be read; it was kept as %s "
                     "before slot %d was written.\n",
                     qUtf8Printable(QDir::toNativeSeparators(m_memory->fileName())),
                     qUtf8Printable(QDir::toNativeSeparators(written.keptAs)), slot);
}
