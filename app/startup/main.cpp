// SPDX-License-Identifier: MIT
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
#include "app/x11/X11StartupNotifier.h"
#include "toolbar/ToolbarWindow.h"

// Starts in stages: Kestrova's options are read, the platform is chosen, Qt takes its own options,
// and whatever then remains is refused. After that the services, the toolbar and the slot setup
// are built on the stack, and the event loop runs until the toolbar's close or a termination
// signal quits it.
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
    PlatformChoice choice(int(forQt.size()), forQt.data(),
                          PlatformChoice::Environment::ofThisProcess());
    // Declared after choice, whose argc and argv Qt refers to for as long as app lives.
    Application app(choice.argc(), choice.argv());
    if (const auto outcome = commandLine.refuseLeftovers(QCoreApplication::arguments());
        outcome != CommandLine::Outcome::Run)
        return commandLine.answer(outcome);

    // The starter and the services after it are declared before the toolbar, so they are destroyed
    // after it.
    DesktopProgramStarter starter(DesktopProgramStarter::wineOnPath,
                                  DesktopProgramStarter::relayOfThisProgram());
    PictureFileLoader loader;
    MessageBoxReporter reporter;
    X11StartupNotifier startup;
    const SystemServices services{starter, loader, reporter, startup,
                                  PictureFolder::ofThisProgram()};

    ToolbarWindow toolbar(services);
    QObject::connect(&toolbar, &ToolbarWindow::closed, &app, &QCoreApplication::quit);
    SlotSetup slots(toolbar, reporter,
                    commandLine.remember() ? std::optional<SlotMemory>(SlotMemory::fileOfThisUser())
                                           : std::nullopt);
    toolbar.show();
    // The toolbar is already shown when fill reports trouble with the file.
    slots.fill(commandLine.slots());
    return app.exec();
}
