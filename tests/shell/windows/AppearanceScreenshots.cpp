// The panel and the settings window as the desktop's settings portal (a stand-in on a private
// bus) turns them dark and light, with no platform theme and no palette set by hand; in the
// program's one typeface. Run by scripts/screenshots.
#include "ColorSchemeFollower.h"
#include "DictationPanel.h"
#include "InterfaceFont.h"
#include "PortalTestBus.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"
#include "portal/AppearancePortal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFontInfo>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

namespace {

// Returns the exit status 1 so that main can report and leave in one statement. It serves the
// steps the rest depends on; a picture that can't be saved is only counted, and the run goes on.
int fail(const char* why)
{
    std::fprintf(stderr, "appearance_screenshots: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const UiTestSupport::ScreenshotArguments arguments =
        UiTestSupport::screenshotArguments(QCoreApplication::arguments());
    QApplication::setFont(InterfaceFont::chosen(QApplication::font()));
    // QImage::save creates no folders, so the target must exist before the first picture.
    QDir().mkpath(arguments.folder);

    PortalTestBus::PrivateBus bus;
    if (!bus.start())
        return fail("no private bus");
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address, u"shots"_s);
    PortalTestBus::FakePortal portal(bus.address, QStringLiteral(FAKE_SETTINGS_PORTAL));
    // The portal starts out dark, so the first pass below needs no switch.
    if (!portal.start(u"dark"_s))
        return fail("the stand-in portal did not start");
    AppearancePortal settings(connection);
    ColorSchemeFollower follower(&settings);
    // The wait runs the event loop, which lets the portal's answer arrive before the first window
    // is built.
    if (!QTest::qWaitFor([&] { return settings.answered(); }, 5000))
        return fail("the portal did not answer");

    int failures = 0;
    // 1 is the dark pass and 2 the light one, in the order the portal goes through them.
    for (const uint scheme : {1u, 2u}) {
        if (scheme == 2) {
            QDBusInterface control(u"org.wordlark.PortalTest"_s, u"/test"_s,
                                   u"org.wordlark.PortalTest"_s, connection);
            const QDBusMessage reply = control.call(u"SetColorScheme"_s, scheme);
            // The follower's state decides whether the switch worked; the reply's error text is
            // printed only when the wait runs out.
            if (!QTest::qWaitFor([&] { return !follower.dark(); }, 5000)) {
                std::fprintf(stderr, "%s\n", qPrintable(reply.errorMessage()));
                return fail("still dark after the switch to light");
            }
        }
        // Named after what the follower reports, not after the loop value: with an empty font
        // suffix, a dark follower gives portal-panel-dark.png.
        const QString suffix = arguments.fontSuffix + (follower.dark() ? u"-dark"_s : u"-light"_s);
        // Each pass builds its own model and windows. The driver is declared first because the
        // coordinator refers to its model and must be destroyed before it.
        ModelDriver driver;
        auto loop = std::make_shared<TestMainLoop>();
        WindowCoordinator windows(*driver.model(), driver.preferences(), loop, 2.0);
        driver.model()->addDictionaryEntry(u"쿠버네티스"_s, u"Kubernetes"_s, u"개발"_s);
        driver.model()->addDictionaryEntry(u"깃랩"_s, u"GitLab"_s, u"개발"_s);
        driver.dictate(u"GitLab 위키에 Kubernetes 설정 3.2판을 올렸습니다."_s);
        windows.showPanel();
        if (!QTest::qWaitForWindowExposed(windows.panel()))
            ++failures;
        QTest::qWait(400);
        if (!windows.panel()->grabWindow().save(arguments.folder + u"/portal-panel"_s + suffix +
                                                u".png"_s))
            ++failures;
        windows.showSettings();
        auto* window = qobject_cast<QQuickWindow*>(windows.settingsWindow());
        // Unlike the panel's failed exposure, this ends the run: the cast may give null, and the
        // window is used below.
        if (!window || !QTest::qWaitForWindowExposed(window))
            return fail("the settings window did not show");
        QTest::qWait(400);
        if (!window->grabWindow().save(arguments.folder + u"/portal-settings"_s + suffix +
                                       u".png"_s))
            ++failures;
        window->close();
    }
    // QFontInfo names the family actually matched, which can differ from the one requested.
    std::printf("fonts: %s\n", qPrintable(QFontInfo(QApplication::font()).family()));
    return failures == 0 ? 0 : 1;
}
