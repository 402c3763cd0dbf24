#pragma once

class QWindow;

// Brings a shown window to the front with the keyboard focus. A window opened from a tray
// click carries no recent user time of its own, and window managers that guard against focus
// stealing then only flash its taskbar entry; this asks the way a pager does, which they honour.
namespace WindowActivation {

void activate(QWindow* window);

} // namespace WindowActivation
