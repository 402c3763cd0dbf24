/*
 * Turns the dictation history into a compact JSON array and back, and keeps it under one key of a
 * preferences store. Decoding is lenient: an element that does not fit is dropped, the rest are
 * kept, and a flag records that something was lost. Saving hands the same decoder to
 * StoredDocument as its test of whether the old document reads cleanly. Loading and saving both
 * replace m_problem with their own outcome.
 */
#include "HistoryStore.h"

#include "PreferencesStore.h"
#include "SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// All or nothing for one element: a missing member, a wrong type, a bad id or a date out of range
// gives nothing, and decode() then skips the element.
std::optional<HistoryEntry> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue text = o.value(QStringLiteral("text"));
    const QJsonValue date = o.value(QStringLiteral("date"));
    if (!id.isString() || !text.isString() || !date.isDouble() || !std::isfinite(date.toDouble()))
        return std::nullopt;
    const std::optional<QUuid> uuid = JsonCoding::uuidFromText(id.toString());
    if (!uuid)
        return std::nullopt;
    const QDateTime when = HistoryStore::dateFromReferenceSeconds(date.toDouble());
    if (!when.isValid())
        return std::nullopt;
    return HistoryEntry{*uuid, text.toString(), when};
}

} // namespace

double HistoryStore::referenceSeconds(const QDateTime& date)
{
    // The fraction carries the milliseconds: 1500 ms after the reference date gives 1.5, and
    // earlier dates are negative.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime HistoryStore::dateFromReferenceSeconds(double seconds)
{
    // QDateTime keeps milliseconds; beyond about ±292 million years it cannot represent a date.
    constexpr double limit = 9.0e15;
    // The limit is in milliseconds, roughly 285,000 years either way. It has to be checked before
    // llround, whose result is unspecified when the value does not fit.
    if (!std::isfinite(seconds) || std::abs(seconds) * 1000.0 > limit)
        return QDateTime();
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

HistoryStore::Decoded HistoryStore::decode(const QByteArray& bytes)
{
    Decoded d;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Unparsable bytes or a top level that is not an array give an empty history marked unclean;
    // an empty array is clean.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        d.clean = false;
        return d;
    }
    QList<HistoryEntry> entries;
    for (const QJsonValue& element : doc.array()) {
        if (std::optional<HistoryEntry> entry = decodeEntry(element))
            entries.append(*entry);
        else
            d.clean = false;
    }
    d.history = TranscriptHistory(entries);
    return d;
}

QByteArray HistoryStore::encode(const TranscriptHistory& history)
{
    QJsonArray array;
    for (const HistoryEntry& entry : history.entries()) {
        array.append(QJsonObject{
            {QStringLiteral("id"), JsonCoding::uuidText(entry.id)},
            {QStringLiteral("text"), entry.text},
            {QStringLiteral("date"), referenceSeconds(entry.date)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

TranscriptHistory HistoryStore::load()
{
    m_problem = StoredDocument::loadProblem(*m_defaults, key, QStringLiteral("받아쓰기 기록"));
    const std::optional<QByteArray> bytes = m_defaults->data(key);
    if (!bytes)
        return TranscriptHistory();
    // The clean flag is dropped here, so the caller gets whatever entries could be read; save()
    // judges the stored bytes again.
    return decode(*bytes).history;
}

bool HistoryStore::save(const TranscriptHistory& history)
{
    const auto readsCleanly = [](const QByteArray& old) { return decode(old).clean; };
    m_problem = StoredDocument::save(*m_defaults, key, encode(history), m_storedIsOurs,
                                     readsCleanly, QStringLiteral("받아쓰기 기록"));
    return m_problem.isEmpty();
}
