#pragma once

#include <QFileDialog>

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

private:
    QString m_fileName = QStringLiteral("*.exe");
};
