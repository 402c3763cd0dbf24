#pragma once

#include "TranscriptHistory.h"

#include <QByteArray>

class PreferencesStore;

// The history as one JSON array under "history.v1", newest first.
class HistoryStore {
public:
    static inline const QString key = QStringLiteral("history.v1");

    explicit HistoryStore(PreferencesStore& defaults) : m_defaults(&defaults) {}

    TranscriptHistory load();
    // False when the document could not be written; the stored one is then left as it was.
    // A stored document that could not be read, or not fully, is set aside before it is
    // replaced; if it cannot be, it is not replaced at all.
    bool save(const TranscriptHistory& history);
    // What went wrong in the last load() or save(), for the user (naming the file); empty
    // when it went well.
    QString problem() const { return m_problem; }

    struct Decoded {
        TranscriptHistory history;
        bool clean = true;
    };
    static Decoded decode(const QByteArray& bytes);
    static QByteArray encode(const TranscriptHistory& history);

    // Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
    static double referenceSeconds(const QDateTime& date);
    static QDateTime dateFromReferenceSeconds(double seconds);

private:
    PreferencesStore* m_defaults;
    // Once this store has written the document, it is known to read cleanly: the stored
    // copy need not be read back and checked before every later save.
    bool m_storedIsOurs = false;
    QString m_problem;
};
