// SPDX-License-Identifier: MIT
#include "app/x11/X11Desktop.h"

#include "app/desktop/WindowWatch.h"
#include "app/x11/FirstWindowWatch.h"
#include "app/x11/StartupMessage.h"
#include "app/x11/X11Atoms.h"
#include "app/x11/X11Connection.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstring>

#include <unistd.h>

namespace {

constexpr int messageChunk = 20; // bytes of a message that one client message carries

} // namespace

X11Desktop::X11Desktop() = default;

X11Desktop::~X11Desktop() = default;

bool X11Desktop::xServerAnswersAt(const QByteArray &display) const
{
    return X11Connection::answersAt(display);
}

// Qt::Tool does not keep a window out of the taskbar on X11; the window manager reads
// _NET_WM_STATE_SKIP_TASKBAR, which Qt merges into the state it sets at each mapping.
void X11Desktop::keepOffTaskbar(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 but has no connection.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // The window is unmapped here; Qt adds the states it manages itself when it maps it.
    const X11Atoms atoms = X11Atoms::intern(connection);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atoms.wmState, XCB_ATOM_ATOM,
                        32, 1, &atoms.wmStateSkipTaskbar);
    xcb_flush(connection);
}

bool X11Desktop::connected()
{
    if (m_triedToConnect)
        return m_connection != nullptr;
    m_triedToConnect = true;
    m_connection = X11Connection::open();
    if (!m_connection)
        return false;
    m_firstWindow = std::make_unique<FirstWindowWatch>(*m_connection);
    connect(m_firstWindow.get(), &FirstWindowWatch::windowShown, this, &Desktop::windowShown);
    m_connection->setEventHandler(
        [watch = m_firstWindow.get()](xcb_generic_event_t *event) { watch->handle(event); });
    return true;
}

void X11Desktop::send(const QByteArray &message)
{
    const QByteArray bytes = message + '\0';
    for (qsizetype offset = 0; offset < bytes.size(); offset += messageChunk) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = m_connection->window();
        event.type = offset == 0 ? m_connection->atoms().startupInfoBegin
                                 : m_connection->atoms().startupInfo;
        std::memcpy(event.data.data8, bytes.constData() + offset,
                    static_cast<std::size_t>(qMin<qsizetype>(messageChunk, bytes.size() - offset)));
        xcb_send_event(m_connection->xcb(), 0, m_connection->root(), XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(m_connection->xcb());
}

QByteArray X11Desktop::begin(const Launch &launch)
{
    if (!connected())
        return {};
    const QByteArray id = "kestrova-" + QByteArray::number(::getpid()) + '-' +
                          QByteArray::number(++m_starts) + "_TIME" +
                          QByteArray::number(m_connection->serverTime());
    StartupMessage message{"new",
                           {{"ID", QString::fromLatin1(id)},
                            {"NAME", launch.name},
                            {"SCREEN", QString::number(m_connection->screen())},
                            {"BIN", launch.binary}}};
    // WMCLASS lets a window manager match a window that names neither its process nor its start,
    // as toolkits other than GTK make them.
    if (!launch.windowClass.isEmpty())
        message.fields.append({"WMCLASS", launch.windowClass});
    message.fields.append({"DESCRIPTION", launch.description});
    message.fields.append({"LAUNCHED_BY", QStringLiteral("Kestrova")});
    m_firstWindow->expect(id);
    send(message.text());
    return id;
}

void X11Desktop::watch(const QByteArray &id, qint64 pid, const QString &windowClass)
{
    if (id.isEmpty() || !m_connection)
        return;
    m_firstWindow->watch(id, pid, windowClass);
    if (m_secondWatch)
        m_secondWatch->watch({id, pid, windowClass});
}

void X11Desktop::end(const QByteArray &id)
{
    if (id.isEmpty() || !m_connection)
        return;
    m_firstWindow->forget(id);
    if (m_secondWatch)
        m_secondWatch->forget(id);
    send(StartupMessage{"remove", {{"ID", QString::fromLatin1(id)}}}.text());
}

void X11Desktop::alsoWatchWith(WindowWatch &watch)
{
    m_secondWatch = &watch;
    connect(&watch, &WindowWatch::windowShown, this, &Desktop::windowShown);
}
