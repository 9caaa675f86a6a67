// SPDX-License-Identifier: MIT
#pragma once

#include "app/system/PictureLoader.h"

// Reads BMP, GIF and ICO pictures with Qt's image readers, refusing files cut short.
class PictureFileLoader : public PictureLoader
{
public:
    LoadedPicture load(const QString &path) override;
};
