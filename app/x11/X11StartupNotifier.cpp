// SPDX-License-Identifier: MIT
#include "app/x11/X11StartupNotifier.h"

#include "app/x11/FirstWindowWatch.h"
#include "app/x11/StartupMessage.h"
#include "app/x11/X11Connection.h"

#include <cstring>

#include <unistd.h>

namespace {

// Announces the start and the end of a program to the desktop and has its first window watched.
// begin() connects on first use, makes the id and sends "new"; watch() and end() take that id,
// which links the announcement, the stored window class and the watch. Without a connection
// begin() returns an empty id, for which the other two do nothing.
constexpr int messageChunk = 20; // bytes of a message that one client message carries

} // namespace

X11StartupNotifier::X11StartupNotifier() = default;

// Defined here, where the types behind the unique_ptr members are complete, as deleting them
// requires.
X11StartupNotifier::~X11StartupNotifier() = default;

bool X11StartupNotifier::connected()
{
    // One attempt is made for the notifier's lifetime; after a failure later starts return here at
    // once.
    if (m_triedToConnect)
        return m_connection != nullptr;
    m_triedToConnect = true;
    m_connection = X11Connection::open();
    if (!m_connection)
        return false;
    m_firstWindow = std::make_unique<FirstWindowWatch>(*m_connection);
    connect(m_firstWindow.get(), &FirstWindowWatch::windowShown, this,
            &StartupNotifier::windowShown);
    // The handler holds a plain pointer, as the connection does not own the watch.
    m_connection->setEventHandler(
        [watch = m_firstWindow.get()](xcb_generic_event_t *event) { watch->handle(event); });
    return true;
}

void X11StartupNotifier::send(const QByteArray &message)
{
    // The NUL tells readers where the message ends and counts as a byte to send: a text of 40
    // bytes goes out as pieces of 20, 20 and 1.
    const QByteArray bytes = message + '\0';
    for (qsizetype offset = 0; offset < bytes.size(); offset += messageChunk) {
        // Zeroed for each piece, so the bytes after a short last piece are NULs.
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

QByteArray X11StartupNotifier::begin(const Launch &launch)
{
    if (!connected())
        return {};
    // The process id and the counter keep ids apart even when two starts get the same server time.
    // The third start of process 812 at time 5000 is kestrova-812-3_TIME5000.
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
    send(message.text());
    // Kept until end(), since watch() is given only the id and the process.
    m_windowClasses.insert(id, launch.windowClass);
    return id;
}

void X11StartupNotifier::watch(const QByteArray &id, qint64 pid)
{
    if (id.isEmpty() || !m_connection)
        return;
    m_firstWindow->watch(id, pid, m_windowClasses.value(id));
}

void X11StartupNotifier::end(const QByteArray &id)
{
    if (id.isEmpty() || !m_connection)
        return;
    m_firstWindow->forget(id);
    m_windowClasses.remove(id);
    send(StartupMessage{"remove", {{"ID", QString::fromLatin1(id)}}}.text());
}
