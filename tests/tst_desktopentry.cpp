// SPDX-License-Identifier: MIT
#include "support/ScratchFile.h"

#include "app/launch/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

// Feeds the text of desktop entries to DesktopEntry::read() and compares the program, arguments,
// folder or failure text that comes back. Each _data() function fills a table, and the test of the
// same stem runs once per row, between init() and cleanup(). Rows write $bin, $term and $games
// where a scratch path belongs, and placed() fills these in on the entry and on the expected
// values, so that both sides name the same files. initTestCase() makes those files once. setPath()
// has to run before the read, because PATH decides which programs are found.
const QString entryFile = QStringLiteral("/home/user/.local/share/applications/my emu.desktop");

// An application entry with the lines given after the keys every case shares.
QByteArray application(const QByteArray &lines)
{
    // The given lines come last, so they fall into the same [Desktop Entry] group. Name[de] is
    // there for the %c rows: LANGUAGE "de:en" gives "Emulator", while "it" falls back to "Emu". A
    // row that needs another Type or another first group writes its whole text itself.
    return "[Desktop Entry]\nType=Application\nName=Emu\nName[de]=Emulator\n" + lines;
}

} // namespace

// What a desktop entry starts, as the desktop would start it with no file to open.
class TestDesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void refusals_data();
    void refusals();
    void announcement_data();
    void announcement();
    void files_data();
    void files();

private:
    // "$bin" and "$term" in a case's text stand for the test's folders of programs, "$games"
    // for its folder of files to open.
    QString placed(const QString &text) const;
    QByteArray placed(QByteArray text) const;
    void setPath(bool terminal);

    // Deleted from disk, with what the test put in it, when the test object is destroyed.
    QTemporaryDir m_scratch;
    QString m_bin;
    // Kept apart from m_bin, so that PATH can hold the programs without a terminal emulator.
    QString m_term;
    QString m_games;
    QByteArray m_path;
    // Empty when LANGUAGE was not set at all, which is not the same as set to an empty text.
    std::optional<QByteArray> m_language;
};

// Qt Test calls this once, before the first test. If a check in it fails, no test runs, so the
// rows may rely on these files being there.
void TestDesktopEntry::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_bin = m_scratch.filePath(QStringLiteral("bin"));
    m_term = m_scratch.filePath(QStringLiteral("term"));
    m_games = m_scratch.filePath(QStringLiteral("games"));
    // mkpath() makes missing parents too, so m_games comes into being along with its folder.
    QVERIFY(QDir().mkpath(m_bin) && QDir().mkpath(m_term) &&
            QDir().mkpath(m_games + QStringLiteral("/folder")));
    writeFile(m_games + QStringLiteral("/a game.nes"), "");
    // The file that "folder%2fa%20game.nes" would reach if its slash were decoded. Because it
    // exists, that row can be refused only for the slash and not for a missing file.
    writeFile(m_games + QStringLiteral("/folder/a game.nes"), "");
    // A blank, a letter outside ASCII and both kinds of quote: a name that breaks if it is split,
    // unquoted or wrongly encoded on its way to an argument.
    writeFile(m_games + QStringLiteral("/b ü'\".nes"), "");
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    writeFile(m_bin + QStringLiteral("/emu"), "#!/bin/sh\n", executable);
    // Written without the execute bit, for the refusal of a program that is there but cannot be
    // run.
    writeFile(m_bin + QStringLiteral("/noexec"), "#!/bin/sh\n");
    writeFile(m_term + QStringLiteral("/x-terminal-emulator"), "#!/bin/sh\n", executable);
}

// Runs before each row, so that cleanup() can undo what the row does to the environment.
void TestDesktopEntry::init()
{
    m_path = qgetenv("PATH");
    // qgetenv() gives an empty array for an unset variable as well as for an empty one, so whether
    // it is set is asked separately.
    m_language =
        qEnvironmentVariableIsSet("LANGUAGE") ? std::optional(qgetenv("LANGUAGE")) : std::nullopt;
}

// Runs after a failed row as well, so a changed PATH or LANGUAGE does not reach the next one.
void TestDesktopEntry::cleanup()
{
    qputenv("PATH", m_path);
    if (m_language)
        qputenv("LANGUAGE", *m_language);
    else
        qunsetenv("LANGUAGE");
}

