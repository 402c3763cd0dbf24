#include "SettingsStore.h"

#include "PreferencesStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace JsonCoding {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

} // namespace JsonCoding

namespace {

// Absent and null are the ordinary way of leaving a member out; anything else that does not
// decode means the document was damaged.
bool isAbsent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

std::optional<DictionaryEntry> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue spoken = o.value(QStringLiteral("spoken"));
    const QJsonValue written = o.value(QStringLiteral("written"));
    if (!id.isString() || !spoken.isString() || !written.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = JsonCoding::uuidFromText(id.toString());
    if (!uuid)
        return std::nullopt;
    const QJsonValue category = o.value(QStringLiteral("category"));
    return DictionaryEntry{*uuid, spoken.toString(), written.toString(),
                           category.isString() ? category.toString() : QString()};
}

} // namespace

std::optional<SettingsStore::Decoded> SettingsStore::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Decoded d;

    const QJsonValue hotkey = o.value(QStringLiteral("hotkey"));
    if (!isAbsent(hotkey)) {
        if (const std::optional<Hotkey> h = Hotkey::fromJson(hotkey))
            d.settings.hotkey = *h;
        else
            d.clean = false;
    }

    const auto decodeBool = [&](const QString& name) {
        const QJsonValue v = o.value(name);
        if (v.isBool())
            return v.toBool();
        if (!isAbsent(v))
            d.clean = false;
        return false;
    };
    d.settings.autoCopy = decodeBool(QStringLiteral("autoCopy"));
    d.settings.compactPanel = decodeBool(QStringLiteral("compactPanel"));

    const QJsonValue dictionary = o.value(QStringLiteral("dictionary"));
    if (dictionary.isArray()) {
        // Readable entries are kept in order; unreadable ones are dropped, and the document is
        // marked so that it is set aside before it is replaced.
        for (const QJsonValue& element : dictionary.toArray()) {
            if (std::optional<DictionaryEntry> entry = decodeEntry(element))
                d.settings.dictionary.append(*entry);
            else
                d.clean = false;
        }
    } else if (!isAbsent(dictionary)) {
        d.clean = false;
    }

    if (!d.settings.hotkey.isValid()) {
        d.settings.hotkey = Hotkey::defaultHotkey();
        d.clean = false;
    }
    return d;
}

QByteArray SettingsStore::encode(const AppSettings& settings)
{
    QJsonArray dictionary;
    for (const DictionaryEntry& entry : settings.dictionary) {
        dictionary.append(QJsonObject{
            {QStringLiteral("id"), JsonCoding::uuidText(entry.id)},
            {QStringLiteral("spoken"), entry.spoken},
            {QStringLiteral("written"), entry.written},
            {QStringLiteral("category"), entry.category},
        });
    }
    const QJsonObject o{
        {QStringLiteral("hotkey"), settings.hotkey.toJson()},
        {QStringLiteral("autoCopy"), settings.autoCopy},
        {QStringLiteral("dictionary"), dictionary},
        {QStringLiteral("compactPanel"), settings.compactPanel},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AppSettings SettingsStore::load() const
{
    const std::optional<QByteArray> bytes = m_defaults.data(key);
    if (!bytes)
        return AppSettings{};
    const std::optional<Decoded> decoded = decode(*bytes);
    return decoded ? decoded->settings : AppSettings{};
}

bool SettingsStore::save(const AppSettings& settings)
{
    const QByteArray bytes = encode(settings);
    if (bytes.isEmpty())
        return false;
    // Whatever could not be read of the stored document is kept in a copy before it goes.
    if (!m_storedIsOurs) {
        const std::optional<QByteArray> old = m_defaults.data(key);
        const std::optional<Decoded> decoded = old ? decode(*old) : std::nullopt;
        // Nothing readable may still be a document: setting aside an absent one does nothing.
        if (!decoded || !decoded->clean)
            m_defaults.setAside(key);
    }
    if (!m_defaults.setData(key, bytes))
        return false;
    m_storedIsOurs = true;
    return true;
}
