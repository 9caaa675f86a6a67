// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class FailureReporter;
class PictureLoader;
class ProgramStarter;

// What the windows use of the system around them, wired together in main.
struct SystemServices
{
    ProgramStarter &starter;
    PictureLoader &loader;
    FailureReporter &reporter;
    QString pictureFolder;
};
