/*
 * Grabs a hotkey on the X server and reports its presses and releases through two callbacks.
 * grab() turns the hotkey into keycodes and a modifier mask and asks for them on each root window,
 * once per state of the lock keys. The native event filter then picks the matching key events out
 * of Qt's stream, drops repeats with KeyRepeatFilter, queues the press callback and lets a short
 * timer decide when a release is real. A grab holds as a whole or not at all, and a new one first
 * gives up the old.
 */
#include "KeyGrab.h"

#include "KeyNames.h"
#include "KeyRepeatFilter.h"
#include "X11KeyMap.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// Above bit 7 the event state carries pointer buttons and the keyboard group, which must not
// affect the match.
constexpr quint16 coreModifierBits = 0xff;

// The modifier bit NumLock sets in key event states; 0 when no modifier carries NumLock.
quint16 numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    constexpr xcb_keysym_t numLockKeysym = 0xff7f; // XK_Num_Lock
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, numLockKeysym);
    if (!numLockCodes)
        return 0;
    quint16 mask = 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (reply) {
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The map has eight rows of perModifier keycodes, with 0 in unused places. NumLock found
        // in row 4 gives 1 << 4 = 16, the Mod2 bit.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = map[modifier * perModifier + i];
                for (xcb_keycode_t* n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        mask = quint16(1u << modifier);
                }
            }
        }
        std::free(reply);
    }
    std::free(numLockCodes);
    return mask;
}

} // namespace

// Holds one hotkey at a time on a connection that belongs to Qt. m_keycodes is also the switch:
// while it is empty, the filter lets events pass untouched.
class KeyGrab::Private final : public QAbstractNativeEventFilter {
public:
    Private(std::function<void()> onPress, std::function<void()> onRelease)
        : m_onPress(std::move(onPress)), m_onRelease(std::move(onRelease))
    {
        // Auto-repeat may come as a release and a press with the same time: a release counts
        // once no such press followed it.
        m_releaseDelay.setSingleShot(true);
        m_releaseDelay.setInterval(releaseSettleMs);
        // Reached only when no press stopped the timer after the release. Clearing m_pressed keeps
        // a further release without a new press from being reported.
        QObject::connect(&m_releaseDelay, &QTimer::timeout, &m_deliveries, [this] {
            m_pressed = false;
            if (m_onRelease)
                m_onRelease();
        });
        // The application may not exist yet; grab() tries again if this fails.
        attach();
    }

    ~Private() override
    {
        // Qt's connection can outlive this object, and the server would keep the grabs as long as
        // it stays open.
        release();
        if (m_app)
            m_app->removeNativeEventFilter(this);
    }

    bool grab(const Hotkey& hotkey);
    void release();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // An ungrab must name the same root, keycode and exact modifiers as the grab, lock bits
    // included.
    struct Grab {
        xcb_window_t root;
        xcb_keycode_t keycode;
        quint16 modifiers;
    };

    bool attach();
    // Qt closes the connection when the application goes; after that there is nothing to undo.
    xcb_connection_t* connection() const { return m_app ? m_connection : nullptr; }
    bool isOurs(xcb_window_t window, xcb_keycode_t keycode) const;

    // In milliseconds. It has to outlast the gap between the two halves of a repeat pair, and it
    // delays each reported release by the same amount.
    static constexpr int releaseSettleMs = 30;

    const std::function<void()> m_onPress;
    const std::function<void()> m_onRelease;
    QTimer m_releaseDelay;
    bool m_pressed = false;
    QPointer<QGuiApplication> m_app;
    xcb_connection_t* m_connection = nullptr;
    QList<xcb_window_t> m_roots;
    // Only grabs the server granted, so that release() undoes exactly these.
    QList<Grab> m_grabs;
    QList<xcb_keycode_t> m_keycodes;
    quint16 m_modifiers = 0;
    quint16 m_ignoredModifiers = 0;
    KeyRepeatFilter m_repeat;
    // Deferred calls are bound to this object, so none runs after the manager is gone.
    QObject m_deliveries;
};

bool KeyGrab::Private::attach()
{
    // Once attached, the roots and the filter must not be added a second time.
    if (m_app)
        return m_connection != nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    // Set only once a connection is found, so a failed attempt leaves m_app null and can be
    // repeated.
    m_app = app;
    m_connection = x11->connection();
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem;
         xcb_screen_next(&it))
        m_roots.append(it.data->root);
    app->installNativeEventFilter(this);
    return true;
}

