// SPDX-License-Identifier: MIT
#include "app/desktop/NoDesktop.h"
#include "app/kwin/KWinWindowWatch.h"
#include "app/launch/DesktopProgramStarter.h"
#include "app/pictures/PictureFileLoader.h"
#include "app/pictures/PictureFolder.h"
#include "app/seams/SystemServices.h"
#include "app/slots/SlotMemory.h"
#include "app/startup/Application.h"
#include "app/startup/CommandLine.h"
#include "app/startup/PlatformChoice.h"
#include "app/startup/SlotSetup.h"
#include "app/widgets/MessageBoxReporter.h"
#include "app/x11/X11Desktop.h"
#include "toolbar/ToolbarWindow.h"

int main(int argc, char *argv[])
{
    // Help, the version and a bad slot are answered before a display is opened: they need none.
    CommandLine commandLine;
    if (const auto outcome = commandLine.read(argc, argv); outcome != CommandLine::Outcome::Run) {
        // The help names the program as it was called, which only an application knows.
        QCoreApplication core(argc, argv);
        return commandLine.answer(outcome);
    }

    std::vector<char *> forQt = commandLine.forQt();
    X11Desktop x11;
    PlatformChoice choice(int(forQt.size()), forQt.data(),
                          PlatformChoice::Environment::ofThisProcess(x11));
    Application app(choice.argc(), choice.argv());
    if (const auto outcome = commandLine.refuseLeftovers(QCoreApplication::arguments());
        outcome != CommandLine::Outcome::Run)
        return commandLine.answer(outcome);

    DesktopProgramStarter starter(DesktopProgramStarter::wineOnPath,
                                  DesktopProgramStarter::relayOfThisProgram());
    PictureFileLoader loader;
    MessageBoxReporter reporter;
    // Natively on Wayland there is no X server to tell, nor any window Kestrova could see.
    NoDesktop none;
    Desktop &desktop =
        QGuiApplication::platformName() == u"xcb" ? static_cast<Desktop &>(x11) : none;
    // In a Wayland session KWin may show a program's native window, which X11 never sees.
    std::optional<KWinWindowWatch> kwin;
    if (&desktop == &x11 && KWinWindowWatch::inWaylandSession())
        x11.alsoWatchWith(kwin.emplace());
    const SystemServices services{starter, loader, reporter, desktop,
                                  PictureFolder::ofThisProgram()};

    ToolbarWindow toolbar(services);
    QObject::connect(&toolbar, &ToolbarWindow::closed, &app, &QCoreApplication::quit);
    SlotSetup slots(toolbar, reporter,
                    commandLine.remember() ? std::optional<SlotMemory>(SlotMemory::fileOfThisUser())
                                           : std::nullopt);
    toolbar.show();
    slots.fill(commandLine.slots());
    return app.exec();
}
