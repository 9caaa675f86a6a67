// SPDX-License-Identifier: MIT
#include "support/KestrovaParts.h"
#include "support/RecordingServices.h"
#include "support/ScratchFile.h"
#include "support/ShippedPictures.h"
#include "support/TestMain.h"

#include "app/pictures/PictureFileLoader.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"
#include "settings/SettingsWindow.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>

namespace {

// Loads picture files through PictureFileLoader and checks either the decoded image or the failure
// text, then follows pictures on to the pixels a PictureBox paints. The list built here, the
// generic file first and then the files of PictureTable, gives the load test its rows and the slot
// test the files it copies. Tests with damaged input build their files in a temporary folder, so
// the shipped ones stay as they are. Sizes recur throughout: a picture is 121 by 41, and a box of
// that size shows 119 by 39 of it inside a one-pixel frame.
QStringList shippedFiles()
{
    QStringList files{QString(PictureTable::genericFile)};
    for (const PictureTable::Entry &entry : PictureTable::entries)
        files << QString(entry.file);
    return files;
}

} // namespace

class TestPictureFileLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedPicturesLoad_data();
    void shippedPicturesLoad();
    void programIcon();
    void unreadableFilesFail_data();
    void unreadableFilesFail();
    void gifCutShortShowsWhatItHolds();
    void realPicturesShowInTheirSlot();
    void hugePictureIsKeptAtTheBoxsSize();
};

// One row for each file, named after it, so a failure tells which picture did not load.
void TestPictureFileLoader::shippedPicturesLoad_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &file : shippedFiles())
        QTest::newRow(qPrintable(file)) << file;
}

void TestPictureFileLoader::shippedPicturesLoad()
{
    QFETCH(QString, file);
    PictureFileLoader loader;
    const LoadedPicture picture = loader.load(shippedPicture(file));
    QVERIFY2(picture.ok(), qPrintable(picture.failure));
    // The same size as the box in the slot test below.
    QCOMPARE(picture.image.size(), QSize(121, 41));
    // The file's format is the one its name says.
    QCOMPARE(QImageReader::imageFormat(shippedPicture(file)), QFileInfo(file).suffix().toLatin1());
}

void TestPictureFileLoader::programIcon()
{
    const QByteArray ico = readFile(QStringLiteral(":/icons/kestrova.ico"));
    // An icon's 6-byte header and one 16-byte directory entry make 22 bytes, and a bitmap header
    // adds 40. The check keeps the fixed offsets read below, up to byte 21, inside the data.
    QVERIFY(ico.size() > 22 + 40);
    QCOMPARE(qFromLittleEndian<quint16>(ico.constData() + 4), quint16(1)); // one image
    QCOMPARE(quint8(ico[6]), quint8(32));
    QCOMPARE(quint8(ico[7]), quint8(32));
    // The entry starts at byte 6 and keeps the offset of its image data 12 bytes in, hence 18.
    const quint32 dib = qFromLittleEndian<quint32>(ico.constData() + 18);
    // The bit count follows the header's size, width, height and planes: 4 + 4 + 4 + 2 = 14 bytes
    // in.
    QCOMPARE(qFromLittleEndian<quint16>(ico.constData() + dib + 14), quint16(8)); // 256 colours

    const QImage icon(QStringLiteral(":/icons/kestrova.ico"));
    QCOMPARE(icon.size(), QSize(32, 32));
    const QColor orange(255, 128, 0);
    int orangePixels = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            // The square covers 0 to 25 both ways. This test must come first: a pixel such as 30,0
            // lies in row 0 but is outside the square, so it has to be transparent and not black.
            if (x > 25 || y > 25)
                QVERIFY2(pixel.alpha() == 0,
                         qPrintable(QStringLiteral("%1,%2 shows").arg(x).arg(y)));
            else if (x == 0 || y == 0 || x == 25 || y == 25)
                QCOMPARE(pixel, QColor(Qt::black));
            else
                QVERIFY(pixel == orange || pixel == QColor(Qt::black));
            // Adds 1 for an orange pixel and 0 otherwise. Only the 24 by 24 inside can add to it,
            // so the bounds below are 288 and 576, both excluded.
            orangePixels += pixel == orange;
        }
    }
    // The emblem is drawn on the square, which stays mostly orange.
    QVERIFY2(orangePixels > 24 * 24 / 2 && orangePixels < 24 * 24,
             qPrintable(QString::number(orangePixels)));
    // QImage counts images of different formats as unequal, so the icon is converted before the
    // comparison.
    QCOMPARE(QImage(QStringLiteral(KESTROVA_ICON_PNG)),
             icon.convertToFormat(QImage::Format_ARGB32));
}

