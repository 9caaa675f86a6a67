// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

// A picture read from a file, or the reason it could not be read.
struct LoadedPicture
{
    QImage image;
    QString failure;

    bool ok() const { return failure.isEmpty(); }
};

// Reads a slot picture from a file; tests put a recorder in its place.
class PictureLoader
{
public:
    virtual ~PictureLoader() = default;

    virtual LoadedPicture load(const QString &path) = 0;
};
