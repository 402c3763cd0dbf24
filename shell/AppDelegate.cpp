/*
 * Wires the running program together: it builds the model from a set of collaborators, then
 * connects it to the tray icon, the windows, the global shortcut and requests from other starts.
 * Actions from the tray and commands from other starts go into the model or the windows, and the
 * model's callbacks show or hide the panel in return. Launching settles with other instances
 * first, and only then creates the tray item and registers the shortcut. Windows are created on
 * first use and live until the destructor.
 */
#include "AppDelegate.h"

#include "HotkeyManager.h"
#include "PlatformSpeechBackend.h"
#include "QtClipboard.h"
#include "QtMainLoop.h"
#include "SpeechTranscriber.h"
#include "StatusItem.h"
#include "WindowCoordinator.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <cstdio>

// Off by default; QT_LOGGING_RULES="wordlark.model.debug=true" traces the model's state.
Q_LOGGING_CATEGORY(lcModel, "wordlark.model", QtWarningMsg)

AppDelegate::Collaborators AppDelegate::defaultCollaborators()
{
    Collaborators c;
    // Set before the transcriber, which shares this loop; the delegate later keeps it too, for its
    // own delayed work.
    c.mainLoop = std::make_shared<QtMainLoop>();
    c.preferences = std::make_unique<FilePreferencesStore>(FilePreferencesStore::defaultFolder());
    c.hotkeys = std::make_unique<HotkeyManager>(hotkeyId);
    auto backend = std::make_unique<PlatformSpeechBackend>(std::nullopt);
    c.transcriber =
        std::make_unique<SpeechTranscriber>(std::move(backend), finishTimeout, c.mainLoop);
    c.clipboard = std::make_unique<QtClipboard>();
    c.instances = std::make_unique<InstanceGuard>();
    c.backgroundWork = true;
    return c;
}

// Takes the collaborators apart. The preferences move into their member first because both stores
// below are built on `*m_preferences`.
AppDelegate::AppDelegate(Collaborators c, QObject* parent)
    : QObject(parent), m_preferences(std::move(c.preferences)), m_instances(std::move(c.instances)),
      m_mainLoop(std::move(c.mainLoop))
{
    m_model = std::make_unique<AppModel>(SettingsStore(*m_preferences),
                                         HistoryStore(*m_preferences), std::move(c.hotkeys),
                                         std::move(c.transcriber), std::move(c.clipboard));
    // Collaborators passed in without this flag give a model that starts no background work.
    if (c.backgroundWork)
        m_model->enableBackgroundWork();

    // A raw pointer is enough in these lambdas: the model is itself the sender, so none of them
    // runs after it is gone.
    AppModel* model = m_model.get();
    connect(model, &AppModel::phaseChanged, this,
            [](AppModel::Phase phase) { qCDebug(lcModel) << "phase" << phase; });
    connect(model, &AppModel::noticeChanged, this,
            [model] { qCDebug(lcModel).noquote() << "notice" << model->noticeText(); });
    connect(model, &AppModel::hotkeyRegisteredChanged, this, [model](bool registered) {
        qCDebug(lcModel).noquote() << "hotkey" << model->settings().hotkey.displayString()
                                   << (registered ? "registered" : "refused");
    });
}

AppDelegate::~AppDelegate()
{
    // The model's callbacks point into the windows and the tray; they go first.
    m_model->onStarted = nullptr;
    m_model->onAutoCopied = nullptr;
    m_model->onResultReady = nullptr;
    // Both were built on references to the model, and the windows on the preferences too, so they
    // are destroyed here while those still exist.
    m_statusItem.reset();
    m_windows.reset();
}

// Creates the coordinator on the first call, so a launch that shows nothing builds no windows.
// Callers go through this rather than `m_windows`, which may still be null.
WindowCoordinator& AppDelegate::windows()
{
    if (!m_windows)
        m_windows = std::make_unique<WindowCoordinator>(*m_model, *m_preferences, m_mainLoop,
                                                        panelHideDelay);
    return *m_windows;
}

void AppDelegate::handleReopen()
{
    windows().showPanel();
}

// The panel appears when dictation starts and when a result is ready, and hides after a delay once
// the text was copied automatically. Each callback checks the guarded pointer because the model
// stores it beyond this call.
void AppDelegate::connectWindowCallbacks()
{
    const QPointer<AppDelegate> self(this);
    m_model->onStarted = [self] {
        if (self)
            self->windows().showPanel();
    };
    m_model->onAutoCopied = [self] {
        if (self)
            self->windows().hidePanelSoon();
    };
    m_model->onResultReady = [self] {
        if (self)
            self->windows().showPanel();
    };
}

