// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// The pictures Kestrova ships, where the build puts them for the tests.
inline QString shippedPictureFolder()
{
    return qEnvironmentVariable("KESTROVA_PICTURE_DIR");
}

inline QString shippedPicture(const QString &file)
{
    return shippedPictureFolder() + u'/' + file;
}
