// The argument after an option, as the command line and the headless commands read it.
#include "CommandArguments.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks CommandArguments::value, which looks an option up in the full argument list and returns
// the word after it, or no value.
class CommandArgumentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valueAfterAnOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("option");
        // Kept apart from the value because a null and an empty QString compare equal: only this
        // flag tells a missing option from an empty value.
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        const QString program = u"wordlark"_s;
        QTest::newRow("follows") << QStringList{program, u"--result"_s, u"r.json"_s}
                                 << u"--result"_s << true << u"r.json"_s;
        QTest::newRow("missing") << QStringList{program, u"--entry"_s, u"a=b"_s} << u"--result"_s
                                 << false << QString();
        // The option is there, but no word follows it, so the result is the same as for an absent
        // option.
        QTest::newRow("last, without a value")
            << QStringList{program, u"--entry"_s, u"a=b"_s, u"--result"_s} << u"--result"_s << false
            << QString();
        // An empty or option-like word after it is still its value: the caller judges it.
        QTest::newRow("empty value")
            << QStringList{program, u"--result"_s, QString()} << u"--result"_s << true << QString();
        QTest::newRow("option-like value")
            << QStringList{program, u"--rewrite-text"_s, u"--result"_s} << u"--rewrite-text"_s
            << true << u"--result"_s;
        // The search ends at the first occurrence: "one" is returned, not "two".
        QTest::newRow("the first of two")
            << QStringList{program, u"--result"_s, u"one"_s, u"--result"_s, u"two"_s}
            << u"--result"_s << true << u"one"_s;
        // The joined form is a different word, and the "x" after it must not be taken as the
        // value.
        QTest::newRow("whole words only") << QStringList{program, u"--result=r.json"_s, u"x"_s}
                                          << u"--result"_s << false << QString();
        QTest::newRow("no arguments") << QStringList{} << u"--result"_s << false << QString();
    }

    void valueAfterAnOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, option);
        QFETCH(bool, found);
        QFETCH(QString, value);
        const std::optional<QString> got = CommandArguments::value(option, arguments);
        QCOMPARE(got.has_value(), found);
        // A mismatch in the comparison above has already left the function, so the optional holds
        // a value when it is dereferenced.
        if (found)
            QCOMPARE(*got, value);
    }
};

QTEST_GUILESS_MAIN(CommandArgumentsTest)
#include "tst_commandarguments.moc"
