// SPDX-License-Identifier: MIT
#include "settings/SettingsWindow.h"

#include "app/seams/SystemServices.h"
#include "app/widgets/WindowFrame.h"
#include "settings/PictureChoice.h"
#include "settings/ProgramFileDialog.h"
#include "settings/SettingsWindowData.h" // made by the build from settings/SettingsWindow.json

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <limits>

namespace {

// Both prompts are recognised later by comparing the fields' text with them, so a user who types
// exactly the prompt counts as having given nothing.
const QString initialPath = QString::fromLatin1(SettingsWindowData::pathPrompt);
const QString namePrompt = QString::fromLatin1(SettingsWindowData::namePrompt);

// Each slot's window, slot 1 first, sits just below the toolbar window.
using Design = SettingsWindowData::Window;
constexpr const auto &designs = SettingsWindowData::windows;

QPushButton *makeButton(const QString &name, const QString &caption, const QRect &place,
                        QWidget *window)
{
    auto *button = new QPushButton(caption, window);
    button->setObjectName(name);
    button->setGeometry(place);
    // Return presses the focused button, as Space does; Enter in a field presses none.
    button->setAutoDefault(true);
    return button;
}

QLineEdit *makeField(const QString &name, const QString &text, const QRect &place, QWidget *window)
{
    auto *field = new QLineEdit(text, window);
    field->setObjectName(name);
    field->setGeometry(place);
    return field;
}

} // namespace

// The fields overlap by a pixel, so creation order decides who paints on top: the path field
// covers x 0 to 128 and the later ">>" button starts at 128, sharing one border column.
SettingsWindow::SettingsWindow(int slot, PictureBox &picture, const SystemServices &services)
    : m_picture(picture), m_services(services),
      m_path(makeField(QStringLiteral("Text1"), initialPath, QRect(0, 0, 129, 25), this)),
      m_browse(makeButton(QStringLiteral("Command1"), QStringLiteral(">>"), QRect(128, 0, 25, 25),
                          this)),
      m_name(makeField(QStringLiteral("Text2"), namePrompt, QRect(0, 24, 153, 25), this)),
      m_ok(makeButton(QStringLiteral("Command2"), QStringLiteral("&OK"), QRect(0, 56, 153, 25),
                      this))
{
    const Design &design = designs.at(static_cast<std::size_t>(slot - 1));
    // The object name runs one ahead of the slot: slot 1 reads designs index 0, is named "Form2"
    // and is titled "Settings (No. 1)".
    setObjectName(QStringLiteral("Form%1").arg(slot + 1));
    setWindowTitle(QStringLiteral("Settings (No. %1)").arg(slot));
    const QRect clientArea(design.x, design.y, design.width, design.height);
    if (design.sizable)
        WindowFrame::makeSizableWindow(this, clientArea);
    else
        WindowFrame::makeFixedToolWindow(this, clientArea, services.desktop);

    m_path->setReadOnly(true);
    // Lifts QLineEdit's default limit of 32767 characters, which would otherwise cut a longer name
    // short.
    m_name->setMaxLength(std::numeric_limits<int>::max());
    m_path->setAccessibleName(tr("Program"));
    m_browse->setAccessibleName(tr("Browse"));
    m_name->setAccessibleName(tr("Emulator name"));
    m_ok->setAccessibleName(tr("OK"));

    const std::array<QWidget *, 4> order =
        design.pathFirst ? std::array<QWidget *, 4>{m_path, m_browse, m_name, m_ok}
                         : std::array<QWidget *, 4>{m_ok, m_name, m_browse, m_path};
    // Each call links one pair, so the pairs go in sequence to make a single chain; its first
    // widget also gets the initial focus.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    order.front()->setFocus();

    connect(m_browse, &QPushButton::clicked, this, &SettingsWindow::browse);
    connect(m_ok, &QPushButton::clicked, this, &SettingsWindow::confirm);
}

QString SettingsWindow::programPath() const
{
    return m_path->text();
}

SlotTexts SettingsWindow::texts() const
{
    SlotTexts texts;
    if (!isPlaceholderPath(m_path->text()))
        texts.program = m_path->text();
    // A name field the user has emptied differs from the prompt, so it is passed on as an empty
    // text, not left out.
    if (m_name->text() != namePrompt)
        texts.name = m_name->text();
    return texts;
}

void SettingsWindow::fill(const SlotTexts &texts, QWidget *window)
{
    if (texts.program)
        m_path->setText(*texts.program);
    if (texts.name)
        m_name->setText(*texts.name);
    // Runs even when both texts are left out, and after the fields are set, because it reads the
    // name from the field.
    takeName(window);
}

bool SettingsWindow::isPlaceholderPath(const QString &text)
{
    return text == initialPath || text == ProgramFileDialog::startingFileName();
}

void SettingsWindow::browse()
{
    if (!m_dialog)
        m_dialog = new ProgramFileDialog(this);
    // Blocks until the dialog closes. Cancelling the first browse puts "*.exe" here, which
    // isPlaceholderPath() still treats as no program.
    m_path->setText(m_dialog->showOpen());
}

// The picture comes last: one that cannot be loaded leaves the ">>" buttons free and the window
// hidden.
void SettingsWindow::confirm()
{
    // Directly connected listeners run before takeName(), so confirmedName() still gives the
    // earlier name here; the new one is in place by finished().
    Q_EMIT confirmed();
    hide();
    takeName(this);
    Q_EMIT finished();
}

void SettingsWindow::takeName(QWidget *window)
{
    // The prompt confirmed is no name the user gave.
    m_confirmedName = m_name->text() == namePrompt ? QString() : m_name->text();
    // The name is stored first, so it stays confirmed even if the picture fails to load.
    PictureChoice(m_services).choose(*m_name, m_picture, window);
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event); // accepted: hides, keeping the window and its texts
    // Qt hides the window only after this handler returns, so listeners may still find it visible,
    // unlike after confirm(). The hide() there raises no close event, so finished() is not sent
    // twice.
    Q_EMIT finished();
}

// Escape closes the window as its close box does; it presses no button.
void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Going through close() reaches closeEvent(), which sends finished(); a plain hide() would
    // not.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        QWidget::keyPressEvent(event);
}
