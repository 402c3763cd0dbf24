#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Joins a recognizer's segment stream into one transcript. Each update carries the whole
// current segment; an ended segment is kept only once the next text is clearly a new one.
class TranscriptAccumulator {
public:
    void update(const QString& text, bool segmentEnded);
    QString text() const;
    // The part of text() the recognizer will not revise any more: the segments it ended, which
    // text() starts with. The rest (after one space) is the segment in progress.
    QString settledText() const;

private:
    QStringList m_committed;
    QString m_current;
    std::optional<QString> m_endedSegment;
};
