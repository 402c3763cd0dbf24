// The real program turns dark and light with the desktop's colour-scheme setting alone (a
// stand-in settings portal on the program's session bus; no platform theme, no palette).
#include "PortalTestBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using TestSupport::RunningProgram;

namespace {

// The lightness of the program's settings window's background; -1 while it is not shown.
int settingsBackground()
{
    QString ids;
    // The pattern is anchored at both ends, so a window whose title merely contains these words
    // does not match.
    TestSupport::run(u"xdotool"_s,
                     {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Wordlark 설정$"_s}, &ids);
    // With several matches the first id counts; with none, value(0) gives an empty string rather
    // than failing, and the result is -1.
    const QString id = ids.split(u'\n', Qt::SkipEmptyParts).value(0);
    if (id.isEmpty())
        return -1;
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(id.toULongLong()).toImage();
    // A failed grab gives a null image of width 0. The check also keeps the pixel read below, 4
    // from the left and 4 up from the bottom, inside the image.
    if (image.width() < 10 || image.height() < 10)
        return -1;
    // A corner: the window's own background, never a control.
    return image.pixelColor(4, image.height() - 4).lightness();
}

} // namespace

class TestDesktopColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsThePortal()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        PortalTestBus::PrivateBus bus;
        QVERIFY(bus.start());
        PortalTestBus::FakePortal portal(bus.address, QStringLiteral(FAKE_PORTAL));
        // Dark is set before the program starts, so the first check covers the value read at
        // startup and the later ones cover changes while it runs.
        QVERIFY(portal.start(u"dark"_s));
        const QDBusConnection connection = QDBusConnection::connectToBus(bus.address, u"test"_s);
        QVERIFY(connection.isConnected());

        QTemporaryDir home;
        QProcessEnvironment env;
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address);
        env.insert(u"QT_QPA_PLATFORMTHEME"_s, QString());
        // Declared after the bus and the portal, so it is destroyed before them on every way out
        // of the test.
        RunningProgram program(QStringLiteral(WORDLARK_EXECUTABLE), home.path(),
                               home.filePath(u"config"_s), home.filePath(u"data"_s),
                               {u"--show-settings"_s}, env);
        QVERIFY(program.started());
        // The lower bound matters: -1, for a window not yet shown, would otherwise pass as dark.
        QTRY_VERIFY2_WITH_TIMEOUT(settingsBackground() >= 0 && settingsBackground() < 80,
                                  qPrintable(program.log()), 20000);

        // In the portal's color-scheme setting 1 prefers dark and 2 prefers light. False means the
        // call came back with an error.
        const auto setScheme = [&](uint value) {
            QDBusInterface control(u"org.wordlark.PortalTest"_s, u"/test"_s,
                                   u"org.wordlark.PortalTest"_s, connection);
            const QDBusReply<void> reply = control.call(u"SetColorScheme"_s, value);
            return reply.isValid();
        };
        QVERIFY(setScheme(2));
        // No lower bound is needed here, since -1 fails the comparison by itself.
        QTRY_VERIFY_WITH_TIMEOUT(settingsBackground() > 200, 10000);
        QVERIFY(setScheme(1));
        QTRY_VERIFY_WITH_TIMEOUT(settingsBackground() >= 0 && settingsBackground() < 80, 10000);
        QCOMPARE(program.quit(), 0);
    }
};

// Grabbing the screen needs a GUI application object, which the guiless main would not create.
QTEST_MAIN(TestDesktopColours)
#include "tst_desktopcolours.moc"
