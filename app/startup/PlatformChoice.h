// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <vector>

class Desktop;

// Asks Qt for the X server whenever one is reachable, in a Wayland session too (GNOME and KDE
// give one through XWayland): only there do Kestrova's windows keep their places, frames and
// taskbar hints. The choice goes to Qt as its own "-platform" option, never into the
// environment, so a program Kestrova starts still chooses its own platform. A platform the
// user chose (QT_QPA_PLATFORM, "-platform") wins; without an X server Qt chooses. In a Wayland
// session whose X server does not answer, Wayland is asked for at once: Qt's failed attempt
// at the X server would only print misleading hints.
class PlatformChoice
{
public:
    // What the choice reads from the environment, and in a Wayland session from the X server.
    struct Environment
    {
        QByteArray qpaPlatform{};    // QT_QPA_PLATFORM
        QByteArray display{};        // DISPLAY
        QByteArray waylandDisplay{}; // WAYLAND_DISPLAY
        bool xServerAnswers = true;  // asked only where Wayland is the other choice

        // The X server is asked through desktop, only in a Wayland session.
        static Environment ofThisProcess(const Desktop &desktop);
    };

    PlatformChoice(int argc, char **argv, const Environment &environment);

    // The command line to construct the application with; Qt keeps and edits both, so they
    // live as long as this object.
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

private:
    std::vector<char *> m_argv;
    int m_argc = 0;
};