// Does the work for both overloads, on its own copy of the text. With m_bin at /tmp/x/bin,
// "$bin/emu" becomes "/tmp/x/bin/emu". Other dollar words stay as they are, which the "quoting"
// row needs for its literal "$HOME".
QByteArray TestDesktopEntry::placed(QByteArray text) const
{
    return text.replace("$bin", QFile::encodeName(m_bin))
        .replace("$term", QFile::encodeName(m_term))
        .replace("$games", QFile::encodeName(m_games));
}

// Goes through bytes and back, so that expected texts get exactly the replacements the entry's
// bytes get.
QString TestDesktopEntry::placed(const QString &text) const
{
    return QFile::decodeName(placed(QFile::encodeName(text)));
}

// Only the test's own programs are found, and a terminal only where the case puts one.
void TestDesktopEntry::setPath(bool terminal)
{
    // PATH is replaced and not extended, so programs installed on the machine cannot change a
    // result. A program outside the two folders has to be named by its full path, as /usr/bin/env
    // is in announcement_data().
    qputenv("PATH", QFile::encodeName(terminal ? m_bin + u':' + m_term : m_bin));
}

// Entries that have to be accepted. The first word of each expected command is the full path that
// the lookup found, even where Exec has a bare name.
void TestDesktopEntry::commands_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("language"); // LANGUAGE, the user's choice of languages
    QTest::addColumn<bool>("terminal");       // a terminal emulator on PATH
    QTest::addColumn<QStringList>("command"); // the program and its arguments
    // The value of the Path key, empty where the entry has none.
    QTest::addColumn<QString>("folder");

    // For rows in which the language plays no part.
    const QByteArray c("C");
    QTest::newRow("a name on PATH")
        << application("Exec=emu\n") << c << false << QStringList{"$bin/emu"} << "";
    QTest::newRow("an absolute path")
        << application("Exec=$bin/emu\n") << c << false << QStringList{"$bin/emu"} << "";
    // The key file's own escapes come first (\\ is one backslash), then the quoting of Exec;
    // no word is expanded as a shell would.
    QTest::newRow("quoting") << application(R"(Exec=emu "two words" 'it''s' "a \\"quote\\"")"
                                            R"( "back\\\\slash" $HOME * ; a\\ b)"
                                            "\n")
                             << c << false << QStringList{"$bin/emu",    "two words",   "its",
                                                          "a \"quote\"", "back\\slash", "$HOME",
                                                          "*",           ";",           "a b"}
                             << "";
    // Each %% turns into one % and is not looked at again: "%%f" ends as the text "%f" and not as
    // a field code.
    QTest::newRow("%%") << application("Exec=emu 100%% \"%%f\" %%\n") << c << false
                        << QStringList{"$bin/emu", "100%", "%f", "%"} << "";
    // A code that is a word of its own vanishes without leaving an empty argument. Inside a longer
    // word only the code goes, so "--rom=%f" leaves "--rom=".
    QTest::newRow("no files or URLs") << application("Exec=emu %f %F %u %U --rom=%f\n") << c
                                      << false << QStringList{"$bin/emu", "--rom="} << "";
    // Its file-forwarding marks stay, with nothing between them.
    QTest::newRow("a Flatpak's exported entry")
        << application("Exec=emu run --branch=stable --command=emu --file-forwarding "
                       "org.example.Emu @@u %U @@\n")
        << c << false << QStringList{"$bin/emu",
                                     "run",
                                     "--branch=stable",
                                     "--command=emu",
                                     "--file-forwarding",
                                     "org.example.Emu",
                                     "@@u",
                                     "@@"}
        << "";
    // %i turns into two arguments, the option and the icon's name.
    QTest::newRow("%i with an Icon") << application("Icon=emu-icon\nExec=emu %i -x\n") << c << false
                                     << QStringList{"$bin/emu", "--icon", "emu-icon", "-x"} << "";
    // Without an Icon both of them go, the option included.
    QTest::newRow("%i without one")
        << application("Exec=emu %i -x\n") << c << false << QStringList{"$bin/emu", "-x"} << "";
    // The name stays one word, blanks and quotes and all.
    QTest::newRow("%c") << application("Name[fr]=L'émulateur \"deux\"\nExec=emu %c --title=%c\n")
                        << QByteArray("fr") << false
                        << QStringList{"$bin/emu", "L'émulateur \"deux\"",
                                       "--title=L'émulateur \"deux\""}
                        << "";
    // LANGUAGE is a list in order of preference, and its first language, de, has a Name of its
    // own.
    QTest::newRow("%c in the user's language")
        << application("Exec=emu %c\n") << QByteArray("de:en") << false
        << QStringList{"$bin/emu", "Emulator"} << "";
    // There is no Name[it], so the plain Name is used.
    QTest::newRow("%c untranslated") << application("Exec=emu %c\n") << QByteArray("it") << false
                                     << QStringList{"$bin/emu", "Emu"} << "";
    // The entry's path holds a blank and still has to arrive as one argument.
    QTest::newRow("%k") << application("Exec=emu --entry %k\n") << c << false
                        << QStringList{"$bin/emu", "--entry", entryFile} << "";
    // These codes are dropped without a complaint, whereas a code that was never defined, such as
    // %x in refusals_data(), is refused.
    QTest::newRow("deprecated codes") << application("Exec=emu %d %D %n %N %v %m -x\n") << c
                                      << false << QStringList{"$bin/emu", "-x"} << "";
    // The blank in the folder needs no quoting here: the splitting of words applies to Exec and
    // not to Path.
    QTest::newRow("Path") << application("Exec=emu\nPath=/opt/my games\n") << c << false
                          << QStringList{"$bin/emu"} << "/opt/my games";
    // TryExec is only a condition; the command still comes from Exec.
    QTest::newRow("TryExec there") << application("TryExec=$bin/emu\nExec=emu\n") << c << false
                                   << QStringList{"$bin/emu"} << "";
    // The terminal becomes the program, and the entry's own program follows -e by its full path.
    // The file code vanishes here as it does without a terminal.
    QTest::newRow("Terminal") << application("Exec=emu --tty %f\nTerminal=true\n") << c << true
                              << QStringList{"$term/x-terminal-emulator", "-e", "$bin/emu", "--tty"}
                              << "";
    // A terminal is on PATH and yet unused, so it is the key's value that decides.
    QTest::newRow("Terminal=false")
        << application("Exec=emu\nTerminal=false\n") << c << true << QStringList{"$bin/emu"} << "";
}

