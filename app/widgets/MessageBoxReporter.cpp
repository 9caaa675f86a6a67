// SPDX-License-Identifier: MIT
#include "app/widgets/MessageBoxReporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

namespace {

// A pathological text (a 64 KiB path) must not make the box wider than the screen.
QString shortened(const QString &message)
{
    constexpr qsizetype limit = 600;
    if (message.size() <= limit)
        return message;
    return message.left(limit / 2) + QStringLiteral(" … ") + message.right(limit / 2);
}

} // namespace

void MessageBoxReporter::report(QWidget *window, const QString &message, const QString &details)
{
    std::fprintf(stderr, "kestrova: %s\n", qUtf8Printable(message));
    std::fflush(stderr);

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrova"), shortened(message),
                    QMessageBox::Ok, window);
    box.setObjectName(QStringLiteral("FailureMessage"));
    // A focusable label is left out when a screen reader reads the alert (Orca 51 does), and
    // the style makes it focusable by making it selectable with the mouse. The text to copy is
    // on standard error.
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.setDetailedText(details);
    const QPointer<QWidget> before = QApplication::activeWindow();
    box.exec();
    // The focus goes back where it was: window managers do not all return it to a tool window
    // (openbox gives it to none). The window keeps its focused control.
    if (before && before->isVisible())
        before->activateWindow();
}
