// SPDX-License-Identifier: MIT
#include "app/pictures/PictureFileLoader.h"

#include "app/pictures/BmpCompleteness.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Loads a picture in steps, each of which can end the load with a reason: the kind of file,
// opening it, the BMP size check, decoding. failure pairs the reason with a null image; success
// leaves the reason empty, which is what LoadedPicture::ok tests.
LoadedPicture failure(const QString &reason)
{
    return {QImage(), reason};
}

} // namespace

LoadedPicture PictureFileLoader::load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(tr("No such file"));
    // Opening a FIFO or a device would block or read forever.
    if (!info.isFile())
        return failure(info.isDir() ? tr("It is a folder, not a picture file")
                                    : tr("It is not a regular file"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(file.errorString());

    // peek leaves the position at the start, so the reader below still gets the file from its
    // first byte.
    const QByteArray header = file.peek(BmpCompleteness::headerBytes);
    if (BmpCompleteness::isBmp(header)) {
        const QString cutShort = BmpCompleteness::check(header, file.size());
        if (!cutShort.isEmpty())
            return failure(cutShort);
    }

    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    QImage image = reader.read();
    if (image.isNull())
        return failure(reader.errorString());
    return {std::move(image), {}};
}
