#include "SettingsStore.h"

#include "KoreanParticle.h"

#include "PreferencesStore.h"

#include <QHash>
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
    // QUuid::fromString() also takes text in braces and answers unparsable text with a null UUID,
    // so the form is checked first and a malformed id gives nothing instead of a null id.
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
    // An entry lacking one of these three strings is rejected whole, while a missing category
    // simply reads as an empty string.
    if (!id.isString() || !spoken.isString() || !written.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = JsonCoding::uuidFromText(id.toString());
    if (!uuid)
        return std::nullopt;
    const QJsonValue category = o.value(QStringLiteral("category"));
    return DictionaryEntry{*uuid, spoken.toString(), written.toString(),
                           category.isString() ? category.toString() : QString()};
}

QJsonObject entryObject(const DictionaryEntry& entry)
{
    return QJsonObject{
        {QStringLiteral("id"), JsonCoding::uuidText(entry.id)},
        {QStringLiteral("spoken"), entry.spoken},
        {QStringLiteral("written"), entry.written},
        {QStringLiteral("category"), entry.category},
    };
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

    const auto decodeBool = [&](const QString& name, bool absent = false) {
        const QJsonValue v = o.value(name);
        if (v.isBool())
            return v.toBool();
        if (!isAbsent(v))
            d.clean = false;
        return absent;
    };
    d.settings.autoCopy = decodeBool(QStringLiteral("autoCopy"));
    d.settings.compactPanel = decodeBool(QStringLiteral("compactPanel"));
    // Added later: older documents without them read as off.
    d.settings.insertAtCursor = decodeBool(QStringLiteral("insertAtCursor"));
    d.settings.holdToTalk = decodeBool(QStringLiteral("holdToTalk"));
    // Added later, on unless the user turned it off.
    d.settings.releaseModelsWhenIdle = decodeBool(QStringLiteral("releaseModelsWhenIdle"), true);
    // Added later still, and on unless switched off: older documents read them as on.
    d.settings.spokenPunctuation = decodeBool(QStringLiteral("spokenPunctuation"), true);
    d.settings.numbersAsDigits = decodeBool(QStringLiteral("numbersAsDigits"), true);

    // Added later too: absent means the server's default source. A name no server has now is
    // kept as it is (the device may be plugged in again).
    const QJsonValue microphone = o.value(QStringLiteral("microphone"));
    if (microphone.isObject()) {
        const QJsonValue source = microphone.toObject().value(QStringLiteral("source"));
        const QJsonValue description = microphone.toObject().value(QStringLiteral("description"));
        if (source.isString())
            d.settings.microphone = {source.toString(),
                                     description.isString() ? description.toString() : QString()};
        else
            d.clean = false;
    } else if (!isAbsent(microphone)) {
        d.clean = false;
    }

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
    for (const DictionaryEntry& entry : settings.dictionary)
        dictionary.append(entryObject(entry));
    QJsonObject o{
        {QStringLiteral("hotkey"), settings.hotkey.toJson()},
        {QStringLiteral("autoCopy"), settings.autoCopy},
        {QStringLiteral("dictionary"), dictionary},
        {QStringLiteral("compactPanel"), settings.compactPanel},
        {QStringLiteral("insertAtCursor"), settings.insertAtCursor},
        {QStringLiteral("holdToTalk"), settings.holdToTalk},
        {QStringLiteral("releaseModelsWhenIdle"), settings.releaseModelsWhenIdle},
        {QStringLiteral("spokenPunctuation"), settings.spokenPunctuation},
        {QStringLiteral("numbersAsDigits"), settings.numbersAsDigits},
    };
    // Left out for the default, as documents written before the choice existed have it.
    if (!settings.microphone.isDefault())
        o.insert(QStringLiteral("microphone"),
                 QJsonObject{{QStringLiteral("source"), settings.microphone.source},
                             {QStringLiteral("description"), settings.microphone.description}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray SettingsStore::encodeReusing(const AppSettings& settings)
{
    // The document without its entries shows where they go; the compact writer puts nothing
    // between an array's elements but ',', so the entries' own texts can be joined there. Only
    // the top-level member's name appears unescaped, but should it not be found exactly once,
    // the whole document is encoded instead.
    AppSettings rest = settings;
    rest.dictionary.clear();
    const QByteArray frame = encode(rest);
    static const QByteArray place = QByteArrayLiteral("\"dictionary\":[]");
    const qsizetype at = frame.indexOf(place);
    if (at < 0 || frame.indexOf(place, at + 1) >= 0) {
        m_encoded = {};
        return encode(settings);
    }

    const EncodedEntries& old = m_encoded;
    const auto oldText = [&](qsizetype i) {
        const qsizetype start = i == 0 ? 0 : old.ends[i - 1] + 1;
        return QByteArrayView(old.json).sliced(start, old.ends[i] - start);
    };
    // Entries are mostly where they were, or shifted by one past an added or removed entry:
    // each is looked for beside the place after the one found before it. An entry found there
    // is unchanged; one that is not is usually new or edited, and encoded anew. Only after two
    // such in a row are the old entries looked up by id, to find the place again.
    QHash<QUuid, qsizetype> byId;
    int misses = 0;
    const auto findOld = [&](const DictionaryEntry& e, qsizetype guess) -> qsizetype {
        for (const qsizetype i : {guess, guess + 1, guess - 1}) {
            if (i >= 0 && i < old.entries.size() && old.entries[i] == e)
                return i;
        }
        if (++misses < 2)
            return -1;
        if (byId.isEmpty() && !old.entries.isEmpty()) {
            byId.reserve(old.entries.size());
            for (qsizetype i = 0; i < old.entries.size(); ++i)
                byId.insert(old.entries[i].id, i);
        }
        const qsizetype i = byId.value(e.id, -1);
        return i >= 0 && old.entries[i] == e ? i : -1;
    };

    EncodedEntries next;
    next.entries = settings.dictionary;
    next.ends.reserve(settings.dictionary.size());
    next.json.reserve(old.json.size() + 256);
    qsizetype guess = 0;
    for (const DictionaryEntry& e : settings.dictionary) {
        if (!next.ends.isEmpty())
            next.json.append(',');
        if (const qsizetype i = findOld(e, guess); i >= 0) {
            next.json.append(oldText(i));
            guess = i + 1;
            misses = 0;
        } else {
            next.json.append(QJsonDocument(entryObject(e)).toJson(QJsonDocument::Compact));
        }
        next.ends.append(next.json.size());
    }

    const qsizetype open = at + place.size() - 1; // just after '['
    QByteArray document;
    document.reserve(frame.size() + next.json.size());
    document.append(QByteArrayView(frame).first(open));
    document.append(next.json);
    document.append(QByteArrayView(frame).sliced(open));
    m_encoded = std::move(next);
    return document;
}

namespace StoredDocument {

QString loadProblem(const PreferencesStore& store, const QString& key, const QString& what)
{
    const std::optional<QString> reason = store.readProblem(key);
    if (!reason)
        return {};
    // The three texts are substituted in one pass, so a "%1" inside a path or reason is left
    // alone.
    return QStringLiteral("%1 파일을 읽지 못했습니다: %2 (%3). 파일은 그대로 두었습니다.")
        .arg(what, store.location(key), *reason);
}

QString save(PreferencesStore& store, const QString& key, const QByteArray& bytes,
             bool& storedIsOurs, bool (*readsCleanly)(const QByteArray&), const QString& what)
{
    if (!storedIsOurs) {
        const std::optional<QByteArray> old = store.data(key);
        // Nothing readable may still be a document: setting aside an absent one does nothing.
        if ((!old || !readsCleanly(*old)) && !store.setAside(key)) {
            const QString reason =
                store.readProblem(key).value_or(QStringLiteral("따로 보관해 둘 수 없습니다"));
            return QStringLiteral("%1 파일을 읽지 못해서 덮어쓰지 않았습니다: %2 (%3). 바뀐 "
                                  "내용은 Wordlark를 끝내면 사라집니다.")
                .arg(what, store.location(key), reason);
        }
    }
    if (!store.setData(key, bytes)) {
        QString reason = store.writeProblem(key);
        if (reason.isEmpty())
            reason = QStringLiteral("쓰지 못했습니다");
        return QStringLiteral("%1 저장하지 못했습니다: %2 (%3). 바뀐 내용은 Wordlark를 "
                              "끝내면 사라집니다.")
            .arg(KoreanParticle::attach(what, KoreanParticle::Particle::Object),
                 store.location(key), reason);
    }
    storedIsOurs = true;
    return {};
}

} // namespace StoredDocument

qint64 SettingsStore::maximumDocumentSize() const
{
    return m_defaults->maximumValueSize();
}

AppSettings SettingsStore::load()
{
    m_problem = StoredDocument::loadProblem(*m_defaults, key, QStringLiteral("설정"));
    const std::optional<QByteArray> bytes = m_defaults->data(key);
    if (!bytes)
        return AppSettings{};
    // The clean flag is not kept here: save() decodes the stored bytes itself before it first
    // replaces them.
    const std::optional<Decoded> decoded = decode(*bytes);
    return decoded ? decoded->settings : AppSettings{};
}

bool SettingsStore::save(const AppSettings& settings)
{
    const QByteArray bytes = encodeReusing(settings);
    if (bytes.isEmpty()) {
        m_problem = QStringLiteral("설정을 저장할 형태로 바꾸지 못했습니다.");
        return false;
    }
    const auto readsCleanly = [](const QByteArray& old) {
        const std::optional<Decoded> decoded = decode(old);
        return decoded && decoded->clean;
    };
    m_problem = StoredDocument::save(*m_defaults, key, bytes, m_storedIsOurs, readsCleanly,
                                     QStringLiteral("설정"));
    return m_problem.isEmpty();
}
