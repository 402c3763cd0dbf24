/*
 * Supports pasting into other X11 programs: it finds the focused application, sends Shift+Insert,
 * reads selections and reports who asks for ours. Focus queries and key events go over Qt's own
 * connection. Reading opens a private one, because it waits for events itself and throws away
 * those it does not want, which would rob Qt of its own. The watch at the end only observes
 * requests in Qt's event stream and leaves answering them to Qt.
 */
#include "DesktopInsertion.h"

#include "QtXcb.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace DesktopInsertion {

namespace {

// XCB replies and events are allocated with malloc and belong to the caller. A null reply, meaning
// that the request failed, is held without calling free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

using QtXcb::atom;

QByteArray atomName(xcb_connection_t* c, xcb_atom_t a)
{
    auto r = reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr));
    if (!r)
        return {};
    // The name in the reply has no terminating zero, so its length must be given.
    return QByteArray(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

// The class part of WM_CLASS ("instance\0Class\0"); empty when the window has none.
std::optional<QByteArray> windowClass(xcb_connection_t* c, xcb_window_t window)
{
    // The length counts 4-byte units, so up to 1024 bytes are read.
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!r || r->type == XCB_ATOM_NONE)
        return std::nullopt;
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(r.get())),
                           xcb_get_property_value_length(r.get()));
    // "term\0Term\0" splits into "term", "Term" and an empty part, and the second is the class. A
    // value without a zero byte is returned whole.
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() > 1 ? parts.at(1) : parts.value(0);
}

QSet<xcb_window_t> ourWindows()
{
    QSet<xcb_window_t> ids;
    for (QWindow* w : QGuiApplication::allWindows()) {
        // Asking winId() of a window that has no native handle would create one.
        if (w->handle())
            ids.insert(xcb_window_t(w->winId()));
    }
    return ids;
}

// The keycodes bound to each modifier (Shift, Lock, Control, Mod1 … Mod5), Lock left out: a
// Caps Lock that is on is not a key being held.
QList<xcb_keycode_t> modifierKeycodes(xcb_connection_t* c)
{
    QList<xcb_keycode_t> codes;
    auto r = reply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!r)
        return codes;
    // The map has eight rows of perModifier keycodes, with 0 for an unused slot. With four per
    // modifier, Control (row 2) takes entries 8 to 11.
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(r.get());
    const int perModifier = r->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == 1)
            continue;
        for (int i = 0; i < perModifier; ++i) {
            if (const xcb_keycode_t code = map[modifier * perModifier + i])
                codes.append(code);
        }
    }
    return codes;
}

QList<xcb_keycode_t> heldModifiers(xcb_connection_t* c)
{
    QList<xcb_keycode_t> held;
    auto keys = reply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keys)
        return held;
    for (xcb_keycode_t code : modifierKeycodes(c)) {
        // The keymap has one bit per keycode: code 50 is bit 2 of byte 6. A key bound to two
        // modifiers appears twice in the list and is added once.
        if (keys->keys[code / 8] & (1 << (code % 8)) && !held.contains(code))
            held.append(code);
    }
    return held;
}

std::optional<xcb_keycode_t> keycodeOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    // Returns a list that ends with XCB_NO_SYMBOL and must be freed, or null. The first code is
    // enough, as each code listed carries the keysym.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!codes)
        return std::nullopt;
    std::optional<xcb_keycode_t> first;
    if (*codes != XCB_NO_SYMBOL)
        first = *codes;
    std::free(codes);
    return first;
}

} // namespace

