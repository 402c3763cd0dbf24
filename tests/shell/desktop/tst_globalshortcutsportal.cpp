// The shortcut through the desktop's global shortcuts portal, against a stand-in portal on a
// private session bus (a real portal on the test session's bus would start by itself).
#include "AppModel.h"
#include "HotkeyManager.h"
#include "PortalTestBus.h"
#include "SettingsWindow.h"
#include "UiTestSupport.h"
#include "portal/GlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(WordlarkPlugin)

using namespace UiTestSupport;

namespace {

using PortalTestBus::answerTimeout;

// The numbers are the program's own key codes: in the trigger rows below 40 becomes k and 53
// becomes Escape, while Option becomes ALT and Command becomes LOGO.
const Hotkey ctrlAltK{40, {HotkeyModifiers::Control, HotkeyModifiers::Option}};
const Hotkey superEscape{53, {HotkeyModifiers::Command}};

} // namespace

Q_DECLARE_METATYPE(Hotkey)

class GlobalShortcutsPortalTest : public QObject {
    Q_OBJECT

    PortalTestBus::PortalFixture m_portals{QStringLiteral(FAKE_PORTAL), u"portal-test"_s};

    QDBusConnection bus() const { return m_portals.bus(); }
    std::unique_ptr<QDBusInterface> control() const { return m_portals.control(); }
    QStringList portalLog() const { return m_portals.strings(QStringLiteral("Log")); }

    // Activate (a press and its release), Press or Deactivate; how many sessions got it.
    uint signalShortcut(const QString& method,
                        const QString& id = QString(GlobalShortcutsPortal::shortcutId)) const
    {
        const QDBusReply<uint> reply = control()->call(method, id);
        // A failed call counts as 0, the same as a signal that no session received.
        return reply.isValid() ? reply.value() : 0;
    }
    uint activate(const QString& id = QString(GlobalShortcutsPortal::shortcutId)) const
    {
        return signalShortcut(QStringLiteral("Activate"), id);
    }

    // A manager as a Wayland session gets it, with its callbacks counted.
    struct Observed {
        std::unique_ptr<HotkeyManager> manager;
        int fired = 0;
        int released = 0;
        // Keeps each reported value in order: an empty list means nothing was reported, and a lone
        // false means one loss and no gain.
        QList<bool> registered;
        int routeChanges = 0;
    };
    std::unique_ptr<Observed> observedManager()
    {
        auto o = std::make_unique<Observed>();
        o->manager = std::make_unique<HotkeyManager>(1, bus());
        // The callbacks capture the plain pointer because the unique_ptr is moved out to the
        // caller. The object itself stays where it is, so the pointer remains good.
        Observed* raw = o.get();
        o->manager->onFire = [raw] { ++raw->fired; };
        o->manager->onRelease = [raw] { ++raw->released; };
        o->manager->onRegisteredChanged = [raw](bool r) { raw->registered.append(r); };
        o->manager->onRouteChanged = [raw] { ++raw->routeChanges; };
        return o;
    }

    // A model with the portal's shortcut manager, registered as the program does at launch.
    std::unique_ptr<AppModel> launchedModel(MemoryPreferences& preferences)
    {
        auto model = std::make_unique<AppModel>(
            SettingsStore{preferences}, HistoryStore{preferences},
            std::make_unique<HotkeyManager>(1, bus()), std::make_unique<FakeTranscriber>(),
            std::make_unique<FakeClipboard>());
        // A true here is only a first answer: when the desktop refuses later, the model has to
        // take it back, and the tests wait for that.
        model->setHotkeyRegistered(model->hotkeys().registerHotkey(model->settings().hotkey));
        return model;
    }

    // Waits until the log holds a bind request with this trigger. The blanks on both sides make it
    // match whole, so F5 would not match F50. It shows only that the portal got the request, so
    // tests also wait for triggerDescription() before relying on the binding.
    bool waitForBinding(const QString& trigger) const
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString& line : portalLog()) {
                    if (line.startsWith(u"bind "_s) &&
                        line.contains(u" dictation "_s + trigger + u' '))
                        return true;
                }
                return false;
            },
            answerTimeout);
    }

