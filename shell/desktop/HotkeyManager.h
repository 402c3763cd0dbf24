#pragma once

#include "HotkeyRegistering.h"

#include <QDBusConnection>
#include <QObject>
#include <QtGlobal>

#include <memory>

class GlobalShortcutsPortal;
class KeyGrab;

// The system-wide dictation shortcut, and the one place that decides how it reaches us: the
// window system's key grab in an X11 session; in a Wayland session the desktop's global
// shortcuts portal when it offers one, and otherwise nothing (an X11 grab there would only see
// keys typed into X11 windows). One manager holds at most one shortcut; each press reaches
// `onFire` once, later on the main thread.
class HotkeyManager final : public HotkeyRegistering {
public:
    // Decides by DesktopSession::current(); the portal is asked on the session bus.
    explicit HotkeyManager(quint32 id);
    // Always through the portal, asked on `portalBus`.
    HotkeyManager(quint32 id, const QDBusConnection& portalBus);
    // Releases the shortcut and stops listening, so no press reaches a destroyed manager.
    ~HotkeyManager() override;

    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // With the key grab: false without a display, for a key without a name, or when another
    // client holds the combination. With the portal: false once it is known not to offer global
    // shortcuts; otherwise true at once, and `onRegisteredChanged` follows when the desktop
    // refuses, or its portal goes away or comes back.
    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;

    Route route() const override;
    QString triggerDescription() const override;

    quint32 id() const { return m_id; }

private:
    void usePortal(const QDBusConnection& bus);
    void portalStateChanged();

    quint32 m_id;
    std::unique_ptr<KeyGrab> m_grab;
    std::unique_ptr<GlobalShortcutsPortal> m_portal;
    bool m_active = false;
    bool m_reportedRegistered = false;
    // Deferred calls are bound to this object, so none runs after the manager is gone.
    QObject m_deliveries;
};
