// SPDX-License-Identifier: MIT
#include "app/launch/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <glib.h>

#include <cstring>

namespace {

// Turns a desktop entry's text into a program and its arguments, or into a refusal with a reason
// for the user. The entry is parsed and its keys are read in one go, then checked in turn until
// one check fails. The Exec line is split into words, its field codes are expanded, and the first
// word is looked up as the program, with a terminal put in front if the entry asks for one.
// Reasons from GLib lose their final full stop, as they end up inside longer sentences.
QString glibReason(const GError *error)
{
    QString reason = QString::fromUtf8(error->message);
    if (reason.endsWith(u'.'))
        reason.chop(1); // the caller's sentence goes on
    return reason;
}

// As the desktop finds it: a name without a folder on PATH, a path as it stands.
QString findProgram(const QString &name)
{
    g_autofree gchar *found = g_find_program_in_path(QFile::encodeName(name).constData());
    return found ? QFile::decodeName(found) : QString();
}

// The entry's group, read key by key; the first value that cannot be read is kept as the reason.
class EntryKeys
{
public:
    explicit EntryKeys(GKeyFile *file) : m_file(file) {}

    // Tells a missing key from an empty value: string() gives text that is empty for both.
    bool has(const char *key) const
    {
        return g_key_file_has_key(m_file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    }
    QString string(const char *key) { return take(key, g_key_file_get_string); }
    // In the user's language, as the desktop shows it.
    QString localeString(const char *key)
    {
        return take(key, [](GKeyFile *file, const char *group, const char *name, GError **error) {
            return g_key_file_get_locale_string(file, group, name, nullptr, error);
        });
    }
    // A value that is no boolean counts as false, as the desktop takes it.
    bool flag(const char *key) const
    {
        return g_key_file_get_boolean(m_file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    }
    QString problem() const { return m_problem; }

private:
    // Runs one GLib getter on the entry's group and frees what it returns. A missing key is no
    // problem and gives an empty string. Any other error is kept under the key's name, if it is
    // the first, so that the caller can read all its keys and ask problem() once.
    template <typename Getter> QString take(const char *key, Getter get)
    {
        g_autoptr(GError) error = nullptr;
        g_autofree gchar *value = get(m_file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
        if (error && !g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND) &&
            m_problem.isEmpty())
            m_problem = QStringLiteral("%1: %2").arg(QLatin1String(key), glibReason(error));
        return value ? QString::fromUtf8(value) : QString();
    }

    // Borrowed: read() owns the key file and declares it before this reader, so it is freed after
    // it.
    GKeyFile *m_file;
    QString m_problem;
};

struct Expansion
{
    QStringList words{};
    QString failure{};
    // Where the files would go: the code of the one word that stands for them (%f, %F, %u, %U)
    // and the place among the words it leaves out; how many such codes there are, and the first
    // word that holds one beside other text.
    QChar filesCode{};
    qsizetype filesAt = -1;
    int fileCodes = 0;
    QString filesInside{};
};

// The Exec line's field codes as the desktop expands them when it passes no file. The words are
// split first, so that a name or a path put in is never split again.
Expansion expandFieldCodes(const QStringList &words, const QString &name, const QString &icon,
                           const QString &file)
{
    Expansion expansion;
    QStringList &expanded = expansion.words;
    for (const QString &word : words) {
        if (word == QLatin1String("%i")) {
            if (!icon.isEmpty())
                expanded << QStringLiteral("--icon") << icon;
            continue;
        }
        QString text;
        bool coded = false;
        for (qsizetype at = 0; at < word.size(); ++at) {
            if (word[at] != u'%') {
                text += word[at];
                continue;
            }
            coded = true;
            const QChar code = at + 1 < word.size() ? word[++at] : QChar();
            switch (code.unicode()) {
            case u'%':
                text += u'%';
                break;
            case u'c':
                text += name;
                break;
            case u'k':
                text += file;
                break;
            // The files and URLs to open, none here, and the deprecated codes.
            case u'f':
            case u'F':
            case u'u':
            case u'U':
                ++expansion.fileCodes;
                if (word.size() == 2) {
                    expansion.filesCode = code;
                    expansion.filesAt = expanded.size();
                } else if (expansion.filesInside.isEmpty()) {
                    expansion.filesInside = word;
                }
                break;
            case u'd':
            case u'D':
            case u'n':
            case u'N':
            case u'v':
            case u'm':
                break;
            case u'i':
                return {{},
                        DesktopEntry::tr("Its Exec line has %i inside the word \"%1\", where it "
                                         "must be a word of its own")
                            .arg(word)};
            default:
                return {{},
                        code.isNull()
                            ? DesktopEntry::tr("Its Exec line has a %-sign with no field code "
                                               "after it (a literal %-sign is written %%)")
                            : DesktopEntry::tr("Its Exec line has the unknown field code %%1")
                                  .arg(code)};
            }
        }
        // A word of field codes alone that stand for nothing is no argument at all.
        if (!text.isEmpty() || !coded)
            expanded << text;
    }
    return expansion;
}

// A name with a slash was checked at that path alone, so the message speaks of PATH only for a
// bare name.
QString missingProgram(const char *key, const QString &program)
{
    return program.contains(u'/')
               ? DesktopEntry::tr("Its %1 program \"%2\" is not installed: there is no "
                                  "executable file there")
                     .arg(QLatin1String(key), program)
               : DesktopEntry::tr("Its %1 program \"%2\" is not installed: it is not on PATH")
                     .arg(QLatin1String(key), program);
}

// The program the desktop is told of: the command's own, or through "env NAME=VALUE ...", as
// entries set a variable for their program, the program env runs.
QString announcedProgram(const QStringList &words)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    qsizetype at = 0;
    if (QFileInfo(words.constFirst()).fileName() == u"env") {
        at = 1;
        while (at < words.size() && assignment.match(words.at(at)).hasMatch())
            ++at;
        // An option of env's own, or nothing after it: env is what is known.
        if (at == words.size() || words.at(at).startsWith(u'-'))
            at = 0;
    }
    return QFileInfo(words.at(at)).fileName();
}

// What an entry starts, before any file is put in; or why it cannot start.
struct Entry
{
    QString failure{};
    QString program;
    QStringList arguments;
    QString terminal; // the terminal emulator that runs the program, where it runs in one
    QString folder;
    QString binary;
    QString windowClass;
    QString name;
    Expansion expansion;
};

Entry refusal(const QString &reason)
{
    Entry entry;
    entry.failure = reason;
    return entry;
}

Entry readEntry(const QString &file, const QByteArray &contents)
{
    g_autoptr(GKeyFile) keyFile = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_data(keyFile, contents.constData(), gsize(contents.size()),
                                   G_KEY_FILE_NONE, &error))
        return refusal(
            DesktopEntry::tr("It is not a valid desktop entry: %1").arg(glibReason(error)));
    g_autofree gchar *first = g_key_file_get_start_group(keyFile);
    if (!first || std::strcmp(first, G_KEY_FILE_DESKTOP_GROUP) != 0)
        return refusal(
            DesktopEntry::tr("It is not a valid desktop entry: it does not begin with a [%1] group")
                .arg(QLatin1String(G_KEY_FILE_DESKTOP_GROUP)));