void AppDelegate::buildStatusItem()
{
    const QPointer<AppDelegate> self(this);
    // Wraps a function on the delegate into a callback without arguments that does nothing once
    // the delegate is gone. `copyHistoryEntry` needs an id, so it makes the same check by hand.
    auto later = [self](auto f) {
        return [self, f] {
            if (self)
                f(*self);
        };
    };
    StatusMenu::Actions actions;
    actions.toggleDictation = later([](AppDelegate& d) { d.model().toggle(); });
    actions.copyResult = later([](AppDelegate& d) { d.model().copy(); });
    actions.copyHistoryEntry = [self](const QUuid& id) {
        if (self)
            self->model().copyHistory(id);
    };
    // Outside the idle phase this opens the panel instead, so the history is not brought up in the
    // middle of a dictation.
    actions.openHistory = later([](AppDelegate& d) {
        if (d.model().phase() != AppModel::Phase::Idle)
            d.windows().showPanel();
        else
            d.windows().showHistory();
    });
    actions.toggleAutoCopy = later([](AppDelegate& d) {
        // Changes a copy and hands it back whole, so the change goes through the model's
        // `setSettings`.
        AppSettings settings = d.model().settings();
        settings.autoCopy = !settings.autoCopy;
        d.model().setSettings(settings);
    });
    actions.openPanel = later([](AppDelegate& d) { d.windows().showPanel(); });
    actions.openSettings = later([](AppDelegate& d) { d.windows().showSettings(); });
    actions.quit = [] { QCoreApplication::quit(); };
    m_statusItem = std::make_unique<StatusItem>(*m_model, std::move(actions));
    m_statusItem->onActivated = later([](AppDelegate& d) { d.handleReopen(); });
}

// Returns false when there is no guard. The handlers are set before the guard is started, so that
// no request meets an empty one.
bool AppDelegate::terminateOtherInstances()
{
    if (!m_instances)
        return false;
    m_instances->onQuitRequested = [] { QCoreApplication::quit(); };
    // Another start that only wants something of this copy (a desktop's own shortcut bound
    // to `wordlark --toggle`, the launcher's `--show-panel`).
    const QPointer<AppDelegate> self(this);
    m_instances->onCommand = [self](const QString& command) {
        if (!self)
            return;
        // A command matching none of these names is ignored.
        if (command == QStringLiteral("toggle"))
            self->m_model->toggle();
        else if (command == QStringLiteral("show-panel"))
            self->windows().showPanel();
        else if (command == QStringLiteral("show-settings"))
            self->windows().showSettings();
    };
    return m_instances->terminateOtherInstances();
}

// Tries the shortcut from the current settings and stores the outcome in the model. A later call
// replaces the earlier outcome, which the delayed retry relies on.
void AppDelegate::registerShortcut()
{
    m_model->setHotkeyRegistered(m_model->hotkeys().registerHotkey(m_model->settings().hotkey));
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    const bool askedOthers = terminateOtherInstances();
    if (m_instances && m_instances->handOverFailed()) {
        // Running beside the old copy would make two of them fight over the shortcut.
        std::fputs("wordlark: 실행 중인 Wordlark가 제때 종료되지 않아 새로 시작하지 않습니다. "
                   "잠시 후 다시 실행해 주세요.\n",
                   stderr);
        // Queued because `exit` has no effect before the event loop runs; posted this way, it
        // takes effect once the loop does.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        return;
    }
    buildStatusItem();
    connectWindowCallbacks();
    // The tray icon follows the phase.
    StatusItem* item = m_statusItem.get();
    connect(m_model.get(), &AppModel::phaseChanged, item,
            [item](AppModel::Phase phase) { item->updateStatusIcon(phase); });
    // The signal reports only changes, so the first icon is set by hand.
    item->updateStatusIcon(m_model->phase());
    registerShortcut();
    if (askedOthers) {
        // The old instance may still hold the shortcut for a moment; try once more.
        const QPointer<AppDelegate> self(this);
        m_mainLoop->postDelayed(repeatedRegistrationDelay, [self] {
            if (self)
                self->registerShortcut();
        });
    }

    // Without a tray host the panel is the only way in: it shows at every launch, and its
    // hide button says how to bring it back.
    const bool trayAvailable = StatusItem::trayAvailable();
    if (!trayAvailable)
        windows().setTrayAvailable(false);
    const bool launchedBefore = m_preferences->boolValue(launchedBeforeKey);
    // With a tray, a second launch without arguments opens nothing; a first launch, `--show-panel`
    // or a missing tray opens the panel.
    if (!launchedBefore || arguments.contains(QStringLiteral("--show-panel")) || !trayAvailable) {
        m_preferences->setBool(launchedBeforeKey, true);
        windows().showPanel();
    }
    // Independent of the panel: a first launch with this argument opens both.
    if (arguments.contains(QStringLiteral("--show-settings")))
        windows().showSettings();
}
