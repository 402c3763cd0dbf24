// Key presses through the desktop's remote desktop portal, against a stand-in portal on a private
// session bus (a real portal on the test session's bus would start by itself).
#include "PortalTestBus.h"
#include "portal/RemoteDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using Outcome = RemoteDesktopPortal::Outcome;
using namespace std::chrono_literals;

namespace {

using PortalTestBus::answerTimeout;

constexpr quint32 shiftL = 0xffe1;
constexpr quint32 insert = 0xff63;

const QStringList shiftInsertAtThePortal{u"keysym 0xffe1 1"_s, u"keysym 0xff63 1"_s,
                                         u"keysym 0xff63 0"_s, u"keysym 0xffe1 0"_s};

QString outcomeName(Outcome outcome)
{
    return QString::fromLatin1(QMetaEnum::fromType<Outcome>().valueToKey(int(outcome)));
}

// What the calls were answered, in the order the answers came: "1 Sent", "2 Refused".
struct Answers {
    QStringList outcomes;
    QStringList details;

    RemoteDesktopPortal::Done recorder(int call)
    {
        return [this, call](Outcome outcome, const QString& detail) {
            outcomes.append(QStringLiteral("%1 %2").arg(call).arg(outcomeName(outcome)));
            details.append(detail);
        };
    }
};

} // namespace

class RemoteDesktopPortalTest : public QObject {
    Q_OBJECT

    PortalTestBus::PortalFixture m_portals{QStringLiteral(FAKE_PORTAL), u"remote-desktop-test"_s};

    QDBusConnection bus() const { return m_portals.bus(); }
    QStringList portalLog() const { return m_portals.strings(QStringLiteral("Log")); }
    QStringList keysAtThePortal() const { return m_portals.strings(QStringLiteral("Keys")); }

    // How many calls of one kind ("start", "create", "select …") the portal had.
    int count(const QString& prefix, const QString& suffix = {}) const
    {
        const QStringList log = portalLog();
        return int(std::count_if(log.begin(), log.end(), [&](const QString& line) {
            return line.startsWith(prefix + u' ') && line.endsWith(suffix);
        }));
    }

private Q_SLOTS:
    void init() { QVERIFY(m_portals.setUp()); }
    void cleanup() { m_portals.tearDown(); }