std::optional<Target> focusedWindow()
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c)
        return std::nullopt;
    auto focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // With no focus, or focus that follows the pointer, there is no single window to name.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    const QSet<xcb_window_t> ours = ourWindows();
    // The focus may sit on a child of the application's window (or a window manager may give
    // it to its frame): walk up to the first window with a class, the application's top level.
    Target target;
    // Kept apart from an empty class: a window that has the property with an empty class part
    // still ends the search.
    std::optional<QByteArray> found;
    for (xcb_window_t w = focus->focus; w != XCB_NONE;) {
        // Checked on every level, even after the class was found, because one of our windows may
        // be further up.
        if (ours.contains(w))
            target.ours = true;
        if (!found) {
            found = windowClass(c, w);
            if (found)
                target.window = w;
        }
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        // Stops below the root window. A failed query, for example because the window has just
        // been destroyed, ends the walk with what was found so far.
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
            break;
        w = tree->parent;
    }
    if (!found)
        return std::nullopt; // the root window or a window manager's own focus holder
    target.windowClass = *found;
    return target;
}

bool sameClient(quint32 window, quint32 other)
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c || window == XCB_NONE || other == XCB_NONE)
        return false;
    // Every resource a client makes carries the client's own base in the bits outside this
    // mask, the same for all clients of the server.
    const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    // With a mask of 0x001fffff, 0x04400007 and 0x04400123 both reduce to 0x04400000 and belong to
    // one client, while 0x04600007 does not.
    return (window & ~mask) == (other & ~mask);
}

bool modifiersHeld()
{
    xcb_connection_t* c = QtXcb::connection();
    // Also false when the connection or the keymap query fails, so false does not prove that all
    // modifiers are up.
    return c && !heldModifiers(c).isEmpty();
}

// Types Shift+Insert through XTest. Everything that can be missing is looked up before the first
// event, so a false from those checks means that no key was touched. True means that the server
// has processed the keys, not that the application has pasted.
bool sendPasteKey()
{
    xcb_connection_t* c = QtXcb::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return false;
    constexpr xcb_keysym_t shiftL = 0xffe1, insert = 0xff63;
    const std::optional<xcb_keycode_t> shift = keycodeOf(symbols, shiftL);
    const std::optional<xcb_keycode_t> insertKey = keycodeOf(symbols, insert);
    xcb_key_symbols_free(symbols);
    if (!shift || !insertKey)
        return false;

    const auto fake = [c](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // A Control or Alt still down from the shortcut would make Ctrl+Shift+Insert of it.
    for (xcb_keycode_t held : heldModifiers(c))
        fake(XCB_KEY_RELEASE, held);
    // A Shift that was held has just been released with the others, so it is pressed afresh here.
    // The released modifiers are not pressed again afterwards.
    fake(XCB_KEY_PRESS, *shift);
    fake(XCB_KEY_PRESS, *insertKey);
    fake(XCB_KEY_RELEASE, *insertKey);
    fake(XCB_KEY_RELEASE, *shift);
    // A round trip, so that the server has taken the keys when this returns.
    return reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) != nullptr;
}

namespace {

// A private connection with a window to receive the converted selection on.
class SelectionReader {
public:
    explicit SelectionReader(std::chrono::milliseconds budget)
    {
        m_deadline.start();
        m_budget = budget.count();
        // xcb_connect() returns an object even on failure, so the error has to be asked for, and
        // the destructor may disconnect in either case.
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        // Needed for large contents, whose pieces are announced by property changes on this
        // window.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        m_property = atom(m_c, "WORDLARK_SELECTION");
        m_incr = atom(m_c, "INCR");
        m_targets = atom(m_c, "TARGETS");
        m_ok = m_property != XCB_ATOM_NONE;
    }
    ~SelectionReader() { xcb_disconnect(m_c); }

