/*
 * Replaces spoken forms in text by their written forms and searches the entries that define them.
 * Both sides are folded the same way: NFC, split into grapheme clusters, white space dropped, each
 * cluster lower-cased. Matcher builds a trie of folded keys once; apply() then looks for the
 * longest key at each position of the folded text and maps the match back to the original
 * characters. SearchIndex keeps folded copies of the entries, and filter() sees only what update()
 * last stored.
 */
#include "WordDictionary.h"

#include "TextUnicode.h"

#include <QSet>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

// An edge is packed into 64 bits: 24 for the parent node, 16 for the UTF-16 unit and the low 24
// for the child node. Node numbers must therefore fit in 24 bits.
constexpr int childBits = 24;
constexpr quint64 childMask = (quint64(1) << childBits) - 1;
// Far beyond any real dictionary; keys past it are left out rather than mis-indexed.
constexpr size_t maximumNodes = childMask;

char32_t firstCodePoint(QStringView s)
{
    const char16_t c = s.at(0).unicode();
    if (QChar::isHighSurrogate(c) && s.size() > 1 && QChar::isLowSurrogate(s.at(1).unicode()))
        return QChar::surrogateToUcs4(c, s.at(1).unicode());
    return c;
}

inline char16_t unitAt(const QString& s, size_t i)
{
    return s.at(qsizetype(i)).unicode();
}
inline char16_t unitAt(const std::u16string& s, size_t i)
{
    return s[i];
}

// Lower-cases one character on its own. Lower-casing can leave text outside NFC (T and a
// combining diaeresis become t and the mark, which compose to U+1E97), so a character that
// changed is normalised again: canonically equivalent spellings must give the same element.
template <typename Out> void appendLoweredCharacter(QStringView character, Out& out)
{
    const size_t start = size_t(out.size());
    bool mayNeedNormalising = false;
    for (qsizetype i = 0; i < character.size();) {
        char16_t c = character.at(i).unicode();
        char32_t cp = c;
        qsizetype len = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < character.size() &&
            QChar::isLowSurrogate(character.at(i + 1).unicode())) {
            cp = QChar::surrogateToUcs4(c, character.at(i + 1).unicode());
            len = 2;
        }
        TextUnicode::appendLowered(cp, out);
        i += len;
    }
    // Text made only of code points below U+0300 is always NFC; so is an unchanged character
    // of NFC text.
    for (size_t u = start; u < size_t(out.size()); ++u) {
        if (unitAt(out, u) >= 0x300) {
            mayNeedNormalising = true;
            break;
        }
    }
    if (!mayNeedNormalising)
        return;
    const QStringView lowered(out.data() + start, qsizetype(size_t(out.size()) - start));
    if (lowered == character)
        return;
    // lowered points into out's own buffer, so toString() has to copy it before out is cut back to
    // start.
    const QString normalised = TextUnicode::nfc(lowered.toString());
    out.resize(decltype(out.size())(start));
    for (const QChar unit : normalised)
        out.push_back(unit.unicode());
}

// The comparison elements of s: one per character that is not white space, lower-cased.
QStringList keyCharacters(const QString& s)
{
    const QString text = TextUnicode::nfc(s);
    const auto bounds = TextUnicode::graphemeBoundaries(text);
    QStringList elements;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const QStringView character = QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]);
        if (TextUnicode::isWhiteSpace(firstCodePoint(character)))
            continue;
        QString element;
        appendLoweredCharacter(character, element);
        elements.append(element);
    }
    return elements;
}

// Whether `part` occurs in `whole` as a run of whole characters: a query never matches inside
// one character (a thumbs-up is not found in a thumbs-up with a skin tone).
bool containsCharacters(const QStringList& whole, const QStringList& part)
{
    for (qsizetype i = 0; i + part.size() <= whole.size(); ++i) {
        if (std::equal(part.begin(), part.end(), whole.begin() + i))
            return true;
    }
    return false;
}

} // namespace

