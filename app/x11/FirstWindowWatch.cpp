// SPDX-License-Identifier: MIT
#include "app/x11/FirstWindowWatch.h"

#include "app/launch/ProcessTree.h"
#include "app/x11/X11Connection.h"

#include <cstdlib>
#include <memory>

namespace {

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

FirstWindowWatch::FirstWindowWatch(X11Connection &connection) : m_connection(connection) {}

void FirstWindowWatch::watch(const QByteArray &id, qint64 pid)
{
    if (m_watched.isEmpty()) {
        setRootWatched(true);
        const QList<quint32> clients = clientWindows();
        m_seenClients = QSet<quint32>(clients.cbegin(), clients.cend());
    }
    m_watched.insert(id, pid);
}

void FirstWindowWatch::forget(const QByteArray &id)
{
    if (m_watched.remove(id) && m_watched.isEmpty())
        setRootWatched(false);
}

// New top-level windows show in the window manager's client list, or, with no window manager,
// as windows mapped on the root. Kestrova listens only while a start waits for its window.
void FirstWindowWatch::setRootWatched(bool watched)
{
    const uint32_t mask =
        watched ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(m_connection.xcb(), m_connection.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection.xcb());
}

QList<quint32> FirstWindowWatch::clientWindows()
{
    xcb_connection_t *connection = m_connection.xcb();
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, m_connection.root(), m_connection.atoms().clientList,
                         XCB_ATOM_WINDOW, 0, 65536),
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
        if (map->event == m_connection.root() && !map->override_redirect)
            lookAt(map->window);
        return;
    }
    default:
        return;
    }
}

void FirstWindowWatch::lookAt(quint32 window)
{
    xcb_connection_t *connection = m_connection.xcb();
    const X11Atoms &atoms = m_connection.atoms();
    // Both requests go out before either reply is read: one round trip, not two.
    const xcb_get_property_cookie_t pidCookie =
        xcb_get_property(connection, 0, window, atoms.wmPid, XCB_ATOM_CARDINAL, 0, 1);
    const xcb_get_property_cookie_t idCookie =
        xcb_get_property(connection, 0, window, atoms.startupId, atoms.utf8String, 0, 256);
    const auto pidReply = owned(xcb_get_property_reply(connection, pidCookie, nullptr));
    const auto idReply = owned(xcb_get_property_reply(connection, idCookie, nullptr));
    qint64 pid = 0;
    if (pidReply && pidReply->format == 32 && xcb_get_property_value_length(pidReply.get()) == 4)
        pid = *static_cast<const quint32 *>(xcb_get_property_value(pidReply.get()));
    QByteArray startupId;
    if (idReply && idReply->format == 8)
        startupId = QByteArray(static_cast<const char *>(xcb_get_property_value(idReply.get())),
                               xcb_get_property_value_length(idReply.get()));

    QList<QByteArray> shown;
    for (auto watched = m_watched.cbegin(); watched != m_watched.cend(); ++watched) {
        if (startupId == watched.key() || (pid > 0 && ProcessTree::startedBy(pid, watched.value())))
            shown << watched.key();
    }
    for (const QByteArray &id : shown)
        Q_EMIT windowShown(id);
}