    EntryKeys keys(keyFile);
    const QString type = keys.string(G_KEY_FILE_DESKTOP_KEY_TYPE);
    const bool hidden = keys.flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN);
    const QString tryExec = keys.string(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
    const QString exec = keys.string(G_KEY_FILE_DESKTOP_KEY_EXEC);
    Entry entry;
    entry.name = keys.localeString(G_KEY_FILE_DESKTOP_KEY_NAME);
    const QString icon = keys.localeString(G_KEY_FILE_DESKTOP_KEY_ICON);
    const bool terminal = keys.flag(G_KEY_FILE_DESKTOP_KEY_TERMINAL);
    entry.folder = keys.string(G_KEY_FILE_DESKTOP_KEY_PATH);
    entry.windowClass = keys.string(G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
    if (!keys.problem().isEmpty())
        return refusal(DesktopEntry::tr("It is not a valid desktop entry: %1").arg(keys.problem()));

    if (type.isEmpty())
        return refusal(DesktopEntry::tr("It is not a valid desktop entry: it has no Type"));
    if (type != QLatin1String(G_KEY_FILE_DESKTOP_TYPE_APPLICATION))
        return refusal(
            DesktopEntry::tr("It is a desktop entry of the type \"%1\": only an Application can "
                             "be started")
                .arg(type));
    if (hidden)
        return refusal(DesktopEntry::tr("The entry is hidden (Hidden=true), as the desktop marks "
                                        "a program that was removed"));
    if (!tryExec.isEmpty() && findProgram(tryExec).isEmpty())
        return refusal(missingProgram(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, tryExec));
    if (!keys.has(G_KEY_FILE_DESKTOP_KEY_EXEC))
        return refusal(DesktopEntry::tr("It has no Exec line, which names the program to start"));

    g_auto(GStrv) split = nullptr;
    if (!g_shell_parse_argv(exec.toUtf8().constData(), nullptr, &split, &error))
        return refusal(DesktopEntry::tr("Its Exec line cannot be split into a program and its "
                                        "arguments: %1")
                           .arg(glibReason(error)));
    QStringList words{};
    for (gchar **word = split; *word; ++word)
        words << QString::fromUtf8(*word);
    entry.expansion = expandFieldCodes(words, entry.name, icon, file);
    const QStringList &expanded = entry.expansion.words;
    if (!entry.expansion.failure.isEmpty())
        return refusal(entry.expansion.failure);
    if (expanded.isEmpty())
        return refusal(DesktopEntry::tr("Its Exec line names no program"));

    entry.program = findProgram(expanded.constFirst());
    // The desktop is told of the program the entry runs, as the desktop's own launchers tell it.
    entry.binary = announcedProgram(expanded);
    if (entry.program.isEmpty())
        return refusal(missingProgram(G_KEY_FILE_DESKTOP_KEY_EXEC, expanded.constFirst()));
    entry.arguments = expanded.mid(1);
    if (terminal) {
        // Debian's choice of the user's terminal, which takes the command's words after -e.
        entry.terminal = findProgram(QStringLiteral("x-terminal-emulator"));
        if (entry.terminal.isEmpty())
            return refusal(
                DesktopEntry::tr("It runs in a terminal (Terminal=true), and no terminal emulator "
                                 "was found: there is no \"x-terminal-emulator\" on PATH"));
    }
    return entry;
}

// The entry's command with these arguments after its program.
ProgramCommand commandOf(const Entry &entry, const QStringList &arguments)
{
    const ProgramCommand command =
        entry.terminal.isEmpty()
            ? ProgramCommand::starting(entry.program, arguments, entry.folder)
            : ProgramCommand::starting(entry.terminal,
                                       QStringList{QStringLiteral("-e"), entry.program} + arguments,
                                       entry.folder);
    return command.announcedAs(entry.binary, entry.windowClass, entry.name);
}

} // namespace

ProgramCommand DesktopEntry::read(const QString &file, const QByteArray &contents)
{
    const Entry entry = readEntry(file, contents);
    if (!entry.failure.isEmpty())
        return ProgramCommand::refused(entry.failure);
    return commandOf(entry, entry.arguments);
}

QList<ProgramCommand> DesktopEntry::read(const QString &file, const QByteArray &contents,
                                         const QList<QUrl> &files)
{
    const Entry entry = readEntry(file, contents);
    if (!entry.failure.isEmpty())
        return {ProgramCommand::refused(entry.failure)};
    const Expansion &codes = entry.expansion;
    if (codes.fileCodes == 0)
        return {ProgramCommand::refused(
            tr("It takes no files: its Exec line has none of the field codes %f, %F, %u and %U"))};
    if (!codes.filesInside.isEmpty())
        return {ProgramCommand::refused(
            tr("Its Exec line has a field code for files inside the word \"%1\", where it must "
               "be a word of its own to take files")
                .arg(codes.filesInside))};
    if (codes.fileCodes > 1)
        return {ProgramCommand::refused(
            tr("Its Exec line has more than one of the field codes %f, %F, %u and %U, where it "
               "may have one"))};
    if (codes.filesAt == 0)
        return {ProgramCommand::refused(
            tr("Its Exec line has %%1 before its program").arg(codes.filesCode))};

    const ProgramCommand::FilesToOpen opened = ProgramCommand::filesToOpen(files);
    if (!opened.failure.isEmpty())
        return {ProgramCommand::refused(opened.failure)};
    QStringList given;
    if (codes.filesCode == u'u' || codes.filesCode == u'U') {
        for (const ProgramCommand::FileToOpen &opening : opened.files)
            given << opening.url;
    } else {
        QString refusal;
        const std::optional<QStringList> paths = opened.paths(&refusal);
        if (!paths)
            return {ProgramCommand::refused(refusal)};
        given = *paths;
    }
    // Where the files go among the arguments, which begin after the program.
    const qsizetype at = codes.filesAt - 1;
    const auto withFiles = [&](const QStringList &some) {
        QStringList arguments = entry.arguments;
        for (qsizetype i = 0; i < some.size(); ++i)
            arguments.insert(at + i, some.at(i));
        return commandOf(entry, arguments);
    };
    QList<ProgramCommand> commands;
    if (codes.filesCode.isLower()) {
        for (const QString &one : given)
            commands << withFiles({one});
    } else {
        commands << withFiles(given);
    }
    return commands;
}
