// SPDX-License-Identifier: MIT
#include "toolbar/ToolbarWindow.h"

#include "app/seams/Desktop.h"
#include "app/seams/FailureReporter.h"
#include "app/seams/ProgramStarter.h"
#include "app/seams/SystemServices.h"
#include "app/text/VisibleText.h"
#include "app/widgets/PictureBox.h"
#include "app/widgets/WindowFrame.h"
#include "settings/SettingsWindow.h"
#include "toolbar/ProgramLaunch.h"
#include "toolbar/ToolbarWindowData.h" // made by the build from toolbar/ToolbarWindow.json

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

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
    constexpr ToolbarWindowData::Place place = ToolbarWindowData::place;
    WindowFrame::makeFixedToolWindow(this, QRect(place.x, place.y, place.width, place.height),
                                     services.desktop);

    // Pictures first: each ">>" button lies in front of its picture.
    for (int slot = 1; slot <= slotCount; ++slot) {
        auto *picture = new PictureBox(this);
        picture->setObjectName(QStringLiteral("Image%1").arg(slot));
        picture->setGeometry(QRect(QPoint(0, bandHeight * (slot - 1)), pictureSize));
        // Alt and the slot's number: no desktop takes these keys, and the toolbar has no field
        // to type digits into.
        picture->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + slot)));
        connect(picture, &PictureBox::clicked, this, [this, slot] { startProgram(slot); });
        picture->takeDroppedFiles(
            [this, slot](const QList<QUrl> &files) { return wouldTake(slot, files); });
        connect(picture, &PictureBox::filesDropped, this,
                [this, slot](const QList<QUrl> &files) { startWithFiles(slot, files); });
        connect(picture, &PictureBox::filesWanted, this, [this, slot] { chooseFiles(slot); });
        picture->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(picture, &QWidget::customContextMenuRequested, this,
                [this, slot, picture](QPoint at) { openSlotMenu(slot, picture->mapToGlobal(at)); });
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
        // Return presses it, as Space does.
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, slot] { openSettings(slot); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, slot, button](QPoint at) { openSlotMenu(slot, button->mapToGlobal(at)); });
        m_buttons[indexOf(slot)] = button;
        describeSlot(slot);
    }
    for (std::size_t i = 1; i < m_buttons.size(); ++i)
        setTabOrder(m_buttons[i - 1], m_buttons[i]);
    // The ">>" that had the focus when the lock came is locked once the focus has left the
    // toolbar.
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (m_locked && (!now || now->window() != this))
                setButtonLock(true);
        });
}

ToolbarWindow::~ToolbarWindow()
{
    // QWidget's destructor closes the window, which moves the focus: this part is gone by then.
    disconnect(m_focusWatch);
}

void ToolbarWindow::openSettings(int slot)
{
    setButtonLock(true);
    WindowFrame::showActive(&settingsWindowMadeOnFirstUse(slot));
}

// The program's file is read once: what is announced is what starts.
void ToolbarWindow::startProgram(int slot)
{
    const QString programPath = settingsWindowMadeOnFirstUse(slot).programPath();
    const ProgramStarter::Resolved resolved = m_services.starter.resolve(programPath);
    if (resolved.failure) {
        reportCannotStart(slot, programPath, *resolved.failure);
        return;
    }
    launch(slot, programPath, resolved);
}

// Each start the files give is a start of its own, as a click's is. Nothing of the files stays.
void ToolbarWindow::startWithFiles(int slot, const QList<QUrl> &files)
{
    const QString programPath = settingsWindowMadeOnFirstUse(slot).programPath();
    const QList<ProgramStarter::Resolved> starts =
        m_services.starter.resolveWithFiles(programPath, files);
    for (const ProgramStarter::Resolved &resolved : starts) {
        if (resolved.failure) {
            reportCannotStart(slot, programPath, *resolved.failure, true);
            return;
        }
    }
    for (const ProgramStarter::Resolved &resolved : starts) {
        if (!launch(slot, programPath, resolved))
            return;
    }
}

bool ToolbarWindow::wouldTake(int slot, const QList<QUrl> &files)
{
    // A slot never opened holds the path field's prompt, which is no program; its window is
    // made only once it is used.
    const SettingsWindow *settings = m_settings[indexOf(slot)].get();
    if (!settings || SettingsWindow::isPlaceholderPath(settings->programPath()))
        return false;
    const QList<ProgramStarter::Resolved> starts =
        m_services.starter.resolveWithFiles(settings->programPath(), files);
    return !starts.isEmpty() && std::none_of(starts.cbegin(), starts.cend(),
                                             [](const auto &start) { return start.failure; });
}

