// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The one folder the slot pictures are read from: share/kestrova beside the program's bin
// folder, in a build tree and an installed tree alike.
class PictureFolder
{
public:
    static QString ofThisProgram();
};
