/*
 * Routes one system-wide shortcut through either a key grab or the desktop's portal, and turns
 * both into the same callbacks. The constructor fills exactly one of the two back-end pointers,
 * and the other methods branch on which is set. Presses and releases go straight to the owner's
 * callbacks, while the portal's state changes are first compared with the last registration
 * result.
 */
#include "HotkeyManager.h"

#include "DesktopSession.h"
#include "KeyGrab.h"
#include "portal/GlobalShortcutsPortal.h"

namespace {

// A copy, so the callback may replace itself.
void call(const std::function<void()>& callback)
{
    if (const std::function<void()> copy = callback)
        copy();
}

} // namespace

HotkeyManager::HotkeyManager(quint32 id) : m_id(id)
{
    if (DesktopSession::current().isWayland())
        usePortal(QDBusConnection::sessionBus());
    else
        m_grab = std::make_unique<KeyGrab>([this] { call(onFire); }, [this] { call(onRelease); });
}

HotkeyManager::HotkeyManager(quint32 id, const QDBusConnection& portalBus) : m_id(id)
{
    usePortal(portalBus);
}

void HotkeyManager::usePortal(const QDBusConnection& bus)
{
    m_portal = std::make_unique<GlobalShortcutsPortal>(bus);
    QObject::connect(m_portal.get(), &GlobalShortcutsPortal::activated, &m_deliveries,
                     [this] { call(onFire); });
    // Bound to m_deliveries like the other two connections, which lets the destructor cut all
    // three in one call.
    QObject::connect(m_portal.get(), &GlobalShortcutsPortal::deactivated, &m_deliveries,
                     [this] { call(onRelease); });
    QObject::connect(m_portal.get(), &GlobalShortcutsPortal::stateChanged, &m_deliveries,
                     [this] { portalStateChanged(); });
}

HotkeyManager::~HotkeyManager()
{
    // The portal's last signals must not reach the callbacks of an owner that is going.
    if (m_portal)
        QObject::disconnect(m_portal.get(), nullptr, &m_deliveries, nullptr);
}

bool HotkeyManager::registerHotkey(const Hotkey& hotkey)
{
    if (m_grab) {
        m_active = m_grab->grab(hotkey);
        return m_active;
    }
    m_active = true;
    m_portal->bind(hotkey);
    // Remembered as the baseline for portalStateChanged(), so the caller hears again when
    // availability differs from this answer.
    m_reportedRegistered = m_portal->available();
    return m_reportedRegistered;
}

void HotkeyManager::unregister()
{
    m_active = false;
    if (m_grab)
        m_grab->release();
    else
        m_portal->suspend();
}

HotkeyRegistering::Route HotkeyManager::route() const
{
    if (m_grab)
        return Route::KeyGrab;
    return m_portal->available() ? Route::DesktopService : Route::Unavailable;
}

QString HotkeyManager::triggerDescription() const
{
    return m_portal ? m_portal->triggerDescription() : QString();
}

void HotkeyManager::portalStateChanged()
{
    // Sent even with no shortcut active, since route() depends on the portal's availability and
    // not on a registration.
    call(onRouteChanged);
    // While the user records a new key nothing is registered, whatever the portal says.
    if (!m_active || m_portal->available() == m_reportedRegistered)
        return;
    // Stored before the callback runs. After a true answer, a portal that goes away reports false
    // once; further signals that still find it unavailable report nothing.
    m_reportedRegistered = m_portal->available();
    if (const std::function<void(bool)> report = onRegisteredChanged)
        report(m_reportedRegistered);
}
