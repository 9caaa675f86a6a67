// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// How a slot's program path becomes a program to execute. The text names one file, taken as
// it stands: never split into words and never given to a shell. A desktop entry's file gives
// the command its Exec line holds (DesktopEntry).
class ProgramCommand
{
    Q_DECLARE_TR_FUNCTIONS(ProgramCommand)

public:
    // findWine gives the Wine program that runs Windows programs, or nothing when there is
    // none; it is asked only for a Windows program.
    static ProgramCommand resolve(const QString &programPath,
                                  const std::function<QString()> &findWine);
    // The commands that open files with the program, from one reading of its file: one for them
    // all, after the program's own arguments (a Windows program gets each as Wine names it on
    // its Z: drive), or as a desktop entry's field codes say. A single refused command where the
    // program cannot take them, or where there are none. Local files come as file: URLs.
    static QList<ProgramCommand> resolve(const QString &programPath,
                                         const std::function<QString()> &findWine,
                                         const QList<QUrl> &files);

    // A file to open, as a program is given it.
    struct FileToOpen
    {
        QString path;     // a local file's absolute path; empty for a folder or another URL
        QString url;      // as a program that takes URLs is given it
        QString notAFile; // for a folder or another URL: why a program that takes files refuses it
    };
    struct FilesToOpen
    {
        QList<FileToOpen> files;
        QString failure; // why none of them can be opened

        // The local paths, for a program that takes only files; or why one is none.
        std::optional<QStringList> paths(QString *refusal) const;
    };
    // Each URL looked at once. A local file must be there, its name UTF-8 without a NUL.
    static FilesToOpen filesToOpen(const QList<QUrl> &urls);

    bool ok() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QString program() const { return m_program; }
    QStringList arguments() const { return m_arguments; }
    // Where the program starts; empty for Kestrova's own current folder.
    QString folder() const { return m_folder; }
    // The file name of the program the user chose to run: a desktop entry's Exec program, a
    // Windows program's .exe, else the program's own.
    QString binary() const { return m_binary; }
    // The class its windows are expected to carry: a desktop entry's StartupWMClass, else the
    // binary's name, as toolkits name their windows after the program file and Wine after the
    // .exe.
    QString windowClass() const { return m_windowClass.isEmpty() ? m_binary : m_windowClass; }
    // What a desktop entry calls the program (its Name, in the user's language); else empty.
    QString name() const { return m_name; }

    // The commands resolve gives; DesktopEntry makes them too.
    static ProgramCommand starting(const QString &program, const QStringList &arguments = {},
                                   const QString &folder = {});
    static ProgramCommand refused(const QString &reason);
    // The same command, told to the desktop as the program binary runs, of the class
    // windowClass (where empty, the binary's) and called name.
    ProgramCommand announcedAs(const QString &binary, const QString &windowClass = {},
                               const QString &name = {}) const;

private:
    static QList<ProgramCommand> resolveFor(const QString &programPath,
                                            const std::function<QString()> &findWine,
                                            const std::optional<QList<QUrl>> &files);
    QList<ProgramCommand> opening(const std::optional<QList<QUrl>> &files, bool windows) const;

    QString m_program;
    QStringList m_arguments;
    QString m_folder;
    QString m_binary;
    QString m_windowClass;
    QString m_name;
    QString m_failure;
};
