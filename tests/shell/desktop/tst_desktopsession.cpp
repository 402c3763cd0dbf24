// Which kind of session the back-ends are chosen for, from the desktop's variables.
#include "DesktopSession.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks how DesktopSession chooses between X11 and Wayland: first as a plain function of two
// strings, then as the one value the process keeps. The table rows go straight into
// fromEnvironment(), so they need no change to the real environment. The last case does change
// WAYLAND_DISPLAY and puts it back afterwards.
class DesktopSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindFromTheDesktopsVariables_data()
    {
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("X11 session") << u"x11"_s << QString() << false;
        QTest::newRow("nothing set") << QString() << QString() << false;
        QTest::newRow("Wayland session") << u"wayland"_s << u"wayland-0"_s << true;
        QTest::newRow("type only") << u"wayland"_s << QString() << true;
        // A compositor started by hand often sets only its display.
        QTest::newRow("display only") << QString() << u"wayland-1"_s << true;
        // A Wayland display outweighs a session type of x11, so the two variables are not equal
        // votes.
        QTest::newRow("X11 session with a nested compositor") << u"x11"_s << u"wayland-1"_s << true;
        QTest::newRow("a tty") << u"tty"_s << QString() << false;
        QTest::newRow("case matters") << u"Wayland"_s << QString() << false;
    }

    void kindFromTheDesktopsVariables()
    {
        QFETCH(QString, sessionType);
        QFETCH(QString, waylandDisplay);
        QFETCH(bool, wayland);
        const DesktopSession session = DesktopSession::fromEnvironment(sessionType, waylandDisplay);
        QCOMPARE(session.isWayland(), wayland);
        QCOMPARE(session.kind(),
                 wayland ? DesktopSession::Kind::Wayland : DesktopSession::Kind::X11);
    }

    // Decided once: what the back-ends chose at start-up stays what they agree on.
    void theProcessSessionIsDecidedOnce()
    {
        const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
        const DesktopSession::Kind first = DesktopSession::current().kind();
        // Pushes the variable towards the other kind. After an X11 start, a display of wayland-9
        // would make a fresh reading Wayland, as the "display only" row shows.
        if (first == DesktopSession::Kind::Wayland)
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", "wayland-9");
        QCOMPARE(DesktopSession::current().kind(), first);
        // Equal addresses show that one object is handed out, not equal copies.
        QCOMPARE(&DesktopSession::current(), &DesktopSession::current());
        qputenv("WAYLAND_DISPLAY", saved);
        // qgetenv() gives an empty array for an unset variable too, so an empty saved value is put
        // back as unset.
        if (saved.isEmpty())
            qunsetenv("WAYLAND_DISPLAY");
    }
};

QTEST_GUILESS_MAIN(DesktopSessionTest)
#include "tst_desktopsession.moc"
