// SPDX-License-Identifier: MIT
// Times Kestrova's own work in-process: one "&OK" picture choice with the shipped pictures,
// and what six slots keep and cost to repaint with small and with 4096 x 4096 pictures.
//   bench_choice PICTURE_FOLDER [runs]
#include "app/desktop/NoDesktop.h"
#include "app/pictures/PictureFileLoader.h"
#include "app/seams/FailureReporter.h"
#include "app/seams/ProgramStarter.h"
#include "app/seams/SystemServices.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureChoice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <malloc.h>

namespace {

// Fills the starter's place in SystemServices: each method ignores its arguments and returns a
// fixed result, so no process start enters the timings.
class NoStarter : public ProgramStarter
{
public:
    Resolved resolve(const QString &) override { return {QString()}; }
    QList<Resolved> resolveWithFiles(const QString &, const QList<QUrl> &) override
    {
        return {Resolved{QString()}};
    }
    Start start(const Resolved &, const QByteArray &) override { return {QString()}; }
};

// Messages go to stderr, which leaves stdout to the figures; main reads the count once the timed
// choices are done.
class CountingReporter : public FailureReporter
{
public:
    void report(QWidget *, const QString &message, const QString & = {}) override
    {
        std::fprintf(stderr, "failure: %s\n", qUtf8Printable(message));
        ++failures;
    }
    int failures = 0;
};

// Takes its own copy, so sorting leaves the caller's order alone. Needs at least one value; an
// even count gives the upper of the middle two: 1, 2, 3, 4 gives index 2, so 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Gives -1 when the file cannot be opened.
long privateKiB()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        // Both labels are 14 characters long, so one cut serves either: "Private_Dirty:   120 kB"
        // leaves "120 kB", then 120.
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            total += line.mid(14).trimmed().split(' ').constFirst().toLong();
    }
    return total;
}

// Six boxes given one picture of the side given; returns {private KiB kept, repaint µs}.
std::pair<long, double> slotsWith(int side, int runs)
{
    // Hands freed heap pages back to the system first, or memory left from earlier work would
    // count in the baseline.
    malloc_trim(0);
    const long before = privateKiB();
    // The boxes outlive the block below but the local picture does not, so the second reading
    // counts what the boxes still hold.
    std::vector<std::unique_ptr<PictureBox>> boxes;
    {
        QImage picture(side, side, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 0; i < 6; ++i) {
            boxes.push_back(std::make_unique<PictureBox>());
            boxes.back()->resize(121, 41);
            boxes.back()->setPicture(picture);
        }
    }
    malloc_trim(0);
    const long kept = privateKiB() - before;
    std::vector<double> times;
    // Made after the memory reading, so its pixels are not in the kept figure.
    QImage target(121, 41, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        // One time covers all six boxes, not one.
        for (auto &box : boxes)
            box->render(&target);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e3);
    }
    return {kept, median(times)};
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE_FOLDER [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 200;

    NoStarter starter;
    PictureFileLoader loader;
    CountingReporter reporter;
    NoDesktop desktop;
    const SystemServices services{starter, loader, reporter, desktop,
                                  QString::fromLocal8Bit(argv[1])};
    PictureBox box;
    box.resize(121, 41);
    QLineEdit name(QStringLiteral("pec"));
    std::vector<double> times;
    // With the default of 200, 205 choices run and the last 200 are timed.
    for (int i = 0; i < runs + 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        PictureChoice(services).choose(name, box, nullptr);
        if (i >= 5) // the first runs load Qt's image plugins
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e3);
    }
    // After any failure no figure is printed, as the times would not be those of a completed
    // choice.
    if (reporter.failures)
        return 1;
    std::printf("choice_pec_us %.0f\n", median(times));

    const auto [smallKiB, smallUs] = slotsWith(64, runs);
    // One such picture at 4 bytes a pixel is 65536 KiB, against 16 KiB for the 64-pixel one, so
    // full-size pictures kept by the boxes would stand out.
    const auto [hugeKiB, hugeUs] = slotsWith(4096, runs);
    std::printf("six_slots_small_kept_kib %ld\nsix_slots_small_repaint_us %.1f\n", smallKiB,
                smallUs);
    std::printf("six_slots_4096_kept_kib %ld\nsix_slots_4096_repaint_us %.1f\n", hugeKiB, hugeUs);
    return 0;
}
