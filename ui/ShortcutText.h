#pragma once

#include "Hotkey.h"

#include <QKeySequence>
#include <QString>

// Shortcuts as the Linux desktop writes them ("Ctrl+Alt+D", "Super+Shift+F8", "F5").
namespace ShortcutText {

// The Qt key sequence of a stored shortcut; empty for a key code without a name.
QKeySequence keySequence(const Hotkey& hotkey);

// Qt's native text of the sequence with the logo key called Super; the stored shortcut's own
// text for a key code without a name.
QString displayString(const Hotkey& hotkey);

} // namespace ShortcutText
