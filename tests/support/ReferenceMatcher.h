/*
 * Replaces dictionary phrases in a text by their written forms, with white space and letter case
 * left out of the comparison. Entries become keys of lowered graphemes, and the input becomes a
 * view of elements made the same way, each with its grapheme index in the text. Matching runs over
 * the view, but the output is cut from the normalized text, so what lies between matches keeps its
 * case and spacing.
 */
#pragma once

#include "DictionaryEntry.h"
#include "TextUnicode.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

// Code points of s; a lone surrogate stays itself.
inline QList<char32_t> codePoints(const QString& s)
{
    QList<char32_t> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
            QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            out.append(QChar::surrogateToUcs4(c, s.at(i + 1).unicode()));
            ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

// The straightforward form of the rewrite: one map lookup per distinct key length at every
// view position. The real matcher must agree with it on every input.
inline QString referenceApply(const DictionaryEntries& list, const QString& input)
{
    QHash<QString, QString> map;
    QList<int> lengths;
    for (const DictionaryEntry& e : list) {
        const QString nfc = TextUnicode::nfc(e.spoken);
        const auto b = TextUnicode::graphemeBoundaries(nfc);
        QString k;
        int len = 0;
        for (size_t i = 0; i + 1 < b.size(); ++i) {
            const QString c = nfc.mid(b[i], b[i + 1] - b[i]);
            if (TextUnicode::isWhiteSpace(codePoints(c).first()))
                continue;
            QString lowered;
            for (char32_t cp : codePoints(c))
                TextUnicode::appendLowered(cp, lowered);
            k += TextUnicode::nfc(lowered);
            ++len;
        }
        // An entry of nothing but white space has no key to find. Of entries with the same key the
        // first one wins.
        if (len == 0 || map.contains(k))
            continue;
        map.insert(k, e.written);
        if (!lengths.contains(len))
            lengths.append(len);
    }
    if (map.isEmpty())
        return input;
    // Longest first: with "new" and "new york" both listed, "New York" is taken whole.
    std::sort(lengths.begin(), lengths.end(), std::greater<int>());
    const QString text = TextUnicode::nfc(input);
    const auto b = TextUnicode::graphemeBoundaries(text);
    QStringList v;
    QList<qsizetype> p;
    for (size_t k = 0; k + 1 < b.size(); ++k) {
        const QString c = text.mid(b[k], b[k + 1] - b[k]);
        const char32_t first = codePoints(c).first();
        // Tested before white space, so a line break stays in the view and the words around it are
        // not neighbours there.
        if (TextUnicode::isLineBreak(first)) {
            v.append(QStringLiteral("\n"));
            p.append(qsizetype(k));
        } else if (!TextUnicode::isWhiteSpace(first)) {
            QString lowered;
            for (char32_t cp : codePoints(c))
                TextUnicode::appendLowered(cp, lowered);
            v.append(TextUnicode::nfc(lowered));
            p.append(qsizetype(k));
        }
    }
    QString out;
    qsizetype c = 0, i = 0;
    const qsizetype m = v.size();
    while (i < m) {
        bool found = false;
        for (int L : lengths) {
            if (i + L > m)
                continue;
            const QString candidate = v.mid(i, L).join(QString());
            const auto it = map.constFind(candidate);
            if (it == map.constEnd())
                continue;
            // Here c is the first grapheme not yet copied. With "new york" → "NY" in "a New York
            // b", the match at i = 1 with L = 7 copies "a ", adds "NY" and sets c to 9 + 1 = 10;
            // the tail " b" follows after the loop.
            out += text.mid(b[size_t(c)], b[size_t(p[i])] - b[size_t(c)]);
            out += it.value();
            c = p[i + L - 1] + 1;
            i += L;
            found = true;
            break;
        }
        if (!found)
            ++i;
    }
    out += text.mid(b[size_t(c)]);
    // Normalized once more, since a written form may begin with a mark that combines with the text
    // before it.
    return TextUnicode::nfc(out);
}
