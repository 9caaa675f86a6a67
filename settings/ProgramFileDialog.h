// SPDX-License-Identifier: MIT
#pragma once

#include <QCompleter>
#include <QFileDialog>
#include <QPointer>

class QLineEdit;

// Picks a slot's program. Keeps its file name between uses: the next browse starts from the
// file chosen last, and a cancel leaves the name as it was.
class ProgramFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit ProgramFileDialog(QWidget *parent);

    // The file name of the first browse, which a cancel there leaves behind.
    static QString startingFileName() { return QStringLiteral("*.exe"); }

    // Shows the dialog modally and returns its file name once it is closed.
    QString showOpen();

protected:
    void accept() override;
    void done(int result) override;

private:
    QLineEdit *fileNameEdit() const;

    QString m_fileName = startingFileName();
    QPointer<QCompleter> m_completer;
};
