// SPDX-License-Identifier: MIT
#include "support/TestMain.h"

#include "app/slots/SlotFile.h"
#include "app/slots/SlotMemory.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTest>

#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Checks how slot texts survive on disk, first as plain text through SlotFile and then as a file
// through SlotMemory. SlotFile::write() and read() turn a table into bytes and back, with a list
// of the lines that could not be used. SlotMemory::recall() reads a whole file, and remember()
// replaces one slot in it while keeping what others wrote. Slots are numbered from 1 in calls and
// in the file, but from 0 in a SlotTable, so slot 2 is element 1.
QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    // An empty file gives an empty array, so the marker keeps a failed open from passing for one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The data is on disk once the QFile goes out of scope at the end. The parent folder must exist
// already, as opening a file does not create it.
void writeFile(const QString &fileName, const QByteArray &contents)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Both texts count as present, even when empty. To leave the name out, build SlotTexts with
// std::nullopt instead.
SlotTexts texts(const QString &program, const QString &name)
{
    return {program, name};
}

} // namespace

class TestSlotMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsComeBackAsTheyWere_data();
    void textsComeBackAsTheyWere();
    void badLines_data();
    void badLines();

    void missingOrEmptyFileHoldsNoSlots();
    void writesOnlyItsOwnSlot();
    void killedWritesLeaveNothingForLong();
    void fileWithBadLinesKeptBeforeItIsWritten();
    void fileThatCannotBeReadIsNeverWritten();
    void folderThatCannotBeWritten();
    void twoKestrovasLoseNoSlot();

private:
    // One folder for the whole run, so tests that use it must pick file names of their own or they
    // would see each other's files.
    QTemporaryDir m_folder;
};

void TestSlotMemory::textsComeBackAsTheyWere_data()
{
    QTest::addColumn<SlotTable>("slots");

    SlotTable awkward{};
    // The path holds a = of its own, so a reader has to split at the first one. The blanks around
    // the name belong to it and must not be trimmed.
    awkward[0] = texts(u"/opt/my games/run=fast.sh"_s, u" vgs "_s);
    // The path ends in a carriage return, a backslash and the letter n. Unless backslashes are
    // escaped as well, that last pair would come back as a line break.
    awkward[2] = texts(u"/tmp/two\nlines\\and\r\\n"_s, u"[Slot 2]"_s);
    // A name that is present but empty must stay distinct from no name at all, which is what the
    // untouched slots have.
    awkward[3].name = u""_s;
    awkward[5] = texts(u"/usr/games/émulateur"_s, u"# not a comment;=x"_s);
    QTest::newRow("blanks, =, line breaks, backslashes, sections and comments in values")
        << awkward;
    QTest::newRow("no slot") << SlotTable{};
}

void TestSlotMemory::textsComeBackAsTheyWere()
{
    QFETCH(SlotTable, slots);
    const SlotFile::Reading reading = SlotFile::read(SlotFile::write(slots));
    QVERIFY2(reading.problems.isEmpty(), qPrintable(reading.problems.join(u'\n')));
    // The table is printed as file text on failure, which shows the difference in readable form.
    QVERIFY2(reading.slots == slots, SlotFile::write(reading.slots).constData());
}

void TestSlotMemory::badLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<SlotTable>("kept");
    QTest::addColumn<QStringList>("problems");

    SlotTable one{};
    one[0] = texts(u"/a"_s, u"vgs"_s);
    // The carriage return of each line ending must not become part of a value: "/a\r" would not
    // equal "/a".
    QTest::newRow("a file edited on Windows, comments and blank lines")
        << QByteArray("# mine\r\n; also mine\r\n\r\n[Slot 1]\r\nprogram=/a\r\nname=vgs\r\n") << one
        << QStringList{};

    SlotTable good{};
    good[1] = texts(u"/b"_s, u"pec"_s);
    // Six of the fourteen lines draw no complaint: 2, 3, 6 and 12 are good, and 9 and 11 fall with
    // their already reported headings. Slot 3 ends up empty because both its lines are bad, while
    // slot 2 keeps the first value given for each key.
    QTest::newRow("each bad line named, the good ones kept")
        << QByteArray("program=/x\n"            // 1: before any section
                      "[Slot 2]\n"              // 2
                      "program=/b\n"            // 3
                      "programme=/c\n"          // 4: unknown key
                      "just words\n"            // 5: no =
                      "name=pec\n"              // 6
                      "name=again\n"            // 7: second name
                      "[Slot 9]\n"              // 8: no such slot
                      "program=/skipped\n"      // 9: skipped with its section
                      "[Slot 2]\n"              // 10: second section
                      "name=skipped too\n"      // 11
                      "[Slot 3]\n"              // 12
                      "program=/bad\\tescape\n" // 13
                      "name=caf\xe9\n")         // 14: not UTF-8
        << good << QStringList{u"line 1: "_s, u"line 4: "_s,  u"line 5: "_s,  u"line 7: "_s,
                               u"line 8: "_s, u"line 10: "_s, u"line 13: "_s, u"line 14: "_s};
}

