#include "SpokenPunctuation.h"

#include "SpacedWords.h"

#include <QList>
#include <QStringView>

#include <array>

using namespace Qt::StringLiterals;

namespace SpokenPunctuation {

namespace {

// How a mark sits among the words around it.
enum class Placement {
    JoinsBefore, // . , ? ! … : ~ and the closing ” ): no space before, one after
    JoinsAfter,  // the opening “: one space before, none after
    // The opening (: none after, and none before either when it annotates the word before it
    // ("니체(독일의 철학자)는"), as Korean writes brackets.
    Bracket,
    Break, // line breaks: no spaces on either side
};

struct Command {
    std::array<std::u16string_view, 2> words; // the second is empty for one-word commands
    std::u16string_view mark;
    Placement placement;
    // A sentence mark takes the place of the mark the second pass may have put right next to
    // the command word: the user said which mark they want.
    bool sentenceMark;
};

// Recognizers write the two-word names with or without the space, so both spellings are here.
constexpr Command commands[] = {
    {{u"마침표", u""}, u".", Placement::JoinsBefore, true},
    {{u"쉼표", u""}, u",", Placement::JoinsBefore, true},
    {{u"물음표", u""}, u"?", Placement::JoinsBefore, true},
    {{u"느낌표", u""}, u"!", Placement::JoinsBefore, true},
    {{u"말줄임표", u""}, u"…", Placement::JoinsBefore, true},
    {{u"콜론", u""}, u":", Placement::JoinsBefore, true},
    {{u"물결표", u""}, u"~", Placement::JoinsBefore, true},
    {{u"줄바꿈", u""}, u"\n", Placement::Break, false},
    {{u"줄", u"바꿈"}, u"\n", Placement::Break, false},
    {{u"다음", u"줄"}, u"\n", Placement::Break, false},
    {{u"새문단", u""}, u"\n\n", Placement::Break, false},
    {{u"새", u"문단"}, u"\n\n", Placement::Break, false},
    {{u"다음", u"문단"}, u"\n\n", Placement::Break, false},
    {{u"따옴표", u"열고"}, u"“", Placement::JoinsAfter, false},
    {{u"따옴표", u"닫고"}, u"”", Placement::JoinsBefore, false},
    {{u"괄호", u"열고"}, u"(", Placement::Bracket, false},
    {{u"괄호", u"닫고"}, u")", Placement::JoinsBefore, false},
};

// The marks the second pass writes at the end of a word.
bool isPassMark(QChar c)
{
    return c == u'.' || c == u',' || c == u'?' || c == u'!' || c == u'…';
}

qsizetype passMarksAtEnd(QStringView word)
{
    qsizetype n = 0;
    while (n < word.size() && isPassMark(word.at(word.size() - 1 - n)))
        ++n;
    return n;
}

bool hasLineBreak(QStringView space)
{
    for (QChar c : space)
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x2028) ||
            c == QChar(0x2029) || c == QChar(0x85))
            return true;
    return false;
}

using Word = SpacedWords::Word;

struct Item {
    QString text;
    QStringView spaceBefore; // as it was in the text, for words and commands
    bool isMark = false;
    Placement placement = Placement::JoinsBefore;
    bool sentenceMark = false;
};

// The command that starts at words[i], if any, and how many words it takes. The last word may
// carry the marks the second pass put after it; a two-word name is never split by a line break.
const Command* commandAt(const QList<Word>& words, qsizetype i, qsizetype& taken,
                         QStringView& marksAfter)
{
    for (const Command& c : commands) {
        const qsizetype count = c.words[1].empty() ? 1 : 2;
        if (i + count > words.size())
            continue;
        if (count == 2 &&
            (words[i].text != QStringView(c.words[0]) || hasLineBreak(words[i + 1].space)))
            continue;
        const QStringView last = words[i + count - 1].text;
        const qsizetype marks = passMarksAtEnd(last);
        if (last.chopped(marks) != QStringView(c.words[count - 1]))
            continue;
        taken = count;
        marksAfter = last.last(marks);
        return &c;
    }
    return nullptr;
}

bool joinsBefore(const Item& item)
{
    return item.isMark && item.placement == Placement::JoinsBefore;
}

bool isBreak(const Item& item)
{
    return item.isMark && item.placement == Placement::Break;
}

bool opens(const Item& item)
{
    return item.isMark &&
           (item.placement == Placement::JoinsAfter || item.placement == Placement::Bracket);
}

QString separator(const Item& previous, const Item& current)
{
    // A line break the text already had is kept where it was.
    if (hasLineBreak(current.spaceBefore))
        return current.spaceBefore.toString();
    if (isBreak(previous) || isBreak(current))
        return QString();
    if (joinsBefore(current))
        return QString();
    if (opens(previous))
        return QString();
    if (current.isMark && current.placement == Placement::Bracket) {
        // After the end of a sentence or a comma it starts afresh.
        const bool annotates = previous.isMark ? previous.text == u"”"_s || previous.text == u")"_s
                                               : passMarksAtEnd(previous.text) == 0;
        return annotates ? QString() : QStringLiteral(" ");
    }
    if (!previous.isMark && !current.isMark)
        return current.spaceBefore.toString();
    return QStringLiteral(" ");
}

} // namespace

QString apply(const QString& text)
{
    QStringView trailing;
    const QList<Word> words = SpacedWords::split(text, trailing);

    QList<Item> items;
    bool changed = false;
    for (qsizetype i = 0; i < words.size();) {
        qsizetype taken = 0;
        QStringView marksAfter;
        const Command* command = commandAt(words, i, taken, marksAfter);
        if (!command) {
            items.append({words[i].text.toString(), words[i].space});
            ++i;
            continue;
        }
        changed = true;
        const Item mark{QStringView(command->mark).toString(), words[i].space, true,
                        command->placement, command->sentenceMark};
        if (command->sentenceMark) {
            // "하나. 마침표": the word before already ends with the second pass's mark, which
            // the command replaces.
            if (!items.isEmpty() && !items.last().isMark) {
                Item& previous = items.last();
                previous.text.chop(passMarksAtEnd(previous.text));
                // A word that was only marks goes; the command's mark takes its place.
                if (previous.text.isEmpty()) {
                    const QStringView space = previous.spaceBefore;
                    items.removeLast();
                    items.append(mark);
                    items.last().spaceBefore = space;
                    i += taken;
                    continue;
                }
            }
            items.append(mark);
        } else if (command->placement == Placement::JoinsBefore) {
            // A closing mark keeps the marks after it: “좋다”.
            items.append(mark);
            if (!marksAfter.isEmpty())
                items.append(
                    {marksAfter.toString(), QStringView(), true, Placement::JoinsBefore, false});
        } else {
            // Before a line break or an opening mark, the second pass's marks belong to the
            // sentence that ends there, unless it already ends with one.
            if (!marksAfter.isEmpty() && !items.isEmpty() &&
                passMarksAtEnd(items.last().text) == 0 && !isBreak(items.last()) &&
                !opens(items.last()))
                items.append(
                    {marksAfter.toString(), QStringView(), true, Placement::JoinsBefore, false});
            items.append(mark);
        }
        i += taken;
    }
    if (!changed)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    if (!isBreak(items.first()) || hasLineBreak(items.first().spaceBefore))
        out += items.first().spaceBefore;
    out += items.first().text;
    for (qsizetype k = 1; k < items.size(); ++k) {
        out += separator(items[k - 1], items[k]);
        out += items[k].text;
    }
    if (!isBreak(items.last()))
        out += trailing;
    return out;
}

} // namespace SpokenPunctuation