void TestPictureFileLoader::unreadableFilesFail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray bmp = readFile(shippedPicture(QStringLiteral("bleembut.bmp")));
    const QByteArray ico = readFile(shippedPicture(QStringLiteral("pecbut.ico")));
    // This row has no content, so the test writes no file and the path stays absent.
    QTest::newRow("missing") << "gone.bmp" << QByteArray() << "No such file";
    QTest::newRow("BMP cut in its pixel data")
        << "half.bmp" << bmp.left(bmp.size() / 2) << "cut short";
    // Losing a single byte must already fail, not just losing half the file.
    QTest::newRow("BMP one byte short") << "short.bmp" << bmp.chopped(1) << "cut short";
    QTest::newRow("ICO cut short") << "half.ico" << ico.left(ico.size() / 2) << "";
    QTest::newRow("not a picture") << "notes.gif" << QByteArray("just some words\n") << "";
    QTest::newRow("folder") << "folder.ico" << QByteArray() << "folder";
}

void TestPictureFileLoader::unreadableFilesFail()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // The name and content decide what lies at the path: a folder, a file with the content, or
    // nothing at all.
    if (name.startsWith(QLatin1String("folder")))
        QVERIFY(QDir().mkdir(path));
    else if (!content.isEmpty())
        writeFile(path, content);

    PictureFileLoader loader;
    const LoadedPicture picture = loader.load(path);
    QVERIFY2(!picture.ok(), "an unreadable file gave a picture");
    QVERIFY(picture.image.isNull());
    QVERIFY2(picture.failure.contains(reason), qPrintable(picture.failure));
}

// Qt shows the rows a cut GIF holds and fills the rest with black: nothing uninitialised.
void TestPictureFileLoader::gifCutShortShowsWhatItHolds()
{
    const QByteArray gif = readFile(shippedPicture(QStringLiteral("psemubut.gif")));
    // Both pictures are brought to RGB32 so that pixel() gives comparable values for them.
    const QImage whole = QImage::fromData(gif).convertToFormat(QImage::Format_RGB32);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("half.gif"));
    writeFile(path, gif.left(gif.size() / 2));

    PictureFileLoader loader;
    const LoadedPicture picture = loader.load(path);
    QVERIFY2(picture.ok(), qPrintable(picture.failure));
    const QImage cut = picture.image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(cut.size(), whole.size());
    // -1 means that no pixel has differed yet.
    int firstChangedRow = -1;
    for (int y = 0; y < cut.height(); ++y) {
        for (int x = 0; x < cut.width(); ++x) {
            if (cut.pixel(x, y) == whole.pixel(x, y))
                continue;
            // A pixel may differ from the whole picture only by being black. One that is black in
            // both counts as unchanged.
            QCOMPARE(cut.pixel(x, y), qRgb(0, 0, 0));
            // Rows are scanned from the top, so the first difference found gives the topmost
            // changed row.
            if (firstChangedRow < 0)
                firstChangedRow = y;
        }
    }
    // 0 would mean that even the top row was damaged, and -1 that the cut lost nothing; both fail.
    QVERIFY2(firstChangedRow > 0, "the cut should show the picture's top rows and lose the rest");
}

void TestPictureFileLoader::realPicturesShowInTheirSlot()
{
    QTemporaryDir folder;
    for (const QString &file : shippedFiles())
        QVERIFY(QFile::copy(shippedPicture(file), folder.filePath(file)));

    RecordingStarter starter;
    PictureFileLoader loader;
    RecordingReporter reporter;
    RecordingDesktop desktop;
    const SystemServices services{starter, loader, reporter, desktop, folder.path()};
    PictureBox box;
    box.resize(121, 41);
    SettingsWindow window(1, box, services);
    QLineEdit *name = Parts::nameField(&window);
    QPushButton *ok = Parts::okButton(&window);

    for (const PictureTable::Entry &entry : PictureTable::entries) {
        name->setText(entry.name);
        ok->click();
        const QImage expected =
            QImage(folder.filePath(entry.file))
                .scaled(119, 39, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint middle(60, 20);
        QCOMPARE(shown.pixel(middle + QPoint(1, 1)), expected.pixel(middle));
    }
    QCOMPARE(reporter.messages, QStringList());

    const QString generic = folder.filePath(PictureTable::genericFile);
    QFile::remove(generic);
    name->setText(QStringLiteral("vgs"));
    ok->click();
    QCOMPARE(reporter.messages.size(), 1);
    QVERIFY2(reporter.messages.constFirst().contains(generic),
             qPrintable(reporter.messages.constFirst()));
}

void TestPictureFileLoader::hugePictureIsKeptAtTheBoxsSize()
{
    QImage huge(4096, 4096, QImage::Format_RGB32);
    // One colour throughout, so scaling 4096 pixels down to the box cannot change what the middle
    // shows.
    huge.fill(Qt::darkCyan);
    PictureBox box;
    box.resize(121, 41);
    box.setPicture(huge);
    const QImage shown = box.grab().toImage();
    QCOMPARE(shown.pixelColor(60, 20), QColor(Qt::darkCyan));
    QCOMPARE(shown.pixelColor(0, 0), box.palette().color(QPalette::WindowText)); // the frame
}

KESTROVA_TEST_MAIN(TestPictureFileLoader)
#include "tst_picturefileloader.moc"
