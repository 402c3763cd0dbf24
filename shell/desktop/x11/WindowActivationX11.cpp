/*
 * Raises a window and asks for focus through Qt, then repeats the request as a _NET_ACTIVE_WINDOW
 * message to the root window, marked as coming from a pager. Without X11 or a platform window,
 * only the Qt calls are made.
 */
#include "WindowActivation.h"

#include "QtXcb.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace {

constexpr uint32_t sourcePager = 2;

} // namespace

void WindowActivation::activate(QWindow* window)
{
    if (!window)
        return;
    window->raise();
    window->requestActivate();
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window->handle())
        return;
    // Looked up on the first call that gets here and kept, so later ones need no round trip.
    static const xcb_atom_t activeWindow = QtXcb::atom(c, "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = activeWindow;
    event.data.data32[0] = sourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}
