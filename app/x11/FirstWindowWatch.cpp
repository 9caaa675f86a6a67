// SPDX-License-Identifier: MIT
#include "app/x11/FirstWindowWatch.h"

#include "app/desktop/FirstWindowRule.h"
#include "app/desktop/ProcessTree.h"
#include "app/x11/StartupMessage.h"
#include "app/x11/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Ties newly appearing X11 windows to the program starts being waited for and emits windowShown
// with the start's id. The first watch() selects events on the root window and notes the windows
// already there; handle() then sends list changes and root mappings to lookAt(), and startup
// messages to read(). A match does not end the wait: an id can be signalled again until forget()
// removes it, and forgetting the last one stops the listening.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

using PropertyReply = ReplyPtr<xcb_get_property_reply_t>;

PropertyReply replyTo(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    return owned(xcb_get_property_reply(connection, cookie, nullptr));
}

// Empty for a failed request, an absent property (format 0) or one not made of 8-bit units, so
// callers need no separate error path.
QByteArray bytes(const PropertyReply &reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The length is in bytes, so 4 means exactly one 32-bit value. Anything else gives 0, which
// lookAt() takes as no process or no leader.
quint32 cardinal(const PropertyReply &reply)
{
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

auto isStart(const QByteArray &id)
{
    return [&id](const FirstWindowRule::Start &start) { return start.id == id; };
}

} // namespace

FirstWindowWatch::FirstWindowWatch(X11Connection &connection) : m_connection(connection) {}

// Before the program starts: a program quicker than Kestrova's next step maps its window, or
// ends its start, before watch() is called, and the watch must see that too. The client list as
// it stands is asked for now, and read in watch(), so that the click waits for no round trip; the
// caller's next flush sends both requests.
void FirstWindowWatch::expect(const QByteArray &id)
{
    if (m_watched.isEmpty()) {
        selectRootEvents(true);
        m_clientsBefore = requestClientList();
    }
    m_watched.append({id, 0, {}});
}

// Events are read only from the event loop, after the start's caller has returned: by then the
// start's process and class are here.
void FirstWindowWatch::watch(const QByteArray &id, qint64 pid, const QString &windowClass)
{
    if (m_clientsBefore) {
        const QList<quint32> clients = clientWindows(*std::exchange(m_clientsBefore, std::nullopt));
        m_seenClients = QSet<quint32>(clients.cbegin(), clients.cend());
        // The round trip may have read events that the socket no longer tells of.
        m_connection.readEventsSoon();
    }
    for (FirstWindowRule::Start &start : m_watched) {
        if (isStart(id)(start)) {
            start.pid = pid;
            start.windowClass = windowClass;
        }
    }
}

void FirstWindowWatch::forget(const QByteArray &id)
{
    if (!m_watched.removeIf(isStart(id)) || !m_watched.isEmpty())
        return;
    // A start that failed before its watch leaves its question unread.
    if (m_clientsBefore)
        xcb_discard_reply(m_connection.xcb(),
                          std::exchange(m_clientsBefore, std::nullopt)->sequence);
    selectRootEvents(false);
    xcb_flush(m_connection.xcb());
}

// New top-level windows show in the window manager's client list, or, with no window manager,
// as windows mapped on the root; other clients' startup messages come to the root as well.
// Kestrova listens only while a start waits for its window.
void FirstWindowWatch::selectRootEvents(bool watched)
{
    const uint32_t mask =
        watched ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(m_connection.xcb(), m_connection.root(), XCB_CW_EVENT_MASK, &mask);
}

xcb_get_property_cookie_t FirstWindowWatch::requestClientList()
{
    return xcb_get_property(m_connection.xcb(), 0, m_connection.root(),
                            m_connection.atoms().clientList, XCB_ATOM_WINDOW, 0, 65536);
}

QList<quint32> FirstWindowWatch::clientWindows(xcb_get_property_cookie_t request)
{
    const auto reply = owned(xcb_get_property_reply(m_connection.xcb(), request, nullptr));
    QList<quint32> windows;
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            windows << values[i];
    }
    return windows;
}

void FirstWindowWatch::handle(xcb_generic_event_t *event)
{
    if (m_watched.isEmpty())
        return;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (property->window != m_connection.root() ||
            property->atom != m_connection.atoms().clientList)
            return;
        for (const quint32 window : clientWindows(requestClientList())) {
            if (!m_seenClients.contains(window)) {
                m_seenClients.insert(window);
                lookAt(window);
            }
        }
        return;
    }
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
        if (map->event == m_connection.root() && !map->override_redirect)
            lookAt(map->window);
        return;
    }
    case XCB_CLIENT_MESSAGE:
        read(*reinterpret_cast<xcb_client_message_event_t *>(event));
        return;
    default:
        return;
    }
}

// A toolkit ends its start itself at its first map: that is the window, whatever the window
// names. metacity and mutter end a start at their own 15 seconds: the desktop's feedback is over,
// and Kestrova's ends with it rather than tell the user otherwise.
void FirstWindowWatch::read(const xcb_client_message_event_t &message)
{
    const X11Atoms &atoms = m_connection.atoms();
    const bool beginning = message.type == atoms.startupInfoBegin;
    if ((!beginning && message.type != atoms.startupInfo) || message.format != 8 ||
        message.window == m_connection.window())
        return;
    char piece[20];
    std::memcpy(piece, message.data.data8, sizeof piece);
    const std::optional<QByteArray> text = m_messages.add(message.window, beginning, piece);
    const std::optional<StartupMessage> parsed = text ? StartupMessage::parse(*text) : std::nullopt;
    if (!parsed || parsed->kind != "remove")
        return;
    const QByteArray id = parsed->value("ID").toUtf8();
    if (std::any_of(m_watched.cbegin(), m_watched.cend(), isStart(id)))
        Q_EMIT windowShown(id);
}

// Gathers the window's facts for FirstWindowRule: every request goes out before the first reply
// is read, one round trip, and a second only for the client leader's startup id.
void FirstWindowWatch::lookAt(quint32 window)
{
    xcb_connection_t *connection = m_connection.xcb();
    const X11Atoms &atoms = m_connection.atoms();
    const auto get = [&](xcb_window_t of, xcb_atom_t name, xcb_atom_t type, uint32_t length) {
        return xcb_get_property(connection, 0, of, name, type, 0, length);
    };
    const auto pidCookie = get(window, atoms.wmPid, XCB_ATOM_CARDINAL, 1);
    const auto idCookie = get(window, atoms.startupId, atoms.utf8String, 256);
    const auto classCookie = get(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    const auto leaderCookie = get(window, atoms.clientLeader, XCB_ATOM_WINDOW, 1);
    FirstWindowRule::Window facts;
    if (const qint64 pid = cardinal(replyTo(connection, pidCookie)); pid > 0)
        facts.processes = ProcessTree::ancestry(pid);
    facts.startupId = bytes(replyTo(connection, idCookie));
    facts.classNames = FirstWindowRule::classNamesOf(bytes(replyTo(connection, classCookie)));
    const quint32 leader = cardinal(replyTo(connection, leaderCookie));
    if (facts.startupId.isEmpty() && leader != 0 && leader != window)
        facts.leaderStartupId =
            bytes(replyTo(connection, get(leader, atoms.startupId, atoms.utf8String, 256)));

    for (const QByteArray &id : FirstWindowRule::startsEndedBy(facts, m_watched))
        Q_EMIT windowShown(id);
}
