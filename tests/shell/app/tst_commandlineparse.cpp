// The command line read in-process: the headless commands are asked through what main() hands
// over, the instance commands' options are the shared ones.
#include "CommandLine.h"
#include "InstanceCommand.h"

#include <QTest>

using namespace Qt::StringLiterals;

class CommandLineParseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headlessCommandsAreAskedAsGiven()
    {
        // --install-models is known only through a predicate that the caller passes in. Without
        // one it is a usage error; with one that accepts it, the same arguments become a file
        // command.
        const QStringList arguments{u"wordlark"_s, u"--install-models"_s};
        // Unknown to the desktop program by itself.
        QCOMPARE(CommandLine::parse(arguments).action, CommandLine::Action::UsageError);

        QList<QStringList> asked;
        // Records what it was asked and refuses, so the parser has to go on to another predicate.
        const auto no = [&asked](const QStringList& a) {
            asked << a;
            return false;
        };
        const auto installs = [](const QStringList& a) {
            return a.contains(u"--install-models"_s);
        };
        // The refusing predicate stands before the accepting one in the list, so one refusal must
        // not end the search.
        const CommandLine::HeadlessCommands headless{{no, installs}, no};
        QCOMPARE(CommandLine::parse(arguments, headless).action, CommandLine::Action::FileCommand);
        // Each was handed the whole command line, program name included.
        QVERIFY(!asked.isEmpty());
        // The check for emptiness above matters, as this loop would pass without comparing
        // anything if no predicate had been called.
        for (const QStringList& a : std::as_const(asked))
            QCOMPARE(a, arguments);
    }

    void aTextToRewriteDoesNotGoWithAFile()
    {
        // Both predicates accept everything, so the different results below can come only from the
        // arguments: text together with a file is refused, the text alone goes through.
        const CommandLine::HeadlessCommands headless{{[](const QStringList&) { return true; }},
                                                     [](const QStringList&) { return true; }};
        const CommandLine::Parsed both = CommandLine::parse(
            {u"wordlark"_s, u"--rewrite-text"_s, u"하나"_s, u"--transcribe-file"_s, u"a.wav"_s},
            headless);
        QCOMPARE(both.action, CommandLine::Action::UsageError);
        // The message has to name the option that does not fit, not just report an error.
        QVERIFY(both.problem.contains(u"--transcribe-file"_s));
        QCOMPARE(
            CommandLine::parse({u"wordlark"_s, u"--rewrite-text"_s, u"하나"_s}, headless).action,
            CommandLine::Action::FileCommand);
    }

    void instanceOptions_data()
    {
        // The action travels as an int, cast here and again at the comparison, so the enum needs
        // no metatype declaration for the data table.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("showPanel");
        QTest::addColumn<bool>("showSettings");
        // Takes the spelling from the shared table, so these rows follow if an option is renamed.
        // The last row spells its argument out because no command has that form.
        const auto option = [](InstanceCommand c) { return InstanceCommands::option(c); };
        QTest::newRow("toggle") << QStringList{option(InstanceCommand::Toggle)}
                                << int(CommandLine::Action::Toggle) << false << false;
        // Given in the reverse order of the two result columns: both flags are set whichever
        // option comes first.
        QTest::newRow("both windows") << QStringList{option(InstanceCommand::ShowSettings),
                                                     option(InstanceCommand::ShowPanel)}
                                      << int(CommandLine::Action::Desktop) << true << true;
        QTest::newRow("with Qt's options")
            << QStringList{u"-platform"_s, u"offscreen"_s, option(InstanceCommand::ShowPanel)}
            << int(CommandLine::Action::Desktop) << true << false;
        // A Qt option's value is never read as one of ours.
        QTest::newRow("as a Qt option's value")
            << QStringList{u"-display"_s, option(InstanceCommand::ShowPanel)}
            << int(CommandLine::Action::Desktop) << false << false;
        QTest::newRow("only whole arguments")
            << QStringList{u"--show-panel=yes"_s} << int(CommandLine::Action::UsageError) << false
            << false;
    }

    void instanceOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(bool, showPanel);
        QFETCH(bool, showSettings);
        // The program name goes in front, as in a real argument list. No headless predicates are
        // passed, so the options are judged by the parser alone.
        const CommandLine::Parsed parsed =
            CommandLine::parse(QStringList{u"wordlark"_s} + arguments);
        QCOMPARE(int(parsed.action), action);
        QCOMPARE(parsed.showPanel, showPanel);
        QCOMPARE(parsed.showSettings, showSettings);
    }
};

QTEST_GUILESS_MAIN(CommandLineParseTest)
#include "tst_commandlineparse.moc"