    // Each selection gets the whole budget.
    SelectionContents read(const QByteArray& selectionName)
    {
        // Asks the owner for its list of formats, then fetches the useful ones one after another.
        // `complete` is cleared as soon as something wanted could not be read, while the formats
        // already read are kept.
        SelectionContents contents;
        m_deadline.start();
        if (!m_ok)
            return contents;
        const xcb_atom_t selection = atom(m_c, selectionName);
        auto owner = reply(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr));
        // No owner means an empty selection, which is not treated as a failed read.
        if (!owner || owner->owner == XCB_NONE)
            return contents;
        contents.owned = true;
        const std::optional<QByteArray> list = convert(selection, m_targets);
        if (!list) {
            contents.complete = false;
            return contents;
        }
        QList<QByteArray> names;
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list->constData());
        // The list is a packed array of 4-byte atoms: 12 bytes hold three. Bytes left over at the
        // end are ignored.
        for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(xcb_atom_t)); ++i) {
            const QByteArray name = atomName(m_c, atoms[i]);
            if (wanted(name) && !names.contains(name))
                names.append(name);
        }
        // Programs that copied an image offer it in many encodings; one lossless one will do.
        if (names.contains("image/png"))
            names.removeIf(
                [](const QByteArray& n) { return n.startsWith("image/") && n != "image/png"; });
        qsizetype total = 0;
        for (const QByteArray& name : std::as_const(names)) {
            const std::optional<QByteArray> data =
                timeLeft() > 0 ? convert(selection, atom(m_c, name)) : std::nullopt;
            // A format that fails or is too big is skipped, not the ones after it: with 40 MiB
            // read, one of 30 MiB is left out (70 > 64), and a following one of 10 MiB still fits.
            if (!data || total + data->size() > maximumTotal) {
                contents.complete = false;
                continue;
            }
            total += data->size();
            contents.formats.append({name, *data});
        }
        return contents;
    }

private:
    // Limits the sum of all formats of one selection and also a single transfer in pieces.
    static constexpr qsizetype maximumTotal = 64 * 1024 * 1024;

    static bool wanted(const QByteArray& name)
    {
        // MIME types and the plain-text targets; the rest (TARGETS, TIMESTAMP, MULTIPLE,
        // SAVE_TARGETS, DELETE, …) are requests, not contents.
        return name.contains('/') || name == "UTF8_STRING" || name == "STRING";
    }

    // Can be negative once the budget is spent, so callers compare it with zero.
    qint64 timeLeft() const { return m_budget - m_deadline.elapsed(); }

    // The next event of `type` that `wanted` accepts, or nothing once the budget is spent.
    template <typename Accept> Reply<xcb_generic_event_t> waitFor(uint8_t type, Accept wanted)
    {
        // Requests are buffered; without the flush the loop could wait for the answer to a request
        // that was never sent.
        xcb_flush(m_c);
        for (;;) {
            // The queue is emptied before poll(), because XCB may have read events from the socket
            // already, and poll() would not report those. Events that do not match are discarded.
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_c)) {
                auto event = reply(raw);
                if ((event->response_type & 0x7f) == type && wanted(event.get()))
                    return event;
            }
            // A broken connection yields no more events, so waiting on would be pointless.
            if (xcb_connection_has_error(m_c))
                return reply<xcb_generic_event_t>(nullptr);
            const qint64 left = timeLeft();
            if (left <= 0)
                return reply<xcb_generic_event_t>(nullptr);
            // The result of poll() does not matter: after data, a timeout or a signal, the loop
            // looks at the queue and the remaining time again.
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    std::optional<QByteArray> takeProperty(xcb_atom_t* type)
    {
        // The second argument deletes the property once it is read, which tells the owner of a
        // large selection to send the next piece. The length is in 4-byte units, hence the
        // division.
        auto r = reply(xcb_get_property_reply(m_c,
                                              xcb_get_property(m_c, 1, m_window, m_property,
                                                               XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                               uint32_t(maximumTotal / 4)),
                                              nullptr));
        if (!r)
            return std::nullopt;
        *type = r->type;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }

    std::optional<QByteArray> convert(xcb_atom_t selection, xcb_atom_t target)
    {
        if (target == XCB_ATOM_NONE)
            return std::nullopt;
        // The owner writes the converted contents to m_property on our window and then sends the
        // notification awaited below.
        xcb_convert_selection(m_c, m_window, selection, target, m_property, XCB_CURRENT_TIME);
        // An owner that answered an earlier request too late answers it now: that answer is
        // for another selection or format, and its property holds something else.
        auto event = waitFor(XCB_SELECTION_NOTIFY, [&](const xcb_generic_event_t* e) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return notify->requestor == m_window && notify->selection == selection &&
                   notify->target == target;
        });
        if (!event)
            return std::nullopt;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        // The owner's way of saying that it cannot deliver this format.
        if (notify->property == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<QByteArray> data = takeProperty(&type);
        // Ordinary contents are complete here, and a failed read is passed on as well.
        if (!data || type != m_incr)
            return data;
        // Large contents come in pieces: each new value of the property is the next one, an
        // empty one ends it. Deleting the property (done by reading it) asks for the next.
        QByteArray whole;
        // The property change that announced the INCR value came before the selection
        // notification, so the first waitFor() has already discarded it. Otherwise it could be
        // mistaken for the first piece.
        for (;;) {
            auto change =
                waitFor(XCB_PROPERTY_NOTIFY, [](const xcb_generic_event_t*) { return true; });
            // The clock is not restarted for each piece, so a slow owner cannot stretch the
            // transfer beyond the budget.
            if (!change)
                return std::nullopt;
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(change.get());
            // Our own deletion of the property also raises an event, with a different state.
            if (p->atom != m_property || p->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            const std::optional<QByteArray> piece = takeProperty(&type);
            if (!piece)
                return std::nullopt;
            if (piece->isEmpty())
                return whole;
            if (whole.size() + piece->size() > maximumTotal)
                return std::nullopt;
            whole += *piece;
        }
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    bool m_ok = false;
    QElapsedTimer m_deadline;
    qint64 m_budget = 0;
};

} // namespace

