// SPDX-License-Identifier: MIT
// Fuzzes the picture loading path: any file content under each picture file name ending,
// through Kestrova's loader and Qt's readers behind it, and into a picture box.
#include "app/pictures/PictureFileLoader.h"
#include "app/widgets/PictureBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Never destroyed: libFuzzer ends through exit(), after Qt's own globals are gone.
QApplication *app = nullptr;
PictureBox *box = nullptr;
std::unique_ptr<QTemporaryDir> folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    // Qt warns about every broken file; that is the point here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
            std::abort();
        }
    });
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt would take libFuzzer's options for its own; it gets the program name alone.
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    app = new QApplication(qtArgc, qtArgv);
    // In memory when the system has it: every input is written to a file.
    const QString shm = QStringLiteral("/dev/shm");
    folder = std::make_unique<QTemporaryDir>((QFileInfo(shm).isDir() ? shm : QDir::tempPath()) +
                                             QStringLiteral("/kestrova-fuzz-XXXXXX"));
    box = new PictureBox;
    box->resize(121, 41);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    PictureFileLoader loader;
    for (const char *ending : {"bmp", "gif", "ico"}) {
        const QString path = folder->filePath(QStringLiteral("picture.") + QLatin1String(ending));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size())
            std::abort();
        file.close();

        const LoadedPicture loaded = loader.load(path);
        if (loaded.ok() == loaded.image.isNull())
            std::abort(); // a success without a picture, or a failure with one
        if (!loaded.ok() && loaded.failure.trimmed().isEmpty())
            std::abort(); // a failure the user is given no reason for
        if (loaded.ok()) {
            box->setPicture(loaded.image);
            if (!box->hasPicture())
                std::abort();
            box->grab();
        }
    }
    return 0;
}
