// SPDX-License-Identifier: MIT
#include "app/pictures/PictureFolder.h"

#include <QCoreApplication>
#include <QDir>

// Goes from the program's folder to share/kestrova beside it: /usr/bin gives /usr/share/kestrova.
QString PictureFolder::ofThisProgram()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/kestrova"));
}
