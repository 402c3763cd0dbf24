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

// The darkest pixel in the four corner squares, where a translucent window without a
// compositor shows black.
int darkestCorner(const QImage& image)
{
    constexpr int square = 20;
    int darkest = 255;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(image.width() - square, 0), QPoint(0, image.height() - square),
          QPoint(image.width() - square, image.height() - square)}) {
        for (int y = corner.y(); y < corner.y() + square; ++y)
            for (int x = corner.x(); x < corner.x() + square; ++x) {
                const QRgb p = image.pixel(x, y);
                darkest = std::min(darkest, std::max({qRed(p), qGreen(p), qBlue(p)}));
            }
    }
    return darkest;
}

// The dark palette's backdrop is about 41 in each channel; black is 0.
constexpr int notBlack = 25;

} // namespace

class TestPanelCompositor : public QObject {
    Q_OBJECT

    void save(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("WORDLARK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        image.save(dir + u'/' + name + u".png"_qs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(u"xcompmgr"_qs).isEmpty(),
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
        QTRY_VERIFY_WITH_TIMEOUT(darkestCorner(bare = screenOf(panel)) > notBlack, 3000);
        save(bare, u"panel-no-compositor-"_qs + tag);
        // The shape is cut: the very corner shows the root window, the backdrop lies inside.
        QCOMPARE(bare.pixel(0, 0) & 0xffffff, rootColour);
        QVERIFY((bare.pixel(bare.width() / 2, 3) & 0xffffff) != rootColour);

        QProcess compositor;
        compositor.start(u"xcompmgr"_qs, {});
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(panel->composited(), 5000);
        QCOMPARE(view->property("composited").toBool(), true);
        QImage composited;
        QTRY_VERIFY_WITH_TIMEOUT(darkestCorner(composited = screenOf(panel)) > notBlack, 3000);
        save(composited, u"panel-xcompmgr-"_qs + tag);

        compositor.terminate();
        QVERIFY(compositor.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->composited(), 5000);
        QCOMPARE(view->property("composited").toBool(), false);
        QImage after;
        QTRY_VERIFY_WITH_TIMEOUT(darkestCorner(after = screenOf(panel)) > notBlack, 3000);
        save(after, u"panel-after-compositor-"_qs + tag);
        QCOMPARE(after.pixel(0, 0) & 0xffffff, rootColour);

        QApplication::setPalette(before);
    }
};

QTEST_MAIN(TestPanelCompositor)
#include "tst_panelcompositor.moc"