bool KeyGrab::Private::grab(const Hotkey& hotkey)
{
    // Given up before anything can fail: whenever this method returns false, no hotkey is held.
    release();
    if (!attach())
        return false;
    const std::optional<quint32> keysym = KeyNames::keysym(hotkey.keyCode);
    if (!keysym)
        return false;
    xcb_connection_t* c = m_connection;

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return false;
    QList<xcb_keycode_t> keycodes;
    // Several keys may carry the keysym and each is grabbed, but a keycode listed twice is taken
    // once.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, *keysym)) {
        for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
            if (!keycodes.contains(*code))
                keycodes.append(*code);
        }
        std::free(codes);
    }
    const quint16 numLock = numLockMask(c, symbols);
    xcb_key_symbols_free(symbols);
    // Used only when the keyboard map lacks the keysym. A keycode outside the server's range would
    // make the grab fail with an error.
    if (keycodes.isEmpty()) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const std::optional<quint8> fallback =
            X11KeyMap::functionKeyFallbackKeycode(hotkey.keyCode);
        if (fallback && *fallback >= setup->min_keycode && *fallback <= setup->max_keycode)
            keycodes.append(*fallback);
    }
    if (keycodes.isEmpty())
        return false; // the keyboard map has no key for it

    const quint16 modifiers = X11KeyMap::modifierMask(hotkey.modifiers);
    // The server matches modifiers exactly, so CapsLock or NumLock would otherwise hide the
    // hotkey. Control (4) with NumLock on Mod2 (16) is grabbed as 4, 6, 20 and 22.
    QList<quint16> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLock)
        variants += {numLock, quint16(numLock | XCB_MOD_MASK_LOCK)};

    // The requests all go out before the first answer is awaited, which saves a round trip per
    // combination.
    QList<std::pair<Grab, xcb_void_cookie_t>> pending;
    for (xcb_window_t root : std::as_const(m_roots)) {
        for (xcb_keycode_t keycode : std::as_const(keycodes)) {
            for (quint16 variant : std::as_const(variants)) {
                const Grab g{root, keycode, quint16(modifiers | variant)};
                // owner_events off: the press reaches the root window even when one of our own
                // windows has the focus, so the filter below sees every press.
                pending.append({g, xcb_grab_key_checked(c, 0, root, g.modifiers, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
        }
    }
    bool refused = false;
    // The loop goes on after a refusal: later grabs may have succeeded and must be in m_grabs to
    // be undone.
    for (const auto& [g, cookie] : std::as_const(pending)) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true; // BadAccess: another client holds this combination
            std::free(error);
        } else {
            m_grabs.append(g);
        }
    }
    if (refused) {
        release();
        return false;
    }
    // Filled last, so the filter starts to act only when the whole grab is in place.
    m_keycodes = keycodes;
    m_modifiers = modifiers;
    m_ignoredModifiers = quint16(numLock | XCB_MOD_MASK_LOCK);
    return true;
}

void KeyGrab::Private::release()
{
    // Switches the filter off. A key still down at this point gets no release callback, since the
    // timer stops and m_pressed is cleared.
    m_keycodes.clear();
    m_repeat.reset();
    m_releaseDelay.stop();
    m_pressed = false;
    xcb_connection_t* c = connection();
    if (!c) {
        m_grabs.clear();
        return;
    }
    QList<xcb_void_cookie_t> cookies;
    for (const Grab& g : std::as_const(m_grabs))
        cookies.append(xcb_ungrab_key_checked(c, g.keycode, g.root, g.modifiers));
    m_grabs.clear();
    // Waiting for the answers makes the release take effect before this returns.
    for (xcb_void_cookie_t cookie : std::as_const(cookies))
        std::free(xcb_request_check(c, cookie));
}

bool KeyGrab::Private::isOurs(xcb_window_t window, xcb_keycode_t keycode) const
{
    // Grabbed keys are reported on the root window they were grabbed on, so events for other
    // windows are left to Qt.
    return m_keycodes.contains(keycode) && m_roots.contains(window);
}

bool KeyGrab::Private::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_keycodes.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent with SendEvent; the type is in the lower seven.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (!isOurs(key->event, key->detail))
            return false;
        // State 22 (Control, Lock, Mod2) with 18 ignored leaves 4, which equals the mask for
        // Control alone.
        const quint16 state = key->state & coreModifierBits & ~m_ignoredModifiers;
        if (state != m_modifiers)
            return false;
        if (m_repeat.press(key->time)) {
            m_pressed = true;
            m_releaseDelay.stop();
            // Queued, so the callback runs from the event loop after the filter has returned and
            // can change the grab itself.
            QMetaObject::invokeMethod(
                &m_deliveries,
                [this] {
                    if (m_onPress)
                        m_onPress();
                },
                Qt::QueuedConnection);
        } else {
            m_releaseDelay.stop(); // the release before this press was auto-repeat
        }
        // Repeats are kept from Qt as well, not just the first press.
        return true;
    }
    case XCB_KEY_RELEASE: {
        const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
        if (!isOurs(key->event, key->detail))
            return false;
        // Modifiers are not compared here: Control may be let go before the key, and the press
        // must still end.
        m_repeat.release(key->time);
        if (m_pressed && m_onRelease)
            m_releaseDelay.start();
        return true;
    }
    default:
        return false;
    }
}

KeyGrab::KeyGrab(std::function<void()> onPress, std::function<void()> onRelease)
    : d(std::make_unique<Private>(std::move(onPress), std::move(onRelease)))
{}

KeyGrab::~KeyGrab() = default;

bool KeyGrab::grab(const Hotkey& hotkey)
{
    return d->grab(hotkey);
}

void KeyGrab::release()
{
    d->release();
}
