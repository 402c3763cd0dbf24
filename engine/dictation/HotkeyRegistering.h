#pragma once

#include "Hotkey.h"

#include <QString>

#include <functional>

// Registers the one global dictation shortcut. `register` is a C++ keyword, hence
// `registerHotkey`.
class HotkeyRegistering {
public:
    // How presses reach the program: the window system's own key grab, a desktop service that
    // owns global shortcuts (the user's desktop may assign another key), or not at all (the
    // user binds `wordlark --toggle` in the desktop's keyboard settings instead).
    enum class Route { KeyGrab, DesktopService, Unavailable };

    virtual ~HotkeyRegistering() = default;

    // Called once on the main thread for every press of the registered shortcut.
    std::function<void()> onFire;
    // Called on the main thread when the shortcut pressed last is let go again; routes that
    // cannot tell (see reportsRelease()) never call it. Auto-repeat is neither a press nor a
    // release.
    std::function<void()> onRelease;
    // Called on the main thread when a registration's fate changes after `registerHotkey`
    // returned: a desktop service answered or went away, or the user reassigned the key there.
    std::function<void(bool registered)> onRegisteredChanged;
    // Called on the main thread when route() or triggerDescription() changed.
    std::function<void()> onRouteChanged;

    // Replaces the current registration; true when the shortcut is now active (or asked for
    // and not refused yet). The previous registration is gone even when this fails.
    virtual bool registerHotkey(const Hotkey& hotkey) = 0;
    virtual void unregister() = 0;

    virtual Route route() const { return Route::KeyGrab; }
    // Whether onRelease follows each press: the key grab and the desktop service report the
    // release, a desktop keybinding that runs a command does not.
    bool reportsRelease() const { return route() != Route::Unavailable; }
    // The key as the desktop service reports it, which may differ from the one asked for;
    // empty when the route has no such report.
    virtual QString triggerDescription() const { return {}; }
};
