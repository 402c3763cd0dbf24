// The commands a second start sends the running copy: their names on the wire and as options.
#include "InstanceCommand.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes the type known to Qt's meta-type system, through which the test table stores a column and
// QFETCH reads it back.
Q_DECLARE_METATYPE(InstanceCommand)

class InstanceCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCommandHasItsOwnNames_data()
    {
        QTest::addColumn<InstanceCommand>("command");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("option");
        QTest::newRow("toggle") << InstanceCommand::Toggle << u"toggle"_s << u"--toggle"_s;
        QTest::newRow("show panel")
            << InstanceCommand::ShowPanel << u"show-panel"_s << u"--show-panel"_s;
        QTest::newRow("show settings")
            << InstanceCommand::ShowSettings << u"show-settings"_s << u"--show-settings"_s;
    }

    // Checks three directions for each command: to its wire name, to its option, and from the wire
    // name back to the same command. The wire name is the option without its two leading dashes.
    void everyCommandHasItsOwnNames()
    {
        QFETCH(InstanceCommand, command);
        QFETCH(QString, wire);
        QFETCH(QString, option);
        QCOMPARE(InstanceCommands::wireName(command), wire);
        QCOMPARE(InstanceCommands::option(command), option);
        QCOMPARE(InstanceCommands::fromWireName(wire), std::optional(command));
    }

    // Only the exact line names a command: what another program or a typo sends is refused.
    void nearMissesNameNoCommand_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << QString();
        QTest::newRow("quit") << u"quit"_s;
        // The option's spelling is not accepted on the wire, although both name the same command.
        QTest::newRow("the option") << u"--toggle"_s;
        QTest::newRow("capital") << u"Toggle"_s;
        QTest::newRow("trailing space") << u"toggle "_s;
        QTest::newRow("leading space") << u" toggle"_s;
        // The parser strips nothing, so a caller that reads lines has to remove the line end
        // first.
        QTest::newRow("line end kept") << u"toggle\n"_s;
        QTest::newRow("carriage return") << u"show-panel\r"_s;
        QTest::newRow("underscore") << u"show_settings"_s;
        QTest::newRow("prefix") << u"show"_s;
        QTest::newRow("two commands") << u"toggle toggle"_s;
        // The length is passed explicitly because the literal would otherwise end at the NUL,
        // leaving just "tog".
        QTest::newRow("NUL inside") << QString::fromLatin1("tog\0gle", 7);
        // These are code points of their own, equal to the ASCII word only after compatibility
        // normalization.
        QTest::newRow("full-width letters") << u"ｔｏｇｇｌｅ"_s;
    }

    void nearMissesNameNoCommand()
    {
        QFETCH(QString, line);
        QCOMPARE(InstanceCommands::fromWireName(line), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(InstanceCommandTest)
#include "tst_instancecommand.moc"
