/*
 * Checks the tray icon's menu against model states: its texts, enabled and checked entries,
 * history submenu and callbacks. Apart from the title and tray tests, each test brings a
 * ModelDriver into a state, fills a plain QMenu through StatusMenu::populate and then finds
 * entries by position, so a moved entry breaks several tests at once. Callbacks only write into a
 * Calls record and never act on the model. The tray test goes through StatusItem instead, with
 * real mouse clicks on an icon embedded in a tray host.
 */
#include "StatusItem.h"
#include "StatusMenu.h"
#include "TrayHostProcess.h"
#include "UiTestSupport.h"

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

namespace {

// What the menu's callbacks reported, in the order they fired. History copies go to a list of
// their own because they carry an id, so triggering one leaves `names` untouched.
struct Calls {
    QStringList names;
    QList<QUuid> copied;
};

// The callbacks hold a reference to the caller's `calls`, not a copy, so that object has to
// outlive every menu or StatusItem given these actions. The tests declare it before the menu for
// this reason: locals are destroyed in reverse order.
StatusMenu::Actions recording(Calls& calls)
{
    StatusMenu::Actions a;
    a.toggleDictation = [&] { calls.names << u"toggle"_s; };
    a.copyResult = [&] { calls.names << u"copy"_s; };
    a.copyHistoryEntry = [&](const QUuid& id) { calls.copied << id; };
    a.openHistory = [&] { calls.names << u"history"_s; };
    a.toggleAutoCopy = [&] { calls.names << u"autoCopy"_s; };
    a.toggleInsertAtCursor = [&] { calls.names << u"insert"_s; };
    a.openPanel = [&] { calls.names << u"panel"_s; };
    a.openSettings = [&] { calls.names << u"settings"_s; };
    a.quit = [&] { calls.names << u"quit"_s; };
    return a;
}

// Top-level actions only, separators included; entries of the history submenu are reached through
// the action at index 2.
QList<QAction*> entries(const QMenu& menu)
{
    return menu.actions();
}

} // namespace

