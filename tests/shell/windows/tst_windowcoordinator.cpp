#include "DictationPanel.h"
#include "HotkeyRecorder.h"
#include "SettingsWindow.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"
#include "WindowManagerProcess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

xcb_connection_t* x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
}

// The child of the root window that holds `window`: its frame under a window manager.
xcb_window_t topLevelOf(xcb_window_t window)
{
    for (;;) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(x11(), xcb_query_tree(x11(), window), nullptr);
        if (!tree)
            return window;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
}

// The windows under the root from the bottom of the stack to the top.
QList<xcb_window_t> stackingOrder()
{
    QList<xcb_window_t> order;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(x11(), xcb_query_tree(x11(), rootWindow()), nullptr);
    if (!tree)
        return order;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        order << children[i];
    free(tree);
    return order;
}

// Where a window lies on the screen, border included, as the server has it.
QRect screenRect(xcb_window_t window)
{
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), window), nullptr);
    if (!g)
        return {};
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        x11(), xcb_translate_coordinates(x11(), window, rootWindow(), 0, 0), nullptr);
    QRect rect;
    if (t) {
        rect = QRect(t->dst_x - g->border_width, t->dst_y - g->border_width,
                     g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        free(t);
    }
    free(g);
    return rect;
}

xcb_window_t inputFocus()
{
    xcb_get_input_focus_reply_t* f =
        xcb_get_input_focus_reply(x11(), xcb_get_input_focus(x11()), nullptr);
    const xcb_window_t focus = f ? f->focus : XCB_WINDOW_NONE;
    free(f);
    return focus;
}

// Whether `front`, framed, lies within `area`, has the keyboard and no part of it is covered by
// `other`: it is above it in the stack, or they do not meet. `why` tells otherwise.
bool inFrontOf(QWindow* front, QWindow* other, const QRect& area, QString* why)
{
    const xcb_window_t frontFrame = topLevelOf(xcb_window_t(front->winId()));
    const xcb_window_t otherFrame = topLevelOf(xcb_window_t(other->winId()));
    const QList<xcb_window_t> order = stackingOrder();
    const QRect frontRect = screenRect(frontFrame);
    const QRect otherRect = screenRect(otherFrame);
    const auto describe = [](const QRect& r) {
        return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    *why = u"settings %1 at %2 of %3, panel %4 at %5, focus 0x%6"_s.arg(describe(frontRect))
               .arg(order.indexOf(frontFrame))
               .arg(order.size())
               .arg(describe(otherRect))
               .arg(order.indexOf(otherFrame))
               .arg(inputFocus(), 0, 16);
    if (!area.contains(frontRect) || topLevelOf(inputFocus()) != frontFrame)
        return false;
    return order.indexOf(frontFrame) > order.indexOf(otherFrame) ||
           !frontRect.intersects(otherRect);
}

bool hasState(QWindow* window, const QByteArray& name)
{
    xcb_connection_t* c = x11();
    const auto atom = [c](const QByteArray& n) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(n.size()), n.data()), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const xcb_atom_t wanted = atom(name);
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window->winId()),
                                                atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
                               nullptr);
    bool found = false;
    if (p) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
        for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
            found = found || atoms[i] == wanted;
        free(p);
    }
    return found;
}

} // namespace

using UiTestSupport::ModelDriver;

