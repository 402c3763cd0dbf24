#include "AppDelegate.h"
#include "DetachedWorkers.h"

#include "HotkeyManager.h"
#include "ModelInstaller.h"
#include "ModelLibrary.h"
#include "QtClipboard.h"
#include "QtMainLoop.h"
#include "SherpaSpeechBackend.h"
#include "SherpaStreamingSession.h"
#include "SpeechTranscriber.h"
#include "StatusItem.h"
#include "TextInserter.h"
#include "WindowCoordinator.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace {

// The delegate of this process while it lives, for the exit handler.
AppDelegate* liveDelegate = nullptr;

void saveOnExit()
{
    AppDelegate* delegate = std::exchange(liveDelegate, nullptr);
    if (!delegate)
        return;
    delegate->saveBeforeExit();
    // The static destructors that follow would tear the recognizer library down under a worker
    // still inside it.
    if (!DetachedWorkers::waitForAll(DetachedWorkers::exitWaitMilliseconds)) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void reportUnsaved(const QString& problem)
{
    std::fprintf(stderr, "wordlark: 마지막 변경 내용을 저장하지 못했습니다. %s\n",
                 problem.toLocal8Bit().constData());
}

// Says why on stderr and ends the program with a failure once its event loop runs.
void refuseToStart(const char* reason)
{
    std::fputs(reason, stderr);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace

// Off by default; QT_LOGGING_RULES="wordlark.model.debug=true" traces the model's state.
Q_LOGGING_CATEGORY(lcModel, "wordlark.model", QtWarningMsg)

AppDelegate::Collaborators AppDelegate::defaultCollaborators()
{
    Collaborators c;
    c.mainLoop = std::make_shared<QtMainLoop>();
    c.preferences = std::make_unique<FilePreferencesStore>(FilePreferencesStore::defaultFolder());
    c.hotkeys = std::make_unique<HotkeyManager>(hotkeyId);
    auto backend = std::make_unique<SherpaSpeechBackend>(std::nullopt);
    // The model is checked and loaded now, so that the first press does not wait for it.
    backend->keepModelReady();
    c.releaseModelsWhenIdle = [b = backend.get()](bool on) { b->setReleaseModelsWhenIdle(on); };
    c.transcriber =
        std::make_unique<SpeechTranscriber>(std::move(backend), finishTimeout, c.mainLoop);
    c.clipboard = std::make_unique<QtClipboard>();
    c.inserter = std::make_unique<TextInserter>();
    c.instances = std::make_unique<InstanceGuard>();
    c.models = std::make_unique<ModelLibrary>(
        std::make_unique<ModelInstaller>(ModelInstaller::defaultServices()));
    c.backgroundWork = true;
    return c;
}

AppDelegate::AppDelegate(Collaborators c, QObject* parent)
    : QObject(parent), m_preferences(std::move(c.preferences)), m_instances(std::move(c.instances)),
      m_mainLoop(std::move(c.mainLoop)), m_models(std::move(c.models))
{
    // Take over first, then read: the running copy writes its last changes before it lets go,
    // and whatever it wrote before is what this copy loads and later saves over.
    m_askedOthers = terminateOtherInstances();
    m_model = std::make_unique<AppModel>(SettingsStore(*m_preferences),
                                         HistoryStore(*m_preferences), std::move(c.hotkeys),
                                         std::move(c.transcriber), std::move(c.clipboard));
    if (c.inserter)
        m_model->setTextInserter(std::move(c.inserter));
    if (c.backgroundWork)
        m_model->enableBackgroundWork();
    if (c.releaseModelsWhenIdle) {
        // The backend lives as long as the model that owns it.
        const auto apply = [model = m_model.get(), release = std::move(c.releaseModelsWhenIdle)] {
            release(model->settings().releaseModelsWhenIdle);
        };
        apply();
        connect(m_model.get(), &AppModel::settingsChanged, this, apply);
    }

    AppModel* model = m_model.get();
    connect(model, &AppModel::phaseChanged, this,
            [](AppModel::Phase phase) { qCDebug(lcModel) << "phase" << phase; });
    connect(model, &AppModel::noticeChanged, this,
            [model] { qCDebug(lcModel).noquote() << "notice" << model->noticeText(); });
    connect(model, &AppModel::hotkeyRegisteredChanged, this, [model](bool registered) {
        qCDebug(lcModel).noquote() << "hotkey" << model->settings().hotkey.displayString()
                                   << (registered ? "registered" : "refused");
    });

    // Qt's X11 plugin ends the process with exit() when the display connection breaks (every
    // logout on Xwayland): the exit handler still gets to write the last changes.
    static const bool exitHandlerInstalled = std::atexit(saveOnExit) == 0;
    Q_UNUSED(exitHandlerInstalled);
    liveDelegate = this;
}

int AppDelegate::finish(int status)
{
    if (liveDelegate == this)
        liveDelegate = nullptr;
    m_model->flushSettings();
    if (const std::optional<QString> unsaved = m_model->unsavedChanges()) {
        reportUnsaved(*unsaved);
        return status != 0 ? status : 1;
    }
    return status;
}

void AppDelegate::saveBeforeExit()
{
    m_model->flushSettings();
    if (m_instances)
        m_instances->release();
    if (const std::optional<QString> unsaved = m_model->unsavedChanges())
        reportUnsaved(*unsaved);
}

AppDelegate::~AppDelegate()
{
    if (liveDelegate == this)
        liveDelegate = nullptr;
    // The model's callbacks point into the windows and the tray; they go first.
    m_model->onStarted = nullptr;
    m_model->onAutoCopied = nullptr;
    m_model->onResultReady = nullptr;
    m_statusItem.reset();
    m_windows.reset();
    m_models.reset();
}

WindowCoordinator& AppDelegate::windows()
{
    if (!m_windows) {
        m_windows = std::make_unique<WindowCoordinator>(*m_model, *m_preferences, m_mainLoop,
                                                        panelHideDelay);
        m_windows->setModelLibrary(m_models.get());
    }
    return *m_windows;
}

void AppDelegate::handleReopen()
{
    windows().showPanelForUser();
}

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
    actions.openHistory = later([](AppDelegate& d) {
        if (d.model().phase() != AppModel::Phase::Idle)
            d.windows().showPanelForUser();
        else
            d.windows().showHistory();
    });
    actions.toggleAutoCopy = later([](AppDelegate& d) {
        AppSettings settings = d.model().settings();
        settings.autoCopy = !settings.autoCopy;
        d.model().setSettings(settings);
    });
    actions.toggleInsertAtCursor = later([](AppDelegate& d) {
        AppSettings settings = d.model().settings();
        settings.insertAtCursor = !settings.insertAtCursor;
        d.model().setSettings(settings);
    });
    actions.openPanel = later([](AppDelegate& d) { d.windows().showPanelForUser(); });
    actions.openSettings = later([](AppDelegate& d) { d.windows().showSettings(); });
    actions.quit = [] { QCoreApplication::quit(); };
    m_statusItem = std::make_unique<StatusItem>(*m_model, std::move(actions));
    m_statusItem->onActivated = later([](AppDelegate& d) { d.handleReopen(); });
}

bool AppDelegate::terminateOtherInstances()
{
    if (!m_instances)
        return false;
    const QPointer<AppDelegate> self(this);
    m_instances->onQuitRequested = [] { QCoreApplication::quit(); };
    // The new copy reads settings and history once this copy lets go: everything changed here
    // must be on disk by then.
    m_instances->beforeHandOver = [self] {
        if (self && self->m_model)
            self->m_model->flushSettings();
    };
    // Another start that only wants something of this copy (a desktop's own shortcut bound
    // to `wordlark --toggle`, the launcher's `--show-panel`).
    m_instances->onCommand = [self](InstanceCommand command) {
        if (!self || !self->m_model)
            return;
        switch (command) {
        case InstanceCommand::Toggle:
            self->m_model->toggle();
            break;
        case InstanceCommand::ShowPanel:
            self->windows().showPanelForUser();
            break;
        case InstanceCommand::ShowSettings:
            self->windows().showSettings();
            break;
        }
    };
    return m_instances->terminateOtherInstances();
}

void AppDelegate::registerShortcut()
{
    m_model->setHotkeyRegistered(m_model->hotkeys().registerHotkey(m_model->settings().hotkey));
}

void AppDelegate::applicationDidFinishLaunching(const CommandLine::Parsed& command)
{
    const bool askedOthers = m_askedOthers;
    if (m_instances && m_instances->noSafeFolder()) {
        refuseToStart("wordlark: 실행 중인 Wordlark를 알아볼 안전한 폴더가 없어서 시작하지 "
                      "않습니다. XDG_RUNTIME_DIR을 설정하거나 ~/.cache/wordlark 폴더가 "
                      "내 것이고 나만 열 수 있는지 확인해 주세요.\n");
        return;
    }
    if (m_instances && m_instances->handOverFailed()) {
        // Running beside the old copy would make two of them fight over the shortcut.
        refuseToStart("wordlark: 실행 중인 Wordlark가 제때 종료되지 않아 새로 시작하지 "
                      "않습니다. 잠시 후 다시 실행해 주세요.\n");
        return;
    }
    buildStatusItem();
    connectWindowCallbacks();
    // The tray icon follows the phase.
    StatusItem* item = m_statusItem.get();
    connect(m_model.get(), &AppModel::phaseChanged, item,
            [item](AppModel::Phase phase) { item->updateStatusIcon(phase); });
    item->updateStatusIcon(m_model->phase());
    // A model download's progress, or why it failed, shows in the tray icon's tooltip; the
    // model hears whether dictation has its speech model.
    if (ModelLibrary* models = m_models.get()) {
        const auto showModelState = [item, models] { item->setProgressText(models->trayLine()); };
        connect(models, &ModelLibrary::summaryChanged, item, showModelState);
        showModelState();
        models->keepInformed(*m_model);
    }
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
    const bool askedForPanel = command.showPanel;
    if (!launchedBefore || askedForPanel || !trayAvailable) {
        m_preferences->setBool(launchedBeforeKey, true);
        // Shown by itself (the first start, no tray), it leaves the keyboard to the desktop.
        if (askedForPanel)
            windows().showPanelForUser();
        else
            windows().showPanel();
    }
    if (command.showSettings)
        windows().showSettings();
    // So that the first press shows the panel as fast as every later one.
    windows().preparePanel();
}