void TestDesktopEntry::commands()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, language);
    QFETCH(bool, terminal);
    QFETCH(QStringList, command);
    QFETCH(QString, folder);

    // PATH and LANGUAGE both have to be set before the read, which depends on them.
    setPath(terminal);
    qputenv("LANGUAGE", language);
    const ProgramCommand entry = DesktopEntry::read(entryFile, placed(contents));
    QVERIFY2(entry.ok(), qPrintable(entry.failure()));
    // QFETCH made a local copy of the row's list, so the table itself keeps its markers.
    for (QString &word : command)
        word = placed(word);
    // Joined into one list, so that a mismatch shows the whole command line.
    QCOMPARE(QStringList{entry.program()} + entry.arguments(), command);
    QCOMPARE(entry.folder(), folder);
}

// Entries that have to be refused. Each reason is a part of the failure text, so the words around
// it may change without breaking a row.
void TestDesktopEntry::refusals_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no Exec") << application("") << "It has no Exec line";
    // An Exec that is there but empty is told apart from one that is missing.
    QTest::newRow("empty Exec") << application("Exec=\n") << "cannot be split";
    QTest::newRow("unclosed quote") << application("Exec=emu \"game\n") << "cannot be split";
    // Once both codes are dropped no word is left to be the program.
    QTest::newRow("field codes alone") << application("Exec=%f %U\n") << "names no program";
    QTest::newRow("unknown field code")
        << application("Exec=emu %x\n") << "the unknown field code %x";
    QTest::newRow("a %-sign alone") << application("Exec=emu 100%\n") << "no field code after it";
    // %i gives two words and so has no place inside one. %c gives a single word, which is why
    // "--title=%c" is accepted in commands_data().
    QTest::newRow("%i inside a word")
        << application("Exec=emu --%i\n") << "%i inside the word \"--%i\"";
    // A bare name and a path fail with different reasons: this one was searched for on PATH, the
    // next is looked at where it says.
    QTest::newRow("Exec program not on PATH")
        << application("Exec=no-such-emu\n")
        << "Its Exec program \"no-such-emu\" is not installed: it is not on PATH";
    QTest::newRow("Exec program not executable")
        << application("Exec=$bin/noexec\n")
        << "Its Exec program \"$bin/noexec\" is not installed: there is no executable file there";
    // The Exec program is there, so the refusal can come only from TryExec.
    QTest::newRow("TryExec program missing")
        << application("TryExec=/opt/gone/emu\nExec=emu\n")
        << "Its TryExec program \"/opt/gone/emu\" is not installed";
    QTest::newRow("Terminal without a terminal")
        << application("Exec=emu\nTerminal=true\n") << "no \"x-terminal-emulator\" on PATH";
    QTest::newRow("a link") << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=https://"
                                          "kestrova.org/\n")
                            << "type \"Link\": only an Application";
    QTest::newRow("no Type") << QByteArray("[Desktop Entry]\nName=Emu\nExec=emu\n")
                             << "it has no Type";
    // Everything else in this entry would start.
    QTest::newRow("hidden") << application("Exec=emu\nHidden=true\n") << "hidden (Hidden=true)";
    // The reason ends at the colon because the details that follow it are left open.
    QTest::newRow("not a key file")
        << QByteArray("#!/bin/sh\nexec emu\n") << "It is not a valid desktop entry: ";
    // The second group alone would be a good entry; it is refused for not being the first.
    QTest::newRow("another group first")
        << QByteArray("[Desktop Action Play]\nExec=emu\n[Desktop Entry]\nType=Application\n"
                      "Name=Emu\nExec=emu\n")
        << "does not begin with a [Desktop Entry] group";
    // The byte 0xff occurs nowhere in UTF-8. The failure has to name the key that holds it.
    QTest::newRow("Exec not UTF-8")
        << application("Exec=emu \xff\n") << "It is not a valid desktop entry: Exec: ";
}