// The coordinator with a real panel on the test session's X server, under a window manager.
class TestWindowCoordinator : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowManagerProcess> m_wm;
    bool m_wmRunning = false;
    std::unique_ptr<ModelDriver> m_driver;
    std::shared_ptr<TestMainLoop> m_loop;
    std::unique_ptr<WindowCoordinator> m_windows;

    AppModel& model() { return *m_driver->model(); }

    // The application's routing of the model's callbacks.
    void route()
    {
        WindowCoordinator* w = m_windows.get();
        model().onStarted = [w] { w->showPanel(); };
        model().onAutoCopied = [w] { w->hidePanelSoon(); };
        model().onResultReady = [w] { w->showPanel(); };
    }
    void makeCoordinator()
    {
        m_windows =
            std::make_unique<WindowCoordinator>(model(), m_driver->preferences(), m_loop, 2.0);
        route();
    }
    void setAutoCopy(bool on)
    {
        AppSettings s = model().settings();
        s.autoCopy = on;
        model().setSettings(s);
    }
    void setCompact(bool on)
    {
        AppSettings s = model().settings();
        s.compactPanel = on;
        model().setSettings(s);
    }
    bool panelShown() { return m_windows->panel() && m_windows->panel()->isVisible(); }
    QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QPoint bottomCentre(QSize size)
    {
        return {area().x() + area().width() / 2 - size.width() / 2,
                area().y() + area().height() - 120 - size.height()};
    }
    bool waitExposed() { return QTest::qWaitForWindowExposed(m_windows->panel()); }

    // Delegates of lists are in the item tree only.
    static QQuickItem* findItem(QQuickItem* root, const QString& name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }
    // The settings window's editing menu after a right click at `item`'s centre.
    QObject* rightClick(SettingsWindow* window, QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::RightButton, {}, centre.toPoint());
        QObject* menu = window->findChild<QObject*>(u"editorMenu"_s);
        if (menu && !QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }))
            return nullptr;
        return menu;
    }
    static QQuickItem* menuEntry(QObject* menu, const QString& title)
    {
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item),
                                      Q_ARG(int, i));
            if (item && item->property("text").toString() == title)
                return item;
        }
        return nullptr;
    }
    static void choose(SettingsWindow* window, QObject* menu, const QString& title)
    {
        QQuickItem* entry = menuEntry(menu, title);
        QVERIFY2(entry, qPrintable(title));
        QVERIFY2(entry->isEnabled(), qPrintable(title));
        const QPointF centre = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_wm = std::make_unique<WindowManagerProcess>();
        m_wmRunning = m_wm->start();
        if (!m_wmRunning)
            qWarning("No window manager: focus and stacking are only checked on a bare server");
    }
    void init()
    {
        m_driver = std::make_unique<ModelDriver>();
        m_loop = std::make_shared<TestMainLoop>();
        makeCoordinator();
    }
    void cleanup()
    {
        m_windows.reset();
        m_driver.reset();
    }

    void refusesBadDelays_data()
    {
        QTest::addColumn<double>("delay");
        QTest::newRow("negative") << -1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("too long") << 2e10;
    }
    void refusesBadDelays()
    {
        QFETCH(double, delay);
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            WindowCoordinator(model(), m_driver->preferences(), m_loop, delay));
    }

    void shownOnStartAndOnResult()
    {
        QVERIFY(!m_windows->panel());
        m_driver->beginStarting();
        QVERIFY(panelShown());
        QVERIFY(waitExposed());
        QCOMPARE(m_windows->panel()->size(), QSize(480, 216));
        QCOMPARE(m_windows->panel()->position(), bottomCentre({480, 216}));
        m_windows->hidePanel();
        QVERIFY(!panelShown());
        m_driver->grant();
        m_driver->stop();
        m_driver->finish(u"결과"_s);
        QVERIFY(panelShown());
    }

    // Made ready at start, hidden: the first show then only maps it.
    void preparedPanelWaitsHidden()
    {
        m_windows->preparePanel();
        QVERIFY(!m_windows->panel()); // once the main loop runs
        m_loop->runPending();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        QVERIFY(panel->handle()); // its native window exists, unmapped
        QCOMPARE(panel->size(), QSize(480, 216));
        QCOMPARE(panel->position(), bottomCentre({480, 216}));
        QVERIFY(!panel->isExposed());
        QVERIFY(!m_loop->delayedCount());

        m_driver->beginStarting();
        QCOMPARE(m_windows->panel(), panel);
        QVERIFY(waitExposed());
        QCOMPARE(panel->position(), bottomCentre({480, 216}));
        // Its picture is the state it shows, not the one it was prepared in.
        QQuickItem* view = panel->rootObject();
        QTRY_COMPARE(view->findChild<QQuickItem*>(u"fullLayout"_s)
                         ->findChild<QQuickItem*>(u"title"_s)
                         ->property("text")
                         .toString(),
                     u"준비하는 중…"_s);
    }

    // A panel shown before the preparation runs is kept as it is.
    void preparationAfterAShowChangesNothing()
    {
        m_windows->preparePanel();
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        m_loop->runPending();
        QCOMPARE(m_windows->panel(), panel);
        QVERIFY(panel->isVisible());
    }

    // The texts whose glyphs are made ready cover every state's title, subtitle and labels.
    void fixedTextsCoverEveryState()
    {
        m_windows->preparePanel();
        m_loop->runPending();
        QQuickItem* view = m_windows->panel()->rootObject();
        QVariant texts;
        QVERIFY(QMetaObject::invokeMethod(view, "fixedTexts", Q_RETURN_ARG(QVariant, texts)));
        const QStringList list = texts.toStringList();
        for (const QString& text : {u"준비하는 중…"_s, u"듣는 중…"_s, u"정리하는 중…"_s,
                                    u"보관함"_s, u"남은 말을 글자로 바꾸고 있습니다"_s, u"복사됨"_s,
                                    u"정말 모두 지우기"_s, u"클립보드에 복사했습니다."_s})
            QVERIFY2(list.contains(text), qPrintable(text));
    }

    void panelIsAFloatingToolWindow()
    {
        m_windows->showPanel();
        QVERIFY(waitExposed());
        DictationPanel* panel = m_windows->panel();
        QVERIFY(panel->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(panel->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QCOMPARE(panel->format().alphaBufferSize(), 8);
        QProcess xprop;
        xprop.start(u"xprop"_s, {u"-id"_s, QString::number(panel->winId()), u"_NET_WM_STATE"_s,
                                 u"_NET_WM_DESKTOP"_s, u"_NET_WM_WINDOW_TYPE"_s, u"WM_HINTS"_s});
        QVERIFY(xprop.waitForFinished(5000));
        const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
        QVERIFY2(out.contains(u"_NET_WM_STATE_ABOVE"_s), qPrintable(out));
        QVERIFY2(out.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s), qPrintable(out));
        QVERIFY2(out.contains(u"_NET_WM_STATE_SKIP_PAGER"_s), qPrintable(out));
        QVERIFY2(out.contains(u"4294967295"_s), qPrintable(out));
        QVERIFY2(out.contains(u"_NET_WM_WINDOW_TYPE_UTILITY"_s), qPrintable(out));
        QVERIFY2(out.contains(u"Client accepts input or input focus: False"_s), qPrintable(out));
    }

    void hiddenAfterAutoCopy()
    {
        setAutoCopy(true);
        m_driver->dictate(u"자동 복사"_s);
        QVERIFY(panelShown());
        QVERIFY(m_windows->hidePending());
        m_loop->advance(1.9);
        QVERIFY(panelShown());
        m_loop->advance(0.1);
        QVERIFY(!panelShown());
    }

    void resultWithoutAutoCopyStays()
    {
        setAutoCopy(true);
        m_driver->dictate(u"자동 복사"_s);
        setAutoCopy(false);
        m_driver->dictate(u"직접 복사"_s);
        m_loop->advance(5);
        QVERIFY(panelShown());
    }

    void newDictationWithinDelayKeepsPanel()
    {
        setAutoCopy(true);
        m_driver->dictate(u"첫 결과"_s);
        m_loop->advance(1);
        m_driver->beginStarting();
        QVERIFY(!m_windows->hidePending());
        m_loop->advance(3);
        QVERIFY(panelShown());
    }

    void pendingHideFindsDictationRunning()
    {
        setAutoCopy(true);
        m_driver->dictate(u"첫 결과"_s);
        // A dictation that begins without showing the panel again still keeps it.
        model().onStarted = nullptr;
        m_driver->beginStarting();
        m_loop->advance(2);
        QVERIFY(panelShown());
    }

    void focusedPanelStays()
    {
        setAutoCopy(true);
        m_driver->dictate(u"고칠 결과"_s);
        QVERIFY(waitExposed());
        DictationPanel* panel = m_windows->panel();
        // A click into the editor gives the panel the keyboard.
        QQuickItem* editor = panel->rootObject()->findChild<QQuickItem*>(u"editor"_s);
        QVERIFY(editor);
        const QPointF inPanel = editor->mapToScene(QPointF(20, 20));
        QTest::mouseClick(panel, Qt::LeftButton, {}, inPanel.toPoint());
        QTRY_VERIFY(panel->isActive());
        m_loop->advance(2);
        QVERIFY(panelShown());
    }

    // The window's own shortcuts once the panel has the keyboard.
    void windowShortcuts()
    {
        m_driver->dictate(u"결과"_s);
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        const auto xdotool = [](const QStringList& args) {
            return QProcess::execute(u"xdotool"_s, args);
        };
        // As a person would: click into the text, then press the keys.
        const auto focusAndPress = [&](const QString& keys) {
            const QPoint editor = panel->position() + QPoint(200, 100);
            QCOMPARE(xdotool({u"mousemove"_s, QString::number(editor.x()),
                              QString::number(editor.y()), u"click"_s, u"1"_s}),
                     0);
            QTRY_VERIFY(panel->isActive());
            QCOMPARE(xdotool({u"key"_s, keys}), 0);
        };
        // Typing keys reach the editor; the window's own keys are taken before it.
        focusAndPress(u"End"_s);
        QCOMPARE(xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"!"_s}), 0);
        QTRY_COMPARE(model().text(), u"결과!"_s);
        focusAndPress(u"ctrl+comma"_s);
        QTRY_VERIFY(m_windows->settingsWindow() && m_windows->settingsWindow()->isVisible());
        m_windows->settingsWindow()->close();
        focusAndPress(u"ctrl+w"_s);
        QTRY_VERIFY(!panel->isVisible());
    }

    // Once a click has given the panel the keyboard, real key presses work it: Tab goes through
    // the controls in reading order, Return copies, Space opens the saved dictations, where the
    // arrows move and Delete removes the entry.
    void keyboardAfterAClick()
    {
        if (!m_wmRunning)
            QSKIP("focus is given by a window manager");
        m_driver->dictate(u"첫째"_s);
        m_driver->dictate(u"둘째"_s);
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        const auto press = [](const QString& key) {
            QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, key}), 0);
            // xdotool returns once the server has the press; let the window take it.
            QTest::qWait(150);
        };
        const auto focused = [panel]() -> QString {
            const QQuickItem* item = panel->activeFocusItem();
            if (!item)
                return {};
            // A saved dictation by its text: the row holds the copy button.
            for (const QQuickItem* row = item->parentItem(); row; row = row->parentItem())
                if (row->property("relativeDate").isValid() &&
                    item->objectName() == u"copyButton"_s)
                    return row->property("text").toString();
            return item->objectName();
        };
        const QPoint editor = panel->position() + QPoint(200, 100);
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(editor.x()),
                                                  QString::number(editor.y()), u"click"_s, u"1"_s}),
                 0);
        QTRY_VERIFY(panel->isActive());
        QCOMPARE(focused(), u"editor"_s);
        QStringList visited;
        for (int i = 0; i < 7; ++i) {
            press(u"Tab"_s);
            visited << focused();
        }
        QCOMPARE(visited, (QStringList{u"againButton"_s, u"copyButton"_s, u"historyButton"_s,
                                       u"settingsButton"_s, u"layoutButton"_s, u"hideButton"_s,
                                       u"editor"_s}));
        press(u"shift+Tab"_s);
        QCOMPARE(focused(), u"hideButton"_s);
        press(u"Tab"_s);
        press(u"Tab"_s);
        press(u"Tab"_s);
        QCOMPARE(focused(), u"copyButton"_s);
        press(u"Return"_s);
        QTRY_COMPARE(m_driver->clipboardText(), u"둘째"_s);

        press(u"Tab"_s);
        QCOMPARE(focused(), u"historyButton"_s);
        press(u"space"_s);
        QTRY_VERIFY(model().showingHistory());
        for (int i = 0; i < 4; ++i)
            press(u"Tab"_s);
        QCOMPARE(focused(), u"둘째"_s);
        press(u"Down"_s);
        QCOMPARE(focused(), u"첫째"_s);
        press(u"Delete"_s);
        QTRY_COMPARE(model().history().entries().size(), 1);
        QCOMPARE(model().history().entries().first().text, u"둘째"_s);
        QTRY_COMPARE(focused(), u"둘째"_s);
    }

    void twoAutoCopiesHideOnce()
    {
        setAutoCopy(true);
        m_driver->dictate(u"하나"_s);
        m_loop->advance(1);
        m_driver->dictate(u"둘"_s);
        m_loop->advance(1.5);
        QVERIFY(panelShown());
        m_loop->advance(0.5);
        QVERIFY(!panelShown());
    }

    void hideButtonCancelsPendingHide()
    {
        setAutoCopy(true);
        m_driver->dictate(u"하나"_s);
        m_windows->hidePanel();
        QVERIFY(!m_windows->hidePending());
        m_windows->showPanel();
        m_loop->advance(2);
        QVERIFY(panelShown());
    }

    void offScreenPanelComesBack()
    {
        m_windows->showPanel();
        QVERIFY(waitExposed());
        m_windows->panel()->hide();
        m_windows->panel()->placeAt({-2000, 100});
        m_windows->showPanel();
        QCOMPARE(m_windows->panel()->position(), bottomCentre({480, 216}));
    }

    void overlapOfEightyStays_data()
    {
        QTest::addColumn<int>("overlap");
        QTest::addColumn<bool>("stays");
        QTest::newRow("80 on the right") << 80 << true;
        QTest::newRow("79 on the right") << 79 << false;
        QTest::newRow("80 on the left") << -80 << true;
        QTest::newRow("79 on the left") << -79 << false;
    }
    void overlapOfEightyStays()
    {
        QFETCH(int, overlap);
        QFETCH(bool, stays);
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        panel->hide();
        const QPoint where = overlap > 0 ? QPoint(area().right() + 1 - overlap, 300)
                                         : QPoint(area().x() - 480 - overlap, 300);
        panel->placeAt(where);
        m_windows->showPanel();
        // Staying on that screen, it is shown within its work area, at the edge it reached out of.
        const QPoint atTheEdge =
            overlap > 0 ? QPoint(area().right() + 1 - 480, 300) : QPoint(area().x(), 300);
        QCOMPARE(panel->position(), stays ? atTheEdge : bottomCentre({480, 216}));
    }

    void compactKeepsTopRightCorner_data()
    {
        QTest::addColumn<QPoint>("fullAt");
        QTest::addColumn<QPoint>("compactAt");
        QTest::addColumn<QPoint>("fullAgainAt");
        QTest::newRow("middle") << QPoint(500, 300) << QPoint(580, 300) << QPoint(500, 300);
        // Grows leftwards and downwards, but never past the area's left or bottom edge.
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        const int bottom = a.y() + a.height();
        QTest::newRow("bottom") << QPoint(500, bottom - 216) << QPoint(580, bottom - 216)
                                << QPoint(500, bottom - 216);
        QTest::newRow("left edge")
            << QPoint(a.x(), 300) << QPoint(a.x() + 80, 300) << QPoint(a.x(), 300);
    }
    void compactKeepsTopRightCorner()
    {
        QFETCH(QPoint, fullAt);
        QFETCH(QPoint, compactAt);
        QFETCH(QPoint, fullAgainAt);
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        panel->placeAt(fullAt);
        QTRY_COMPARE(panel->position(), fullAt);
        setCompact(true);
        QTRY_COMPARE(panel->geometry(), QRect(compactAt, QSize(400, 58)));
        setCompact(false);
        QTRY_COMPARE(panel->geometry(), QRect(fullAgainAt, QSize(480, 216)));
    }

    void growingNeverCrossesTheArea()
    {
        setCompact(true);
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        QCOMPARE(panel->size(), QSize(400, 58));
        const QRect a = area();
        const QPoint corner(a.x(), a.y() + a.height() - 58);
        panel->placeAt(corner);
        QTRY_COMPARE(panel->position(), corner);
        setCompact(false);
        QTRY_COMPARE(panel->geometry(),
                     QRect(QPoint(a.x(), a.y() + a.height() - 216), QSize(480, 216)));
    }

    // A larger desktop font makes the panel's window grow with its view, keeping its top-right
    // corner as the layout switch does; a panel made meanwhile starts at that size.
    void followsTheFontSize_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }
    void followsTheFontSize()
    {
        QFETCH(bool, compact);
        setCompact(compact);
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        const QSize base = compact ? QSize(400, 58) : QSize(480, 216);
        const QSize large = base * 1.5;
        QCOMPARE(panel->size(), base);
        const QPoint at(500, 300);
        panel->placeAt(at);
        QTRY_COMPARE(panel->position(), at);

        UiTestSupport::FontDriver fonts;
        fonts.setPointSize(15);
        const QPoint topRight(at.x() + base.width(), at.y());
        QTRY_COMPARE(panel->geometry(), QRect(topRight - QPoint(large.width(), 0), large));
        const QQuickItem* view = panel->rootObject();
        QCOMPARE(QSizeF(view->implicitWidth(), view->implicitHeight()), QSizeF(large));
        QCOMPARE(view->size(), QSizeF(large));

        m_windows.reset();
        makeCoordinator();
        m_windows->showPanel();
        QVERIFY(waitExposed());
        QCOMPARE(m_windows->panel()->size(), large);

        fonts.restore();
        QTRY_COMPARE(m_windows->panel()->size(), base);
    }

    // At a 15-point desktop font the panel is half as large again; started with a position kept
    // at the usual size (also one reaching out of the screen), near any edge, and switched
    // between the layouts, it stays within the work area: it grows away from an edge it would
    // cross, its top-right corner otherwise where it was, and comes back to where it was.
    void largePanelStaysInTheWorkArea_data()
    {
        QTest::addColumn<QPoint>("savedAt"); // at the usual font, full layout
        QTest::addColumn<bool>("compact");
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        const int right = a.right() + 1 - 480;
        const int bottom = a.bottom() + 1 - 216;
        const struct {
            const char* name;
            QPoint at;
        } places[] = {
            {"bottom right corner", {right, bottom}},
            {"bottom left corner", {a.x(), bottom}},
            {"top right corner", {right, a.y()}},
            {"top left corner", {a.x(), a.y()}},
            {"bottom centre", {a.center().x() - 240, bottom - 120}},
            {"right edge", {right, a.center().y() - 108}},
            {"partly out to the right", {a.right() + 1 - 200, 300}},
            {"partly out at the bottom", {a.center().x(), a.bottom() + 1 - 100}},
            {"middle", {a.center().x() - 240, a.center().y() - 108}},
        };
        for (const auto& place : places)
            for (bool compact : {false, true})
                QTest::addRow("%s, %s", place.name, compact ? "compact" : "full")
                    << place.at << compact;
    }
    void largePanelStaysInTheWorkArea()
    {
        QFETCH(QPoint, savedAt);
        QFETCH(bool, compact);
        const QRect a = area();
        const auto inside = [&a](const QRect& frame) {
            return a.contains(frame) ? QString()
                                     : u"%1,%2 %3x%4 outside %5,%6 %7x%8"_s.arg(frame.x())
                                           .arg(frame.y())
                                           .arg(frame.width())
                                           .arg(frame.height())
                                           .arg(a.x())
                                           .arg(a.y())
                                           .arg(a.width())
                                           .arg(a.height());
        };
        m_driver->preferences().setData(
            WindowCoordinator::positionKey,
            u"{\"x\":%1,\"y\":%2}"_s.arg(savedAt.x()).arg(savedAt.y()).toUtf8());
        const std::optional<QByteArray> saved =
            m_driver->preferences().data(WindowCoordinator::positionKey);
        setCompact(compact);
        UiTestSupport::FontDriver fonts;
        fonts.setPointSize(15);
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        const QSize full = QSize(480, 216) * 1.5;
        const QSize small = QSize(400, 58) * 1.5;
        QTRY_COMPARE(panel->size(), compact ? small : full);
        QTRY_VERIFY2(inside(panel->geometry()).isEmpty(), qPrintable(inside(panel->geometry())));
        // As the server has it, not only as Qt asked.
        QTRY_VERIFY2(inside(screenRect(topLevelOf(xcb_window_t(panel->winId())))).isEmpty(),
                     qPrintable(inside(screenRect(topLevelOf(xcb_window_t(panel->winId()))))));
        // Shown within the area, but the place the user chose is still the one remembered.
        QCOMPARE(m_driver->preferences().data(WindowCoordinator::positionKey), saved);

        const QRect first = panel->geometry();
        setCompact(!compact);
        const QSize other = compact ? full : small;
        QTRY_COMPARE(panel->size(), other);
        const QRect switched = panel->geometry();
        QVERIFY2(inside(switched).isEmpty(), qPrintable(inside(switched)));
        // The top-right corner stays, unless the larger layout would cross the left or the
        // bottom edge; then it lies along that edge.
        QVERIFY2(switched.right() == first.right() || switched.left() == a.left(),
                 qPrintable(inside(switched) +
                            u" right %1 was %2"_s.arg(switched.right()).arg(first.right())));
        QVERIFY(switched.top() == first.top() || switched.bottom() == a.bottom());
        QTRY_VERIFY2(inside(screenRect(topLevelOf(xcb_window_t(panel->winId())))).isEmpty(),
                     qPrintable(inside(screenRect(topLevelOf(xcb_window_t(panel->winId()))))));
        // Where nothing was in the way, the switch back puts it where it was.
        if (switched.right() == first.right() && switched.top() == first.top()) {
            setCompact(compact);
            QTRY_COMPARE(panel->geometry(), first);
        }

        // At the usual font again it shrinks towards its top-right corner, still inside.
        const QRect before = panel->geometry();
        fonts.restore();
        QTRY_COMPARE(panel->size(),
                     model().settings().compactPanel ? QSize(400, 58) : QSize(480, 216));
        QVERIFY2(inside(panel->geometry()).isEmpty(), qPrintable(inside(panel->geometry())));
        QCOMPARE(panel->geometry().right(), before.right());
        QCOMPARE(panel->geometry().top(), before.top());
    }

    // A taskbar appearing along the bottom takes room from the work area: the shown panel moves
    // out of its way, and back to where the user left it once the taskbar is gone.
    void panelMakesRoomForATaskbar()
    {
        if (!m_wmRunning)
            QSKIP("the work area is the window manager's");
        const QRect a = area();
        const QPoint left(a.right() + 1 - 480, a.bottom() + 1 - 216);
        m_driver->preferences().setData(
            WindowCoordinator::positionKey,
            u"{\"x\":%1,\"y\":%2}"_s.arg(left.x()).arg(left.y()).toUtf8());
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        QCOMPARE(panel->position(), left);

        // Another program's dock, 48 pixels high, reserving the bottom of the screen.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        QVERIFY(c && !xcb_connection_has_error(c));
        const auto atom = [c](const char* name) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
            const xcb_atom_t value = r ? r->atom : XCB_ATOM_NONE;
            free(r);
            return value;
        };
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        constexpr int height = 48;
        const xcb_window_t dock = xcb_generate_id(c);
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, s->root, 0,
                          int16_t(screen.height() - height), uint16_t(screen.width()), height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &type);
        const uint32_t strut[12] = {0, 0, 0, height, 0, 0,
                                    0, 0, 0, 0,      0, uint32_t(screen.width() - 1)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, atom("_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_map_window(c, dock);
        xcb_flush(c);
        QTRY_COMPARE(area().bottom(), a.bottom() - height);
        QTRY_COMPARE(panel->geometry(), QRect(left - QPoint(0, height), QSize(480, 216)));
        // Moved for the taskbar, not by the user: the remembered place stays.
        QCOMPARE(m_driver->preferences().data(WindowCoordinator::positionKey),
                 u"{\"x\":%1,\"y\":%2}"_s.arg(left.x()).arg(left.y()).toUtf8());

        xcb_disconnect(c);
        QTRY_COMPARE(area(), a);
        QTRY_COMPARE(panel->position(), left);
    }

    void showHistoryLeavesCompact()
    {
        setCompact(true);
        m_windows->showPanel();
        m_windows->showHistory();
        QVERIFY(!model().settings().compactPanel);
        QVERIFY(model().showingHistory());
        QCOMPARE(m_windows->panel()->size(), QSize(480, 216));
        QVERIFY(m_driver->preferences().data(u"settings.v1"_s).has_value());
    }

    void positionComesBackNextRun()
    {
        m_windows->showPanel();
        QVERIFY(waitExposed());
        // What the panel reports once the user's drag has come to rest.
        m_windows->panel()->onMoved(QPoint(321, 234));
        m_windows.reset();
        makeCoordinator();
        setCompact(true);
        m_windows->showPanel();
        QCOMPARE(m_windows->panel()->position(), QPoint(321, 234));
        // The size is the layout's, not the remembered one.
        QCOMPARE(m_windows->panel()->size(), QSize(400, 58));
    }

    // Dragged by its background under a window manager; the new place is remembered.
    void draggedByItsBackground()
    {
        if (!m_wmRunning)
            QSKIP("needs a window manager");
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        const QPoint start = panel->position();
        // The left padding is backdrop, not a control.
        const QPoint grab = start + QPoint(6, 100);
        const auto xdotool = [](const QStringList& args) {
            return QProcess::execute(u"xdotool"_s, args);
        };
        QCOMPARE(xdotool({u"mousemove"_s, QString::number(grab.x()), QString::number(grab.y())}),
                 0);
        QCOMPARE(xdotool({u"mousedown"_s, u"1"_s}), 0);
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(30);
            xdotool({u"mousemove"_s, QString::number(grab.x() - 10 * step),
                     QString::number(grab.y() - 8 * step)});
        }
        QTest::qWait(50);
        QCOMPARE(xdotool({u"mouseup"_s, u"1"_s}), 0);
        const QPoint moved = start - QPoint(100, 80);
        QTRY_COMPARE(panel->position(), moved);
        QTRY_VERIFY(m_driver->preferences().data(WindowCoordinator::positionKey).has_value());
        m_windows.reset();
        makeCoordinator();
        m_windows->showPanel();
        QCOMPARE(m_windows->panel()->position(), moved);
    }

    void unreadablePositionFallsBack()
    {
        m_driver->preferences().setData(WindowCoordinator::positionKey, "{\"x\":\"left\"}");
        m_windows->showPanel();
        QCOMPARE(m_windows->panel()->position(), bottomCentre({480, 216}));
    }

    // Asked for from the tray or with --show-panel, the panel takes the keyboard from the
    // application the user was in, and the keys work it at once; shown again for a dictation, it
    // leaves the keyboard where the user types.
    void panelAskedForTakesTheKeyboard()
    {
        if (!m_wmRunning)
            QSKIP("focus is given by a window manager");
        m_driver->dictate(u"결과"_s);
        m_windows->hidePanel();
        QLineEdit other;
        other.move(60, 60);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        m_windows->showPanelForUser();
        DictationPanel* panel = m_windows->panel();
        QTRY_VERIFY(panel->isActive());
        QVERIFY(!other.isActiveWindow());
        const auto focused = [panel]() -> QString {
            const QQuickItem* item = panel->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        const auto press = [](const QString& key) {
            QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, key}), 0);
            // xdotool returns once the server has the press; let the window take it.
            QTest::qWait(150);
        };
        // Tab goes round the controls in reading order from wherever it starts.
        QStringList visited;
        while (focused() != u"copyButton"_s && visited.size() < 10) {
            press(u"Tab"_s);
            visited << focused();
        }
        QVERIFY2(focused() == u"copyButton"_s, qPrintable(visited.join(u", "_s)));
        QGuiApplication::clipboard()->clear();
        press(u"Return"_s);
        QTRY_COMPARE(m_driver->clipboardText(), u"결과"_s);

        m_windows->hidePanel();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        m_driver->beginStarting();
        QVERIFY(waitExposed());
        QTest::qWait(300);
        QVERIFY(other.isActiveWindow());
        QVERIFY(!panel->isActive());
    }

    void keyboardFocusStaysWithTheApplication()
    {
        QLineEdit other;
        other.setWindowTitle(u"typing here"_s);
        other.move(100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // As on a shortcut press: the model begins a dictation and the panel appears.
        m_driver->beginStarting();
        QVERIFY(waitExposed());
        QTest::qWait(200);
        QVERIFY(other.isActiveWindow());
        QVERIFY(!m_windows->panel()->isActive());
        // Real key presses go wherever the server's focus is.
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, u"abc"_s}), 0);
        QTRY_COMPARE(other.text(), u"abc"_s);
    }

    void settingsWindowIsReused()
    {
        m_windows->showSettings();
        QQuickWindow* first = m_windows->settingsWindow();
        QVERIFY(first);
        QCOMPARE(first->title(), u"Wordlark 설정"_s);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->close();
        m_windows->showSettings();
        QCOMPARE(m_windows->settingsWindow(), first);
        QVERIFY(first->isVisible());
    }

    void settingsWindowTakesFocusAndKeepsItsSize()
    {
        if (!m_wmRunning)
            QSKIP("focus is given by a window manager");
        // Another window of the desktop has the focus, as when the tray is clicked.
        QLineEdit other;
        other.move(60, 60);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        m_windows->showSettings();
        QQuickWindow* window = m_windows->settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(!other.isActiveWindow());
        // As large as its content and not resizable; centred the first time.
        QCOMPARE(window->width(), 500);
        QVERIFY(window->height() >= 360);
        // Never taller than the screen: the form scrolls inside.
        QVERIFY(window->height() <= area().height() - SettingsWindow::frameAllowance);
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->size(), window->minimumSize());
        const QPoint centre = area().center();
        QVERIFY(qAbs(window->geometry().center().x() - centre.x()) <= 2);
        // Reused where it was left, and focused again from behind another window.
        window->setPosition(area().topLeft() + QPoint(40, 30));
        QTRY_COMPARE(window->position(), area().topLeft() + QPoint(40, 30));
        const QPoint left = window->position();
        window->close();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        m_windows->showSettings();
        QCOMPARE(m_windows->settingsWindow(), window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(window->position(), left);
    }

    // The settings window comes to the front with the keyboard and no part of it is hidden by
    // the panel, wherever the panel stands and however the settings were opened: beside the
    // panel where the screen has room for both, else with the panel stacked behind it. The
    // panel keeps its place, and above other windows again once the settings are closed.
    void settingsWindowIsNotCoveredByThePanel_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QPoint>("panelAt"); // (-1,-1): where a new panel goes
        QTest::addColumn<bool>("beside");
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint none(-1, -1);
        const struct {
            const char* name;
            QPoint at;
            bool beside;
        } places[] = {
            {"bottom centre", none, false},
            {"centre", a.center() - QPoint(240, 108), false},
            {"top centre", QPoint(a.center().x() - 240, a.y()), false},
            {"left edge", QPoint(a.x(), a.y() + 300), true},
            {"right edge", QPoint(a.right() + 1 - 480, a.y() + 300), true},
            {"top right corner", QPoint(a.right() + 1 - 480, a.y()), true},
            {"bottom left corner", QPoint(a.x(), a.bottom() + 1 - 216), true},
        };
        for (const char* from : {"gear", "ctrl+comma", "tray"})
            for (const auto& place : places)
                QTest::addRow("%s, %s", place.name, from)
                    << QString::fromLatin1(from) << place.at << place.beside;
    }
    void settingsWindowIsNotCoveredByThePanel()
    {
        QFETCH(QString, from);
        QFETCH(QPoint, panelAt);
        QFETCH(bool, beside);
        if (!m_wmRunning)
            QSKIP("stacking and focus are the window manager's");
        if (panelAt != QPoint(-1, -1))
            m_driver->preferences().setData(
                WindowCoordinator::positionKey,
                u"{\"x\":%1,\"y\":%2}"_s.arg(panelAt.x()).arg(panelAt.y()).toUtf8());
        const std::optional<QByteArray> saved =
            m_driver->preferences().data(WindowCoordinator::positionKey);

        QLineEdit other;
        other.move(area().topLeft() + QPoint(30, 30));
        if (from == u"tray"_s) {
            // Another program has the keyboard; the tray's menu opens the settings.
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            m_windows->showPanel();
        } else {
            m_windows->showPanelForUser();
        }
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        const QPoint panelPosition = panel->position();
        if (from == u"gear"_s) {
            QQuickItem* gear = findItem(panel->rootObject(), u"settingsButton"_s);
            QVERIFY(gear);
            QTRY_VERIFY(gear->isVisible() && gear->width() > 0);
            const QPoint at = panel->mapToGlobal(
                gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
            QCOMPARE(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()),
                                                      QString::number(at.y()), u"click"_s, u"1"_s}),
                     0);
        } else if (from == u"ctrl+comma"_s) {
            QTRY_VERIFY(panel->isActive());
            QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"ctrl+comma"_s}), 0);
        } else {
            m_windows->showSettings();
        }
        QTRY_VERIFY(m_windows->settingsWindow() && m_windows->settingsWindow()->isVisible());
        QQuickWindow* settings = m_windows->settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(inFrontOf(settings, panel, area(), &why), qPrintable(why), 3000);
        // Settled, not passing through.
        QTest::qWait(200);
        QVERIFY2(inFrontOf(settings, panel, area(), &why), qPrintable(why));
        if (beside)
            QVERIFY2(!screenRect(topLevelOf(xcb_window_t(settings->winId())))
                          .intersects(panel->geometry()),
                     qPrintable(why));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->position(), panelPosition);
        QCOMPARE(m_driver->preferences().data(WindowCoordinator::positionKey), saved);

        // Closed, the panel is above every window again.
        settings->close();
        QTRY_VERIFY(hasState(panel, "_NET_WM_STATE_ABOVE"));
        QCOMPARE(m_driver->preferences().data(WindowCoordinator::positionKey), saved);
    }

    // Shown for a dictation while the settings window has the keyboard, the panel comes to the
    // front, where the live text can be read; the keyboard stays with the settings.
    void dictationBringsThePanelBeforeTheSettings()
    {
        if (!m_wmRunning)
            QSKIP("stacking and focus are the window manager's");
        m_windows->showPanel();
        DictationPanel* panel = m_windows->panel();
        QVERIFY(waitExposed());
        m_windows->showSettings();
        QQuickWindow* settings = m_windows->settingsWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QString why;
        QTRY_VERIFY2(inFrontOf(settings, panel, area(), &why), qPrintable(why));
        QTRY_VERIFY(!hasState(panel, "_NET_WM_STATE_ABOVE"));
        m_driver->beginStarting();
        QTRY_VERIFY(hasState(panel, "_NET_WM_STATE_ABOVE"));
        const auto order = [&] {
            const QList<xcb_window_t> stack = stackingOrder();
            return stack.indexOf(topLevelOf(xcb_window_t(panel->winId()))) >
                   stack.indexOf(topLevelOf(xcb_window_t(settings->winId())));
        };
        QTRY_VERIFY(order());
        QVERIFY(settings->isActive());
        // Asked for again, the settings window is in front once more.
        m_windows->showSettings();
        QTRY_VERIFY2(inFrontOf(settings, panel, area(), &why), qPrintable(why));
        QTRY_VERIFY(!order());
    }

    void shortcutIsRecordedFromRealKeyPresses()
    {
        m_windows->showSettings();
        auto* window = static_cast<SettingsWindow*>(m_windows->settingsWindow());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        HotkeyRecorder* recorder = window->recorder();
        QVERIFY(recorder);
        recorder->start();
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"a"_s}), 0);
        QTRY_VERIFY(!recorder->rejected().isEmpty());
        QVERIFY(recorder->recording());
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s}), 0);
        QTRY_VERIFY(!recorder->recording());
        QCOMPARE(model().settings().hotkey, (Hotkey{0, {HotkeyModifiers::Control}}));
        recorder->start();
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"F8"_s}), 0);
        QTRY_VERIFY(!recorder->recording());
        QCOMPARE(model().settings().hotkey, (Hotkey{100, {}}));
        recorder->start();
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"Escape"_s}), 0);
        QTRY_VERIFY(!recorder->recording());
        QCOMPARE(model().settings().hotkey, (Hotkey{100, {}}));
        // Closing the window ends a recording.
        recorder->start();
        window->close();
        QVERIFY(!recorder->recording());
    }

    // Every text field of the settings window has the editing menu of the panel's editor; a
    // right click keeps the selection, so that it can be copied or cut.
    void settingsTextFieldsHaveAnEditingMenu_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("editable");
        QTest::newRow("new spoken form") << u"spokenInput"_s << true;
        QTest::newRow("new category") << u"categoryInput"_s << true;
        QTest::newRow("search") << u"searchField"_s << true;
        QTest::newRow("dictionary entry") << u"writtenField"_s << true;
        QTest::newRow("toggle command") << u"toggleCommand"_s << false;
    }
    void settingsTextFieldsHaveAnEditingMenu()
    {
        QFETCH(QString, field);
        QFETCH(bool, editable);

        AppSettings s = model().settings();
        s.dictionary = {{QUuid::createUuid(), u"깃랩"_s, u"GitLab 저장소"_s, {}}};
        model().setSettings(s);
        // The command to bind shows where no global shortcut reaches the program.
        m_driver->setHotkeyRoute(int(AppModel::HotkeyRoute::Unavailable), {}, false);
        m_windows->showSettings();
        auto* window = static_cast<SettingsWindow*>(m_windows->settingsWindow());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* item = findItem(window->contentItem(), field);
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible() && item->width() > 0);
        if (editable && item->property("text").toString().isEmpty())
            item->setProperty("text", u"받아쓰기 문장"_s);
        const QString text = item->property("text").toString();
        QVERIFY(!text.isEmpty());
        QMetaObject::invokeMethod(item, "selectAll");
        QCOMPARE(item->property("selectedText").toString(), text);
        // The form can be taller than the window: the field is scrolled into view first, as a
        // user would.
        if (QQuickItem* scroller = findItem(window->contentItem(), u"scroller"_s)) {
            auto* content = scroller->property("contentItem").value<QQuickItem*>();
            QVERIFY(content);
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal end =
                qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height());
            scroller->setProperty("contentY", qBound(0.0, top - scroller->height() / 2, end));
            QTest::qWait(100);
        }

        QObject* menu = rightClick(window, item);
        QVERIFY(menu);
        QStringList titles;
        for (const QString& title :
             {u"실행 취소"_s, u"오려두기"_s, u"복사하기"_s, u"붙여넣기"_s, u"모두 선택"_s})
            if (menuEntry(menu, title))
                titles << title;
        QCOMPARE(titles.size(), 5);
        QCOMPARE(item->property("selectedText").toString(), text);
        QCOMPARE(menuEntry(menu, u"오려두기"_s)->isEnabled(), editable);
        QVERIFY(item->hasActiveFocus() || menu->property("activeFocus").toBool());

        QGuiApplication::clipboard()->clear();
        choose(window, menu, u"복사하기"_s);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);
        if (!editable)
            return;

        // Cut, undo, select all and paste: the field's own commands.
        QVERIFY(rightClick(window, item));
        choose(window, menu, u"오려두기"_s);
        QCOMPARE(item->property("text").toString(), QString());
        QVERIFY(rightClick(window, item));
        choose(window, menu, u"실행 취소"_s);
        QCOMPARE(item->property("text").toString(), text);
        QVERIFY(rightClick(window, item));
        choose(window, menu, u"모두 선택"_s);
        QCOMPARE(item->property("selectedText").toString(), text);
        QVERIFY(rightClick(window, item));
        choose(window, menu, u"붙여넣기"_s);
        QCOMPARE(item->property("text").toString(), text);
        // The keyboard stays with the field.
        QVERIFY(item->hasActiveFocus());
    }

    // The hide button names the way back as it is now: the tray, or else the key that really
    // reaches the program, also after the shortcut or its route changed under a shown panel.
    void hideHelpNamesTheWayBack_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("keyCode"); // 0: the default F5
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("help");

        const int grab = int(AppModel::HotkeyRoute::KeyGrab);
        const int desktop = int(AppModel::HotkeyRoute::DesktopService);
        const int none = int(AppModel::HotkeyRoute::Unavailable);
        QTest::newRow("tray") << true << 100 << grab << QString()
                              << u"숨기기: 트레이의 마이크 아이콘에서 다시 열 수 있습니다"_s;
        QTest::newRow("no tray")
            << false << 0 << grab << QString()
            << u"숨기기: F5를 누르거나 Wordlark를 다시 실행하면 다시 열 수 있습니다"_s;
        QTest::newRow("no tray, shortcut recorded anew")
            << false << 100 << grab << QString()
            << u"숨기기: F8을 누르거나 Wordlark를 다시 실행하면 다시 열 수 있습니다"_s;
        QTest::newRow("no tray, the desktop's key")
            << false << 100 << desktop << u"Ctrl+Shift+D"_s
            << u"숨기기: Ctrl+Shift+D를 누르거나 Wordlark를 다시 실행하면 다시 열 수 있습니다"_s;
        QTest::newRow("no tray, no global shortcut")
            << false << 100 << none << QString()
            << u"숨기기: Wordlark를 다시 실행하면 다시 열 수 있습니다"_s;
    }
    void hideHelpNamesTheWayBack()
    {
        QFETCH(bool, tray);
        QFETCH(int, keyCode);
        QFETCH(int, route);
        QFETCH(QString, trigger);
        QFETCH(QString, help);

        m_windows->setTrayAvailable(tray);
        m_windows->showPanel();
        if (keyCode)
            m_driver->setShortcut(keyCode, 0);
        m_driver->setHotkeyRoute(route, trigger, true);
        QQuickItem* view = m_windows->panel()->rootObject();
        QCOMPARE(view->property("hideHelp").toString(), help);
        for (const char* name : {"hideButton", "compactHideButton"}) {
            auto* button = view->findChild<QQuickItem*>(QLatin1String(name));
            QVERIFY(button);
            QCOMPARE(button->property("help").toString(), help);
        }
    }
};

QTEST_MAIN(TestWindowCoordinator)
#include "tst_windowcoordinator.moc"
