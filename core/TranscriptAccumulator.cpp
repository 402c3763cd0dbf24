/*
 * Joins a stream of segment texts into one transcript. Each update first judges, by the leading
 * characters it shares with the new text, whether the segment last marked as ended is final or
 * merely being revised, and only then takes the new text as current.
 */
#include "TranscriptAccumulator.h"

#include "TextUnicode.h"

namespace {

// Length in characters of the longest common leading part, comparing whole characters under
// canonical equivalence.
qsizetype commonPrefixCharacters(const QString& a, const QString& b)
{
    const QString na = TextUnicode::nfc(a);
    const QString nb = TextUnicode::nfc(b);
    const auto ba = TextUnicode::graphemeBoundaries(na);
    const auto bb = TextUnicode::graphemeBoundaries(nb);
    qsizetype count = 0;
    for (size_t i = 0; i + 1 < ba.size() && i + 1 < bb.size(); ++i) {
        const QStringView ca = QStringView(na).mid(ba[i], ba[i + 1] - ba[i]);
        const QStringView cb = QStringView(nb).mid(bb[i], bb[i + 1] - bb[i]);
        if (ca != cb)
            break;
        ++count;
    }
    return count;
}

} // namespace

void TranscriptAccumulator::update(const QString& text, bool segmentEnded)
{
    if (m_endedSegment) {
        const QString& ended = *m_endedSegment;
        // With an ended segment of six characters, two shared give 4 < 6 and it is committed;
        // three give 6 < 6, so the new text replaces it as a revision. An empty ended segment
        // gives 0 < 0 and is dropped.
        const qsizetype common = commonPrefixCharacters(text, ended);
        // Less than half shared: a new segment began, so the ended one is final.
        if (2 * common < TextUnicode::graphemeCount(ended))
            m_committed.append(ended);
    }
    // This overwrites the pending segment, so the decision above has to come first.
    m_endedSegment = segmentEnded ? std::optional<QString>(text) : std::nullopt;
    m_current = text;
}

QString TranscriptAccumulator::text() const
{
    QStringList parts;
    parts.reserve(m_committed.size() + 1);
    for (const QString& s : m_committed)
        if (!s.isEmpty())
            parts.append(s);
    if (!m_current.isEmpty())
        parts.append(m_current);
    return parts.join(QLatin1Char(' '));
}

QString TranscriptAccumulator::settledText() const
{
    QStringList parts;
    parts.reserve(m_committed.size() + 1);
    for (const QString& s : m_committed)
        if (!s.isEmpty())
            parts.append(s);
    if (m_endedSegment && !m_current.isEmpty())
        parts.append(m_current);
    return parts.join(QLatin1Char(' '));
}
