/*
 * Tracks whether a compositing manager is running on Qt's X screen and emits a signal when that
 * changes. The nested event filter subscribes to ownership changes of the manager's selection,
 * asks once for the present owner and then follows the events. Both ways end in setComposited(),
 * which drops repeats. If the subscription cannot be set up, the filter is discarded and the state
 * keeps its initial value.
 */
#include "CompositorWatch.h"

#include "QtXcb.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace {

// The screen Qt draws on: the one the display name selects (Qt uses a single X screen).
int screenNumber()
{
    // ":0.1" gives screen 1 and ":0" gives screen 0. The parser allocates the host name, so it is
    // freed here.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    const QByteArray name = qgetenv("DISPLAY");
    if (xcb_parse_display(name.isEmpty() ? nullptr : name.constData(), &host, &display, &screen))
        free(host);
    return screen;
}

xcb_window_t rootOf(xcb_connection_t* c, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last screen, so a number that is too high cannot run past the list.
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.data->root;
}

} // namespace

// The compositing manager owns the selection _NET_WM_CM_S<screen> while it runs; XFixes tells
// every change of its owner, including the owner's exit, through Qt's own connection.
class CompositorWatch::Native : public QAbstractNativeEventFilter {
public:
    explicit Native(CompositorWatch* watch) : m_watch(watch) {}
    ~Native() override
    {
        if (m_connection)
            qApp->removeNativeEventFilter(this);
    }

    bool start()
    {
        xcb_connection_t* c = QtXcb::connection();
        if (!c)
            return false;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return false;
        // XFixes expects a client to announce its version before other requests; the reply itself
        // is not used.
        free(xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        // The server assigns each extension its event numbers, so the type is known only at run
        // time.
        m_notifyType = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);

        m_selection = QtXcb::atom(c, "_NET_WM_CM_S" + QByteArray::number(screenNumber()));
        if (m_selection == XCB_ATOM_NONE)
            return false;

        // Set only once nothing can fail any more: the destructor takes it as the sign that the
        // filter was installed.
        m_connection = c;
        qApp->installNativeEventFilter(this);
        xcb_xfixes_select_selection_input(
            c, rootOf(c, screenNumber()), m_selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Asked after subscribing, so that no change falls between the answer and the events.
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr);
        m_watch->setComposited(owner && owner->owner != XCB_NONE);
        free(owner);
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client and is masked off.
        if ((event->response_type & 0x7f) != m_notifyType)
            return false;
        auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        // The destroy and close subtypes mean that the owner is gone, so only a new, non-empty
        // owner counts as compositing.
        if (notify->selection == m_selection)
            m_watch->setComposited(notify->subtype ==
                                       XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                   notify->owner != XCB_NONE);
        // Qt's clipboard reads the same events for its own selections.
        return false;
    }

private:
    CompositorWatch* m_watch;
    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_notifyType = 0;
};

CompositorWatch::CompositorWatch(QObject* parent)
    : QObject(parent), m_native(std::make_unique<Native>(this))
{
    // The first setComposited() runs inside this constructor, so its signal has no listeners yet.
    if (!m_native->start())
        m_native.reset();
}

CompositorWatch::~CompositorWatch() = default;

void CompositorWatch::setComposited(bool composited)
{
    if (m_composited == composited)
        return;
    m_composited = composited;
    Q_EMIT compositedChanged(composited);
}
