/*
 * Translates between Qt key events, the program's key codes and hotkey modifiers, and X keycodes
 * and masks. Function keys F13 to F20 have fixed keycodes for keyboard maps that do not name them.
 */
#include "X11KeyMap.h"

#include "KeyNames.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <iterator>

#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>

std::optional<quint16> X11KeyMap::keyCode(const QKeyEvent& event)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // X keycodes fit in one byte, so the range is checked before the cast below.
    if (x11 && x11->connection() && event.nativeScanCode() > 0 && event.nativeScanCode() < 256) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
        // Column 0 is the symbol without Shift, so held modifiers do not change the result.
        const xcb_keysym_t sym =
            symbols ? xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(event.nativeScanCode()), 0)
                    : XCB_NO_SYMBOL;
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (sym != XCB_NO_SYMBOL) {
            if (const std::optional<quint16> code = KeyNames::keyCode(sym))
                return code;
            // F13–F20 on layouts that give those keys launcher keysyms.
            for (quint16 candidate : {105, 107, 113, 106, 64, 79, 80, 90}) {
                if (functionKeyFallbackKeycode(candidate) == event.nativeScanCode())
                    return candidate;
            }
            // The key has a symbol but no code here; the event's own keysym is not tried.
            return std::nullopt;
        }
    }
    return KeyNames::keyCode(event.nativeVirtualKey());
}

std::optional<quint8> X11KeyMap::functionKeyFallbackKeycode(quint16 keyCode)
{
    // F13 … F20 in order; KEY_F13 is 183 in the kernel's numbering.
    constexpr quint16 codes[] = {105, 107, 113, 106, 64, 79, 80, 90};
    for (int i = 0; i < int(std::size(codes)); ++i) {
        // X keycodes are the kernel's plus 8. Code 64 is at index 4, which gives 183 + 8 + 4 =
        // 195.
        if (codes[i] == keyCode)
            return quint8(183 + 8 + i);
    }
    return std::nullopt;
}

quint16 X11KeyMap::modifierMask(HotkeyModifiers modifiers)
{
    // Shift (1) with Command (64, Mod4) gives 65; no modifiers give 0.
    quint16 mask = 0;
    if (modifiers.contains(HotkeyModifiers::Control))
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers.contains(HotkeyModifiers::Option))
        mask |= XCB_MOD_MASK_1;
    if (modifiers.contains(HotkeyModifiers::Shift))
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers.contains(HotkeyModifiers::Command))
        mask |= XCB_MOD_MASK_4;
    return mask;
}
