// SPDX-License-Identifier: MIT
#include "app/widgets/WindowFrame.h"

#include "app/seams/Desktop.h"

#include <QEvent>
#include <QWidget>

namespace {

// Sets the state again before every mapping: window managers drop it when a window is withdrawn.
class SkipTaskbarOnShow : public QObject
{
public:
    SkipTaskbarOnShow(Desktop &desktop, QObject *parent) : QObject(parent), m_desktop(desktop) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            m_desktop.keepOffTaskbar(static_cast<QWidget *>(watched));
        return false;
    }

private:
    Desktop &m_desktop;
};

// Some window managers (metacity) put a withdrawn window's client where its frame was, and Qt
// takes that as the window's new place and hands it back as a user-specified place at the
// next mapping: each hide and show would move the window up by its title bar.
class PlaceWhileHidden : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->spontaneous())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Hide && window->windowState() == Qt::WindowNoState)
            m_place = window->geometry();
        else if (event->type() == QEvent::Show && m_place.isValid())
            window->setGeometry(m_place); // before Qt maps the window
        return false;
    }

private:
    QRect m_place;
};

} // namespace

void WindowFrame::makeFixedToolWindow(QWidget *window, const QRect &clientArea, Desktop &desktop)
{
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setGeometry(clientArea);
    window->setFixedSize(clientArea.size());
    window->installEventFilter(new SkipTaskbarOnShow(desktop, window));
    keepPlaceWhileHidden(window);
}

void WindowFrame::makeSizableWindow(QWidget *window, const QRect &clientArea)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->setGeometry(clientArea);
    keepPlaceWhileHidden(window);
}

void WindowFrame::keepPlaceWhileHidden(QWidget *window)
{
    window->installEventFilter(new PlaceWhileHidden(window));
}

void WindowFrame::showActive(QWidget *window)
{
    window->show();
    // Qt asks once the window is mapped, with the time of the X event it handles now: the
    // user's click. The window manager may still refuse, by its own rules.
    window->activateWindow();
}
