/*
 * Gives a panel window its layer, desktop and outline by talking to the X server and the window
 * manager directly. beforeShow() writes the wanted states as properties on a window not yet
 * mapped; afterMap() asks for the same states with messages to the root window, as a mapped
 * window's state is the window manager's to change. standBelow() and comeForward() are a pair that
 * drops and restores the above state. Each call does nothing without an X11 connection, and
 * flushes at its end because xcb buffers requests.
 */
#include "PanelWindowHints.h"

#include "QtXcb.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The field order is tied to the name list in atoms(), which fills this struct by position.
struct Atoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t above = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
    xcb_atom_t sticky = XCB_ATOM_NONE;
    xcb_atom_t desktop = XCB_ATOM_NONE;
    xcb_atom_t restack = XCB_ATOM_NONE;
};

// Looked up once: each lookup is a round trip to the server.
const Atoms& atoms(xcb_connection_t* c)
{
    static const Atoms a = [c] {
        const char* names[] = {"_NET_WM_STATE",
                               "_NET_WM_STATE_ABOVE",
                               "_NET_WM_STATE_SKIP_TASKBAR",
                               "_NET_WM_STATE_SKIP_PAGER",
                               "_NET_WM_STATE_STICKY",
                               "_NET_WM_DESKTOP",
                               "_NET_RESTACK_WINDOW"};
        std::array<xcb_intern_atom_cookie_t, 7> cookies;
        // The seven requests are sent before the first reply is read, so together they cost about
        // one round trip.
        for (size_t i = 0; i < cookies.size(); ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
        std::array<xcb_atom_t, 7> values{};
        for (size_t i = 0; i < cookies.size(); ++i) {
            // A failed lookup leaves XCB_ATOM_NONE in its place and, the result being static, is
            // not tried again.
            if (auto* reply = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
                values[i] = reply->atom;
                free(reply);
            }
        }
        return Atoms{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
    }();
    return a;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Sends one client message about the window to the root, where the window manager listens through
// the substructure masks. The meaning of the five data words depends on the message type.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data.data(), sizeof(uint32_t) * 5);
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t removeState = 0;
constexpr uint32_t addState = 1;
constexpr uint32_t sourceApplication = 1;
// Restacking is asked as a pager does: window managers honour it without focus-stealing rules.
constexpr uint32_t sourcePager = 2;
constexpr uint32_t stackBelow = 1;

} // namespace

namespace PanelWindowHints {

void beforeShow(QWindow* window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window)
        return;
    // Creates the native window now, so that there is an id to set properties on before it is
    // mapped.
    window->create();
    const Atoms& a = atoms(c);
    const xcb_window_t id = xcb_window_t(window->winId());
    const std::array<xcb_atom_t, 4> states{a.above, a.skipTaskbar, a.skipPager, a.sticky};
    // Replaces the whole state list, so states set earlier on this window are lost.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

void afterMap(QWindow* window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window || !window->handle())
        return;
    const Atoms& a = atoms(c);
    const xcb_window_t id = xcb_window_t(window->winId());
    // One message has room for two states, in words 1 and 2, so the four states take two messages.
    sendToRoot(c, id, a.state, {addState, a.above, a.sticky, sourceApplication, 0});
    sendToRoot(c, id, a.state, {addState, a.skipTaskbar, a.skipPager, sourceApplication, 0});
    sendToRoot(c, id, a.desktop, {allDesktops, sourceApplication, 0, 0, 0});
    xcb_flush(c);
}

void setRoundedShape(QWindow* window, qreal radius)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window || !window->handle())
        return;
    // The reply is cached and owned by xcb and must not be freed.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const qreal dpr = window->devicePixelRatio();
    const int width = int(std::lround(window->width() * dpr));
    const int height = int(std::lround(window->height() * dpr));
    // The server counts in device pixels, hence the scaling. The radius is held to half the
    // shorter side: a 100 by 30 window asked for 20 gets 15.
    const int r = std::min({int(std::lround(radius * dpr)), width / 2, height / 2});
    if (r <= 0 || width <= 0 || height <= 0) {
        // An empty mask removes an earlier shape and makes the window a plain rectangle again.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
        xcb_flush(c);
        return;
    }
    // One rectangle per row of the corners, a pixel row kept where its middle is inside the
    // arc, and one for the straight middle part.
    std::vector<xcb_rectangle_t> rows;
    rows.reserve(size_t(2 * r + 1));
    for (int y = 0; y < r; ++y) {
        const double dy = r - (y + 0.5);
        // How far the arc cuts into this row from either side. With r = 4 the rows from the edge
        // inwards get insets of 2, 1, 0 and 0; at width 20 the outermost row is then 16 wide.
        const int inset = int(std::lround(r - std::sqrt(double(r) * r - dy * dy)));
        const auto w = uint16_t(width - 2 * inset);
        rows.push_back({int16_t(inset), int16_t(y), w, 1});
        rows.push_back({int16_t(inset), int16_t(height - 1 - y), w, 1});
    }
    rows.push_back({0, int16_t(r), uint16_t(width), uint16_t(height - 2 * r)});
    // Top and bottom rows were added in turn, so the list must be declared unsorted.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id,
                         0, 0, uint32_t(rows.size()), rows.data());
    xcb_flush(c);
}

void standBelow(QWindow* window, QWindow* front)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window || !window->handle() || !front || !front->handle())
        return;
    const Atoms& a = atoms(c);
    const xcb_window_t id = xcb_window_t(window->winId());
    // A window cannot be stacked below one of a lower layer: leave the layer first.
    sendToRoot(c, id, a.state, {removeState, a.above, 0, sourceApplication, 0});
    // Names the front window as the sibling to be placed under.
    sendToRoot(c, id, a.restack, {sourcePager, uint32_t(front->winId()), stackBelow, 0, 0});
    xcb_flush(c);
}

// Restores the above state that standBelow() removed. The other states stay as they are, and no
// place among the windows of that layer is asked for.
void comeForward(QWindow* window)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || !window || !window->handle())
        return;
    const Atoms& a = atoms(c);
    sendToRoot(c, xcb_window_t(window->winId()), a.state,
               {addState, a.above, 0, sourceApplication, 0});
    xcb_flush(c);
}

} // namespace PanelWindowHints
