// SPDX-License-Identifier: MIT
#include "toolbar/ToolbarWindow.h"

#include "app/system/FailureReporter.h"
#include "app/system/ProgramStarter.h"
#include "app/system/SystemServices.h"
#include "app/widgets/PictureBox.h"
#include "app/widgets/WindowFrame.h"
#include "settings/SettingsWindow.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPushButton>

namespace {

constexpr int bandHeight = 40; // neighbouring pictures share their frame line
constexpr QSize pictureSize(121, 41);
constexpr QSize buttonSize(25, 17);

// Slots are numbered from 1, as the user sees them; the arrays count from 0.
std::size_t indexOf(int slot)
{
    Q_ASSERT(slot >= 1 && slot <= ToolbarWindow::slotCount);
    return static_cast<std::size_t>(slot - 1);
}

} // namespace

ToolbarWindow::ToolbarWindow(const SystemServices &services) : m_services(services)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/kestrova.ico")));
    WindowFrame::makeFixedToolWindow(this, QRect(668, 30, 121, 241));

    // Pictures first: each ">>" button lies in front of its picture.
    for (int slot = 1; slot <= slotCount; ++slot) {
        auto *picture = new PictureBox(this);
        picture->setObjectName(QStringLiteral("Image%1").arg(slot));
        picture->setAccessibleName(tr("Slot %1").arg(slot));
        picture->setGeometry(QRect(QPoint(0, bandHeight * (slot - 1)), pictureSize));
        connect(picture, &PictureBox::clicked, this, [this, slot] { startProgram(slot); });
        m_pictures[indexOf(slot)] = picture;
    }
    for (int slot = 1; slot <= slotCount; ++slot) {
        auto *button = new QPushButton(QStringLiteral(">>"), this);
        button->setObjectName(QStringLiteral("Command%1").arg(slot));
        button->setAccessibleName(tr("Slot %1 settings").arg(slot));
        const QRect picture = m_pictures[indexOf(slot)]->geometry();
        button->setGeometry(QRect(QPoint(picture.right() - buttonSize.width() + 1,
                                         picture.bottom() - buttonSize.height() + 1),
                                  buttonSize));
        connect(button, &QPushButton::clicked, this, [this, slot] { openSettings(slot); });
        m_buttons[indexOf(slot)] = button;
    }
    for (std::size_t i = 1; i < m_buttons.size(); ++i)
        setTabOrder(m_buttons[i - 1], m_buttons[i]);
}

ToolbarWindow::~ToolbarWindow() = default;

void ToolbarWindow::openSettings(int slot)
{
    setButtonLock(true);
    WindowFrame::showActive(&settingsWindowMadeOnFirstUse(slot));
}

void ToolbarWindow::startProgram(int slot)
{
    const QString programPath = settingsWindowMadeOnFirstUse(slot).programPath();
    const auto failure = m_services.starter.start(programPath);
    if (!failure)
        return;
    QString message = tr("Cannot start the program \"%1\" of slot %2:\n%3.")
                          .arg(programPath, QString::number(slot), *failure);
    if (SettingsWindow::isPlaceholderPath(programPath))
        message +=
            u'\n' + tr("Choose the program of slot %1 with the slot's \">>\" button.").arg(slot);
    m_services.reporter.report(this, message);
}

void ToolbarWindow::setButtonLock(bool locked)
{
    for (QPushButton *button : m_buttons)
        button->setEnabled(!locked);
}

SettingsWindow &ToolbarWindow::settingsWindowMadeOnFirstUse(int slot)
{
    std::unique_ptr<SettingsWindow> &window = m_settings[indexOf(slot)];
    if (!window) {
        window = std::make_unique<SettingsWindow>(slot, *m_pictures[indexOf(slot)], m_services);
        const auto release = [this] { setButtonLock(false); };
        connect(window.get(), &SettingsWindow::confirmed, this, release);
        connect(window.get(), &SettingsWindow::closedThroughFrame, this, release);
    }
    return *window;
}

void ToolbarWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Q_EMIT closed();
}
