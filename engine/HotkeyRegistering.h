#pragma once

#include "Hotkey.h"

#include <functional>

// Registers the one global dictation shortcut. `register` is a C++ keyword, hence
// `registerHotkey`.
class HotkeyRegistering {
public:
    virtual ~HotkeyRegistering() = default;

    // Called once on the main thread for every press of the registered shortcut.
    std::function<void()> onFire;

    // Replaces the current registration; true when the shortcut is now active. The previous
    // registration is gone even when this fails.
    virtual bool registerHotkey(const Hotkey& hotkey) = 0;
    virtual void unregister() = 0;
};
