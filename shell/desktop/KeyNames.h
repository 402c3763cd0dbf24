#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Stored shortcuts keep the Mac virtual key codes; the desktop names keys by keysym, the
// numbering X11 and xkbcommon share. Both the X11 key grab and the shortcuts portal read the
// keys here.
namespace KeyNames {

// The keysym of a named key code, or nothing for a key without a name.
std::optional<quint32> keysym(quint16 keyCode);

// The key code whose keysym this is, the inverse of keysym(); upper-case letters count as their
// lower-case key. Nothing for a keysym without a key code.
std::optional<quint16> keyCode(quint32 keysym);

// The keysym's name as xkbcommon spells it ("F5", "a", "Prior"), as shortcut texts use it;
// nothing for a key without a name.
std::optional<QString> name(quint16 keyCode);

} // namespace KeyNames
