#pragma once

#include <QList>
#include <QStringView>

// A text as its words, each with the white space before it, and the white space after the
// last word: the spoken-text steps rewrite words and give every space they leave alone back
// as it was.
namespace SpacedWords {

struct Word {
    QStringView space; // the white space before it
    QStringView text;
};

QList<Word> split(QStringView text, QStringView& trailing);

} // namespace SpacedWords
