// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// Qt's BMP reader accepts a file whose pixel data is cut short and leaves the missing rows
// uninitialised; this finds such files from the header before Qt reads them.
class BmpCompleteness
{
    Q_DECLARE_TR_FUNCTIONS(BmpCompleteness)

public:
    static bool isBmp(const QByteArray &start) { return start.startsWith("BM"); }

    // header holds at least the file's first 54 bytes when the file has them.
    // Returns why the file cannot be complete, or nothing when its data may all be there.
    static QString check(const QByteArray &header, qint64 fileSize);

    static constexpr qsizetype headerBytes = 54;
};
