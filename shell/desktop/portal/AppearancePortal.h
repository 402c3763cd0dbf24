#pragma once

#include "ColorSchemeSource.h"

#include <QDBusConnection>
#include <QDBusVariant>

// The desktop's colour-scheme preference from the settings portal (`org.freedesktop.appearance`
// `color-scheme`: 1 prefers dark, 2 prefers light, 0 says nothing): read once, without waiting
// for the answer, and followed through the portal's SettingChanged signal. Without a portal (or
// one that does not know the setting) there is no preference.
class AppearancePortal : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit AppearancePortal(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    Preference preference() const override { return m_preference; }
    // Whether the first read has been answered (with a value or an error).
    bool answered() const { return m_answered; }
    // Whether changes are listened for.
    bool following() const { return m_following; }

    // The preference a `color-scheme` value stands for.
    static Preference fromValue(const QVariant& value);

Q_SIGNALS:
    void firstAnswer();

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(bool readOne);
    void set(Preference preference);
    void finishFirstRead();

    QDBusConnection m_bus;
    Preference m_preference = Preference::NoPreference;
    bool m_answered = false;
    bool m_following = false;
    // A change signalled before the first read's answer is newer than that answer.
    bool m_changedBeforeAnswer = false;
};
