// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>

#include <array>

// The emulator names Kestrova has pictures for, in the order they are tested. The one list of
// them: the build installs, and tools/picture_table.py reads, the files named here, so each entry
// keeps a line of its own.
class PictureTable
{
public:
    struct Entry
    {
        QLatin1StringView name;
        QLatin1StringView file;
    };

    static constexpr std::array<Entry, 8> entries = {{
        {QLatin1StringView("bleem!"), QLatin1StringView("bleembut.bmp")},
        {QLatin1StringView("vgs"), QLatin1StringView("vgamestation.gif")},
        {QLatin1StringView("psemu pro"), QLatin1StringView("psemubut.gif")},
        {QLatin1StringView("fpse"), QLatin1StringView("FPSEbut.ico")},
        {QLatin1StringView("adripsx"), QLatin1StringView("adripsxbut.ico")},
        {QLatin1StringView("blini!"), QLatin1StringView("blinibut.bmp")},
        {QLatin1StringView("cheet!"), QLatin1StringView("cheet!.ico")},
        {QLatin1StringView("pec"), QLatin1StringView("pecbut.ico")},
    }};

    // The picture of every other name.
    static constexpr QLatin1StringView genericFile = QLatin1StringView("toolbut.ico");
};
