// The lines two copies of the program exchange, judged as the running copy receives them.
#include "InstanceProtocol.h"

#include <QTest>

using InstanceProtocol::RequestKind;

// Lets QTest keep the enum values in its data table, which stores them by meta-type. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(InstanceCommand)
Q_DECLARE_METATYPE(InstanceProtocol::RequestKind)

class InstanceProtocolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows hold all the bytes received so far, not single lines, since a request can arrive in
    // pieces or with more behind it.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<RequestKind>("kind");
        QTest::addColumn<InstanceCommand>("command"); // for Command

        const auto command = [](const char* name, const QByteArray& bytes, InstanceCommand c) {
            QTest::newRow(name) << bytes << RequestKind::Command << c;
        };
        // The command column needs a value in every row. Toggle is a mere filler here, which
        // requests() does not look at unless the kind is Command.
        const auto other = [](const char* name, const QByteArray& bytes, RequestKind kind) {
            QTest::newRow(name) << bytes << kind << InstanceCommand::Toggle;
        };
        command("toggle", "toggle\n", InstanceCommand::Toggle);
        command("show-panel", "show-panel\n", InstanceCommand::ShowPanel);
        command("show-settings", "show-settings\n", InstanceCommand::ShowSettings);
        // Quit is a kind of its own and not a command, so it cannot come out as something to carry
        // out.
        other("quit", "quit\n", RequestKind::Quit);

        // Still arriving: judged again when more comes.
        other("nothing yet", "", RequestKind::Incomplete);
        other("half a command", "show-pa", RequestKind::Incomplete);
        other("a command without its line end", "toggle", RequestKind::Incomplete);
        // Exactly the limit is still allowed, and one byte more is not. The bytes match no
        // request, yet they count as incomplete: without a line end, length decides.
        other("just under the limit", QByteArray(InstanceProtocol::maxRequestLength, 'q'),
              RequestKind::Incomplete);

        // Nothing a copy of this program sends.
        other("over the limit without a line end",
              QByteArray(InstanceProtocol::maxRequestLength + 1, 'q'), RequestKind::Invalid);
        // Seven bytes more than the limit. The valid line at the front does not save it.
        other("over the limit after a command",
              "toggle\n" + QByteArray(InstanceProtocol::maxRequestLength, ' '),
              RequestKind::Invalid);
        other("a long line", QByteArray(200, 't') + '\n', RequestKind::Invalid);
        other("unknown word", "hello\n", RequestKind::Invalid);
        other("empty line", "\n", RequestKind::Invalid);
        other("the option", "--toggle\n", RequestKind::Invalid);
        other("capital", "Toggle\n", RequestKind::Invalid);
        other("carriage return", "toggle\r\n", RequestKind::Invalid);
        // One connection carries one request, so the first line is not carried out on its own when
        // more follows.
        other("two commands", "toggle\ntoggle\n", RequestKind::Invalid);
        other("a command and more", "toggle\nquit", RequestKind::Invalid);
        other("quit with more", "quit now\n", RequestKind::Invalid);
        other("quit then a command", "quit\ntoggle\n", RequestKind::Invalid);
        // The length is given because a plain C string would end at the NUL and leave "tog", which
        // counts as incomplete and not as invalid.
        other("NUL inside", QByteArray("tog\0gle\n", 8), RequestKind::Invalid);
        // Compared as a C string this would equal "toggle", so the row requires a comparison by
        // length as well.
        other("NUL before the line end", QByteArray("toggle\0\n", 8), RequestKind::Invalid);
        other("UTF-8", "토글\n", RequestKind::Invalid);
        // The hex escape ends after f6 because g is not a hex digit, so the byte F6 stands where
        // the o would be.
        other("Latin-1 look-alike", "t\xf6ggle\n", RequestKind::Invalid);
    }

    void requests()
    {
        QFETCH(QByteArray, received);
        QFETCH(RequestKind, kind);
        QFETCH(InstanceCommand, command);
        const InstanceProtocol::Request request = InstanceProtocol::parseRequest(received);
        QCOMPARE(request.kind, kind);
        // For other kinds the command field carries no meaning and is left unchecked.
        if (kind == RequestKind::Command)
            QCOMPARE(request.command, command);
    }

    // What the client sends is what the guard accepts, and it fits the limit.
    void everyCommandRequestIsUnderstood_data()
    {
        QTest::addColumn<InstanceCommand>("command");
        QTest::newRow("toggle") << InstanceCommand::Toggle;
        QTest::newRow("show-panel") << InstanceCommand::ShowPanel;
        QTest::newRow("show-settings") << InstanceCommand::ShowSettings;
    }

    // Sends what commandRequest() builds straight into parseRequest(), so the two sides cannot
    // drift apart unnoticed.
    void everyCommandRequestIsUnderstood()
    {
        QFETCH(InstanceCommand, command);
        const QByteArray line = InstanceProtocol::commandRequest(command);
        // The limit counts the line end too.
        QVERIFY(line.size() <= InstanceProtocol::maxRequestLength);
        QVERIFY(line.endsWith('\n'));
        const InstanceProtocol::Request request = InstanceProtocol::parseRequest(line);
        QCOMPARE(request.kind, RequestKind::Command);
        QCOMPARE(request.command, command);
        // Every byte short of the line end leaves it still arriving, never taken as another.
        for (qsizetype n = 0; n < line.size(); ++n)
            QCOMPARE(InstanceProtocol::parseRequest(line.left(n)).kind, RequestKind::Incomplete);
    }
};

// Needs no display: the tests just pass byte arrays through functions.
QTEST_GUILESS_MAIN(InstanceProtocolTest)
#include "tst_instanceprotocol.moc"
