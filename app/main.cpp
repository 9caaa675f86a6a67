// SPDX-License-Identifier: MIT
#include "app/Application.h"
#include "app/DesktopProgramStarter.h"
#include "app/MessageBoxReporter.h"
#include "app/PictureFileLoader.h"
#include "app/PictureFolder.h"
#include "app/Platform.h"
#include "app/PlatformChoice.h"
#include "toolbar/ToolbarWindow.h"

// Builds the application, the services and the toolbar window, then runs the event loop until the
// toolbar's closed signal quits it. The order matters: locals are destroyed in reverse, so the
// toolbar goes before the services and app.
int main(int argc, char *argv[])
{
    PlatformChoice choice(argc, argv, PlatformChoice::Environment::ofThisProcess());
    Application app(choice.argc(), choice.argv());

    DesktopProgramStarter starter;
    PictureFileLoader loader;
    MessageBoxReporter reporter;
    // ofThisProgram needs app to exist, as Qt finds the program's folder through it.
    const Platform platform{starter, loader, reporter, PictureFolder::ofThisProgram()};

    ToolbarWindow toolbar(platform);
    QObject::connect(&toolbar, &ToolbarWindow::closed, &app, &QCoreApplication::quit);
    toolbar.show();
    return app.exec();
}