// Until the program shows a window, ends, or a while has passed, the slot shows that it starts,
// and the desktop is told, so that the window that comes up later leaves the focus where the
// user is.
bool ToolbarWindow::launch(int slot, const QString &programPath,
                           const ProgramStarter::Resolved &resolved)
{
    const QString name = heldBy(slot, resolved.name);
    const Desktop::Launch announced{
        name, resolved.binary,
        tr("Starting %1 from slot %2 of Kestrova").arg(name, QString::number(slot)),
        resolved.windowClass};
    const QByteArray id = m_services.desktop.begin(announced);
    const ProgramStarter::Start started = m_services.starter.start(resolved, id);
    if (started.failure) {
        m_services.desktop.end(id);
        reportCannotStart(slot, programPath, *started.failure);
        return false;
    }
    countStart(slot, +1);
    auto *watched =
        new ProgramLaunch(m_services.desktop, id, announced.windowClass, *started.program, this);
    connect(watched, &ProgramLaunch::over, this,
            [this, slot, programPath](const QString &how, const QString &errorOutput) {
                countStart(slot, -1);
                if (!how.isEmpty())
                    m_services.reporter.report(
                        this,
                        tr("The program \"%1\" of slot %2 %3 before it showed a window.")
                                .arg(VisibleText::of(programPath), QString::number(slot), how) +
                            (errorOutput.isEmpty()
                                 ? QString()
                                 : u'\n' + tr("Its last words on its error output are "
                                              "in the details.")),
                        errorOutput);
            });
    return true;
}

void ToolbarWindow::reportCannotStart(int slot, const QString &programPath, const QString &reason,
                                      bool withFiles)
{
    const QString shown = VisibleText::of(programPath), number = QString::number(slot);
    QString message =
        withFiles
            ? tr("Cannot start the program \"%1\" of slot %2 with the files:\n%3.")
                  .arg(shown, number, reason)
            : tr("Cannot start the program \"%1\" of slot %2:\n%3.").arg(shown, number, reason);
    // The button by its caption and by the name a screen reader gives it.
    if (SettingsWindow::isPlaceholderPath(programPath))
        message += u'\n' + tr("Choose the program of slot %1 with its settings button, "
                              "\">>\" (\"%2\").")
                               .arg(number, m_buttons[indexOf(slot)]->accessibleName());
    m_services.reporter.report(this, message);
}

void ToolbarWindow::openSlotMenu(int slot, const QPoint &at)
{
    if (!m_slotMenu) {
        m_slotMenu = new QMenu(this);
        m_slotMenu->setObjectName(QStringLiteral("SlotMenu"));
        QAction *withFile = m_slotMenu->addAction(tr("Start with a &file\u2026"));
        withFile->setObjectName(QStringLiteral("StartWithFile"));
        connect(withFile, &QAction::triggered, this, [this] { chooseFiles(m_menuSlot); });
    }
    // Qt releases from 6.8 on send the keys' context menu event too, beside the key itself.
    if (m_slotMenu->isVisible())
        return;
    m_menuSlot = slot;
    m_slotMenu->popup(at);
    // From the keyboard, Return takes the one item at once. Not for the mouse: where Qt opens
    // the menu at the button's press, its release over a chosen item would take it.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        m_slotMenu->setActiveAction(m_slotMenu->actions().constFirst());
}

void ToolbarWindow::keyPressEvent(QKeyEvent *event)
{
    // Alt may come along: some keymaps reach F10 at a level an X client presses Alt for.
    const Qt::KeyboardModifiers others =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier);
    const bool menuKey = event->key() == Qt::Key_Menu && others == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && others == Qt::NoModifier &&
                          event->modifiers().testFlag(Qt::ShiftModifier);
    const auto focused = std::find(m_buttons.cbegin(), m_buttons.cend(), focusWidget());
    if ((menuKey || shiftF10) && focused != m_buttons.cend()) {
        const QPushButton *button = *focused;
        openSlotMenu(static_cast<int>(focused - m_buttons.cbegin()) + 1,
                     button->mapToGlobal(button->rect().bottomLeft()));
        return;
    }
    QWidget::keyPressEvent(event);
}

