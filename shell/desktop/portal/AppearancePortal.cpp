#include "AppearancePortal.h"

#include "PortalProtocol.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Portals before the settings interface's version 2 have only Read, whose answer is the
// value wrapped in one more variant; unwrap as many as there are.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

AppearancePortal::AppearancePortal(const QDBusConnection& bus, QObject* parent)
    : ColorSchemeSource(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        finishFirstRead();
        return;
    }
    // Qt D-Bus matches a signal to a slot only through registered argument types: without
    // this, connect() fails (and says so only in its return value).
    qRegisterMetaType<QDBusVariant>();
    // Listening before reading, so that no change can fall between the two.
    m_following = m_bus.connect(PortalProtocol::service, PortalProtocol::path, settingsInterface,
                                QStringLiteral("SettingChanged"), this,
                                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!m_following)
        qWarning("wordlark: the desktop's colour-scheme changes cannot be followed");
    read(true);
}

AppearancePortal::Preference AppearancePortal::fromValue(const QVariant& value)
{
    bool ok = false;
    const qlonglong number = unwrapped(value).toLongLong(&ok);
    if (!ok)
        return Preference::NoPreference;
    switch (number) {
    case 1:
        return Preference::Dark;
    case 2:
        return Preference::Light;
    default:
        return Preference::NoPreference;
    }
}

void AppearancePortal::read(bool readOne)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalProtocol::service, PortalProtocol::path, settingsInterface,
        readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << appearance << colorScheme;
    // A portal starting up answers within a second or two; a hung one must not keep the
    // preference unknown for D-Bus's default 25 seconds.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, readOne](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (reply.isError()) {
                    // The settings interface before version 2 has no ReadOne.
                    if (readOne && reply.error().type() == QDBusError::UnknownMethod) {
                        read(false);
                        return;
                    }
                    finishFirstRead();
                    return;
                }
                if (!m_changedBeforeAnswer)
                    set(fromValue(QVariant::fromValue(reply.value())));
                finishFirstRead();
            });
}

void AppearancePortal::onSettingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value)
{
    if (group != appearance || key != colorScheme)
        return;
    if (!m_answered)
        m_changedBeforeAnswer = true;
    set(fromValue(value.variant()));
}

void AppearancePortal::set(Preference preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
    Q_EMIT preferenceChanged();
}

void AppearancePortal::finishFirstRead()
{
    if (m_answered)
        return;
    m_answered = true;
    Q_EMIT firstAnswer();
}