private Q_SLOTS:
    // No portal is started here, so a test can also run on a bus that has none.
    void init() { QVERIFY(m_portals.setUp()); }
    void cleanup() { m_portals.tearDown(); }

    void preferredTrigger_data()
    {
        // Expected triggers are the modifiers in capitals, then the key's name, joined by plus
        // signs: key 49 with Shift and Command gives SHIFT+LOGO+space.
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("F5 alone") << Hotkey::defaultHotkey() << u"F5"_s;
        QTest::newRow("Ctrl+Alt+K") << ctrlAltK << u"CTRL+ALT+k"_s;
        QTest::newRow("Super+Escape") << superEscape << u"LOGO+Escape"_s;
        QTest::newRow("Shift+Super+Space")
            << Hotkey{49, {HotkeyModifiers::Shift, HotkeyModifiers::Command}}
            << u"SHIFT+LOGO+space"_s;
        QTest::newRow("Ctrl+comma") << Hotkey{43, {HotkeyModifiers::Control}} << u"CTRL+comma"_s;
        QTest::newRow("a key without a name") << Hotkey{0xffff, {}} << QString();
    }
    void preferredTrigger()
    {
        QFETCH(Hotkey, hotkey);
        QFETCH(QString, trigger);
        // A key without a name gives no value at all, which the table writes as an empty string.
        QCOMPARE(GlobalShortcutsPortal::preferredTrigger(hotkey).value_or(QString()), trigger);
    }

    void bindsTheShortcutAndDeliversEachActivation()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        const auto o = observedManager();
        // The route is already known before any key is registered.
        QCOMPARE(o->manager->route(), HotkeyRegistering::Route::DesktopService);
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        QVERIFY2(waitForBinding(u"CTRL+ALT+k"_s), qPrintable(portalLog().join(u'\n')));
        // The description shown to the user closes the bind line, so only the end of the line is
        // compared.
        QVERIFY(portalLog().last().endsWith(GlobalShortcutsPortal::shortcutDescription()));
        QTRY_COMPARE(o->manager->triggerDescription(), u"CTRL+ALT+k"_s);
        QVERIFY(o->routeChanges > 0);
        QVERIFY(o->registered.isEmpty()); // nothing to take back

        // Each press is awaited before the next is sent, so a lost press shows at its own step.
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(activate(), 1u);
            QTRY_COMPARE(o->fired, i);
        }
        // Presses of other programs' sessions and of ids not ours are no presses of ours.
        control()->call(QStringLiteral("ActivateForeign"),
                        QString(GlobalShortcutsPortal::shortcutId));
        activate(u"something-else"_s);
        // A press of ours after the two foreign ones. Had either of those counted, the total would
        // go beyond 4, and the short wait below gives a surplus call time to arrive.
        QCOMPARE(activate(), 1u);
        QTRY_COMPARE(o->fired, 4);
        QTest::qWait(100);
        QCOMPARE(o->fired, 4);
    }

    // Letting go of the key (for holding it while speaking) is told like pressing it: only for
    // our shortcut and session, and not while suspended.
    void releasesAreDeliveredLikePresses()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        // Uses the portal class directly, without the manager, so its two signals are seen as they
        // are sent.
        GlobalShortcutsPortal portal(bus());
        QSignalSpy activated(&portal, &GlobalShortcutsPortal::activated);
        QSignalSpy deactivated(&portal, &GlobalShortcutsPortal::deactivated);
        portal.bind(ctrlAltK);
        QTRY_VERIFY_WITH_TIMEOUT(portal.bound(), answerTimeout);

        QCOMPARE(signalShortcut(u"Press"_s), 1u);
        QTRY_COMPARE(activated.size(), 1);
        // Press sends no release, so the wait shows that none is made up while the key is held.
        QTest::qWait(100);
        QCOMPARE(deactivated.size(), 0);
        QCOMPARE(signalShortcut(u"Deactivate"_s), 1u);
        QTRY_COMPARE(deactivated.size(), 1);

        // The answer is 1 because our session does receive the signal; the foreign id has to be
        // sorted out on our side.
        QCOMPARE(signalShortcut(u"Deactivate"_s, u"something-else"_s), 1u);
        QTest::qWait(100);
        QCOMPARE(deactivated.size(), 1); // not our shortcut
        portal.suspend();
        // Suspending leaves the session open at the desktop, so it still counts as a receiver and
        // the release is dropped on our side.
        QCOMPARE(signalShortcut(u"Deactivate"_s), 1u);
        QTest::qWait(200); // heard while suspended
        portal.bind(ctrlAltK);
        // Resuming must not deliver the release that came in during the pause.
        QCOMPARE(deactivated.size(), 1);
        QCOMPARE(activate(), 1u);
        // Activate is a press and its release, so both counts go from 1 to 2.
        QTRY_COMPARE(deactivated.size(), 2);
        QCOMPARE(activated.size(), 2);
    }

    // Holding the desktop's shortcut while speaking: the manager passes the release on.
    void theManagerReportsTheRelease()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        const auto o = observedManager();
        // Answered before any key is registered, so a caller can ask this first.
        QVERIFY(o->manager->reportsRelease());
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        QVERIFY(waitForBinding(u"CTRL+ALT+k"_s));
        QTRY_COMPARE(o->manager->triggerDescription(), u"CTRL+ALT+k"_s); // bound here too
        QCOMPARE(signalShortcut(u"Press"_s), 1u);
        QTRY_COMPARE(o->fired, 1);
        QCOMPARE(o->released, 0);
        QCOMPARE(signalShortcut(u"Deactivate"_s), 1u);
        QTRY_COMPARE(o->released, 1);
        QCOMPARE(o->fired, 1);
    }

    void recordingPausesAndANewKeyIsBoundAnew()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        const auto o = observedManager();
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        QVERIFY(waitForBinding(u"CTRL+ALT+k"_s));
        QTRY_VERIFY(!o->manager->triggerDescription().isEmpty());

        o->manager->unregister();
        // Still 1 after unregister(): the session stays open at the desktop and only the delivery
        // stops, which is what lets the same key resume below.
        QCOMPARE(activate(), 1u);
        QTest::qWait(200);
        QCOMPARE(o->fired, 0);

        // The same key again resumes the bound session: no new request to the desktop.
        const qsizetype requests = portalLog().size();
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        QCOMPARE(activate(), 1u);
        QTRY_COMPARE(o->fired, 1);
        // An equal length means the portal was asked nothing new. Activations leave no line
        // either, or the press just sent would have changed it.
        QCOMPARE(portalLog().size(), requests);

        // Another key: the old session is closed, a new one bound with the new key.
        QVERIFY(o->manager->registerHotkey(superEscape));
        QVERIFY2(waitForBinding(u"LOGO+Escape"_s), qPrintable(portalLog().join(u'\n')));
        const QStringList log = portalLog();
        QVERIFY2(std::any_of(log.begin(), log.end(),
                             [](const QString& l) { return l.startsWith(u"close "_s); }),
                 qPrintable(log.join(u'\n')));
        QTRY_COMPARE(o->manager->triggerDescription(), u"LOGO+Escape"_s);
        QCOMPARE(activate(), 1u); // one session only
        QTRY_COMPARE(o->fired, 2);
    }

    void theDesktopMayAssignAnotherKey()
    {
        QVERIFY(m_portals.portal().start(u"reassign"_s));
        const auto o = observedManager();
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        // Ctrl+Alt+K was asked for and the desktop assigned another key; the manager reports the
        // desktop's text, not the one it requested.
        QTRY_COMPARE_WITH_TIMEOUT(o->manager->triggerDescription(), u"Ctrl+Shift+D"_s,
                                  answerTimeout);
        // Binding has already raised the count, so only growth from this point shows that the new
        // trigger was announced.
        const int changes = o->routeChanges;
        control()->call(QStringLiteral("ChangeTrigger"), u"Alt+F9"_s);
        QTRY_COMPARE(o->manager->triggerDescription(), u"Alt+F9"_s);
        QVERIFY(o->routeChanges > changes);
        QCOMPARE(o->manager->route(), HotkeyRegistering::Route::DesktopService);
    }

    // The desktop ending the session (the user revoked it) takes the shortcut away; the next
    // registration, as after recording a key, asks again.
    void theDesktopClosingTheSession()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        const auto o = observedManager();
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        QVERIFY(waitForBinding(u"CTRL+ALT+k"_s));
        QTRY_VERIFY(!o->manager->triggerDescription().isEmpty());

        control()->call(QStringLiteral("CloseSessions"));
        // Compares the whole list, so the loss is reported as a single false with no true before
        // it.
        QTRY_COMPARE(o->registered, QList<bool>{false});
        QCOMPARE(o->manager->route(), HotkeyRegistering::Route::Unavailable);
        // No session is left to receive the press.
        QCOMPARE(activate(), 0u);

        // The key is accepted although the route was just Unavailable. The route and the trigger
        // may follow later, so both are waited for.
        QVERIFY(o->manager->registerHotkey(ctrlAltK));
        QTRY_COMPARE(o->manager->route(), HotkeyRegistering::Route::DesktopService);
        QTRY_COMPARE_WITH_TIMEOUT(o->manager->triggerDescription(), u"CTRL+ALT+k"_s, answerTimeout);
        QCOMPARE(activate(), 1u);
        QTRY_COMPARE(o->fired, 1);
    }

    // Wherever the desktop takes no shortcut from us the model hears it, and the settings
    // window offers the command to bind instead of a shortcut that cannot fire.
    void withoutAPortalShortcutTheSettingsOfferTheCommand_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("the desktop refuses") << u"refuse"_s;
        QTest::newRow("a portal without global shortcuts") << u"no-shortcuts"_s;
        QTest::newRow("no portal at all") << QString();
    }
    void withoutAPortalShortcutTheSettingsOfferTheCommand()
    {
        QFETCH(QString, mode);
        // An empty mode starts nothing, leaving a bus without any portal.
        if (!mode.isEmpty())
            QVERIFY(m_portals.portal().start(mode));
        // The order of declaration matters: the window, the engine, the model and the preferences
        // are destroyed in that order, so each goes before what it was built on.
        MemoryPreferences preferences;
        const std::unique_ptr<AppModel> owned = launchedModel(preferences);
        AppModel& model = *owned;
        // Waited for, since a refusal arrives only after registerHotkey() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!model.hotkeyRegistered(), answerTimeout);
        QCOMPARE(model.hotkeyRoute(), AppModel::HotkeyRoute::Unavailable);

        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        SettingsWindow window(&engine, &model, nullptr);
        QQuickItem* root = window.rootObject();
        QVERIFY(root);
        QCOMPARE(root->property("notice").toString(), u"command"_s);
        auto* command = root->findChild<QQuickItem*>(u"toggleCommand"_s);
        QVERIFY(command);
        QVERIFY(command->isVisible());
        // The command names the running program, which is this test binary here, so only the end
        // of the path is fixed.
        QVERIFY2(
            command->property("text").toString().endsWith(u"/tst_globalshortcutsportal --toggle"_s),
            qPrintable(command->property("text").toString()));
        // The command takes the place of the warning; the two are not shown together.
        QVERIFY(!root->findChild<QQuickItem*>(u"warningRow"_s)->isVisible());
    }

    void thePortalGoingAwayAndComingBack()
    {
        QVERIFY(m_portals.portal().start(u"normal"_s));
        MemoryPreferences preferences;
        const std::unique_ptr<AppModel> owned = launchedModel(preferences);
        AppModel& model = *owned;
        QVERIFY(model.hotkeyRegistered());
        // Nothing was stored in the preferences, so the settings give the default key, F5.
        QVERIFY(waitForBinding(u"F5"_s));
        QTRY_COMPARE(model.hotkeyTrigger(), u"F5"_s);

        m_portals.portal().stop();
        QTRY_VERIFY_WITH_TIMEOUT(!model.hotkeyRegistered(), answerTimeout);
        QCOMPARE(model.hotkeyRoute(), AppModel::HotkeyRoute::Unavailable);
        // The trigger is emptied with the route, so no key is named that can no longer fire.
        QCOMPARE(model.hotkeyTrigger(), QString());

        // A restarted portal (the desktop's service restarted) gets the shortcut bound again.
        QVERIFY(m_portals.replacePortal().start(u"normal"_s));
        // The test registers nothing itself: the portal's return to the bus has to be enough to
        // bind the key again.
        QTRY_VERIFY_WITH_TIMEOUT(model.hotkeyRegistered(), answerTimeout);
        QCOMPARE(model.hotkeyRoute(), AppModel::HotkeyRoute::DesktopService);
        QTRY_COMPARE(model.hotkeyTrigger(), u"F5"_s);
        QCOMPARE(activate(), 1u);
        // Follows the press all the way: it has to start a dictation in the model, not just reach
        // the manager.
        QTRY_COMPARE(model.phase(), AppModel::Phase::Starting);
    }
};

QTEST_MAIN(GlobalShortcutsPortalTest)
#include "tst_globalshortcutsportal.moc"
