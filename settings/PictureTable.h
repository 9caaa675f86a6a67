// SPDX-License-Identifier: MIT
#pragma once

#include "settings/PictureTableData.h" // made by the build from settings/PictureTable.json

#include <QLatin1StringView>

#include <array>

// The emulator names Kestrova has pictures for, in the order they are tested, as
// settings/PictureTable.json lists them: the build installs the files named there, and
// tools/picture_table.py reads it for the picture maker and the tests.
class PictureTable
{
public:
    struct Entry
    {
        QLatin1StringView name;
        QLatin1StringView file;
    };

    static constexpr std::array<Entry, PictureTableData::entries.size()> entries = [] {
        std::array<Entry, PictureTableData::entries.size()> table;
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = {QLatin1StringView(PictureTableData::entries[i].name),
                        QLatin1StringView(PictureTableData::entries[i].file)};
        }
        return table;
    }();

    // The picture of every other name.
    static constexpr QLatin1StringView genericFile =
        QLatin1StringView(PictureTableData::genericFile);
};