namespace WordDictionary {

// text is the elements run together, and starts tells which of its units begin one. Elements of
// one and two units give true, true, false, then a last true for the end of the text, so starts is
// one longer than text.
SearchIndex::Folded::Folded(const QString& s)
{
    const QStringList characters = keyCharacters(s);
    starts.reserve(size_t(s.size()) + 1);
    for (const QString& c : characters) {
        starts.push_back(true);
        starts.insert(starts.end(), size_t(c.size()) - 1, false);
        text += c;
    }
    starts.push_back(true);
}

bool SearchIndex::Folded::contains(const Folded& part) const
{
    // The standard library's search looks for the first unit and compares from there, which
    // for these short texts is quicker than QString::indexOf's set-up per call; every entry is
    // searched at each keystroke in the search box.
    const std::u16string_view haystack(QStringView(text).utf16(), size_t(text.size()));
    const std::u16string_view needle(QStringView(part.text).utf16(), size_t(part.text.size()));
    for (size_t at = haystack.find(needle); at != std::u16string_view::npos;
         at = haystack.find(needle, at + 1)) {
        // A hit counts only when it begins and ends on element boundaries; the extra last entry of
        // starts keeps the second index valid for a hit that reaches the end. After a rejected hit
        // the search moves on by one unit, so overlapping hits are seen. An empty part is accepted
        // at 0.
        if (starts[at] && starts[at + needle.size()])
            return true;
    }
    return false;
}

} // namespace WordDictionary

namespace {

struct KeyAndLength {
    QString key;
    int length = 0;
};

// Builds the same elements as keyCharacters() but runs them into one string and counts them. The
// length is in characters, not UTF-16 units: "A b" gives the key "ab" and length 2, and an emoji
// of two units counts as 1.
KeyAndLength keyAndLength(const QString& spoken)
{
    const QString text = TextUnicode::nfc(spoken);
    const auto bounds = TextUnicode::graphemeBoundaries(text);
    KeyAndLength result;
    result.key.reserve(text.size());
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const QStringView character = QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]);
        if (TextUnicode::isWhiteSpace(firstCodePoint(character)))
            continue;
        appendLoweredCharacter(character, result.key);
        ++result.length;
    }
    return result;
}

QStringList sortedForLocale(QStringList names, const QLocale& locale);

bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || TextUnicode::nfc(a) == TextUnicode::nfc(b);
}

} // namespace

