/*
 * Translates between stored key codes and keysyms, and spells keysyms as text. One hand-written
 * table is the source for both directions: the reverse table is built from it at first use, so a
 * key added there works both ways. name() goes through keysym() and therefore knows the same keys.
 */
#include "KeyNames.h"

#include <QHash>

#include <xkbcommon/xkbcommon.h>

namespace {

const QHash<quint16, quint32>& keysyms()
{
    // Key codes follow no usable order (5 is 23 but 6 is 22), so each key needs its own entry.
    // Keysyms must stay unique too: with a duplicate, the inverse would keep just one of the
    // codes.
    static const QHash<quint16, quint32> table = {
        // Letters: the unshifted (lower-case) keysym is the one bound to the key.
        {0, XKB_KEY_a},
        {1, XKB_KEY_s},
        {2, XKB_KEY_d},
        {3, XKB_KEY_f},
        {4, XKB_KEY_h},
        {5, XKB_KEY_g},
        {6, XKB_KEY_z},
        {7, XKB_KEY_x},
        {8, XKB_KEY_c},
        {9, XKB_KEY_v},
        {11, XKB_KEY_b},
        {12, XKB_KEY_q},
        {13, XKB_KEY_w},
        {14, XKB_KEY_e},
        {15, XKB_KEY_r},
        {16, XKB_KEY_y},
        {17, XKB_KEY_t},
        {31, XKB_KEY_o},
        {32, XKB_KEY_u},
        {34, XKB_KEY_i},
        {35, XKB_KEY_p},
        {37, XKB_KEY_l},
        {38, XKB_KEY_j},
        {40, XKB_KEY_k},
        {45, XKB_KEY_n},
        {46, XKB_KEY_m},
        // Digits
        {18, XKB_KEY_1},
        {19, XKB_KEY_2},
        {20, XKB_KEY_3},
        {21, XKB_KEY_4},
        {23, XKB_KEY_5},
        {22, XKB_KEY_6},
        {26, XKB_KEY_7},
        {28, XKB_KEY_8},
        {25, XKB_KEY_9},
        {29, XKB_KEY_0},
        // Punctuation
        {24, XKB_KEY_equal},
        {27, XKB_KEY_minus},
        {30, XKB_KEY_bracketright},
        {33, XKB_KEY_bracketleft},
        {39, XKB_KEY_apostrophe},
        {41, XKB_KEY_semicolon},
        {42, XKB_KEY_backslash},
        {43, XKB_KEY_comma},
        {44, XKB_KEY_slash},
        {47, XKB_KEY_period},
        {50, XKB_KEY_grave},
        // Named keys; the Mac "Delete" is BackSpace, its forward delete is Delete.
        {36, XKB_KEY_Return},
        {48, XKB_KEY_Tab},
        {49, XKB_KEY_space},
        {51, XKB_KEY_BackSpace},
        {53, XKB_KEY_Escape},
        {115, XKB_KEY_Home},
        {116, XKB_KEY_Prior},
        {117, XKB_KEY_Delete},
        {119, XKB_KEY_End},
        {121, XKB_KEY_Next},
        {123, XKB_KEY_Left},
        {124, XKB_KEY_Right},
        {125, XKB_KEY_Down},
        {126, XKB_KEY_Up},
        // Function keys
        {122, XKB_KEY_F1},
        {120, XKB_KEY_F2},
        {99, XKB_KEY_F3},
        {118, XKB_KEY_F4},
        {96, XKB_KEY_F5},
        {97, XKB_KEY_F6},
        {98, XKB_KEY_F7},
        {100, XKB_KEY_F8},
        {101, XKB_KEY_F9},
        {109, XKB_KEY_F10},
        {103, XKB_KEY_F11},
        {111, XKB_KEY_F12},
        {105, XKB_KEY_F13},
        {107, XKB_KEY_F14},
        {113, XKB_KEY_F15},
        {106, XKB_KEY_F16},
        {64, XKB_KEY_F17},
        {79, XKB_KEY_F18},
        {80, XKB_KEY_F19},
        {90, XKB_KEY_F20},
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

namespace KeyNames {

std::optional<quint32> keysym(quint16 keyCode)
{
    // Looked up by iterator so that a missing code, such as 10, gives nothing instead of a default
    // keysym of 0.
    const auto it = keysyms().constFind(keyCode);
    if (it == keysyms().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint16> keyCode(quint32 keysym)
{
    // Shifts the capital range onto the small letters: F is 0x46, becomes 0x66 (f) and finds key
    // code 3. Other shifted symbols are not folded, so plus does not find the equal key.
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        keysym += XKB_KEY_a - XKB_KEY_A;
    const auto it = keyCodes().constFind(keysym);
    // Absence needs its own result because 0 is a real key code, that of the letter a.
    if (it == keyCodes().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> name(quint16 keyCode)
{
    const std::optional<quint32> sym = keysym(keyCode);
    if (!sym)
        return std::nullopt;
    char buffer[64];
    // Zero or a negative length means there is no usable name. Key code 96 maps to XKB_KEY_F5 and
    // yields "F5".
    if (xkb_keysym_get_name(*sym, buffer, sizeof buffer) <= 0)
        return std::nullopt;
    return QString::fromLatin1(buffer);
}

} // namespace KeyNames
