#include "SpokenNumbers.h"
#include "SpokenPunctuation.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSpokenPunctuation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marks_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("written");

        // Each mark by its name, joined to the word before it, one space after.
        QTest::newRow("마침표") << u"하나 마침표 둘"_s << u"하나. 둘"_s;
        QTest::newRow("쉼표") << u"사과 쉼표 배"_s << u"사과, 배"_s;
        QTest::newRow("물음표") << u"정말 물음표 그래"_s << u"정말? 그래"_s;
        QTest::newRow("느낌표") << u"좋아 느낌표"_s << u"좋아!"_s;
        QTest::newRow("말줄임표") << u"글쎄 말줄임표 모르겠다"_s << u"글쎄… 모르겠다"_s;
        QTest::newRow("콜론") << u"준비물 콜론 연필"_s << u"준비물: 연필"_s;
        QTest::newRow("물결표") << u"안녕 물결표"_s << u"안녕~"_s;
        // Line breaks: no spaces on either side; both spellings recognizers write.
        QTest::newRow("줄 바꿈") << u"첫째 줄 바꿈 둘째"_s << u"첫째\n둘째"_s;
        QTest::newRow("줄바꿈") << u"첫째 줄바꿈 둘째"_s << u"첫째\n둘째"_s;
        QTest::newRow("다음 줄") << u"첫째 다음 줄 둘째"_s << u"첫째\n둘째"_s;
        QTest::newRow("새 문단") << u"끝 새 문단 시작"_s << u"끝\n\n시작"_s;
        QTest::newRow("새문단") << u"끝 새문단 시작"_s << u"끝\n\n시작"_s;
        QTest::newRow("다음 문단") << u"끝 다음 문단 시작"_s << u"끝\n\n시작"_s;
        // Opening marks join the word after them, closing ones the word before.
        QTest::newRow("따옴표") << u"그가 따옴표 열고 좋아 따옴표 닫고 했다"_s
                                << u"그가 “좋아” 했다"_s;
        // A bracket annotates the word before it and is written against it, as Korean writes
        // brackets; after the end of a sentence it starts afresh.
        QTest::newRow("괄호") << u"니체 괄호 열고 독일의 철학자 괄호 닫고 는"_s
                              << u"니체(독일의 철학자) 는"_s;
        QTest::newRow("bracket after a sentence")
            << u"끝 마침표 괄호 열고 웃음 괄호 닫고"_s << u"끝. (웃음)"_s;
        QTest::newRow("bracket after a pass mark")
            << u"끝. 괄호 열고 웃음 괄호 닫고"_s << u"끝. (웃음)"_s;
        QTest::newRow("bracket at the start") << u"괄호 열고 웃음 괄호 닫고 네"_s << u"(웃음) 네"_s;
        QTest::newRow("bracket after a quote")
            << u"따옴표 열고 네 따옴표 닫고 괄호 열고 웃음 괄호 닫고"_s << u"“네”(웃음)"_s;
        QTest::newRow("quote at the start") << u"따옴표 열고 네 따옴표 닫고 마침표"_s << u"“네”."_s;
        // None at the very end; said alone or at the start, the mark stands where it is.
        QTest::newRow("alone") << u"마침표"_s << u"."_s;
        QTest::newRow("at the start") << u"쉼표 그리고"_s << u", 그리고"_s;
        QTest::newRow("line break alone") << u"줄 바꿈"_s << u"\n"_s;
        QTest::newRow("two marks") << u"정말 물음표 느낌표"_s << u"정말?!"_s;
        QTest::newRow("mark before a closing quote")
            << u"따옴표 열고 가자 느낌표 따옴표 닫고 외쳤다"_s << u"“가자!” 외쳤다"_s;
        QTest::newRow("mark then a line break") << u"끝 마침표 줄 바꿈 다음"_s << u"끝.\n다음"_s;
        QTest::newRow("paragraph then a quote") << u"끝 새 문단 따옴표 열고 네"_s << u"끝\n\n“네"_s;
        // The mark the second pass already put next to the command word is given once.
        QTest::newRow("pass mark after the command") << u"하나 마침표."_s << u"하나."_s;
        QTest::newRow("pass mark before the command") << u"하나. 마침표"_s << u"하나."_s;
        QTest::newRow("pass mark both sides") << u"하나. 마침표."_s << u"하나."_s;
        QTest::newRow("the user's mark wins") << u"정말. 물음표"_s << u"정말?"_s;
        QTest::newRow("the user's mark wins after") << u"정말 물음표."_s << u"정말?"_s;
        QTest::newRow("pass comma then 쉼표") << u"사과, 쉼표 배"_s << u"사과, 배"_s;
        QTest::newRow("pass mark in the middle") << u"하나 마침표. 둘"_s << u"하나. 둘"_s;
        QTest::newRow("pass mark on a line break command")
            << u"끝 줄 바꿈. 다음"_s << u"끝.\n다음"_s;
        QTest::newRow("pass mark after a closing quote")
            << u"따옴표 열고 네 따옴표 닫고."_s << u"“네”."_s;
        // A word of any kind is a word: the program passes the dictionary's written forms
        // through this step as single stand-in characters.
        QTest::newRow("stand-in words") << u"\uE000 마침표 \uE001 쉼표"_s << u"\uE000. \uE001,"_s;
        QTest::newRow("latin and digits") << u"GitLab 3.0 물음표"_s << u"GitLab 3.0?"_s;
        // Spacing the text had elsewhere is kept.
        QTest::newRow("other spaces kept") << u"하나  둘 마침표   셋"_s << u"하나  둘. 셋"_s;
        QTest::newRow("leading space kept") << u" 하나 마침표"_s << u" 하나."_s;
        QTest::newRow("a line break the text had stays") << u"하나\n마침표 둘"_s << u"하나\n. 둘"_s;
        QTest::newRow("a line break next to one the text had")
            << u"하나\n줄바꿈 둘"_s << u"하나\n\n둘"_s;
    }
    void marks()
    {
        QFETCH(QString, said);
        QFETCH(QString, written);
        QCOMPARE(SpokenPunctuation::apply(said), written);
        // Running it again changes nothing.
        QCOMPARE(SpokenPunctuation::apply(written), written);
    }

    void ordinarySpeech_data()
    {
        QTest::addColumn<QString>("said");
        // A command word with a particle, inside a word, or half of a two-word name.
        QTest::newRow("with a particle") << u"마침표를 찍었다"_s;
        QTest::newRow("with 가") << u"쉼표가 많다"_s;
        QTest::newRow("inside a word") << u"물음표들"_s;
        QTest::newRow("줄 alone") << u"줄 서세요"_s;
        QTest::newRow("다음 alone") << u"다음 주에 봐요"_s;
        QTest::newRow("다음 줄에") << u"다음 줄에 써"_s;
        QTest::newRow("새 alone") << u"새 차를 샀다"_s;
        QTest::newRow("따옴표 alone") << u"따옴표 안에 넣어"_s;
        QTest::newRow("괄호 with a particle") << u"괄호를 열고 닫고"_s;
        QTest::newRow("a two-word name across a line break") << u"줄\n바꿈"_s;
        QTest::newRow("no command") << u"회의는 세 시, 삼 층이에요."_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << u"  \t "_s;
        QTest::newRow("latin") << u"period comma"_s;
    }
    void ordinarySpeech()
    {
        QFETCH(QString, said);
        QCOMPARE(SpokenPunctuation::apply(said), said);
    }

    // The sentence a user says with both switches on, numbers first as the program runs them.
    void withNumbers()
    {
        const QString said = u"회의는 세 시 삼십 분 마침표 삼 층 회의실 쉼표 오십 명 물음표"_s;
        QCOMPARE(SpokenPunctuation::apply(SpokenNumbers::apply(said)),
                 u"회의는 3시 30분. 3층 회의실, 50명?"_s);
    }
};

QTEST_APPLESS_MAIN(TestSpokenPunctuation)
#include "tst_spokenpunctuation.moc"
