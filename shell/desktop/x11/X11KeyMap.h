#pragma once

#include "Hotkey.h"

#include <QtGlobal>

#include <optional>

class QKeyEvent;

// What X11 adds to KeyNames: the key the layout puts under a press, the keycodes of the function
// keys past F12, and core modifier masks.
namespace X11KeyMap {

// The key code of a key press, read from the keysym the current layout puts on the pressed key
// without shift, so that the key the user pressed is recorded whatever the layout; the event's
// own keysym when the server cannot be asked.
std::optional<quint16> keyCode(const QKeyEvent& event);

// F13 to F20 by the key codes Linux keyboards report for them (evdev codes plus 8), for layouts
// that bind those keys to launcher keysyms instead (F13 is XF86Tools in the common ones).
// Nothing for other keys.
std::optional<quint8> functionKeyFallbackKeycode(quint16 keyCode);

// ControlMask, Mod1 (Alt), ShiftMask and Mod4 (Super); bits outside the four members are dropped.
quint16 modifierMask(HotkeyModifiers modifiers);

} // namespace X11KeyMap
