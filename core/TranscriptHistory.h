/*
 * Declares a saved result and the bounded list that holds them; entries can be read from outside
 * but are changed only through the list's own methods.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct HistoryEntry {
    QUuid id;
    QString text;
    QDateTime date;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The newest-first list of saved results, at most `limit` long, never holding empty text.
class TranscriptHistory {
public:
    static constexpr int limit = 50;

    TranscriptHistory() = default;
    explicit TranscriptHistory(const QList<HistoryEntry>& entries);

    const QList<HistoryEntry>& entries() const { return m_entries; }

    // Returns the id of the new entry, of the front entry when that already holds the same text,
    // or nullopt for empty text.
    std::optional<QUuid> add(const QString& text, const QDateTime& date);
    void update(const QUuid& id, const QString& text);
    void remove(const QUuid& id);
    void removeAll();

    friend bool operator==(const TranscriptHistory&, const TranscriptHistory&) = default;

private:
    QList<HistoryEntry> m_entries;
};