void TestDesktopEntry::refusals()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);

    setPath(false);
    const ProgramCommand entry = DesktopEntry::read(entryFile, placed(contents));
    QVERIFY2(!entry.ok(), "the entry was taken");
    // The reason is filled in too, since some rows quote a path in $bin.
    QVERIFY2(entry.failure().contains(placed(reason)), qPrintable(entry.failure()));
    // A refused entry must not hand out a program to start.
    QCOMPARE(entry.program(), QString());
}

void TestDesktopEntry::announcement_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("told"); // binary, window class, name

    QTest::newRow("StartupWMClass named")
        << application("Exec=emu\nStartupWMClass=mGBA\n") << QStringList{"emu", "mGBA", "Emu"};
    // Without the key the window class is the binary's name, and the arguments do not count.
    QTest::newRow("none: the Exec program's")
        << application("Exec=emu --fullscreen\n") << QStringList{"emu", "emu", "Emu"};
    // The assignment after env is passed over, and the next word is taken as the program.
    QTest::newRow("through env: the program env runs")
        << application("Exec=/usr/bin/env QT_QPA_PLATFORM=xcb emu --fullscreen\n")
        << QStringList{"emu", "emu", "Emu"};
    // After an option of env's the program behind it is not looked for, and env itself is named.
    QTest::newRow("env with an option of its own: env")
        << application("Exec=/usr/bin/env -u DISPLAY emu\n") << QStringList{"env", "env", "Emu"};
    QTest::newRow("in a terminal: the Exec program, not the terminal")
        << application("Exec=emu\nTerminal=true\n") << QStringList{"emu", "emu", "Emu"};
}

