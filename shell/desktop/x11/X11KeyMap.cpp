#include "X11KeyMap.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>

#include <iterator>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>

namespace {

const QHash<quint16, quint32>& keysyms()
{
    static const QHash<quint16, quint32> table = {
        // Letters: the unshifted (lower-case) keysym is the one bound to the key.
        {0, XK_a},
        {1, XK_s},
        {2, XK_d},
        {3, XK_f},
        {4, XK_h},
        {5, XK_g},
        {6, XK_z},
        {7, XK_x},
        {8, XK_c},
        {9, XK_v},
        {11, XK_b},
        {12, XK_q},
        {13, XK_w},
        {14, XK_e},
        {15, XK_r},
        {16, XK_y},
        {17, XK_t},
        {31, XK_o},
        {32, XK_u},
        {34, XK_i},
        {35, XK_p},
        {37, XK_l},
        {38, XK_j},
        {40, XK_k},
        {45, XK_n},
        {46, XK_m},
        // Digits
        {18, XK_1},
        {19, XK_2},
        {20, XK_3},
        {21, XK_4},
        {23, XK_5},
        {22, XK_6},
        {26, XK_7},
        {28, XK_8},
        {25, XK_9},
        {29, XK_0},
        // Punctuation
        {24, XK_equal},
        {27, XK_minus},
        {30, XK_bracketright},
        {33, XK_bracketleft},
        {39, XK_apostrophe},
        {41, XK_semicolon},
        {42, XK_backslash},
        {43, XK_comma},
        {44, XK_slash},
        {47, XK_period},
        {50, XK_grave},
        // Named keys; the Mac "Delete" is BackSpace, its forward delete is Delete.
        {36, XK_Return},
        {48, XK_Tab},
        {49, XK_space},
        {51, XK_BackSpace},
        {53, XK_Escape},
        {115, XK_Home},
        {116, XK_Prior},
        {117, XK_Delete},
        {119, XK_End},
        {121, XK_Next},
        {123, XK_Left},
        {124, XK_Right},
        {125, XK_Down},
        {126, XK_Up},
        // Function keys
        {122, XK_F1},
        {120, XK_F2},
        {99, XK_F3},
        {118, XK_F4},
        {96, XK_F5},
        {97, XK_F6},
        {98, XK_F7},
        {100, XK_F8},
        {101, XK_F9},
        {109, XK_F10},
        {103, XK_F11},
        {111, XK_F12},
        {105, XK_F13},
        {107, XK_F14},
        {113, XK_F15},
        {106, XK_F16},
        {64, XK_F17},
        {79, XK_F18},
        {80, XK_F19},
        {90, XK_F20},
    };
    return table;
}

const QHash<quint32, quint16>& keyCodes()
{
    static const QHash<quint32, quint16> table = [] {
        QHash<quint32, quint16> inverse;
        for (auto it = keysyms().cbegin(); it != keysyms().cend(); ++it)
            inverse.insert(it.value(), it.key());
        return inverse;
    }();
    return table;
}

} // namespace

std::optional<quint16> X11KeyMap::keyCode(quint32 keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    const auto it = keyCodes().constFind(keysym);
    if (it == keyCodes().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint16> X11KeyMap::keyCode(const QKeyEvent& event)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection() && event.nativeScanCode() > 0 && event.nativeScanCode() < 256) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
        const xcb_keysym_t sym =
            symbols ? xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(event.nativeScanCode()), 0)
                    : XCB_NO_SYMBOL;
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (sym != XCB_NO_SYMBOL) {
            if (const std::optional<quint16> code = keyCode(sym))
                return code;
            // F13–F20 on layouts that give those keys launcher keysyms.
            for (quint16 candidate : {105, 107, 113, 106, 64, 79, 80, 90}) {
                if (functionKeyFallbackKeycode(candidate) == event.nativeScanCode())
                    return candidate;
            }
            return std::nullopt;
        }
    }
    return keyCode(event.nativeVirtualKey());
}

std::optional<quint32> X11KeyMap::keysym(quint16 keyCode)
{
    const auto it = keysyms().constFind(keyCode);
    if (it == keysyms().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint8> X11KeyMap::functionKeyFallbackKeycode(quint16 keyCode)
{
    // F13 … F20 in order; KEY_F13 is 183 in the kernel's numbering.
    constexpr quint16 codes[] = {105, 107, 113, 106, 64, 79, 80, 90};
    for (int i = 0; i < int(std::size(codes)); ++i) {
        if (codes[i] == keyCode)
            return quint8(183 + 8 + i);
    }
    return std::nullopt;
}

quint16 X11KeyMap::modifierMask(HotkeyModifiers modifiers)
{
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
