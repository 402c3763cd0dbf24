/*
 * Cuts the text in one pass into views that own nothing, so its characters must outlive the words.
 */
#include "SpacedWords.h"

namespace SpacedWords {

QList<Word> split(QStringView text, QStringView& trailing)
{
    QList<Word> words;
    trailing = QStringView();
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype spaceStart = i;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        if (i == text.size()) {
            // No word follows this space, so " a  b " gives two words and leaves the final " "
            // here.
            trailing = text.mid(spaceStart);
            break;
        }
        const qsizetype wordStart = i;
        while (i < text.size() && !text.at(i).isSpace())
            ++i;
        words.append(
            {text.mid(spaceStart, wordStart - spaceStart), text.mid(wordStart, i - wordStart)});
    }
    return words;
}

} // namespace SpacedWords