// The desktop is told of the program the entry runs, as the desktop's own launchers tell it, so
// that its window is known as the start's.
void TestDesktopEntry::announcement()
{
    QFETCH(QByteArray, contents);
    // A terminal for each row, since one entry asks for it and the others ignore it.
    setPath(true);
    const ProgramCommand entry = DesktopEntry::read(entryFile, contents);
    QVERIFY2(entry.ok(), qPrintable(entry.failure()));
    // QTEST fetches the "told" column itself and compares the list with it.
    QTEST(QStringList({entry.binary(), entry.windowClass(), entry.name()}), "told");
}

// Entries opened with files. A row either lists its starts or gives a refusal; where a refusal is
// given, files() does not look at the starts.
void TestDesktopEntry::files_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("files");         // as a drop gives them, URLs
    QTest::addColumn<QList<QStringList>>("starts"); // each start's arguments after the program
    QTest::addColumn<QString>("refusal");           // else a part of why nothing starts

    const QString a = QStringLiteral("file://$games/a%20game.nes");
    // The URL of bPath: %20 is the blank, %C3%BC the two UTF-8 bytes of ü and %22 the double
    // quote; the single quote may stand as it is.
    const QString b = QStringLiteral("file://$games/b%20%C3%BC'%22.nes");
    const QString aPath = QStringLiteral("$games/a game.nes");
    const QString bPath = QStringLiteral("$games/b ü'\".nes");
    const QString web = QStringLiteral("https://example.org/my%20game.nes");
    const QString folder = QStringLiteral("file://$games/folder");
    // The -x behind the code shows that the file goes in where the code stood and not at the end.
    const QByteArray rom = "Exec=emu --rom %f -x\n";
    using Starts = QList<QStringList>;

    QTest::newRow("%f, a file") << application(rom) << QStringList{a}
                                << Starts{{"--rom", aPath, "-x"}} << "";
    // The starts come in the order of the drop, not sorted by name.
    QTest::newRow("%f, two files: a start each")
        << application(rom) << QStringList{b, a}
        << Starts{{"--rom", bPath, "-x"}, {"--rom", aPath, "-x"}} << "";
    QTest::newRow("%F, a file") << application("Exec=emu %F\n") << QStringList{a} << Starts{{aPath}}
                                << "";
    QTest::newRow("%F, two files: one start")
        << application("Exec=emu -x %F\n") << QStringList{b, a} << Starts{{"-x", bPath, aPath}}
        << "";
    // The desktop's own kind of file: URL, percent-encoded, for a file named any way.
    QTest::newRow("%u, a file as its URL")
        << application("Exec=emu %u\n") << QStringList{b} << Starts{{b}} << "";
    QTest::newRow("%u, a URL and a file: a start each")
        << application("Exec=emu %u\n") << QStringList{web, a} << Starts{{web}, {a}} << "";
    // %U takes the folder that %F refuses further down.
    QTest::newRow("%U, a folder, a URL and a file: one start")
        << application("Exec=emu %U --\n") << QStringList{folder, web, a}
        << Starts{{folder, web, a, "--"}} << "";
    QTest::newRow("localhost is this computer")
        << application("Exec=emu %F\n") << QStringList{"file://localhost$games/a%20game.nes"}
        << Starts{{aPath}} << "";
    // The first arguments are now the terminal's own, and files() expects the terminal as the
    // program.
    QTest::newRow("in a terminal") << application("Exec=emu %F\nTerminal=true\n") << QStringList{a}
                                   << Starts{{"-e", "$bin/emu", aPath}} << "";
    QTest::newRow("%k and %c beside them") << application("Exec=emu %c %f %k\n") << QStringList{a}
                                           << Starts{{"Emu", aPath, entryFile}} << "";

    QTest::newRow("no field code for files")
        << application("Exec=emu -x\n") << QStringList{a} << Starts{}
        << "It takes no files: its Exec line has none of the field codes %f, %F, %u and %U";
    // One unsuitable file refuses the whole drop: the good file before it is not started either.
    QTest::newRow("%f, a URL") << application(rom) << QStringList{a, web} << Starts{}
                               << "\"https://example.org/my game.nes\" is no local file, and the "
                                  "program takes only files";
    QTest::newRow("%F, a folder")
        << application("Exec=emu %F\n") << QStringList{folder} << Starts{}
        << "\"$games/folder\" is a folder, and the program takes only files";
    QTest::newRow("%F, another computer's file")
        << application("Exec=emu %F\n") << QStringList{"file://elsewhere/games/a.nes"} << Starts{}
        << "is no local file";
    // With no files to open the same word is accepted in commands_data(), where the code is simply
    // dropped.
    QTest::newRow("inside a word")
        << application("Exec=emu --rom=%f\n") << QStringList{a} << Starts{}
        << "inside the word \"--rom=%f\", where it must be a word of its own";
    QTest::newRow("two codes") << application("Exec=emu %f %U\n") << QStringList{a} << Starts{}
                               << "more than one of the field codes";
    QTest::newRow("before the program") << application("Exec=%F emu\n") << QStringList{a}
                                        << Starts{} << "has %F before its program";
    QTest::newRow("no files") << application(rom) << QStringList{} << Starts{}
                              << "There are no files to open";
    QTest::newRow("a file not there")
        << application(rom) << QStringList{"file://$games/gone.nes"} << Starts{}
        << "\"$games/gone.nes\" cannot be opened: No such file or directory";
    // From the URL's bytes: a name decoded to text would have lost them.
    QTest::newRow("a name not UTF-8, even for %u")
        << application("Exec=emu %u\n") << QStringList{"file://$games/%FF.nes"} << Starts{}
        << "\"file://$games/%FF.nes\" is a file whose name is not UTF-8, which Kestrova cannot "
           "pass on unchanged";
    // These three bytes follow the pattern of UTF-8 and would give U+D800, half of a surrogate
    // pair, which UTF-8 does not allow.
    QTest::newRow("an encoded surrogate is no UTF-8")
        << application("Exec=emu %F\n") << QStringList{"file://$games/%ED%A0%80.nes"} << Starts{}
        << "is not UTF-8";
    // A system call would take the name to end at the NUL and so mean a file called "a".
    QTest::newRow("a NUL") << application("Exec=emu %F\n") << QStringList{"file://$games/a%00b.nes"}
                           << Starts{} << "holds an encoded NUL or '/'";
    // Not $games/folder/a game.nes, which it would be decoded.
    QTest::newRow("an encoded '/'")
        << application("Exec=emu %F\n") << QStringList{"file://$games/folder%2fa%20game.nes"}
        << Starts{} << "holds an encoded NUL or '/'";
    // The web address would be refused for %F as well; the entry's own fault has to be the one
    // reported.
    QTest::newRow("the entry's own refusal first")
        << application("Exec=no-such-emu %F\n") << QStringList{web} << Starts{}
        << "Its Exec program \"no-such-emu\" is not installed";
}

