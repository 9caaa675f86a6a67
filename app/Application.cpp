#include "app/Application.h"

#include <QSettings>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kestrova"));
    setApplicationVersion(QStringLiteral(KESTROVA_VERSION));

    // Tool windows do not count as open windows for Qt, and quitting closes every window:
    // only the toolbar window's close ends Kestrova (see main).
    setQuitOnLastWindowClosed(false);

    // Kestrova writes nothing. Qt's file dialog keeps its history and last folder in the
    // user's QtProject settings; a user scope under a path that cannot hold files makes
    // those writes, and the reads of earlier runs, come to nothing.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null/kestrova-writes-no-settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null/kestrova-writes-no-settings"));
}
