/*
 * Keeps recent results newest first: new ones enter at the front, the oldest drop off the end, and
 * edits and removals find their entry by id. Empty text is turned away on each way in, so the list
 * never holds any.
 */
#include "TranscriptHistory.h"

#include "TextUnicode.h"

TranscriptHistory::TranscriptHistory(const QList<HistoryEntry>& entries)
{
    // Skipped entries do not count towards limit: 53 entries of which 3 are empty still fill all
    // 50 places.
    for (const HistoryEntry& entry : entries) {
        if (entry.text.isEmpty())
            continue;
        m_entries.append(entry);
        if (m_entries.size() == limit)
            break;
    }
}

std::optional<QUuid> TranscriptHistory::add(const QString& text, const QDateTime& date)
{
    if (text.isEmpty())
        return std::nullopt;
    // The same words in another Unicode spelling (composed or decomposed) are the same result.
    if (!m_entries.isEmpty() &&
        (m_entries.front().text == text ||
         TextUnicode::nfc(m_entries.front().text) == TextUnicode::nfc(text)))
        return m_entries.front().id;
    HistoryEntry entry{QUuid::createUuid(), text, date};
    m_entries.prepend(entry);
    while (m_entries.size() > limit)
        m_entries.removeLast();
    return entry.id;
}

// An unknown id changes nothing.
void TranscriptHistory::update(const QUuid& id, const QString& text)
{
    if (text.isEmpty())
        return;
    for (HistoryEntry& entry : m_entries) {
        if (entry.id == id) {
            entry.text = text;
            return;
        }
    }
}

void TranscriptHistory::remove(const QUuid& id)
{
    m_entries.removeIf([&](const HistoryEntry& e) { return e.id == id; });
}

void TranscriptHistory::removeAll()
{
    m_entries.clear();
}