// What starts when files are opened with the entry, as the desktop would start them.
void TestDesktopEntry::files()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, files);
    QFETCH(QList<QStringList>, starts);
    QFETCH(QString, refusal);

    setPath(true);
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl(placed(file));
    const QList<ProgramCommand> commands = DesktopEntry::read(entryFile, placed(contents), urls);
    if (!refusal.isEmpty()) {
        // A refusal is one command that carries the failure, however many files were dropped.
        // QCOMPARE returns on a mismatch, so constFirst() below is not reached with an empty list.
        QCOMPARE(commands.size(), 1);
        QVERIFY2(!commands.constFirst().ok(), "the files were taken");
        QVERIFY2(commands.constFirst().failure().contains(placed(refusal)),
                 qPrintable(commands.constFirst().failure()));
        return;
    }
    // Compared first, so that at(i) stays within the list.
    QCOMPARE(commands.size(), starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        QVERIFY2(commands.at(i).ok(), qPrintable(commands.at(i).failure()));
        QStringList expected;
        for (const QString &word : starts.at(i))
            expected << placed(word);
        // Read off the entry's text, so a row needs no column of its own for it.
        const bool terminal = contents.contains("Terminal=true");
        QCOMPARE(commands.at(i).program(),
                 placed(terminal ? QStringLiteral("$term/x-terminal-emulator")
                                 : QStringLiteral("$bin/emu")));
        QCOMPARE(commands.at(i).arguments(), expected);
        // Even in a terminal the start is announced under the entry's own program.
        QCOMPARE(commands.at(i).binary(), QStringLiteral("emu"));
    }
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