namespace WordDictionary {

QString key(const QString& spoken)
{
    return keyAndLength(spoken).key;
}

// Entries are taken in order. One with a blank spoken form is skipped, and so is one whose key
// came earlier, so the first entry with a key decides its replacement.
Matcher::Matcher(const DictionaryEntries& entries)
{
    // Node 0 is the root. No edge leads back to it, so a packed edge is never 0, and 0 can mark an
    // empty slot in m_edges.
    m_nodes.push_back(Node{});
    QSet<int> lengths;
    for (const DictionaryEntry& entry : entries) {
        const KeyAndLength k = keyAndLength(entry.spoken);
        if (k.length == 0 || m_replacements.contains(k.key))
            continue;
        // Assumes the worst, one new node per unit, before anything of the entry is stored.
        // Reaching the limit ends the loop, so later entries are left out too, even short ones.
        if (m_nodes.size() + size_t(k.key.size()) >= maximumNodes)
            break;
        m_replacements.insert(k.key, entry.written);
        lengths.insert(k.length);

        int node = 0;
        for (const QChar unit : k.key) {
            const quint64 edge = (quint64(node) << 16) | unit.unicode();
            int next = child(node, unit.unicode());
            if (next < 0) {
                m_nodes.push_back(Node{});
                next = int(m_nodes.size()) - 1;
                insertEdge(edge, next);
            }
            node = next;
        }
        // The index the written form is about to get, so this has to be read before m_written
        // grows. m_writtenJoinsSafely runs parallel to it.
        m_nodes[size_t(node)].terminal = int(m_written.size());
        m_nodes[size_t(node)].keyLength = k.length;
        const QString written = TextUnicode::nfc(entry.written);
        m_written.append(written);
        m_writtenJoinsSafely.push_back(TextUnicode::startsWithNfcBoundary(written));
    }
    m_lengths = QList<int>(lengths.begin(), lengths.end());
    std::sort(m_lengths.begin(), m_lengths.end(), std::greater<int>());
    // Indexed by length in characters from 0 to the longest, hence the extra slot. With no keys a
    // single false remains.
    m_hasLength.assign(m_lengths.isEmpty() ? 1 : size_t(m_lengths.front()) + 1, false);
    for (int l : m_lengths)
        m_hasLength[size_t(l)] = true;
}

namespace {
// The multiplication spreads neighbouring keys over the table. mask must be a power of two minus
// one, or some slots could never be reached.
inline quint64 slotOf(quint64 key, quint64 mask)
{
    return (key * 0x9E3779B97F4A7C15ull >> 20) & mask;
}
} // namespace

void Matcher::insertEdge(quint64 key, int childNode)
{
    // Keep the table at most half full.
    if ((m_nodes.size() + 1) * 2 > m_edges.size()) {
        // The first call makes 64 slots and later growth doubles them, so the size stays a power
        // of two. At 32 nodes, (32 + 1) * 2 = 66 exceeds 64 and the table goes to 128; the
        // recursive calls then find 66 within 128 and do not grow it again. Old edges are placed
        // anew because their slots depend on the mask.
        std::vector<quint64> old = std::move(m_edges);
        const size_t capacity = std::max<size_t>(64, old.size() * 2);
        m_edges.assign(capacity, 0);
        m_edgeMask = capacity - 1;
        for (quint64 e : old)
            if (e)
                insertEdge(e >> childBits, int(e & childMask));
    }
    // Probes slot by slot and ends because the table keeps free slots. It does not look for an
    // equal key, so the caller must know the edge is absent, as the constructor does from child().
    for (quint64 slot = slotOf(key, m_edgeMask);; slot = (slot + 1) & m_edgeMask) {
        if (!m_edges[slot]) {
            m_edges[slot] = (key << childBits) | quint64(childNode);
            return;
        }
    }
}

int Matcher::child(int node, char16_t unit) const
{
    if (m_edges.empty())
        return -1;
    const quint64 key = (quint64(node) << 16) | unit;
    for (quint64 slot = slotOf(key, m_edgeMask);; slot = (slot + 1) & m_edgeMask) {
        const quint64 e = m_edges[slot];
        // Edges are never removed one by one, so an empty slot proves the key does not lie further
        // on.
        if (!e)
            return -1;
        if ((e >> childBits) == key)
            return int(e & childMask);
    }
}

QString Matcher::apply(const QString& input) const
{
    return apply(input, QStringView(), nullptr);
}

QString Matcher::apply(const QString& input, QStringView placeholder, QStringList& written) const
{
    return apply(input, placeholder, &written);
}

// With written null, replacements go straight into the result. Otherwise the placeholder goes in
// and the written form is appended to the list, so the nth placeholder belongs to the nth form
// this call adds.
QString Matcher::apply(const QString& input, QStringView placeholder, QStringList* written) const
{
    if (m_replacements.isEmpty())
        return input;

    const QString text = TextUnicode::nfc(input);
    const auto bounds = TextUnicode::graphemeBoundaries(text);
    const qsizetype n = qsizetype(bounds.size()) - 1;

    // The comparison view: one element per character that is not white space (a line break
    // becomes "\n"), lower-cased, all stored in one string with start offsets.
    std::u16string view;
    view.reserve(size_t(text.size()) + 16);
    // viewStart holds where each element begins in view, plus one entry for the end; source holds
    // the character of text it came from. For "a bc", view is "abc", viewStart is 0, 1, 2, 3 and
    // source is 0, 2, 3.
    std::vector<qsizetype> viewStart;
    std::vector<qsizetype> source;
    viewStart.reserve(size_t(n) + 1);
    source.reserve(size_t(n));
    for (qsizetype k = 0; k < n; ++k) {
        const QStringView character =
            QStringView(text).mid(bounds[size_t(k)], bounds[size_t(k) + 1] - bounds[size_t(k)]);
        const char32_t first = firstCodePoint(character);
        // Tested before white space, so a line break stays in view as an element and a key without
        // one cannot match across lines.
        if (TextUnicode::isLineBreak(first)) {
            viewStart.push_back(qsizetype(view.size()));
            source.push_back(k);
            view.push_back(u'\n');
        } else if (!TextUnicode::isWhiteSpace(first)) {
            viewStart.push_back(qsizetype(view.size()));
            source.push_back(k);
            appendLoweredCharacter(character, view);
        }
    }
    const qsizetype m = qsizetype(source.size());
    viewStart.push_back(qsizetype(view.size()));

    const int longest = m_lengths.isEmpty() ? 0 : m_lengths.front();
    QString out;
    out.reserve(text.size());
    qsizetype copyPoint = 0;
    qsizetype i = 0;
    // Pieces of NFC text joined where the next piece starts on a normalization boundary stay
    // NFC; only other joins need the result normalized again.
    bool joinsSafely = true;
    while (i < m) {
        // Walk the trie element by element; the last key that ends on an element boundary
        // and whose length some key has is the longest match here.
        int node = 0;
        int bestLength = 0;
        int bestWritten = -1;
        // With the keys "ab" and "abc" and the text "ab c", the walk records length 2 at b, passes
        // the space, which is not in view, and records 3 at c. With "ab d" it fails at d and keeps
        // 2.
        for (qsizetype k = i; k < m && k - i < longest && node >= 0; ++k) {
            for (qsizetype u = viewStart[size_t(k)]; u < viewStart[size_t(k) + 1]; ++u) {
                node = child(node, view[size_t(u)]);
                if (node < 0)
                    break;
            }
            if (node < 0)
                break;
            const Node& here = m_nodes[size_t(node)];
            const qsizetype length = k - i + 1;
            if (here.terminal >= 0 && m_hasLength[size_t(length)]) {
                bestLength = int(length);
                bestWritten = here.terminal;
            }
        }
        if (bestWritten < 0) {
            // Nothing is copied yet: unmatched text goes out in one piece before the next match or
            // at the end.
            ++i;
            continue;
        }
        // Turns the match back into characters of text, so white space inside it is replaced too
        // while white space around it stays. For the key "abc" in "x ab c y" these are 2 and 5: "x
        // " is copied first, copyPoint becomes 6 and " y" follows later.
        const qsizetype firstMatched = source[size_t(i)];
        const qsizetype lastMatched = source[size_t(i + bestLength - 1)];
        out.append(QStringView(text).mid(bounds[size_t(copyPoint)],
                                         bounds[size_t(firstMatched)] - bounds[size_t(copyPoint)]));
        if (written) {
            written->append(m_written.at(bestWritten));
            out.append(placeholder);
        } else {
            out.append(m_written.at(bestWritten));
            joinsSafely = joinsSafely && m_writtenJoinsSafely[size_t(bestWritten)];
        }
        copyPoint = lastMatched + 1;
        if (copyPoint < n)
            joinsSafely = joinsSafely && TextUnicode::startsWithNfcBoundary(
                                             QStringView(text).mid(bounds[size_t(copyPoint)]));
        // Steps past the whole match, so matches never overlap and the written form is not itself
        // searched for keys.
        i += bestLength;
    }
    if (copyPoint == 0)
        return text; // nothing matched
    out.append(QStringView(text).mid(bounds[size_t(copyPoint)]));
    return joinsSafely ? out : TextUnicode::nfc(out);
}

QString apply(const DictionaryEntries& entries, const QString& text)
{
    return Matcher(entries).apply(text);
}

QStringList spokenForms(const DictionaryEntries& entries)
{
    QStringList forms;
    for (const DictionaryEntry& entry : entries) {
        QString form = TextUnicode::trimmed(entry.spoken);
        if (!form.isEmpty())
            forms.append(form);
    }
    return forms;
}

// Follows the same rule as the Matcher constructor: the first entry with a key is the one in use,
// and later ones with that key are returned by id.
QSet<QUuid> shadowed(const DictionaryEntries& entries)
{
    QSet<QString> seen;
    QSet<QUuid> result;
    for (const DictionaryEntry& entry : entries) {
        const QString k = key(entry.spoken);
        if (k.isEmpty())
            continue;
        if (seen.contains(k))
            result.insert(entry.id);
        else
            seen.insert(k);
    }
    return result;
}

QString categoryName(const QString& category)
{
    return TextUnicode::trimmed(TextUnicode::nfc(category));
}

void SearchIndex::update(const DictionaryEntries& entries, const QLocale& locale)
{
    const auto prepare = [](const DictionaryEntry& entry) {
        return Prepared{entry,
                        key(entry.spoken),
                        categoryName(entry.category),
                        Folded(entry.spoken),
                        Folded(entry.written),
                        Folded(entry.category)};
    };
    bool changed = false;
    if (size_t(entries.size()) == m_prepared.size()) {
        // The usual change: one entry edited in place, or nothing at all.
        for (size_t i = 0; i < m_prepared.size(); ++i) {
            if (m_prepared[i].entry == entries[qsizetype(i)])
                continue;
            m_prepared[i] = prepare(entries[qsizetype(i)]);
            changed = true;
        }
        if (!changed && !m_prepared.empty())
            return;
    } else {
        // Positions shift when the count changes, so unchanged entries are found by id and their
        // folded forms moved over instead of built again. An entry with a known id but different
        // content is prepared anew.
        QHash<QUuid, qsizetype> previous;
        previous.reserve(qsizetype(m_prepared.size()));
        for (size_t i = 0; i < m_prepared.size(); ++i)
            previous.insert(m_prepared[i].entry.id, qsizetype(i));
        std::vector<Prepared> prepared;
        prepared.reserve(size_t(entries.size()));
        for (const DictionaryEntry& entry : entries) {
            const auto found = previous.constFind(entry.id);
            if (found != previous.cend() && m_prepared[size_t(*found)].entry == entry) {
                prepared.push_back(std::move(m_prepared[size_t(*found)]));
                // Moved from: a second entry with this id must not find it again.
                previous.erase(found);
                continue;
            }
            prepared.push_back(prepare(entry));
        }
        m_prepared = std::move(prepared);
    }

    // Both results depend on the whole list and its order, so a single edit rebuilds them: giving
    // the first of two equal entries another spoken form frees the second.
    QSet<QString> seen;
    seen.reserve(qsizetype(m_prepared.size()));
    QSet<QString> seenCategories;
    QStringList names;
    m_shadowed.clear();
    for (const Prepared& p : m_prepared) {
        if (!p.spokenKey.isEmpty()) {
            if (seen.contains(p.spokenKey))
                m_shadowed.insert(p.entry.id);
            else
                seen.insert(p.spokenKey);
        }
        if (!p.categoryName.isEmpty() && !seenCategories.contains(p.categoryName)) {
            seenCategories.insert(p.categoryName);
            names.append(p.categoryName);
        }
    }
    m_categories = sortedForLocale(std::move(names), locale);
}

// No category means no restriction, while an empty one selects entries whose category is blank.
// The category is normalised but not trimmed, so one with spaces at its ends selects nothing. A
// query of only white space folds to nothing and accepts each row the category lets through.
QList<int> SearchIndex::filter(const QString& query, const std::optional<QString>& category) const
{
    const Folded q(query);
    const std::optional<QString> wanted =
        category ? std::optional<QString>(TextUnicode::nfc(*category)) : std::nullopt;
    QList<int> rows;
    rows.reserve(qsizetype(m_prepared.size()));
    for (size_t i = 0; i < m_prepared.size(); ++i) {
        const Prepared& p = m_prepared[i];
        // Category names are stored in NFC already.
        if (wanted && p.categoryName != *wanted)
            continue;
        if (q.text.isEmpty() || p.spoken.contains(q) || p.written.contains(q) ||
            p.category.contains(q))
            rows.append(int(i));
    }
    return rows;
}

// Answers for one entry without an index, folding the query and fields on each call; SearchIndex
// does the folding of entries ahead.
bool matches(const DictionaryEntry& entry, const QString& query,
             const std::optional<QString>& category)
{
    if (category && !canonicallyEqual(categoryName(entry.category), *category))
        return false;
    const QStringList q = keyCharacters(query);
    if (q.isEmpty())
        return true;
    return containsCharacters(keyCharacters(entry.spoken), q) ||
           containsCharacters(keyCharacters(entry.written), q) ||
           containsCharacters(keyCharacters(entry.category), q);
}

QStringList categories(const DictionaryEntries& entries)
{
    return categories(entries, QLocale::system());
}

QStringList categories(const DictionaryEntries& entries, const QLocale& locale)
{
    QStringList names;
    QSet<QString> seen;
    for (const DictionaryEntry& entry : entries) {
        const QString name = categoryName(entry.category);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    return sortedForLocale(std::move(names), locale);
}

} // namespace WordDictionary

namespace {

QStringList sortedForLocale(QStringList names, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray localeName = locale.name().toLatin1();
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeName.constData()), status));
    // Without a collator the names still come back sorted, but by UTF-16 unit.
    if (U_FAILURE(status) || !collator) {
        std::sort(names.begin(), names.end());
        return names;
    }
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        UErrorCode s = U_ZERO_ERROR;
        // Borrows the buffers of a and b, which outlive these objects, and so avoids a copy per
        // comparison. The false says that no terminating zero is promised.
        const icu::UnicodeString ua(false, reinterpret_cast<const UChar*>(a.utf16()),
                                    int32_t(a.size()));
        const icu::UnicodeString ub(false, reinterpret_cast<const UChar*>(b.utf16()),
                                    int32_t(b.size()));
        return collator->compare(ua, ub, s) == UCOL_LESS;
    });
    return names;
}

} // namespace
