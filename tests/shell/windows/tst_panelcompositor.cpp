// The floating panel with and without a compositing manager on the test session's X server:
// without one it is opaque and cut to its outline (no black corners), and it follows a
// compositor (xcompmgr) starting and stopping while it is on screen. Pictures of the screen
// go to $WORDLARK_SCREENSHOT_DIR when set.
#include "DictationPanel.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

namespace {

// What shows through where the panel has no pixels: any colour but black.
constexpr QRgb rootColour = 0x2e8b57;

xcb_connection_t* connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

void paintRoot(QRgb colour)
{
    xcb_connection_t* c = connection();
    const uint32_t pixel = colour & 0xffffff; // the 24-bit TrueColor visual of Xvfb
    xcb_change_window_attributes(c, root(), XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, root(), 0, 0, 0, 0);
    xcb_flush(c);
}

bool compositorOwnerPresent()
{
    xcb_connection_t* c = connection();
    const QByteArray name = "_NET_WM_CM_S0";
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const bool present = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return present;
}

// The panel's rectangle as the X server shows it, corners included.
QImage screenOf(const QWindow* window)
{
    const QRect r = window->geometry();
    return window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

int brightness(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)});
}

// The pixels in the four corner squares darker than both the panel's backdrop (read inside its
// top edge) and the colours behind it: the black a translucent window shows without a
// compositor. A black backdrop (the high-contrast dark palette) has none by this measure.
int blackInCorners(const QImage& image)
{
    constexpr int square = 20;
    constexpr int margin = 20;
    const int backdrop = brightness(image.pixel(image.width() / 2, 4));
    // The root window's colour, or the grey xcompmgr paints in its place.
    const int behind = std::min(brightness(rootColour), 0x80);
    const int limit = std::min(backdrop, behind) - margin;
    int black = 0;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(image.width() - square, 0), QPoint(0, image.height() - square),
          QPoint(image.width() - square, image.height() - square)}) {
        for (int y = corner.y(); y < corner.y() + square; ++y)
            for (int x = corner.x(); x < corner.x() + square; ++x)
                black += brightness(image.pixel(x, y)) < limit ? 1 : 0;
    }
    return black;
}

} // namespace

class TestPanelCompositor : public QObject {
    Q_OBJECT

    void save(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("WORDLARK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        image.save(dir + u'/' + name + u".png"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(u"xcompmgr"_s).isEmpty(),
                 "xcompmgr is needed (scripts/apt-packages.txt)");
        QVERIFY2(!compositorOwnerPresent(), "the test session's X server has no compositor");
        paintRoot(rootColour);
    }

    void followsCompositor_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("compact");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark-compact") << true << true;
    }
    void followsCompositor()
    {
        QFETCH(bool, dark);
        QFETCH(bool, compact);
        const QPalette before = QApplication::palette();
        QApplication::setPalette(dark ? UiTestSupport::darkPalette() : before);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        ModelDriver driver;
        AppSettings s = driver.model()->settings();
        s.compactPanel = compact;
        driver.model()->setSettings(s);
        auto loop = std::make_shared<TestMainLoop>();
        WindowCoordinator windows(*driver.model(), driver.preferences(), loop, 2.0);
        windows.showPanel();
        DictationPanel* panel = windows.panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QQuickItem* view = panel->rootObject();

        QVERIFY(!panel->composited());
        QCOMPARE(view->property("composited").toBool(), false);
        QImage bare;
        QTRY_VERIFY_WITH_TIMEOUT(blackInCorners(bare = screenOf(panel)) == 0, 3000);
        save(bare, u"panel-no-compositor-"_s + tag);
        // The shape is cut: the very corner shows the root window, the backdrop lies inside.
        QCOMPARE(bare.pixel(0, 0) & 0xffffff, rootColour);
        QVERIFY((bare.pixel(bare.width() / 2, 3) & 0xffffff) != rootColour);

        QProcess compositor;
        compositor.start(u"xcompmgr"_s, {});
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(panel->composited(), 5000);
        QCOMPARE(view->property("composited").toBool(), true);
        QImage composited;
        QTRY_VERIFY_WITH_TIMEOUT(blackInCorners(composited = screenOf(panel)) == 0, 3000);
        save(composited, u"panel-xcompmgr-"_s + tag);

        compositor.terminate();
        QVERIFY(compositor.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->composited(), 5000);
        QCOMPARE(view->property("composited").toBool(), false);
        QImage after;
        QTRY_VERIFY_WITH_TIMEOUT(blackInCorners(after = screenOf(panel)) == 0, 3000);
        save(after, u"panel-after-compositor-"_s + tag);
        QCOMPARE(after.pixel(0, 0) & 0xffffff, rootColour);

        QApplication::setPalette(before);
    }
};

QTEST_MAIN(TestPanelCompositor)
#include "tst_panelcompositor.moc"
