// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class Desktop;
class FailureReporter;
class PictureLoader;
class ProgramStarter;

// What the windows use of the system around them, wired together in main.
struct SystemServices
{
    ProgramStarter &starter;
    PictureLoader &loader;
    FailureReporter &reporter;
    Desktop &desktop;
    QString pictureFolder;
};