QList<SelectionContents> readSelections(const QList<QByteArray>& selections,
                                        std::chrono::milliseconds budget)
{
    // One connection serves all selections, and the results keep their order, one for each. As
    // every read() restarts the clock, two selections may take about twice the budget.
    SelectionReader reader(budget);
    QList<SelectionContents> contents;
    for (const QByteArray& selection : selections)
        contents.append(reader.read(selection));
    return contents;
}

class SelectionRequestWatch::Private final : public QAbstractNativeEventFilter {
public:
    explicit Private(SelectionRequestWatch* q) : m_q(q)
    {
        xcb_connection_t* c = QtXcb::connection();
        // Without an X connection no filter is installed, and m_app stays null for the destructor.
        if (!c)
            return;
        m_clipboard = atom(c, "CLIPBOARD");
        m_primary = XCB_ATOM_PRIMARY;
        m_targets = atom(c, "TARGETS");
        m_timestamp = atom(c, "TIMESTAMP");
        // A guarded pointer: if the application object is destroyed first, it turns null and the
        // destructor leaves it alone.
        m_app = qApp;
        m_app->installNativeEventFilter(this);
    }
    ~Private() override
    {
        if (m_app)
            m_app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        // These two ask about the selection, its formats or its age, without fetching contents, so
        // they are not reported.
        if (request->target == m_targets || request->target == m_timestamp)
            return false;
        // Requests for other selections get an empty name, which keeps them from the callback.
        const QByteArray name = request->selection == m_clipboard ? QByteArray("CLIPBOARD")
                                : request->selection == m_primary ? QByteArray("PRIMARY")
                                                                  : QByteArray();
        // Qt answers the request after this; the watcher only learns of it.
        if (!name.isEmpty() && m_q->onRequest)
            m_q->onRequest(name, request->requestor);
        return false;
    }

private:
    SelectionRequestWatch* m_q;
    QPointer<QCoreApplication> m_app;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_primary = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_timestamp = XCB_ATOM_NONE;
};

SelectionRequestWatch::SelectionRequestWatch() : d(std::make_unique<Private>(this))
{}

SelectionRequestWatch::~SelectionRequestWatch() = default;

} // namespace DesktopInsertion
