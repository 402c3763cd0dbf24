#pragma once

#include "AppSettings.h"
#include "Clipboard.h"
#include "DictationText.h"
#include "DictionaryEntryBinding.h"
#include "DictionaryMatcherCache.h"
#include "HistoryStore.h"
#include "HotkeyRegistering.h"
#include "LevelMeter.h"
#include "SettingsSaver.h"
#include "SettingsStore.h"
#include "StorageProblems.h"
#include "TextInserting.h"
#include "Transcribing.h"
#include "TranscriptHistory.h"
#include "WordDictionary.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// The application's one controller: runs dictation through four phases and owns everything
// the user sees (phase, live text, notice, history, settings). Every observable property
// notifies on each assignment, also when the new value equals the old one.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // How much of `text`, from its start, is final: during a dictation the finished sentences
    // (in UTF-16 code units), while the rest is the recognizer's live guess that may still
    // change; all of it otherwise. Changes only with `text`.
    Q_PROPERTY(int settledLength READ settledLength NOTIFY textChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    // The text Wordlark put on the clipboard last (a result or a saved dictation), empty before
    // the first copy. Whatever says "copied" is about this text: the notice under `text` says it
    // only while the two are the same.
    Q_PROPERTY(QString copiedText READ copiedText NOTIFY copiedTextChanged)
    // Whether the notice reports a failure (drawn as a warning) or is a tip or confirmation.
    Q_PROPERTY(NoticeKind noticeKind READ noticeKind NOTIFY noticeChanged)
    // What the notice is about, where the views offer a remedy for it or it ends by itself.
    Q_PROPERTY(NoticeCause noticeCause READ noticeCause NOTIFY noticeChanged)
    Q_PROPERTY(bool hotkeyRegistered READ hotkeyRegistered WRITE setHotkeyRegistered NOTIFY
                   hotkeyRegisteredChanged)
    Q_PROPERTY(HotkeyRoute hotkeyRoute READ hotkeyRoute NOTIFY hotkeyRouteChanged)
    Q_PROPERTY(QString hotkeyTrigger READ hotkeyTrigger NOTIFY hotkeyRouteChanged)
    Q_PROPERTY(bool showingHistory READ showingHistory WRITE setShowingHistory NOTIFY
                   showingHistoryChanged)
    Q_PROPERTY(AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(TranscriptHistory history READ history NOTIFY historyChanged)
    Q_PROPERTY(LevelMeter* meter READ meter CONSTANT)
    // Why settings or history are not on disk as the user sees them (a file that could not be
    // read, a failed save), naming the file; empty once a later save succeeds.
    Q_PROPERTY(QString storageProblem READ storageProblem NOTIFY storageProblemChanged)
    // Why results come without punctuation and written spelling (the second recognition pass
    // has no usable model), or empty. Shown in the settings window, not at every dictation.
    Q_PROPERTY(QString secondPassNotice READ secondPassNotice NOTIFY secondPassNoticeChanged)

public:
    // Capitalised so that QML can name them.
    enum class Phase { Idle, Starting, Listening, Finishing };
    Q_ENUM(Phase)
    enum class DictionaryRejection { Empty, Duplicate };
    Q_ENUM(DictionaryRejection)
    enum class HotkeyRoute {
        KeyGrab = int(HotkeyRegistering::Route::KeyGrab),
        DesktopService = int(HotkeyRegistering::Route::DesktopService),
        Unavailable = int(HotkeyRegistering::Route::Unavailable)
    };
    Q_ENUM(HotkeyRoute)
    enum class NoticeKind { Tip, Failure };
    Q_ENUM(NoticeKind)
    enum class NoticeCause {
        Other,
        NoMicrophone,     // the sound server has no usable input
        ModelMissing,     // no speech model is installed
        ModelDownloading, // its download still runs; the notice follows its progress
    };
    Q_ENUM(NoticeCause)

    using Clock = std::function<QDateTime()>;

    static QString nothingRecognizedNotice();
    static QString copiedNotice();
    static QString duplicateEntryMessage();

    AppModel(SettingsStore store, HistoryStore historyStore,
             std::unique_ptr<HotkeyRegistering> hotkeys, std::unique_ptr<Transcribing> transcriber,
             std::unique_ptr<Clipboard> pasteboard, Clock now = {}, QObject* parent = nullptr);
    ~AppModel() override;

    // Saving the settings and rebuilding the dictionary's matcher move to worker threads, so
    // that editing a large dictionary keeps the main thread free. Until then both happen at
    // once, which keeps a model under test deterministic. Destroying the model waits for the
    // last save.
    void enableBackgroundWork();
    // Waits until every accepted settings save is on disk.
    void flushSettings();
    // Where results go when the user wants them inserted at the cursor; without one that
    // setting does nothing.
    void setTextInserter(std::unique_ptr<TextInserting> inserter);

    Phase phase() const { return m_phase; }
    QString text() const { return m_text; }
    void setText(const QString& text);
    int settledLength() const { return int(m_settledLength); }
    std::optional<QString> notice() const { return m_notice; }
    QString noticeText() const { return m_notice.value_or(QString()); }
    bool hasNotice() const { return m_notice.has_value(); }
    QString copiedText() const { return m_copiedText; }
    NoticeKind noticeKind() const { return m_noticeKind; }
    NoticeCause noticeCause() const { return m_noticeCause; }
    // Whether the speech model dictation needs is missing, and how far its download is (empty
    // when none runs); told by whoever manages the models. A start while the download runs
    // says so with its progress; a notice about the missing model goes once it is there, and
    // one about the download once it has ended.
    void setSpeechModelState(bool missing, const QString& downloadProgress);
    static QString downloadRunningNotice(const QString& progress);
    bool hotkeyRegistered() const { return m_hotkeyRegistered; }
    void setHotkeyRegistered(bool registered);
    HotkeyRoute hotkeyRoute() const { return HotkeyRoute(m_hotkeys->route()); }
    QString hotkeyTrigger() const { return m_hotkeys->triggerDescription(); }
    bool showingHistory() const { return m_showingHistory; }
    void setShowingHistory(bool showing);
    AppSettings settings() const { return m_settings; }
    void setSettings(const AppSettings& settings);
    TranscriptHistory history() const { return m_history; }
    std::optional<QUuid> currentEntryID() const { return m_currentEntryID; }
    LevelMeter* meter() const { return m_meter.get(); }
    QString storageProblem() const;
    QString secondPassNotice() const
    {
        return m_transcriber->secondPassNotice().value_or(QString());
    }
    // The problem of the settings or history save that failed last, when no later save of the
    // same document succeeded: changes that are not on disk. Nothing when all are saved.
    std::optional<QString> unsavedChanges() const;
    // The largest settings document the store keeps, for refusing an import that would not fit.
    qint64 maximumSettingsSize() const { return m_store.maximumDocumentSize(); }
    // The matcher of the dictionary as it is now; built at once if the worker has not caught
    // up with the latest change yet.
    const WordDictionary::Matcher& matcher() const;
    HotkeyRegistering& hotkeys() const { return *m_hotkeys; }
    Transcribing& transcriber() const { return *m_transcriber; }

    // Set by the shell; called on the main thread, each only when set.
    std::function<void()> onStarted;
    std::function<void()> onAutoCopied;
    std::function<void()> onResultReady;
    std::function<void()> onCompactPanelChanged;

    Q_INVOKABLE void toggle();
    // The global shortcut. Pressed and released: a toggle, or with hold-to-talk the start and
    // the end of one dictation.
    void hotkeyPressed();
    void hotkeyReleased();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void copyHistory(const QUuid& id);
    Q_INVOKABLE void deleteHistory(const QUuid& id);
    Q_INVOKABLE void clearHistory();
    std::optional<DictionaryRejection> dictionaryRejection(const QString& spoken) const;
    Q_INVOKABLE bool addDictionaryEntry(const QString& spoken, const QString& written,
                                        const QString& category);
    // A read-and-write accessor of one entry, tied to its id; see DictionaryEntryBinding.
    std::unique_ptr<DictionaryEntryBinding> dictionaryBinding(const DictionaryEntry& entry);

Q_SIGNALS:
    void phaseChanged(AppModel::Phase phase);
    void textChanged(const QString& text);
    void noticeChanged();
    void copiedTextChanged();
    void hotkeyRegisteredChanged(bool registered);
    void hotkeyRouteChanged();
    void showingHistoryChanged(bool showing);
    void settingsChanged();
    void historyChanged();
    void storageProblemChanged();
    void secondPassNoticeChanged();

private:
    void setPhase(Phase phase);
    void setTranscript(const QString& text, qsizetype settledLength);
    qsizetype settledLengthOf(const QString& shown);
    void setNotice(const std::optional<QString>& notice, NoticeKind kind = NoticeKind::Tip,
                   NoticeCause cause = NoticeCause::Other);
    void setFailure(const QString& message, std::optional<TranscriberFailure> failure);
    void setHistory(const TranscriptHistory& history);
    void beginDictation();
    void handlePartial(const QString& partial);
    void handleFinish(const QString& finalText, const std::optional<QString>& failure);
    void putOnClipboard(const QString& text);
    void noteCopied(const QString& text);
    void insertResult(const QString& text);
    // Which rewriting steps the settings switch on, for partials and finals alike.
    DictationText::Steps textSteps() const;
    void setStorageProblems(const QString& settingsProblem, const QString& historyProblem);
    void settingsWritten(const QString& problem);

    SettingsStore m_store;
    HistoryStore m_historyStore;
    std::unique_ptr<HotkeyRegistering> m_hotkeys;
    std::unique_ptr<Transcribing> m_transcriber;
    std::unique_ptr<Clipboard> m_pasteboard;
    std::unique_ptr<TextInserting> m_inserter;
    Clock m_now;

    AppSettings m_settings;
    Phase m_phase = Phase::Idle;
    QString m_text;
    qsizetype m_settledLength = 0;
    // The finished sentences of the running dictation as the recognizer gave them, and as
    // shown (with the dictionary applied), kept while they stay the same.
    QString m_settledSource;
    QString m_settledShown;
    quint64 m_settledRevision = 0;
    DictationText::Steps m_settledSteps;
    std::optional<QString> m_notice;
    QString m_copiedText;
    NoticeKind m_noticeKind = NoticeKind::Tip;
    NoticeCause m_noticeCause = NoticeCause::Other;
    QString m_modelDownload;
    bool m_hotkeyRegistered = true;
    TranscriptHistory m_history;
    bool m_showingHistory = false;
    std::optional<QUuid> m_currentEntryID;
    // Hold-to-talk: the running dictation was started by holding the shortcut, and its release
    // came before the recognizer was listening.
    bool m_heldDictation = false;
    bool m_finishWhenListening = false;
    StorageProblems m_storage;
    std::unique_ptr<LevelMeter> m_meter;
    std::unique_ptr<SettingsSaver> m_saver;
    bool m_backgroundWork = false;
    DictionaryMatcherCache* m_matchers = nullptr;
};

Q_DECLARE_METATYPE(AppSettings)
Q_DECLARE_METATYPE(TranscriptHistory)
