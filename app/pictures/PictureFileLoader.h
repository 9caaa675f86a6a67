// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/PictureLoader.h"

#include <QCoreApplication>

// Reads BMP, GIF and ICO pictures with Qt's image readers. It refuses a BMP cut short, whose
// missing rows Qt's reader would leave uninitialised; Qt's readers refuse a cut ICO themselves
// and show the rows a cut GIF holds, the rest black.
class PictureFileLoader : public PictureLoader
{
    Q_DECLARE_TR_FUNCTIONS(PictureFileLoader)

public:
    LoadedPicture load(const QString &path) override;
};
