#pragma once

#include "Hotkey.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;
class QDBusPendingCall;

// One global shortcut through the desktop's GlobalShortcuts portal (Wayland desktops such as
// KDE Plasma, GNOME 48, Hyprland). The portal answers asynchronously and the desktop decides the
// key in the end, so the state is observable: `available` is false once the portal is known
// not to offer global shortcuts (or refused ours), `triggerDescription` is the key as the
// desktop reports it.
class GlobalShortcutsPortal final : public QObject {
    Q_OBJECT
public:
    // The one shortcut this program asks for.
    static constexpr QLatin1StringView shortcutId{"dictation"};
    static QString shortcutDescription();

    explicit GlobalShortcutsPortal(QDBusConnection bus, QObject* parent = nullptr);
    ~GlobalShortcutsPortal() override;

    // Asks for the shortcut with `hotkey` as the preferred key; a request for the key already
    // bound only resumes delivery.
    void bind(const Hotkey& hotkey);
    // Presses are ignored until the next bind() (while the user records a new key).
    void suspend();

    // False once the portal is missing, lacks global shortcuts, or refused the request.
    bool available() const { return m_available; }
    bool bound() const { return m_bound; }
    QString triggerDescription() const { return m_trigger; }

    // The preferred trigger in the shortcuts notation the portal takes ("CTRL+ALT+k",
    // "LOGO+Escape"); nothing for a key without a name.
    static std::optional<QString> preferredTrigger(const Hotkey& hotkey);

Q_SIGNALS:
    void activated();
    // The key was let go (for holding it down while speaking).
    void deactivated();
    // available(), bound() or triggerDescription() changed.
    void stateChanged();

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);
    void onDeactivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);
    void onResponse(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Pending { None, Probe, CreateSession, Bind };

    void probe();
    void createSession();
    void bindShortcut();
    // Ends our session at the portal; forgetSession() only stops listening to it.
    void closeSession();
    void forgetSession();
    void expectResponse(Pending step, const QString& token);
    void dropResponse();
    // A refused call ends the attempt like a refusing answer.
    void watchCall(const QDBusPendingCall& call);
    void refuse();
    void setState(bool available, bool bound, const QString& trigger);
    QString triggerIn(const QVariant& shortcuts) const;
    // Whether an Activated or Deactivated signal is about our shortcut, bound and not suspended.
    bool isOurs(const QDBusMessage& message) const;
    QString nextToken();

    QDBusConnection m_bus;
    std::optional<Hotkey> m_wanted;
    std::optional<Hotkey> m_bindingHotkey;
    std::optional<Hotkey> m_boundHotkey;
    QString m_session;
    QString m_requestPath;
    Pending m_pending = Pending::None;
    bool m_probed = false;
    // No portal, or one without global shortcuts: nothing to ask until it (re)appears.
    bool m_missing = false;
    bool m_available = true;
    bool m_bound = false;
    bool m_suspended = false;
    QString m_trigger;
    int m_tokenCounter = 0;
};
