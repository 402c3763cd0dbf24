#pragma once

#include "DictionaryEntry.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Everything done with the user's word dictionary, as pure functions.
namespace WordDictionary {

// Identity of a spoken form: NFC, white space dropped, lower-cased.
QString key(const QString& spoken);

// Rewrites spoken forms into written ones: white space and letter case are ignored, a match
// never crosses a line break, the leftmost then longest match wins, the first entry of a key
// wins, and written forms are never scanned again.
class Matcher {
public:
    Matcher() = default;
    explicit Matcher(const DictionaryEntries& entries);

    QString apply(const QString& text) const;
    // As apply(), but each written form is left out of the result, `placeholder` stands in
    // its place, and the written forms are appended to `written` in order: for a later step
    // that must not read the user's written forms again. `placeholder` must not occur in
    // `text`.
    QString apply(const QString& text, QStringView placeholder, QStringList& written) const;

    bool isEmpty() const { return m_replacements.isEmpty(); }
    // Key → written form, as stored in the first entry with that key.
    const QHash<QString, QString>& replacements() const { return m_replacements; }
    // Distinct key lengths in characters, longest first.
    const QList<int>& lengths() const { return m_lengths; }

private:
    struct Node {
        int terminal = -1; // index into m_written when a key ends here
        int keyLength = 0; // the key's length in characters
    };
    int child(int node, char16_t unit) const;
    QString apply(const QString& text, QStringView placeholder, QStringList* written) const;

    QHash<QString, QString> m_replacements;
    QList<int> m_lengths;
    // A trie over the keys' UTF-16 code units, so that one walk from a view position finds
    // every key starting there instead of one map lookup per length.
    std::vector<Node> m_nodes;
    // Trie edges in an open-addressing table, each slot packing (node, code unit) above the
    // child's index: the lookup is the matcher's innermost step, so it stays small and flat.
    std::vector<quint64> m_edges;
    quint64 m_edgeMask = 0;
    void insertEdge(quint64 key, int child);
    QStringList m_written;                  // in NFC
    std::vector<bool> m_writtenJoinsSafely; // starts with an NFC boundary
    std::vector<bool> m_hasLength;          // index: length in characters
};

// The dictionary prepared for searching: each entry's comparison characters, spoken key and
// category name are worked out once per entry text, so filtering, shadow marks and the
// category list cost a comparison per entry rather than a normalisation. Gives the same
// answers as matches(), shadowed() and categories().
class SearchIndex {
public:
    // Takes the dictionary as it is now; entries unchanged since the last update keep what
    // was prepared for them.
    void update(const DictionaryEntries& entries, const QLocale& locale = QLocale::system());

    // Positions of the matching entries, in dictionary order.
    QList<int> filter(const QString& query, const std::optional<QString>& category) const;
    const QSet<QUuid>& shadowed() const { return m_shadowed; }
    const QStringList& categories() const { return m_categories; }

private:
    // A text's comparison characters joined into one string, with the places where characters
    // start: a search is one substring search, kept only where it starts and ends between
    // whole characters.
    struct Folded {
        explicit Folded(const QString& text = QString());
        bool contains(const Folded& part) const;

        QString text;
        std::vector<bool> starts; // text.size() + 1 places
    };
    struct Prepared {
        DictionaryEntry entry;
        QString spokenKey;
        QString categoryName;
        Folded spoken;
        Folded written;
        Folded category;
    };
    std::vector<Prepared> m_prepared;
    QSet<QUuid> m_shadowed;
    QStringList m_categories;
};

QString apply(const DictionaryEntries& entries, const QString& text);
QStringList spokenForms(const DictionaryEntries& entries);
QSet<QUuid> shadowed(const DictionaryEntries& entries);
bool matches(const DictionaryEntry& entry, const QString& query,
             const std::optional<QString>& category);
QString categoryName(const QString& category);
// Sorted for the user's locale; the overload takes the locale explicitly.
QStringList categories(const DictionaryEntries& entries);
QStringList categories(const DictionaryEntries& entries, const QLocale& locale);

} // namespace WordDictionary
