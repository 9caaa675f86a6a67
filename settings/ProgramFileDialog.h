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

    // Shows the dialog modally and returns its file name once it is closed.
    QString showOpen();
    QString fileName() const { return m_fileName; }

protected:
    void accept() override;
    void done(int result) override;

private:
    QLineEdit *fileNameEdit() const;

    QString m_fileName = QStringLiteral("*.exe");
    QPointer<QCompleter> m_completer;
};