// Qt's own dialog, as for a slot's program; it opens without a loop of its own, and the focus
// comes back to the slot's ">>" when it closes.
void ToolbarWindow::chooseFiles(int slot)
{
    if (m_fileDialog)
        return;
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("StartWithFileDialog"));
    dialog->setWindowTitle(tr("Start Slot %1 with a File").arg(slot));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Qt's dialogs share the folder last shown: the settings' "Find File..." is not to open
    // where the files were.
    const QUrl sharedFolder = dialog->directoryUrl();
    connect(dialog, &QDialog::finished, this, [this, slot, dialog, sharedFolder](int result) {
        const QList<QUrl> files = dialog->selectedUrls();
        dialog->setDirectoryUrl(sharedFolder);
        dialog->deleteLater();
        m_buttons[indexOf(slot)]->setFocus(Qt::OtherFocusReason);
        activateWindow();
        if (result == QDialog::Accepted)
            startWithFiles(slot, files);
    });
    m_fileDialog = dialog;
    dialog->open();
}

void ToolbarWindow::fillSlot(int slot, const SlotTexts &texts)
{
    settingsWindowMadeOnFirstUse(slot).fill(texts, this);
    describeSlot(slot);
}

SlotTexts ToolbarWindow::slotTexts(int slot) const
{
    const SettingsWindow *settings = m_settings[indexOf(slot)].get();
    return settings ? settings->texts() : SlotTexts{};
}

void ToolbarWindow::returnFromSettings(int slot)
{
    setButtonLock(false);
    describeSlot(slot);
    // The lock took the focus off the buttons; the window keeps this as its focus widget until
    // it is active again.
    m_buttons[indexOf(slot)]->setFocus(Qt::OtherFocusReason);
    // Window managers do not all give the focus back to a tool window (openbox gives it to none).
    activateWindow();
}

QString ToolbarWindow::heldBy(int slot, const QString &programName) const
{
    const SettingsWindow *settings = m_settings[indexOf(slot)].get();
    if (!settings || SettingsWindow::isPlaceholderPath(settings->programPath()))
        return {};
    if (const QString name = settings->confirmedName(); !name.isEmpty())
        return name;
    return programName.isEmpty() ? QFileInfo(settings->programPath()).fileName() : programName;
}

void ToolbarWindow::countStart(int slot, int change)
{
    int &starts = m_starts[indexOf(slot)];
    starts += change;
    m_pictures[indexOf(slot)]->setBusy(starts > 0);
    // The busy pointer: Kestrova is still usable meanwhile.
    if (std::any_of(m_starts.cbegin(), m_starts.cend(), [](int n) { return n > 0; }))
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void ToolbarWindow::describeSlot(int slot)
{
    QString holds = heldBy(slot);
    if (holds.isEmpty())
        holds = tr("empty");
    PictureBox *picture = m_pictures[indexOf(slot)];
    // In the name, not the description: a screen reader's mouse review reads a control's name
    // and role alone (Orca 43).
    picture->setAccessibleName(tr("Slot %1: %2").arg(QString::number(slot), holds));
    m_buttons[indexOf(slot)]->setAccessibleDescription(
        tr("Slot %1: %2. %3 starts it.")
            .arg(QString::number(slot), holds,
                 picture->shortcut().toString(QKeySequence::NativeText)));
}

void ToolbarWindow::setButtonLock(bool locked)
{
    m_locked = locked;
    for (QPushButton *button : m_buttons) {
        // Qt hands the focus of a button it disables on, along the others or to none, and a
        // screen reader reads each, "grayed", before the settings window takes the focus. The
        // button with the focus waits for the focus to leave the toolbar.
        if (!locked || !button->hasFocus())
            button->setEnabled(!locked);
    }
}

SettingsWindow &ToolbarWindow::settingsWindowMadeOnFirstUse(int slot)
{
    std::unique_ptr<SettingsWindow> &window = m_settings[indexOf(slot)];
    if (!window) {
        window = std::make_unique<SettingsWindow>(slot, *m_pictures[indexOf(slot)], m_services);
        connect(window.get(), &SettingsWindow::confirmed, this, [this, slot] {
            setButtonLock(false);
            Q_EMIT slotConfirmed(slot);
        });
        connect(window.get(), &SettingsWindow::finished, this,
                [this, slot] { returnFromSettings(slot); });
    }
    return *window;
}

void ToolbarWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Q_EMIT closed();
}