    // The paste key as the desktop gets it, in one session the user is asked for once.
    void sendsShiftInsertAndKeepsTheSession()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        RemoteDesktopPortal portal(bus());
        Answers answers;
        portal.sendKeys({shiftL, insert}, answers.recorder(1));
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes, QStringList{u"1 Sent"_s}, answerTimeout);
        QCOMPARE(answers.details, QStringList{QString()});
        QCOMPARE(keysAtThePortal(), shiftInsertAtThePortal);
        QCOMPARE(count(u"create"_s), 1);
        QCOMPARE(count(u"select"_s), 1);
        QCOMPARE(count(u"select"_s, u" 1"_s), 1); // the keyboard alone
        QCOMPARE(count(u"start"_s), 1);

        portal.sendKeys({shiftL, insert}, answers.recorder(2));
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes, (QStringList{u"1 Sent"_s, u"2 Sent"_s}),
                                  answerTimeout);
        QCOMPARE(keysAtThePortal(), shiftInsertAtThePortal + shiftInsertAtThePortal);
        QCOMPARE(count(u"create"_s), 1);
        QCOMPARE(count(u"start"_s), 1);
        QCOMPARE(count(u"close"_s), 0);
    }

    void callsWaitingForTheSessionAreSentInOrder()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        RemoteDesktopPortal portal(bus());
        Answers answers;
        portal.sendKeys({0x61}, answers.recorder(1));
        portal.sendKeys({shiftL, 0x62}, answers.recorder(2));
        QVERIFY(answers.outcomes.isEmpty()); // never before the call returns
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes, (QStringList{u"1 Sent"_s, u"2 Sent"_s}),
                                  answerTimeout);
        QCOMPARE(keysAtThePortal(),
                 (QStringList{u"keysym 0x61 1"_s, u"keysym 0x61 0"_s, u"keysym 0xffe1 1"_s,
                              u"keysym 0x62 1"_s, u"keysym 0x62 0"_s, u"keysym 0xffe1 0"_s}));
        QCOMPARE(count(u"start"_s), 1);
    }

    // Wherever no key can be sent, every call says why, and a desktop that said no is not asked
    // again.
    void withoutKeysEveryCallIsAnswered_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("starts");
        QTest::newRow("the user says no") << u"refuse"_s << Outcome::Refused << 1;
        QTest::newRow("no keyboard granted") << u"no-keyboard"_s << Outcome::Unavailable << 1;
        QTest::newRow("a portal without remote desktop")
            << u"no-remote-desktop"_s << Outcome::Unavailable << 0;
        QTest::newRow("no portal on the bus") << QString() << Outcome::Unavailable << 0;
        QTest::newRow("no bus") << u"no bus"_s << Outcome::Unavailable << 0;
    }
    void withoutKeysEveryCallIsAnswered()
    {
        QFETCH(QString, mode);
        QFETCH(Outcome, outcome);
        QFETCH(int, starts);
        const bool fake = !mode.isEmpty() && mode != u"no bus"_s;
        if (fake)
            QVERIFY(m_portals.portal().start(mode));
        RemoteDesktopPortal portal(mode == u"no bus"_s ? QDBusConnection(u"none"_s) : bus());
        Answers answers;
        const QString expected = outcomeName(outcome);
        portal.sendKeys({shiftL, insert}, answers.recorder(1));
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes, QStringList{u"1 "_s + expected}, answerTimeout);
        QVERIFY(!answers.details.first().isEmpty());

        portal.sendKeys({shiftL, insert}, answers.recorder(2));
        QCOMPARE(answers.outcomes.size(), 1); // not even a remembered answer comes at once
        QTRY_COMPARE_WITH_TIMEOUT(
            answers.outcomes, (QStringList{u"1 "_s + expected, u"2 "_s + expected}), answerTimeout);
        if (fake) {
            QCOMPARE(count(u"start"_s), starts);
            QCOMPARE(count(u"close"_s), starts); // a session that cannot type is not kept
            QCOMPARE(keysAtThePortal(), QStringList());
        }
    }

    // The desktop ending the session (the user revoked it): the next call asks for a new one,
    // whether or not the end was heard before that call.
    void aSessionTheDesktopClosedIsSetUpAnew_data()
    {
        QTest::addColumn<bool>("heardFirst");
        QTest::newRow("heard before the next call") << true;
        QTest::newRow("the next call comes first") << false;
    }
    void aSessionTheDesktopClosedIsSetUpAnew()
    {
        QFETCH(bool, heardFirst);
        QVERIFY(m_portals.portal().start(u"normal"_s));
        RemoteDesktopPortal portal(bus());
        Answers answers;
        portal.sendKeys({shiftL, insert}, answers.recorder(1));
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes.size(), 1, answerTimeout);

        m_portals.control()->call(QStringLiteral("CloseSessions"));
        if (heardFirst)
            QTest::qWait(100);
        portal.sendKeys({shiftL, insert}, answers.recorder(2));
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes, (QStringList{u"1 Sent"_s, u"2 Sent"_s}),
                                  answerTimeout);
        QCOMPARE(keysAtThePortal(), shiftInsertAtThePortal + shiftInsertAtThePortal);
        QCOMPARE(count(u"create"_s), 2);
        QCOMPARE(count(u"start"_s), 2);
    }

    // A question the user never answers does not hold the calls forever, nor is it left open.
    void aQuestionLeftOpenFails()
    {
        QVERIFY(m_portals.portal().start(u"silent"_s));
        RemoteDesktopPortal portal(bus());
        portal.setStartTimeout(300ms);
        Answers answers;
        portal.sendKeys({shiftL, insert}, answers.recorder(1));
        portal.sendKeys({shiftL, insert}, answers.recorder(2));
        QTRY_COMPARE_WITH_TIMEOUT(answers.outcomes, (QStringList{u"1 Failed"_s, u"2 Failed"_s}),
                                  answerTimeout);
        QVERIFY2(answers.details.first().contains(u"Start"_s), qPrintable(answers.details.first()));
        QCOMPARE(count(u"start"_s), 1);
        QTRY_COMPARE(count(u"close"_s), 1);
    }

    void destroyedWithACallPending_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("whileAsking");
        QTest::newRow("before the portal answered") << u"normal"_s << false;
        QTest::newRow("while the desktop asks the user") << u"silent"_s << true;
    }
    void destroyedWithACallPending()
    {
        QFETCH(QString, mode);
        QFETCH(bool, whileAsking);
        QVERIFY(m_portals.portal().start(mode));
        auto portal = std::make_unique<RemoteDesktopPortal>(bus());
        Answers answers;
        portal->sendKeys({shiftL, insert}, answers.recorder(1));
        if (whileAsking)
            QTRY_COMPARE_WITH_TIMEOUT(count(u"start"_s), 1, answerTimeout);
        portal.reset();
        QTest::qWait(200);
        QCOMPARE(answers.outcomes, QStringList());
        QCOMPARE(keysAtThePortal(), QStringList());
        // The session asked for is not left behind.
        QCOMPARE(count(u"close"_s), count(u"create"_s));
    }
};

QTEST_GUILESS_MAIN(RemoteDesktopPortalTest)
#include "tst_remotedesktopportal.moc"