// The slots share no members: each builds its own driver, record and menu, so they can run alone
// or in any order.
class TestStatusMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `copyEnabled` is true only in the row with a finished result. The listening and finishing
    // rows receive partial text as well, and there the copy entry must stay disabled.
    void entriesPerPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("firstEnabled");
        QTest::addColumn<bool>("copyEnabled");
        QTest::newRow("idle, no text") << u"idle"_s << u"받아쓰기 시작    F5"_s << true << false;
        QTest::newRow("idle, text") << u"result"_s << u"받아쓰기 시작    F5"_s << true << true;
        QTest::newRow("starting") << u"starting"_s << u"받아쓰기 시작    F5"_s << false << false;
        QTest::newRow("listening") << u"listening"_s << u"받아쓰기 끝내기    F5"_s << true << false;
        QTest::newRow("finishing") << u"finishing"_s << u"받아쓰기 시작    F5"_s << false << false;
    }
    void entriesPerPhase()
    {
        QFETCH(QString, phase);
        QFETCH(QString, first);
        QFETCH(bool, firstEnabled);
        QFETCH(bool, copyEnabled);
        ModelDriver driver;
        // "result" is idle again after a whole dictation, so it has text to copy. "listening" and
        // "finishing" both fall through to start() and part ways at stop() below.
        if (phase == u"result")
            driver.dictate(u"결과"_s);
        else if (phase == u"starting")
            driver.beginStarting();
        else if (phase != u"idle")
            driver.start();
        // Sent in every row, idle included, so the rows without a result also show that partial
        // text alone does not enable copying.
        driver.partial(u"말하는 중"_s);
        if (phase == u"finishing")
            driver.stop();

        Calls calls;
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        const QList<QAction*> a = entries(menu);
        // Eight entries and three separators, the separators at 3, 6 and 9. The indices below
        // depend on this layout.
        QCOMPARE(a.size(), 11);
        QCOMPARE(a[0]->text(), first);
        QCOMPARE(a[0]->isEnabled(), firstEnabled);
        QVERIFY(!a[0]->icon().isNull());
        QCOMPARE(a[1]->text(), u"마지막 결과 복사"_s);
        QCOMPARE(a[1]->isEnabled(), copyEnabled);
        QCOMPARE(a[2]->text(), u"보관한 받아쓰기"_s);
        QVERIFY(a[2]->menu());
        QVERIFY(a[3]->isSeparator());
        QCOMPARE(a[4]->text(), u"끝나면 바로 클립보드에 복사"_s);
        QCOMPARE(a[5]->text(), u"받아쓴 글을 입력 중인 곳에 바로 넣기"_s);
        // Both switches are off in a fresh driver's settings; checkMarksFollowTheSettings covers
        // the states with one or both on.
        for (int i : {4, 5}) {
            QVERIFY(a[i]->isCheckable());
            QVERIFY(!a[i]->isChecked());
        }
        QVERIFY(a[6]->isSeparator());
        QCOMPARE(a[7]->text(), u"받아쓰기 창 보기"_s);
        QCOMPARE(a[8]->text(), u"설정…"_s);
        QVERIFY(a[9]->isSeparator());
        QCOMPARE(a[10]->text(), u"Wordlark 종료"_s);
        for (int i : {0, 1, 2, 4, 5, 7, 8, 10})
            QVERIFY2(!a[i]->icon().isNull(), qPrintable(a[i]->text()));

        // trigger() does nothing on a disabled action, so a disabled entry leaves no name behind.
        // The "starting" row, with toggle and copy both disabled, records just autoCopy, insert,
        // panel, settings and quit. Index 2 is left out because it holds the submenu.
        for (int i : {0, 1, 4, 5, 7, 8, 10})
            a[i]->trigger();
        const QStringList expected = [&] {
            QStringList e;
            if (firstEnabled)
                e << u"toggle"_s;
            if (copyEnabled)
                e << u"copy"_s;
            e << u"autoCopy"_s << u"insert"_s << u"panel"_s << u"settings"_s << u"quit"_s;
            return e;
        }();
        QCOMPARE(calls.names, expected);
    }

    // The first entry names the key that really reaches the program, as the panel does.
    void shortcutShownAsTheUserCanPressIt_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("listening");

        const int grab = int(AppModel::HotkeyRoute::KeyGrab);
        const int desktop = int(AppModel::HotkeyRoute::DesktopService);
        const int none = int(AppModel::HotkeyRoute::Unavailable);
        QTest::newRow("key grab") << grab << QString() << u"받아쓰기 시작    Ctrl+Alt+D"_s
                                  << u"받아쓰기 끝내기    Ctrl+Alt+D"_s;
        QTest::newRow("the desktop's key")
            << desktop << u"Super+F9"_s << u"받아쓰기 시작    Super+F9"_s
            << u"받아쓰기 끝내기    Super+F9"_s;
        // With no trigger text from the desktop, the title falls back to the shortcut stored in
        // the model.
        QTest::newRow("the desktop has not answered")
            << desktop << QString() << u"받아쓰기 시작    Ctrl+Alt+D"_s
            << u"받아쓰기 끝내기    Ctrl+Alt+D"_s;
        // Without a route the title ends after the words: neither the key nor the four spaces
        // before it may remain.
        QTest::newRow("no global shortcut")
            << none << QString() << u"받아쓰기 시작"_s << u"받아쓰기 끝내기"_s;
    }
    void shortcutShownAsTheUserCanPressIt()
    {
        QFETCH(int, route);
        QFETCH(QString, trigger);
        QFETCH(QString, idle);
        QFETCH(QString, listening);

        ModelDriver driver;
        // The rows show this key and modifier pair as Ctrl+Alt+D. It differs from the F5 of the
        // other tests, so a title with a fixed key would fail.
        driver.setShortcut(2, 4 | 2);
        driver.setHotkeyRoute(route, trigger, route != int(AppModel::HotkeyRoute::Unavailable));
        Calls calls;
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        QCOMPARE(menu.actions().first()->text(), idle);
        driver.start();
        // The same menu is filled a second time, so first() finds the new title only if populate
        // removed the earlier entries.
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        QCOMPARE(menu.actions().first()->text(), listening);
    }

    void checkMarksFollowTheSettings_data()
    {
        QTest::addColumn<bool>("autoCopy");
        QTest::addColumn<bool>("insert");
        QTest::newRow("copy") << true << false;
        QTest::newRow("insert") << false << true;
        QTest::newRow("both") << true << true;
    }
    void checkMarksFollowTheSettings()
    {
        QFETCH(bool, autoCopy);
        QFETCH(bool, insert);
        ModelDriver driver;
        AppSettings s = driver.model()->settings();
        s.autoCopy = autoCopy;
        s.insertAtCursor = insert;
        // The settings are changed on a copy and have to be handed back before populate, which
        // reads the model.
        driver.model()->setSettings(s);
        Calls calls;
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        QCOMPARE(menu.actions().at(4)->isChecked(), autoCopy);
        QCOMPARE(menu.actions().at(5)->isChecked(), insert);
    }

    void historySubmenu()
    {
        ModelDriver driver;
        // With the two-line text below this makes 13 results, more than the submenu shows. Newest
        // first, its ten places hold that text and then 11 down to 3; results 0, 1 and 2 drop out.
        for (int i = 0; i < 12; ++i)
            driver.dictate(u"결과 %1"_s.arg(i));
        driver.dictate(u"첫 줄\n둘째 줄 & 셋째"_s);
        Calls calls;
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        QMenu* history = menu.actions().at(2)->menu();
        QCOMPARE(history->title(), u"보관한 받아쓰기"_s);
        const QList<QAction*> a = history->actions();
        QCOMPARE(a.size(), 12); // ten entries, a separator, "모두 보기…"
        // The title joins the lines with a space and doubles the ampersand, since a single one in
        // a QAction's text marks a mnemonic and would not be displayed. The tooltip keeps the text
        // as dictated.
        QCOMPARE(a[0]->text(), u"첫 줄 둘째 줄 && 셋째"_s);
        QCOMPARE(a[0]->toolTip(), u"첫 줄\n둘째 줄 & 셋째"_s);
        QCOMPARE(a[1]->text(), u"결과 11"_s);
        QCOMPARE(a[9]->text(), u"결과 3"_s);
        QVERIFY(a[10]->isSeparator());
        QCOMPARE(a[11]->text(), u"모두 보기…"_s);
        a[1]->trigger();
        // The model's history is newest first too, so index 1 means the same entry in both lists.
        QCOMPARE(calls.copied, QList<QUuid>{driver.model()->history().entries().at(1).id});
        a[11]->trigger();
        QCOMPARE(calls.names, QStringList{u"history"_s});
    }

    void emptyHistoryPlaceholder()
    {
        ModelDriver driver;
        Calls calls;
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        const QList<QAction*> a = menu.actions().at(2)->menu()->actions();
        // The disabled placeholder takes the place of the entries, while the separator and the
        // last entry stay.
        QCOMPARE(a.size(), 3);
        QCOMPARE(a[0]->text(), u"아직 보관한 받아쓰기가 없습니다"_s);
        QVERIFY(!a[0]->isEnabled());
        QVERIFY(a[1]->isSeparator());
        QCOMPARE(a[2]->text(), u"모두 보기…"_s);
    }

    void rebuildingReplacesEverything()
    {
        ModelDriver driver;
        Calls calls;
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        // The QPointer turns null once the submenu is deleted. QMenu::clear() alone does not
        // delete submenus, so they would pile up with each rebuild. No event loop runs before the
        // check, so a deleteLater() would come too late.
        QPointer<QMenu> oldHistory = menu.actions().at(2)->menu();
        driver.dictate(u"새 결과"_s);
        StatusMenu::populate(menu, *driver.model(), recording(calls), Qt::black);
        QCOMPARE(menu.actions().size(), 11);
        QVERIFY(oldHistory.isNull());
        QCOMPARE(menu.actions().at(2)->menu()->actions().first()->text(), u"새 결과"_s);
    }

    void historyTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // 36 characters is the longest title left whole. A 37th is replaced by the ellipsis, which
        // comes on top of the 36.
        const QString s36 = QString(36, u'가');
        QTest::newRow("36 whole") << s36 << s36;
        QTest::newRow("37 cut") << s36 + u"나"_s << s36 + u"…"_s;
        // A decomposed syllable is one character as the user sees it.
        const QString decomposed = u"\u1100\u1161"_s;
        // 36 syllables of two code units each make 72 UTF-16 units and must still pass uncut, so
        // the limit cannot be applied to QString::size().
        QString d36;
        for (int i = 0; i < 36; ++i)
            d36 += decomposed;
        QTest::newRow("decomposed 36") << d36 << d36;
        QTest::newRow("line breaks") << u"a\nb\nc"_s << u"a b c"_s;
    }
    void historyTitles()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(StatusMenu::historyTitle(text), title);
    }

    // A real tray host: the icon embeds, a right click opens the rebuilt menu, a left click
    // asks for the panel.
    void realTray()
    {
        // The session must start without a tray, so that the icon can only land in the host
        // started here.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        TrayHostProcess host;
        if (!host.start())
            QSKIP("no tray host (trayer) could be started");

        ModelDriver driver;
        Calls calls;
        StatusItem item(*driver.model(), recording(calls));
        int activations = 0;
        item.onActivated = [&] { ++activations; };
        // Embedded once the host has placed it in its own window, away from the origin.
        QTRY_VERIFY_WITH_TIMEOUT(!item.trayIcon()->geometry().isEmpty() &&
                                     item.trayIcon()->geometry().topLeft() != QPoint(0, 0),
                                 10000);
        // Read only after the wait, as the earlier geometry may be empty or at the origin. Both
        // clicks use this one point.
        const QPoint centre = item.trayIcon()->geometry().center();
        // Button 1 is left and 3 is right. The result is xdotool's exit code; 0 says the click was
        // sent, not that the program has handled it, hence the polling after each click.
        auto click = [&](int button) {
            return QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(centre.x()),
                                                    QString::number(centre.y()), u"click"_s,
                                                    QString::number(button)});
        };
        // Dictated after the item was built, so a menu filled only at construction would lack this
        // result.
        driver.dictate(u"트레이에서 본 결과"_s);
        QCOMPARE(click(3), 0);
        QTRY_VERIFY_WITH_TIMEOUT(item.menu()->isVisible(), 5000);
        // Rebuilt as it opened: the result just made is in the history submenu.
        QCOMPARE(item.menu()->actions().at(2)->menu()->actions().first()->text(),
                 u"트레이에서 본 결과"_s);
        QVERIFY(item.menu()->actions().at(1)->isEnabled());
        // An open popup menu grabs the mouse, and the left click would close it instead of
        // reaching the icon. It therefore has to be gone first.
        item.menu()->hide();
        QTRY_VERIFY(!item.menu()->isVisible());
        QCOMPARE(click(1), 0);
        QTRY_COMPARE(activations, 1);
    }
};

QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
