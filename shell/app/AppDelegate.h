#pragma once

#include "AppModel.h"
#include "CommandLine.h"
#include "FilePreferencesStore.h"
#include "InstanceGuard.h"
#include "MainLoop.h"
#include "ModelLibrary.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// Builds the application model with its collaborators and runs the launch sequence of the
// desktop program. Owns the model for the life of the process.
class StatusItem;
class WindowCoordinator;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        std::unique_ptr<PreferencesStore> preferences;
        std::unique_ptr<HotkeyRegistering> hotkeys;
        std::unique_ptr<Transcribing> transcriber;
        std::unique_ptr<Clipboard> clipboard;
        // Results put where the user is typing, when the user wants that; none in most tests.
        std::unique_ptr<TextInserting> inserter;
        std::unique_ptr<InstanceGuard> instances;
        std::shared_ptr<MainLoop> mainLoop;
        // The speech models the user can install from the settings window and the panel; none
        // in most tests.
        std::unique_ptr<ModelLibrary> models;
        // Settings saves and dictionary rebuilds on worker threads (see AppModel).
        bool backgroundWork = false;
        // Told whether the user wants the recognizers released while unused, at start and on
        // every change of the settings; none in most tests.
        std::function<void(bool)> releaseModelsWhenIdle;
    };
    // The real ones: the preferences folder, the X11 shortcut with id 1, the live on-device
    // backend with a 2-second finish timeout, the desktop clipboard, the per-user socket.
    static Collaborators defaultCollaborators();

    static constexpr quint32 hotkeyId = 1;
    static constexpr double finishTimeout = 2.0;
    static constexpr double repeatedRegistrationDelay = 1.5;
    static constexpr double panelHideDelay = 2.0;
    static inline const QString launchedBeforeKey = QStringLiteral("launchedBefore");

    explicit AppDelegate(Collaborators collaborators = defaultCollaborators(),
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // Everything after the headless hand-over, which main() decides before any GUI object
    // exists: single instance, tray icon and menu, window routing, shortcut, and the panel or
    // the settings window when the first-run rule or the command line (--show-panel,
    // --show-settings) asks for it.
    void applicationDidFinishLaunching(const CommandLine::Parsed& command = {});

    // The window coordinator, created on first use.
    WindowCoordinator& windows();
    // The tray icon; none before launch.
    StatusItem* statusItem() const { return m_statusItem.get(); }
    // The running program was asked to show itself again.
    void handleReopen();

    // Asks every other running instance to quit normally; true when one was asked. The
    // constructor does this before the model reads settings and history, so that the old copy
    // has written its last changes by then; later calls ask nobody.
    bool terminateOtherInstances();

    // The end of the program after the event loop: waits for settings still being written
    // and, when the last changes could not be saved, says so on stderr and returns a failure
    // status; otherwise returns `status`.
    int finish(int status);
    // What the program does when it is made to exit without returning from main() (the X
    // connection broke and Qt calls exit()): write what is pending, remove the socket.
    void saveBeforeExit();

    AppModel& model() { return *m_model; }

private:
    void registerShortcut();
    void buildStatusItem();
    void connectWindowCallbacks();

    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<InstanceGuard> m_instances;
    std::shared_ptr<MainLoop> m_mainLoop;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<WindowCoordinator> m_windows;
    std::unique_ptr<ModelLibrary> m_models;
    std::unique_ptr<StatusItem> m_statusItem;
    bool m_askedOthers = false;
};
