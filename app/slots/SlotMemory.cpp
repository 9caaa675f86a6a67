// SPDX-License-Identifier: MIT
#include "app/slots/SlotMemory.h"

#include "app/slots/SlotFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Another Kestrova holds the lock only while it writes a few hundred bytes.
constexpr int lockWaitMs = 3000;
constexpr int problemsShown = 10;

} // namespace

SlotMemory::SlotMemory(const QString &fileName) : m_fileName(fileName) {}

QString SlotMemory::fileOfThisUser()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrova/slots.conf");
}

// The result has three shapes: whole without unread for a good or missing file; whole with unread
// when nothing could be read and the slots are empty; not whole when some lines failed and the
// slots hold the rest. recall and remember branch on these.
SlotMemory::OnDisk SlotMemory::readFile() const
{
    OnDisk disk;
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return disk;
    // A pipe or a device would block the start, or never end.
    if (!info.isFile()) {
        disk.unread = tr("it is not a regular file");
        return disk;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        disk.unread = file.errorString();
        return disk;
    }
    const QByteArray text = file.readAll();
    // readAll gives back what it got before an error, so only the error state tells a cut-off read
    // from a complete one. Parsing the part would pass lost slots off as empty.
    if (file.error() != QFileDevice::NoError) {
        disk.unread = file.errorString();
        return disk;
    }
    SlotFile::Reading reading = SlotFile::read(text);
    disk.slots = reading.slots;
    disk.whole = reading.problems.isEmpty();
    if (!disk.whole) {
        // With 13 problems the list holds the first 10 and then "and 3 more".
        QStringList shown = reading.problems.mid(0, problemsShown);
        if (reading.problems.size() > problemsShown)
            shown += tr("and %n more", nullptr, int(reading.problems.size() - problemsShown));
        disk.unread = shown.join(u'\n');
    }
    return disk;
}

SlotMemory::Recall SlotMemory::recall() const
{
    const OnDisk disk = readFile();
    Recall recall{disk.slots, std::nullopt};
    const QString file = QDir::toNativeSeparators(m_fileName);
    // whole is tested first because unread is set in both cases. The two-text arg fills %1 and %2
    // in one pass, so a "%2" within the file name stays as it is.
    if (!disk.whole)
        recall.problem = tr("Some lines of the remembered slots in \"%1\" cannot be read:\n%2\n"
                            "The other slots are filled. The file stays as it is until \"OK\" "
                            "confirms a slot; then a copy of it is kept beside it.")
                             .arg(file, *disk.unread);
    else if (disk.unread)
        recall.problem = tr("Cannot read the remembered slots in \"%1\":\n%2.\nThe slots start "
                            "empty, and the file stays as it is.")
                             .arg(file, *disk.unread);
    return recall;
}

std::optional<QString> SlotMemory::keepCopy(QString &copyName) const
{
    // QFile::copy never overwrites: an earlier copy is kept too. The dash keeps a copy's name
    // from ever looking like a temporary file's (removeLeftovers).
    for (int n = 1;; ++n) {
        // The names tried are slots.conf.bad, slots.conf.bad-2, slots.conf.bad-3 and so on.
        // "bad-10" is six characters long, as a temporary ending is, but its dash keeps it from
        // matching.
        copyName =
            m_fileName + (n == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad-%1").arg(n));
        if (QFileInfo::exists(copyName))
            continue;
        QFile file(m_fileName);
        if (file.copy(copyName))
            return std::nullopt;
        // If the name exists now, it may have been taken since the check above, so the next number
        // is tried. A failure that leaves no such file would only repeat, and ends the search.
        if (!QFileInfo::exists(copyName) || n > 1000)
            return file.errorString();
    }
}

// A write killed before its file took the name leaves it under QSaveFile's temporary name, the
// file's own and six letters or digits. Under the lock no other write is under way.
void SlotMemory::removeLeftovers() const
{
    const QFileInfo file(m_fileName);
    // The file name is escaped so that its dot matches only a dot. slots.conf.aB3xY9 goes, while
    // slots.conf.lock stays, its ending being too short.
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir folder = file.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        if (temporary.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
}

SlotMemory::Written SlotMemory::remember(int slot, const SlotTexts &texts) const
{
    const QString file = QDir::toNativeSeparators(m_fileName);
    const auto failed = [&](const QString &reason) {
        return Written{tr("Cannot remember slot %1 in \"%2\":\n%3.").arg(slot).arg(file, reason),
                       {}};
    };

    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(tr("the folder \"%1\" cannot be made").arg(QDir::toNativeSeparators(folder)));

    // The lock file lies in the folder made above. Its destructor unlocks it, so the lock is held
    // until this function returns, on failures too.
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        qint64 pid = 0;
        QString host, application;
        if (lock.error() == QLockFile::LockFailedError &&
            lock.getLockInfo(&pid, &host, &application))
            return failed(tr("another Kestrova (process %1) is writing it").arg(pid));
        return failed(
            lock.error() == QLockFile::PermissionError
                ? tr("no file can be made in \"%1\"").arg(QDir::toNativeSeparators(folder))
                : tr("its lock file cannot be made"));
    }

    removeLeftovers();
    // What another Kestrova wrote since this one started is kept: only this slot changes.
    OnDisk disk = readFile();
    Written written;
    // The write below drops lines that were not understood, so it goes ahead only once a copy
    // holds them. A file that was not read at all is refused instead.
    if (!disk.whole) {
        if (const auto failure = keepCopy(written.keptAs))
            return failed(tr("it holds lines that cannot be read, and a copy of it cannot be "
                             "kept: %1")
                              .arg(*failure));
    } else if (disk.unread) {
        return failed(tr("it cannot be read (%1), and writing it would lose the slots it holds")
                          .arg(*disk.unread));
    }
    // slot must be 1 to 6. Both fields are replaced, so one left out of texts is gone from the
    // file too.
    disk.slots[static_cast<std::size_t>(slot - 1)] = texts;

    QSaveFile save(m_fileName);
    if (!save.open(QIODevice::WriteOnly))
        return failed(save.errorString());
    // QSaveFile remembers a failed write and commit then returns false, so the result is not
    // checked here. Until commit succeeds the old file is untouched.
    save.write(SlotFile::write(disk.slots));
    if (!save.commit())
        return failed(save.errorString());
    return written;
}
