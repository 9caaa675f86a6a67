// SPDX-License-Identifier: MIT
#include "app/startup/Application.h"

#include "app/widgets/AccessibleFactory.h"

#include <QSettings>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
// SIGHUP too: a terminal that closes, or a session that ends, sends it.
constexpr int terminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kestrova"));
    setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    // Wayland compositors match a window to its desktop entry, and so to its icon, by this id.
    setDesktopFileName(QStringLiteral("org.kestrova.Kestrova"));

    // Tool windows do not count as open windows for Qt, and quitting closes every window:
    // only the toolbar window's close ends Kestrova (see main).
    setQuitOnLastWindowClosed(false);

    // Kestrova writes nothing but the slots it is asked to remember. Qt's file dialog keeps its
    // history and last folder in the user's QtProject settings; a user scope under a path that
    // cannot hold files makes those writes, and the reads of earlier runs, come to nothing.
    const QString nowhere = QStringLiteral("/dev/null/kestrova-writes-no-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);

    // Costs nothing until assistive technology asks: Qt turns accessibility on only then.
    AccessibleFactory::install();
    quitOnTerminationSignals();
}

Application::~Application()
{
    AccessibleFactory::remove();
    for (const int signal : terminationSignals)
        ::signal(signal, SIG_DFL);
}

void Application::quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qWarning("kestrova: cannot watch for SIGTERM, SIGINT and SIGHUP (socketpair: %s); they end "
                 "Kestrova without closing its windows",
                 std::strerror(errno));
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : terminationSignals)
        ::sigaction(signal, &action, nullptr);
}
