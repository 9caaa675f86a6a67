// SPDX-License-Identifier: MIT
#include "settings/ProgramFileDialog.h"

#include "app/widgets/WindowFrame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

ProgramFileDialog::ProgramFileDialog(QWidget *parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Find File..."));
    // Qt's own dialog looks and behaves the same on every desktop.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Existence is checked in accept(), which also decides when "exe" is added.
    setFileMode(QFileDialog::AnyFile);

    // The single type entry lists every file under the label "*.exe (Executable File)".
    // Qt would take the words in the parentheses as patterns, so the entry filters with "*"
    // and only its label is set.
    setNameFilter(QStringLiteral("*"));
    if (auto *types = findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        types->setItemText(0, QStringLiteral("*.exe (Executable File)"));
    WindowFrame::keepPlaceWhileHidden(this);
}

QString ProgramFileDialog::showOpen()
{
    const QFileInfo current(m_fileName);
    if (current.isAbsolute() && current.isFile())
        setDirectory(current.absolutePath());
    selectFile(current.isAbsolute() ? current.fileName() : m_fileName);
    if (m_completer)
        fileNameEdit()->setCompleter(m_completer);
    exec();
    // Some window managers (openbox) give the focus back to no tool window when a dialog
    // closes.
    if (QWidget *owner = parentWidget())
        owner->activateWindow();
    return m_fileName;
}

// The file name's completion list opens once the folder has been read, which can be after the
// dialog has closed; it would then stay on the screen and take all typing.
void ProgramFileDialog::done(int result)
{
    QLineEdit *edit = fileNameEdit();
    if (edit && edit->completer()) {
        m_completer = edit->completer();
        edit->setCompleter(nullptr);
        m_completer->popup()->hide();
    }
    QFileDialog::done(result);
}

QLineEdit *ProgramFileDialog::fileNameEdit() const
{
    return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// Programs on Linux seldom have an extension: an existing file is taken exactly as given,
// and "exe" is added only to a typed name without extension that does not exist as typed.
void ProgramFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() != 1)
        return;
    const QFileInfo typed(files.constFirst());
    if (typed.isDir()) {
        QFileDialog::accept(); // opens the folder
        return;
    }

    QFileInfo chosen = typed;
    if (!typed.exists() && typed.suffix().isEmpty())
        chosen = QFileInfo(typed.filePath() + QStringLiteral(".exe"));
    if (!chosen.isFile()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("%1\nFile not found.\nPlease verify the correct file name was "
                                "given.")
                                 .arg(typed.fileName()));
        return;
    }
    m_fileName = chosen.absoluteFilePath();
    QDialog::accept();
}