void TestSlotMemory::badLines()
{
    QFETCH(QByteArray, text);
    QFETCH(SlotTable, kept);
    QFETCH(QStringList, problems);

    const SlotFile::Reading reading = SlotFile::read(text);
    QVERIFY2(reading.slots == kept, SlotFile::write(reading.slots).constData());
    // Compared first, so that the loop below cannot index past the end of the shorter list.
    QCOMPARE(reading.problems.size(), problems.size());
    for (qsizetype i = 0; i < problems.size(); ++i)
        QVERIFY2(reading.problems[i].startsWith(problems[i]), qPrintable(reading.problems[i]));
}

void TestSlotMemory::missingOrEmptyFileHoldsNoSlots()
{
    // Neither the file nor its folder exists. That is the normal state before a first write, so it
    // counts as no slots and not as a problem.
    const QString fileName = m_folder.filePath(u"missing/slots.conf"_s);
    const SlotMemory::Recall missing = SlotMemory(fileName).recall();
    QVERIFY(missing.slots == SlotTable{});
    QVERIFY(!missing.problem);
    QVERIFY2(!QFileInfo::exists(m_folder.filePath(u"missing"_s)), "reading made the folder");

    const QString empty = m_folder.filePath(u"empty.conf"_s);
    writeFile(empty, {});
    const SlotMemory::Recall recalled = SlotMemory(empty).recall();
    QVERIFY(recalled.slots == SlotTable{});
    QVERIFY(!recalled.problem);
}

void TestSlotMemory::writesOnlyItsOwnSlot()
{
    const QString fileName = m_folder.filePath(u"new/folder/slots.conf"_s);
    const SlotMemory memory(fileName);
    // The folders do not exist yet, so the first write has to create them.
    QVERIFY(!memory.remember(2, texts(u"/usr/games/fceux"_s, u"pec"_s)).failure);
    // Written by another Kestrova meanwhile: kept.
    QVERIFY(!SlotMemory(fileName).remember(5, texts(u"/usr/games/stella"_s, u"vgs"_s)).failure);
    // The new texts replace the slot as a whole: the stored name "pec" must go, not linger beside
    // the new program. Slot 5 survives although this object was made before it was written, so
    // remember() has to work from the file's current contents.
    QVERIFY(!memory.remember(2, SlotTexts{u"/usr/games/mgba-qt"_s, std::nullopt}).failure);

    SlotTable expected{};
    expected[1].program = u"/usr/games/mgba-qt"_s;
    expected[4] = texts(u"/usr/games/stella"_s, u"vgs"_s);
    const SlotMemory::Recall recall = memory.recall();
    QVERIFY(!recall.problem);
    QVERIFY2(recall.slots == expected, contentsOf(fileName).constData());
    QVERIFY2(!QFileInfo::exists(fileName + u".lock"_s), "the lock was left behind");
}

