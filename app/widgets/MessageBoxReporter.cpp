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
    // Written whole: a NUL in the message must not end it.
    const QByteArray line = "kestrova: " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrova"), shortened(message),
                    QMessageBox::Ok, window);
    box.setObjectName(QStringLiteral("FailureMessage"));
    // As on standard error: a file name's "<b>" is no markup.
    box.setTextFormat(Qt::PlainText);
    // A focusable label is left out when a screen reader reads the alert (Orca 51 does), and
    // the style makes it focusable by making it selectable with the mouse. The text to copy is
    // on standard error.
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.setDetailedText(details);
    const QPointer<QWidget> before = QApplication::activeWindow();
    box.exec();
    // The focus goes back where it was: window managers do not all return it to a tool window
    // (openbox gives it to none). The window keeps its focused control. Where the active window
    // has gone meanwhile, as a dialog that closed as the failure came, the focus goes to the
    // window whose action failed.
    QWidget *back = before && before->isVisible() ? before.data()
                    : window                      ? window->window()
                                                  : nullptr;
    if (back && back->isVisible())
        back->activateWindow();
}
