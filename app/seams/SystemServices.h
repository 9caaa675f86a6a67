// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class FailureReporter;
class PictureLoader;
class ProgramStarter;
class StartupNotifier;

// What the windows use of the system around them, wired together in main.
struct SystemServices
{
    ProgramStarter &starter;
    PictureLoader &loader;
    FailureReporter &reporter;
    StartupNotifier &startup;
    QString pictureFolder;
};
