// How the windows look on this desktop: light or dark from the desktop's settings portal (a
// stand-in on a private session bus), Qt's palette without one, and one typeface for Latin and
// Hangul.
#include "ColorSchemeFollower.h"
#include "DesktopAppearance.h"
#include "InterfaceFont.h"
#include "PortalTestBus.h"
#include "Theme.h"
#include "portal/AppearancePortal.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <memory>

using namespace Qt::StringLiterals;

using Preference = ColorSchemeSource::Preference;
using PortalTestBus::answerTimeout;

// Lets the preference be a column type in the data tables. It has to stand outside any namespace.
Q_DECLARE_METATYPE(Preference)

namespace {

// Compares background with text, not with a fixed limit, so it holds for any palette whose text
// can be read. White under black gives 255 < 0, which is not dark.
bool paletteIsDark()
{
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

// A black-on-white palette, as a high-contrast desktop theme gives.
QPalette highContrastLight()
{
    // The constructor derives the remaining roles from white; the background and text roles are
    // then set to pure white and pure black.
    QPalette p(Qt::white, Qt::white);
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    return p;
}

// The faces a line of text is drawn in.
QSet<QString> facesOf(const QFont& font, const QString& text)
{
    // Glyph runs exist only after a finished layout. The line is given no width, so the whole text
    // stays on it.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> faces;
    // Characters the font lacks are drawn from fallback fonts, which come as runs of their own.
    // More than one name in the set means the text mixes faces.
    for (const QGlyphRun& run : layout.glyphRuns())
        faces.insert(run.rawFont().familyName());
    return faces;
}

} // namespace

class TestDesktopAppearance : public QObject {
    Q_OBJECT

    PortalTestBus::PortalFixture m_portals{QStringLiteral(FAKE_PORTAL), u"appearance-test"_s};
    // Stands for the desktop's own palette: set before each test and put back afterwards, because
    // the palette is shared by the whole process.
    QPalette m_light;

    QDBusConnection bus() const { return m_portals.bus(); }

    void setScheme(uint value)
    {
        const QDBusReply<void> reply = m_portals.control()->call(u"SetColorScheme"_s, value);
        QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
    }

    QStringList reads() const { return m_portals.strings(u"Reads"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        // A light desktop palette to start from, whatever the test session's theme is.
        m_light = Theme::palette(false);
    }

    // Runs before each data row too, so every row gets a light palette and a fresh bus.
    void init()
    {
        QGuiApplication::setPalette(m_light);
        QVERIFY(m_portals.setUp());
    }

    void cleanup()
    {
        m_portals.tearDown();
        QGuiApplication::setPalette(m_light);
    }

    void readsTheSchemeAtStart_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Preference>("preference");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("reads");
        const QString one = u"ReadOne org.freedesktop.appearance color-scheme"_s;
        const QString old = u"Read org.freedesktop.appearance color-scheme"_s;
        QTest::newRow("prefers dark") << u"dark"_s << Preference::Dark << true << QStringList{one};
        QTest::newRow("prefers light")
            << u"light"_s << Preference::Light << false << QStringList{one};
        QTest::newRow("no preference: the palette")
            << u"none"_s << Preference::NoPreference << false << QStringList{one};
        // ReadOne is tried first and Read only after it fails, so an old portal sees both calls,
        // in that order.
        QTest::newRow("version 1 portal: Read")
            << u"version1-dark"_s << Preference::Dark << true << QStringList{one, old};
        // The portal has ReadOne but not the setting. That counts as an answer, so Read is not
        // tried and the light palette decides.
        QTest::newRow("setting unknown to the portal")
            << u"no-appearance"_s << Preference::NoPreference << false << QStringList{one};
    }
    void readsTheSchemeAtStart()
    {
        QFETCH(QString, mode);
        QFETCH(Preference, preference);
        QFETCH(bool, dark);
        QFETCH(QStringList, reads);
        // The portal has to be on the bus before the client is built, as the client sends its
        // first read then.
        QVERIFY(m_portals.portal().start(mode));
        AppearancePortal portal(bus());
        // Also the first portal client of the process: nothing else registered the types
        // its change signal needs.
        QVERIFY(portal.following());
        ColorSchemeFollower follower(&portal);
        QTRY_VERIFY_WITH_TIMEOUT(portal.answered(), answerTimeout);
        QCOMPARE(portal.preference(), preference);
        QCOMPARE(follower.dark(), dark);
        QCOMPARE(paletteIsDark(), dark);
        // The views' own colours agree with the controls'.
        QCOMPARE(Theme::isDark(), dark);
        // The local column of the same name hides the method, hence this->.
        QCOMPARE(this->reads(), reads);
    }

