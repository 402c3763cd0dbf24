#pragma once

#include "HotkeyRegistering.h"

#include <QtGlobal>

#include <memory>

// The system-wide dictation shortcut. One manager holds at most one shortcut; each press reaches
// `onFire` once, later on the main thread. The window-system part is chosen by the build.
class HotkeyManager final : public HotkeyRegistering {
public:
    explicit HotkeyManager(quint32 id);
    // Releases the shortcut and stops listening, so no press reaches a destroyed manager.
    ~HotkeyManager() override;

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // False without a usable window system (no display, Wayland only, no GUI application),
    // for a key without a name, or when another client holds the combination.
    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;

    quint32 id() const { return m_id; }

private:
    class Platform;

    quint32 m_id;
    std::unique_ptr<Platform> m_platform;
};
