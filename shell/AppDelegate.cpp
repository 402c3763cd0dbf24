#include "AppDelegate.h"

#include "HotkeyManager.h"
#include "PlatformSpeechBackend.h"
#include "QtClipboard.h"
#include "QtMainLoop.h"
#include "SpeechTranscriber.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <cstdio>

// Off by default; QT_LOGGING_RULES="wordlark.model.debug=true" traces the model's state.
Q_LOGGING_CATEGORY(lcModel, "wordlark.model", QtWarningMsg)

AppDelegate::Collaborators AppDelegate::defaultCollaborators()
{
    Collaborators c;
    c.mainLoop = std::make_shared<QtMainLoop>();
    c.preferences = std::make_unique<FilePreferencesStore>(FilePreferencesStore::defaultFolder());
    c.hotkeys = std::make_unique<HotkeyManager>(hotkeyId);
    auto backend = std::make_unique<PlatformSpeechBackend>(std::nullopt);
    c.transcriber =
        std::make_unique<SpeechTranscriber>(std::move(backend), finishTimeout, c.mainLoop);
    c.clipboard = std::make_unique<QtClipboard>();
    c.instances = std::make_unique<InstanceGuard>();
    return c;
}

AppDelegate::AppDelegate(Collaborators c, QObject* parent)
    : QObject(parent), m_preferences(std::move(c.preferences)), m_instances(std::move(c.instances)),
      m_mainLoop(std::move(c.mainLoop))
{
    m_model = std::make_unique<AppModel>(SettingsStore(*m_preferences),
                                         HistoryStore(*m_preferences), std::move(c.hotkeys),
                                         std::move(c.transcriber), std::move(c.clipboard));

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

AppDelegate::~AppDelegate() = default;

bool AppDelegate::terminateOtherInstances()
{
    if (!m_instances)
        return false;
    m_instances->onQuitRequested = [] { QCoreApplication::quit(); };
    return m_instances->terminateOtherInstances();
}

void AppDelegate::registerShortcut()
{
    m_model->setHotkeyRegistered(m_model->hotkeys().registerHotkey(m_model->settings().hotkey));
}

void AppDelegate::applicationDidFinishLaunching()
{
    const bool askedOthers = terminateOtherInstances();
    if (m_instances && m_instances->handOverFailed()) {
        // Running beside the old copy would make two of them fight over the shortcut.
        std::fputs("wordlark: 실행 중인 Wordlark가 제때 종료되지 않아 새로 시작하지 않습니다. "
                   "잠시 후 다시 실행해 주세요.\n",
                   stderr);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        return;
    }
    // Menus, the tray icon, the window coordinator and the phase icon join here.
    registerShortcut();
    if (askedOthers) {
        // The old instance may still hold the shortcut for a moment; try once more.
        const QPointer<AppDelegate> self(this);
        m_mainLoop->postDelayed(repeatedRegistrationDelay, [self] {
            if (self)
                self->registerShortcut();
        });
    }
    // The first-run rule and the window flags join here.
}
