// SPDX-License-Identifier: MIT
#include "app/startup/PlatformChoice.h"

#include "app/seams/Desktop.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

char platformOption[] = "-platform";
// Qt tries the list in order: when xcb cannot reach a DISPLAY whose server is gone, Qt goes on
// to Wayland, where "xcb" alone would abort the start.
char xcbFirst[] = "xcb;wayland";
char waylandOnly[] = "wayland";

// Qt reads "-platform" and "--platform" alike, anywhere after the program name.
bool hasPlatformOption(int argc, char **argv)
{
    return std::any_of(argv + std::min(argc, 1), argv + argc, [](const char *argument) {
        return argument && (std::strcmp(argument, "-platform") == 0 ||
                            std::strcmp(argument, "--platform") == 0);
    });
}

} // namespace

PlatformChoice::Environment PlatformChoice::Environment::ofThisProcess(const Desktop &desktop)
{
    Environment environment{qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                            qgetenv("WAYLAND_DISPLAY")};
    if (environment.qpaPlatform.isEmpty() && !environment.display.isEmpty() &&
        !environment.waylandDisplay.isEmpty())
        environment.xServerAnswers = desktop.xServerAnswersAt(environment.display);
    return environment;
}

PlatformChoice::PlatformChoice(int argc, char **argv, const Environment &environment)
    : m_argv(argv, argv + argc)
{
    // Without a program name Qt reads no options at all.
    if (argc > 0 && environment.qpaPlatform.isEmpty() && !environment.display.isEmpty() &&
        !hasPlatformOption(argc, argv))
        m_argv.insert(m_argv.begin() + 1,
                      {platformOption, environment.xServerAnswers ? xcbFirst : waylandOnly});
    m_argc = int(m_argv.size());
    m_argv.push_back(nullptr);
}