// What a write killed before its rename left goes at the next write, and nothing else does.
void TestSlotMemory::killedWritesLeaveNothingForLong()
{
    // A folder of its own, since the test compares the complete listing.
    QTemporaryDir folder;
    const QString fileName = folder.filePath(u"slots.conf"_s);
    // A leftover is the file's name, a dot and exactly six letters or digits. The names below each
    // miss by one thing: three or seven characters, a dash, another file's name, or no dot.
    const QStringList leftovers{u"slots.conf.Ab12Cd"_s, u"slots.conf.zzzzzz"_s};
    const QStringList others{u"slots.conf.bad"_s,     u"slots.conf.bad-100"_s,
                             u"slots.conf.Ab12Cd7"_s, u"slots.conf.Ab-2Cd"_s,
                             u"other.conf.Ab12Cd"_s,  u"slots.confAb12Cd"_s};
    for (const QString &name : leftovers + others)
        writeFile(folder.filePath(name), "[Slot 6]\nname=pec\n");

    QVERIFY(!SlotMemory(fileName).remember(1, texts(u"/a"_s, u"vgs"_s)).failure);
    QStringList expected = others;
    expected << u"slots.conf"_s;
    // entryList() returns the names sorted, so the expected list must be as well. Hidden files are
    // included, and a lock file left behind would also break the match.
    expected.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestSlotMemory::fileWithBadLinesKeptBeforeItIsWritten()
{
    const QString fileName = m_folder.filePath(u"bad.conf"_s);
    const QByteArray old("[Slot 1]\nprogram=/a\nname=vgs\nnonsense\n[Slot 3]\nprogram=/c\n");
    writeFile(fileName, old);
    // Takes the first name for a kept copy, so the next copy has to move on to ".bad-2" without
    // overwriting this one.
    writeFile(fileName + u".bad"_s, "an earlier copy");

    const SlotMemory memory(fileName);
    const SlotMemory::Recall recall = memory.recall();
    QVERIFY(recall.problem);
    QVERIFY2(recall.problem->contains(fileName) && recall.problem->contains(u"line 4: "_s),
             qPrintable(*recall.problem));
    QCOMPARE(recall.slots[0], texts(u"/a"_s, u"vgs"_s));
    QCOMPARE(recall.slots[2].program, u"/c"_s);
    // Reading reports the bad line but leaves the file as it is; the copy is made when a write is
    // about to drop that line.
    QCOMPARE(contentsOf(fileName), old);

    const SlotMemory::Written written = memory.remember(2, texts(u"/b"_s, u"pec"_s));
    QVERIFY2(!written.failure, qPrintable(written.failure.value_or(QString())));
    QCOMPARE(written.keptAs, fileName + u".bad-2"_s);
    QCOMPARE(contentsOf(written.keptAs), old);
    QCOMPARE(contentsOf(fileName + u".bad"_s), QByteArray("an earlier copy"));
    // The rewritten file holds good lines alone, so the problem is gone and slots 1 and 3 carry
    // over beside the new slot 2.
    const SlotMemory::Recall after = memory.recall();
    QVERIFY(!after.problem);
    QCOMPARE(after.slots[0], recall.slots[0]);
    QCOMPARE(after.slots[1], texts(u"/b"_s, u"pec"_s));
    QCOMPARE(after.slots[2], recall.slots[2]);
}

// A folder or a pipe where the file should be: a pipe would block the start for good.
void TestSlotMemory::fileThatCannotBeReadIsNeverWritten()
{
    const QString folder = m_folder.filePath(u"folder.conf"_s);
    // The subfolder makes it possible to tell afterwards that the folder was left with its
    // contents.
    QVERIFY(QDir().mkpath(folder + u"/inside"_s));
    const QString pipe = m_folder.filePath(u"pipe.conf"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    for (const QString &fileName : {folder, pipe}) {
        const SlotMemory memory(fileName);
        const SlotMemory::Recall recall = memory.recall();
        QVERIFY2(recall.problem && recall.problem->contains(fileName) &&
                     recall.problem->contains(u"not a regular file"_s),
                 qPrintable(recall.problem.value_or(QString())));
        // With contents that cannot be read there is nothing to carry over, so the write must be
        // refused instead of replacing what is there.
        const SlotMemory::Written written = memory.remember(1, texts(u"/a"_s, u"vgs"_s));
        QVERIFY2(written.failure && written.failure->contains(u"would lose"_s),
                 qPrintable(written.failure.value_or(QString())));
    }
    QVERIFY(QFileInfo(folder + u"/inside"_s).isDir());
    struct stat status = {};
    // stat() looks at the pipe without opening it, so the check itself cannot block.
    QVERIFY(::stat(QFile::encodeName(pipe).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
}

void TestSlotMemory::folderThatCannotBeWritten()
{
    // A plain file used as a folder in the path, so creating the folders below it fails for every
    // user, root included.
    const QString notAFolder = m_folder.filePath(u"plain-file"_s);
    writeFile(notAFolder, "x");
    // procfs takes no new file, whoever asks; chmod would not stop root.
    for (const QString &fileName :
         {notAFolder + u"/kestrova/slots.conf"_s, u"/proc/self/slots.conf"_s}) {
        const SlotMemory::Written written = SlotMemory(fileName).remember(3, texts(u"/c"_s, {}));
        QVERIFY2(written.failure && written.failure->contains(fileName) &&
                     written.failure->contains(u"slot 3"_s),
                 qPrintable(written.failure.value_or(u"no failure for "_s + fileName)));
    }
}

// Six Kestrovas, each confirming its own slot a few times at the same moments.
void TestSlotMemory::twoKestrovasLoseNoSlot()
{
    const QString fileName = m_folder.filePath(u"shared/slots.conf"_s);
    constexpr int rounds = 4;
    std::vector<std::thread> kestrovas;
    // One list per slot, so the threads write to separate elements and need no mutex. They are
    // read after the joins, because a QVERIFY inside a thread would merely return from that
    // thread's function.
    QList<QString> failures[SlotTexts::slotCount];
    // The slot number is copied since the loop goes on changing it; the rest is captured by
    // reference and outlives the threads because they are joined below.
    for (int slot = 1; slot <= SlotTexts::slotCount; ++slot)
        kestrovas.emplace_back([&, slot] {
            // Each thread has an object of its own, as separate processes would, so nothing but
            // the file system can keep their writes apart.
            const SlotMemory memory(fileName);
            for (int round = 1; round <= rounds; ++round)
                if (auto failure = memory
                                       .remember(slot, texts(u"/program/%1"_s.arg(slot),
                                                             u"round %1"_s.arg(round)))
                                       .failure)
                    failures[slot - 1] << *failure;
        });
    for (std::thread &kestrova : kestrovas)
        kestrova.join();

    const SlotMemory::Recall recall = SlotMemory(fileName).recall();
    QVERIFY(!recall.problem);
    for (int slot = 1; slot <= SlotTexts::slotCount; ++slot) {
        QVERIFY2(failures[slot - 1].isEmpty(), qPrintable(failures[slot - 1].join(u'\n')));
        // Each slot must hold its own last round, "round 4". A write based on a stale reading
        // would bring back an older round or drop a slot.
        QCOMPARE(recall.slots[std::size_t(slot - 1)],
                 texts(u"/program/%1"_s.arg(slot), u"round %1"_s.arg(rounds)));
    }
}

KESTROVA_TEST_MAIN(TestSlotMemory)
#include "tst_slotmemory.moc"
