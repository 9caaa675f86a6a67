// SPDX-License-Identifier: MIT
#include "app/x11/X11Connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>

std::unique_ptr<X11Connection> X11Connection::open()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, screen));
}

bool X11Connection::answersAt(const QByteArray &display)
{
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

X11Connection::X11Connection(xcb_connection_t *connection, int screen)
    : m_connection(connection), m_screen(screen), m_atoms(X11Atoms::intern(connection))
{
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
    connect(m_events, &QSocketNotifier::activated, this, &X11Connection::readEvents);
}

X11Connection::~X11Connection()
{
    for (xcb_generic_event_t *event : m_heldBack)
        std::free(event);
    delete m_events;
    xcb_disconnect(m_connection);
}

void X11Connection::setEventHandler(std::function<void(xcb_generic_event_t *)> handler)
{
    m_handler = std::move(handler);
}

// A property change on Kestrova's own window, whose notification carries the time. Read while
// the user's click is handled, it is later than the click as the window manager saw it, which
// the click's own time may not be.
quint32 X11Connection::serverTime()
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
            // What came before it, or after it in the same read, waits for the event loop: the
            // caller is in the middle of a start.
            readEventsSoon();
            return time;
        }
        m_heldBack.push_back(event);
    }
    return XCB_CURRENT_TIME; // the server is gone
}

void X11Connection::readEventsSoon()
{
    QMetaObject::invokeMethod(this, &X11Connection::readEvents, Qt::QueuedConnection);
}

// Handling reads the server's replies, and with them further events, which the notifier no longer
// tells of: they are read here until none is left.
void X11Connection::readEvents()
{
    for (;;) {
        std::vector<xcb_generic_event_t *> events;
        events.swap(m_heldBack);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            events.push_back(event);
        if (events.empty())
            break;
        for (xcb_generic_event_t *event : events) {
            if (m_handler)
                m_handler(event);
            std::free(event);
        }
    }
    if (xcb_connection_has_error(m_connection))
        m_events->setEnabled(false); // the server is gone; Qt ends Kestrova
}