    void followsTheDesktopBackAndForth()
    {
        QVERIFY(m_portals.portal().start(u"dark"_s));
        AppearancePortal portal(bus());
        ColorSchemeFollower follower(&portal);
        Theme theme;
        // Counts repaints over the whole test. Each switch between light and dark must add exactly
        // one, although the follower changes the application's palette on the way.
        QSignalSpy repaint(&theme, &Theme::paletteChanged);
        QTRY_VERIFY_WITH_TIMEOUT(follower.dark(), answerTimeout);
        QVERIFY(paletteIsDark());
        QVERIFY(follower.overridesPalette());
        QVERIFY(theme.dark());
        QCOMPARE(theme.windowBackground(), Theme::colours(true, false).windowBackground);
        QCOMPARE(repaint.count(), 1);

        // The desktop's palette is already light, so following this needs no palette of the
        // application's own and the override is dropped.
        setScheme(2);
        QTRY_VERIFY_WITH_TIMEOUT(!follower.dark(), answerTimeout);
        QVERIFY(!theme.dark());
        // The desktop's own palette is back, not one like it.
        QVERIFY(!follower.overridesPalette());
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window),
                 m_light.color(QPalette::Window));
        QCOMPARE(repaint.count(), 2);

        setScheme(1);
        QTRY_VERIFY_WITH_TIMEOUT(follower.dark(), answerTimeout);
        QVERIFY(theme.dark());
        // The other setting signalled alongside changed nothing by itself.
        QCOMPARE(repaint.count(), 3);

