// SPDX-License-Identifier: MIT
#include "app/x11/X11StartupNotifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

constexpr int messageChunk = 20; // bytes of a message that one client message carries

// A value as the protocol quotes it: in double quotes, with backslash before " and \.
QByteArray quoted(const QString &value)
{
    QByteArray text = value.toUtf8();
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

// Whether process is ancestor or one of the processes it started, as /proc tells.
bool startedBy(qint64 process, qint64 ancestor)
{
    for (int depth = 0; depth < 32 && process > 1; ++depth) {
        if (process == ancestor)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        process = fields.size() > 1 ? fields[1].toLongLong() : 0;
    }
    return false;
}

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

X11StartupNotifier::X11StartupNotifier() = default;

X11StartupNotifier::~X11StartupNotifier()
{
    for (xcb_generic_event_t *event : m_heldBack)
        std::free(event);
    delete m_events;
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11StartupNotifier::connected()
{
    if (m_triedToConnect)
        return m_connection;
    m_triedToConnect = true;
    // Natively on Wayland there is no X server to tell, nor any window Kestrova could see.
    if (QGuiApplication::platformName() != u"xcb")
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, &m_screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;

    const char *names[] = {
        "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO", "_NET_CLIENT_LIST", "_NET_WM_PID",
        "_NET_STARTUP_ID",         "UTF8_STRING",       "_KESTROVA_CLOCK"};
    std::array<xcb_intern_atom_cookie_t, std::size(names)> cookies{};
    for (std::size_t i = 0; i < cookies.size(); ++i)
        cookies[i] =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    std::array<quint32, std::size(names)> atoms{};
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const auto reply = owned(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    }
    m_atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6]};

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < m_screen && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    m_events = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_events, &QSocketNotifier::activated, this, &X11StartupNotifier::readEvents);
    return true;
}

// The server's time now, by a round trip: a property change on Kestrova's own window, whose
// notification carries it. Read while the user's click is handled, it is later than the click
// as the window manager saw it, which the click's own time may not be.
quint32 X11StartupNotifier::serverTime()
{
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_atoms.clock,
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
        const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property->window == m_window &&
            property->atom == m_atoms.clock) {
            const quint32 time = property->time;
            std::free(event);
            // What came before it waits for the event loop: the caller is in the middle of a
            // start.
            if (!m_heldBack.empty())
                QMetaObject::invokeMethod(this, &X11StartupNotifier::readEvents,
                                          Qt::QueuedConnection);
            return time;
        }
        m_heldBack.push_back(event);
    }
    return XCB_CURRENT_TIME; // the server is gone
}

void X11StartupNotifier::send(const QByteArray &message)
{
    const QByteArray bytes = message + '\0';
    for (qsizetype offset = 0; offset < bytes.size(); offset += messageChunk) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = m_window;
        event.type = offset == 0 ? m_atoms.begin : m_atoms.more;
        std::memcpy(event.data.data8, bytes.constData() + offset,
                    static_cast<std::size_t>(qMin<qsizetype>(messageChunk, bytes.size() - offset)));
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(m_connection);
}

QByteArray X11StartupNotifier::begin(const Launch &launch)
{
    if (!connected())
        return {};
    const QByteArray id = "kestrova-" + QByteArray::number(::getpid()) + '-' +
                          QByteArray::number(++m_starts) + "_TIME" +
                          QByteArray::number(serverTime());
    send("new: ID=" + quoted(QString::fromLatin1(id)) + " NAME=" + quoted(launch.name) +
         " SCREEN=" + QByteArray::number(m_screen) + " BIN=" + quoted(launch.binary) +
         " DESCRIPTION=" + quoted(launch.description) +
         " LAUNCHED_BY=" + quoted(QStringLiteral("Kestrova")));
    return id;
}

void X11StartupNotifier::watch(const QByteArray &id, qint64 pid)
{
    if (id.isEmpty() || !m_connection)
        return;
    if (m_watched.isEmpty()) {
        setRootWatched(true);
        const QList<quint32> clients = clientWindows();
        m_seenClients = QSet<quint32>(clients.cbegin(), clients.cend());
    }
    m_watched.insert(id, pid);
}

void X11StartupNotifier::end(const QByteArray &id)
{
    if (id.isEmpty() || !m_connection)
        return;
    if (m_watched.remove(id) && m_watched.isEmpty())
        setRootWatched(false);
    send("remove: ID=" + quoted(QString::fromLatin1(id)));
}

// New top-level windows show in the window manager's client list, or, with no window manager,
// as windows mapped on the root. Kestrova listens only while a start waits for its window.
void X11StartupNotifier::setRootWatched(bool watched)
{
    const uint32_t mask =
        watched ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

QList<quint32> X11StartupNotifier::clientWindows()
{
    const auto reply = owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_root, m_atoms.clientList, XCB_ATOM_WINDOW, 0, 65536),
        nullptr));
    QList<quint32> windows;
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            windows << values[i];
    }
    return windows;
}

// Handling reads the server's replies, and with them further events, which the notifier no longer
// tells of: they are read here until none is left.
void X11StartupNotifier::readEvents()
{
    for (;;) {
        std::vector<xcb_generic_event_t *> events;
        events.swap(m_heldBack);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            events.push_back(event);
        if (events.empty())
            break;
        for (xcb_generic_event_t *event : events) {
            handle(event);
            std::free(event);
        }
    }
    if (xcb_connection_has_error(m_connection))
        m_events->setEnabled(false); // the server is gone; Qt ends Kestrova
}

void X11StartupNotifier::handle(xcb_generic_event_t *event)
{
    if (m_watched.isEmpty())
        return;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (property->window != m_root || property->atom != m_atoms.clientList)
            return;
        for (const quint32 window : clientWindows()) {
            if (!m_seenClients.contains(window)) {
                m_seenClients.insert(window);
                lookAt(window);
            }
        }
        return;
    }
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
        if (map->event == m_root && !map->override_redirect)
            lookAt(map->window);
        return;
    }
    default:
        return;
    }
}

void X11StartupNotifier::lookAt(quint32 window)
{
    const auto pidReply = owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, m_atoms.pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    const auto idReply = owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, m_atoms.startupId, m_atoms.utf8, 0, 256),
        nullptr));
    qint64 pid = 0;
    if (pidReply && pidReply->format == 32 && xcb_get_property_value_length(pidReply.get()) == 4)
        pid = *static_cast<const quint32 *>(xcb_get_property_value(pidReply.get()));
    QByteArray startupId;
    if (idReply && idReply->format == 8)
        startupId = QByteArray(static_cast<const char *>(xcb_get_property_value(idReply.get())),
                               xcb_get_property_value_length(idReply.get()));

    QList<QByteArray> shown;
    for (auto watched = m_watched.cbegin(); watched != m_watched.cend(); ++watched) {
        if (startupId == watched.key() || (pid > 0 && startedBy(pid, watched.value())))
            shown << watched.key();
    }
    for (const QByteArray &id : shown)
        Q_EMIT windowShown(id);
}
