// SPDX-License-Identifier: MIT
#include "app/startup/Application.h"
#include "app/startup/PlatformChoice.h"
#include "app/system/DesktopProgramStarter.h"
#include "app/system/MessageBoxReporter.h"
#include "app/system/PictureFileLoader.h"
#include "app/system/PictureFolder.h"
#include "app/system/SystemServices.h"
#include "app/system/X11StartupNotifier.h"
#include "toolbar/ToolbarWindow.h"

int main(int argc, char *argv[])
{
    PlatformChoice choice(argc, argv, PlatformChoice::Environment::ofThisProcess());
    Application app(choice.argc(), choice.argv());

    DesktopProgramStarter starter;
    PictureFileLoader loader;
    MessageBoxReporter reporter;
    X11StartupNotifier startup;
    const SystemServices services{starter, loader, reporter, startup,
                                  PictureFolder::ofThisProgram()};

    ToolbarWindow toolbar(services);
    QObject::connect(&toolbar, &ToolbarWindow::closed, &app, &QCoreApplication::quit);
    toolbar.show();
    return app.exec();
}