        // No preference any more: the desktop's palette decides again.
        setScheme(0);
        // From dark to no preference: the result is light only because the palette underneath is
        // light.
        QTRY_VERIFY_WITH_TIMEOUT(!follower.dark(), answerTimeout);
        QCOMPARE(portal.preference(), Preference::NoPreference);
        QVERIFY(!follower.overridesPalette());
    }

    // A light preference on a dark palette makes the application light.
    void lightPreferenceOnADarkPalette()
    {
        QGuiApplication::setPalette(Theme::palette(true));
        QVERIFY(m_portals.portal().start(u"light"_s));
        AppearancePortal portal(bus());
        ColorSchemeFollower follower(&portal);
        // Until the portal answers, the palette decides, and it is dark. This also makes sure that
        // the wait below sees a real change.
        QVERIFY(follower.dark());
        QTRY_VERIFY_WITH_TIMEOUT(!follower.dark(), answerTimeout);
        QVERIFY(!paletteIsDark());
        QVERIFY(!Theme::isDark());
    }

    void withoutAPortalThePaletteDecides()
    {
        // No portal on the bus at all.
        AppearancePortal portal(bus());
        ColorSchemeFollower follower(&portal);
        // A failed read counts as answered as well, so waiting for it ends even with nobody on the
        // bus.
        QTRY_VERIFY_WITH_TIMEOUT(portal.answered(), answerTimeout);
        QCOMPARE(portal.preference(), Preference::NoPreference);
        QVERIFY(!follower.dark());
        QVERIFY(!follower.overridesPalette());

        // The desktop's palette turns dark (a platform theme following its desktop).
        QSignalSpy changed(&follower, &ColorSchemeFollower::darkChanged);
        QGuiApplication::setPalette(Theme::palette(true));
        // Checked without a wait: the follower has to react within setPalette itself. It must also
        // take the new palette as the desktop's and not as an override of its own.
        QVERIFY(follower.dark());
        QVERIFY(!follower.overridesPalette());
        QCOMPARE(changed.count(), 1);
        QGuiApplication::setPalette(m_light);
        QVERIFY(!follower.dark());
    }

    void readingDoesNotWaitForTheAnswer()
    {
        QVERIFY(m_portals.portal().start(u"slow-dark"_s));
        QElapsedTimer timer;
        timer.start();
        AppearancePortal portal(bus());
        ColorSchemeFollower follower(&portal);
        // Building both objects only sends the read. Had it waited for this slow portal, far more
        // than 200 ms would have passed.
        QVERIFY2(timer.elapsed() < 200, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!portal.answered());
        QVERIFY(!follower.dark());
        QTRY_VERIFY_WITH_TIMEOUT(follower.dark(), answerTimeout);
        // The lower bound proves that the answer really was late, so the checks before it did not
        // pass by luck.
        QVERIFY(timer.elapsed() >= 1400);
    }

    // A change signalled while the first read is still out is newer than its answer.
    void aChangeBeforeTheAnswerWins()
    {
        QVERIFY(m_portals.portal().start(u"slow-dark"_s));
        AppearancePortal portal(bus());
        ColorSchemeFollower follower(&portal);
        // Sent while the first read, which will say dark, is still under way.
        setScheme(2);
        QTRY_COMPARE_WITH_TIMEOUT(portal.preference(), Preference::Light, answerTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(portal.answered(), answerTimeout);
        // Compared a second time after answered(), since an older dark answer arriving late would
        // show here.
        QCOMPARE(portal.preference(), Preference::Light);
        QVERIFY(!follower.dark());
    }

    void highContrastIsKept()
    {
        QGuiApplication::setPalette(highContrastLight());
        // Guards the test itself: if this palette were not recognised as high contrast, the checks
        // below would be about something else.
        QVERIFY(Theme::isHighContrast());
        QVERIFY(m_portals.portal().start(u"dark"_s));
        AppearancePortal portal(bus());
        ColorSchemeFollower follower(&portal);
        QTRY_VERIFY_WITH_TIMEOUT(portal.answered(), answerTimeout);
        QCOMPARE(portal.preference(), Preference::Dark);
        // The portal's dark preference is known but not applied. Replacing the palette would take
        // away the contrast the user depends on.
        QVERIFY(!follower.dark());
        QVERIFY(!follower.overridesPalette());
        QVERIFY(Theme::isHighContrast());
    }

    // The service wins whenever it has a preference, even against the opposite hint. Qt's hint
    // counts only when the service has none.
    void decide_data()
    {
        QTest::addColumn<Preference>("service");
        QTest::addColumn<Preference>("hint");
        QTest::addColumn<Preference>("decided");
        const Preference none = Preference::NoPreference, dark = Preference::Dark,
                         light = Preference::Light;
        QTest::newRow("service first") << dark << light << dark;
        QTest::newRow("service light") << light << dark << light;
        QTest::newRow("then Qt's hint") << none << dark << dark;
        QTest::newRow("nothing") << none << none << none;
    }
    void decide()
    {
        QFETCH(Preference, service);
        QFETCH(Preference, hint);
        QFETCH(Preference, decided);
        QCOMPARE(ColorSchemeFollower::decide(service, hint), decided);
    }

    void oneTypeface_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("replaced");
        // Qt's own default without a platform theme, GTK's usual setting, the CSS name.
        QTest::newRow("Qt's default") << u"Sans Serif"_s << true;
        QTest::newRow("GTK's Sans") << u"Sans"_s << true;
        QTest::newRow("sans-serif") << u"sans-serif"_s << true;
        // This row needs a machine without the font. A name that cannot be found would end in some
        // fallback anyway, so it is treated like a generic one.
        QTest::newRow("a face not installed") << u"Cantarell"_s << true;
        // A face the user chose by name stays, even without Hangul of its own.
        QTest::newRow("a face chosen by name") << u"DejaVu Sans"_s << false;
        QTest::newRow("a Korean face by name") << u"NanumGothic"_s << false;
        // The name is kept as the user gave it and not turned into the family's Latin name.
        QTest::newRow("its Korean name") << u"나눔고딕"_s << false;
    }
    void oneTypeface()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, replaced);
        // Asked from the system, because the Korean face differs between machines.
        const QString korean = InterfaceFont::koreanFamilyFor(u"sans-serif"_s);
        QVERIFY2(!korean.isEmpty(), "needs a Korean font (fonts-nanum)");
        QFont font(desktop);
        font.setPointSizeF(15);
        // Size and weight are set to unusual values to show that replacing the family keeps both.
        font.setWeight(QFont::DemiBold);
        const QFont chosen = InterfaceFont::chosen(font);
        QCOMPARE(chosen.pointSizeF(), 15.0);
        QCOMPARE(chosen.weight(), QFont::DemiBold);
        QCOMPARE(chosen.family(), replaced ? korean : desktop);
        // A face kept by name may still borrow Hangul from another font, so the single-face checks
        // apply only to replaced ones.
        if (!replaced)
            return;
        // Latin letters, digits and Hangul in one face: the one fontconfig picks for Korean.
        QCOMPARE(QFontInfo(chosen).family(), korean);
        // Mixes Latin, Hangul, digits and signs, so a face lacking one of them would bring a
        // second name into the set.
        const QSet<QString> faces = facesOf(chosen, u"GitLab 깃랩 Ctrl+Alt+M 12:30"_s);
        QCOMPARE(faces, QSet<QString>{korean});
    }

    void theApplicationFontFollowsTheDesktop()
    {
        // The font belongs to the whole application and building DesktopAppearance changes it, so
        // the old one is kept to be put back at the end.
        const QFont before = QGuiApplication::font();
        DesktopAppearance appearance(nullptr);
        const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // The expected font is worked out from the desktop's at run time, so the test holds
        // whatever font that is.
        QCOMPARE(QGuiApplication::font(), InterfaceFont::chosen(desktop));
        QCOMPARE(QGuiApplication::font().pointSizeF(), desktop.pointSizeF());
        QCOMPARE(facesOf(QGuiApplication::font(), u"Wordlark 설정"_s).size(), 1);
        QGuiApplication::setFont(before);
    }
};

// Palettes, fonts and text layout need a GUI application, so the variant without one would not do
// here.
QTEST_MAIN(TestDesktopAppearance)
#include "tst_desktopappearance.moc"
