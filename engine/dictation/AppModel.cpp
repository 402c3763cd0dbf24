/*
 * Runs a dictation from the shortcut or toggle to the finished text, and keeps the state the panel
 * draws. The phase is the gate: toggle and the hotkey handlers move it on, and callbacks from the
 * transcriber are dropped when they arrive in a phase they do not belong to. Recognized text
 * passes through the dictionary rewriting, then goes to the history, the cursor or the clipboard.
 * Settings and history changes go through setSettings and setHistory, which notify first and save
 * only a real difference. Save failures come back through setStorageProblems and appear as a
 * notice.
 */
#include "AppModel.h"

#include "DictationText.h"
#include "TextUnicode.h"

#include <algorithm>

#include <utility>

QString AppModel::nothingRecognizedNotice()
{
    return QStringLiteral("인식된 내용이 없습니다.");
}

// The wording also serves as a marker: noteCopied compares the current notice with this text to
// decide whether an earlier "copied" has to go.
QString AppModel::copiedNotice()
{
    return QStringLiteral("클립보드에 복사했습니다.");
}

QString AppModel::duplicateEntryMessage()
{
    return QStringLiteral("이미 등록한 표현입니다. 아래 목록에서 고칠 수 있습니다.");
}

// An empty clock falls back to the current UTC time. The shortcut is not registered here;
// setSettings registers it only when the hotkey changes.
AppModel::AppModel(SettingsStore store, HistoryStore historyStore,
                   std::unique_ptr<HotkeyRegistering> hotkeys,
                   std::unique_ptr<Transcribing> transcriber, std::unique_ptr<Clipboard> pasteboard,
                   Clock now, QObject* parent)
    : QObject(parent), m_store(store), m_historyStore(historyStore), m_hotkeys(std::move(hotkeys)),
      m_transcriber(std::move(transcriber)), m_pasteboard(std::move(pasteboard)),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_meter(std::make_unique<LevelMeter>())
{
    m_history = m_historyStore.load();
    // The initial settings run no change handling: nothing is saved, nothing is called.
    m_settings = m_store.load();
    // Needs the loaded settings, because the first matcher comes from their dictionary. The cache
    // is a QObject child of the model, so it is deleted with the base class, after the model's own
    // members.
    m_matchers = new DictionaryMatcherCache(m_settings.dictionary, this);
    // A document that could not be read is said at once; it stays untouched on disk.
    m_storage.settings = m_store.problem();
    m_storage.history = m_historyStore.problem();
    if (!storageProblem().isEmpty()) {
        // Set directly rather than through setNotice, since nothing can be connected to the
        // signals during construction.
        m_notice = storageProblem();
        m_noticeKind = NoticeKind::Failure;
    }

    // Collaborators outlive nothing of ours, but a callback may still be queued when the model
    // goes: each one checks that the model is still there.
    const QPointer<AppModel> self(this);
    m_hotkeys->onFire = [self] {
        if (self)
            self->hotkeyPressed();
    };
    m_hotkeys->onRelease = [self] {
        if (self)
            self->hotkeyReleased();
    };
    m_hotkeys->onRegisteredChanged = [self](bool registered) {
        if (self)
            self->setHotkeyRegistered(registered);
    };
    m_hotkeys->onRouteChanged = [self] {
        if (self)
            Q_EMIT self->hotkeyRouteChanged();
    };
    m_transcriber->onPartial = [self](const QString& partial) {
        if (self)
            self->handlePartial(partial);
    };
    m_transcriber->onLevel = [self](double level) {
        if (self && self->m_phase == Phase::Listening)
            self->m_meter->setLevel(level);
    };
    m_transcriber->onFinish = [self](const QString& text, const std::optional<QString>& failure) {
        if (self)
            self->handleFinish(text, failure);
    };
    // The argument is ignored because secondPassNotice() asks the transcriber for the current text
    // whenever the property is read.
    m_transcriber->onSecondPassNotice = [self](const std::optional<QString>&) {
        if (self)
            Q_EMIT self->secondPassNoticeChanged();
    };
    m_transcriber->onInputFallback = [self](const QString& message) {
        // About the dictation that is running; it stays beside its result.
        if (self && (self->m_phase == Phase::Starting || self->m_phase == Phase::Listening ||
                     self->m_phase == Phase::Finishing))
            self->setNotice(message);
    };
}

void AppModel::enableBackgroundWork()
{
    // A second call must not replace the saver that may still hold accepted saves.
    if (m_backgroundWork)
        return;
    m_backgroundWork = true;
    const QPointer<AppModel> self(this);
    // The outcome is queued to the model's event loop, so settingsWritten runs there some time
    // after the save, not at the moment of writing.
    m_saver = std::make_unique<SettingsSaver>(m_store, [self](const QString& problem) {
        QMetaObject::invokeMethod(
            self.get(),
            [self, problem] {
                if (self)
                    self->settingsWritten(problem);
            },
            Qt::QueuedConnection);
    });
    m_matchers->buildInBackground();
}

void AppModel::setTextInserter(std::unique_ptr<TextInserting> inserter)
{
    m_inserter = std::move(inserter);
}

// Without a saver there is nothing to wait for, as setSettings then writes before it returns. The
// check on written() matters after a failed load: reporting an outcome when nothing was written
// could erase the load problem the constructor recorded.
void AppModel::flushSettings()
{
    if (m_saver) {
        m_saver->flush();
        // The queued report may not have arrived yet; the saver knows the outcome now.
        if (m_saver->written() > 0)
            settingsWritten(m_saver->lastProblem());
    }
}

QString AppModel::storageProblem() const
{
    return m_storage.text();
}

std::optional<QString> AppModel::unsavedChanges() const
{
    return m_storage.unsavedChanges();
}

void AppModel::settingsWritten(const QString& problem)
{
    // The flag means that changes are not on disk, which differs from having a problem text: a
    // document that failed to load gives the constructor a text but no unsaved change.
    m_storage.settingsUnsaved = !problem.isEmpty();
    setStorageProblems(problem, m_storage.history);
}

void AppModel::setStorageProblems(const QString& settingsProblem, const QString& historyProblem)
{
    // Taken before the fields change, because storageProblem() is computed from them. When the
    // combined text stays the same, nothing is signalled, so a save that keeps failing the same
    // way does not bring back a notice that has since been replaced.
    const QString old = storageProblem();
    m_storage.settings = settingsProblem;
    m_storage.history = historyProblem;
    const QString now = storageProblem();
    if (now == old)
        return;
    Q_EMIT storageProblemChanged();
    // The panel shows it as its notice; a notice that only said the old problem goes with it.
    if (!now.isEmpty())
        setNotice(now, NoticeKind::Failure);
    else if (m_notice == old)
        setNotice(std::nullopt);
}

DictationText::Steps AppModel::textSteps() const
{
    // Filled by position: the order must match the fields of DictationText::Steps, numbers first
    // and punctuation second.
    return {m_settings.numbersAsDigits, m_settings.spokenPunctuation};
}

const WordDictionary::Matcher& AppModel::matcher() const
{
    return m_matchers->matcher();
}

// The QPointer checks in the callbacks do not help during destruction: a QPointer to the model
// becomes null only in the QObject destructor, after the members are gone. Clearing the callbacks
// here closes that gap.
AppModel::~AppModel()
{
    // The collaborators die with the model; make sure none of them calls back into it.
    m_hotkeys->onFire = nullptr;
    m_hotkeys->onRelease = nullptr;
    m_hotkeys->onRegisteredChanged = nullptr;
    m_hotkeys->onRouteChanged = nullptr;
    m_transcriber->onPartial = nullptr;
    m_transcriber->onLevel = nullptr;
    m_transcriber->onFinish = nullptr;
    m_transcriber->onSecondPassNotice = nullptr;
    m_transcriber->onInputFallback = nullptr;
}

void AppModel::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT phaseChanged(m_phase);
}

// Text set this way counts as settled to its end; only handlePartial passes a shorter length.
void AppModel::setText(const QString& text)
{
    setTranscript(text, text.size());
}

void AppModel::setTranscript(const QString& text, qsizetype settledLength)
{
    // Kept for the comparison below: assigning the same text again still signals, but leaves the
    // notice in place.
    const QString old = m_text;
    m_text = text;
    m_settledLength = std::clamp<qsizetype>(settledLength, 0, m_text.size());
    Q_EMIT textChanged(m_text);
    // Editing the result removes a notice such as "copied"; live text during dictation does not.
    if (m_phase == Phase::Idle && m_text != old)
        setNotice(std::nullopt);
}

void AppModel::setNotice(const std::optional<QString>& notice, NoticeKind kind, NoticeCause cause)
{
    m_notice = notice;
    // Clearing the notice also resets kind and cause, so setSpeechModelState cannot act on the
    // cause of a notice that is gone.
    m_noticeKind = notice ? kind : NoticeKind::Tip;
    m_noticeCause = notice ? cause : NoticeCause::Other;
    Q_EMIT noticeChanged();
}

// Turns the failure into a cause the views can act on. An unsupported model while a download runs
// is shown as a tip with the progress, and the given message is dropped.
void AppModel::setFailure(const QString& message, std::optional<TranscriberFailure> failure)
{
    NoticeCause cause = NoticeCause::Other;
    if (failure == TranscriberFailure::noMicrophone)
        cause = NoticeCause::NoMicrophone;
    if (failure == TranscriberFailure::onDeviceUnsupported) {
        // Not missing for long: the download that brings it is under way.
        if (!m_modelDownload.isEmpty()) {
            setNotice(downloadRunningNotice(m_modelDownload), NoticeKind::Tip,
                      NoticeCause::ModelDownloading);
            return;
        }
        cause = NoticeCause::ModelMissing;
    }
    setNotice(message, NoticeKind::Failure, cause);
}

// The same progress must give the same text, because setSpeechModelState compares it with the
// notice to see whether anything moved.
QString AppModel::downloadRunningNotice(const QString& progress)
{
    return QStringLiteral("음성 인식 모델을 아직 내려받고 있습니다: %1. 다 받으면 받아쓸 수 "
                          "있습니다.")
        .arg(progress);
}

void AppModel::setSpeechModelState(bool missing, const QString& downloadProgress)
{
    // Stored even when no notice is shown, since setFailure reads it at the next failed start.
    m_modelDownload = downloadProgress;
    if (!m_notice)
        return;
    // A "model missing" notice stays while the model is missing, even if a download begins; only
    // one that already speaks of the download follows the progress. If the progress goes from 40 %
    // to 40 %, no branch applies and nothing is signalled.
    if (m_noticeCause == NoticeCause::ModelMissing && !missing)
        setNotice(std::nullopt);
    else if (m_noticeCause == NoticeCause::ModelDownloading && downloadProgress.isEmpty())
        setNotice(std::nullopt);
    else if (m_noticeCause == NoticeCause::ModelDownloading &&
             *m_notice != downloadRunningNotice(downloadProgress))
        setNotice(downloadRunningNotice(downloadProgress), NoticeKind::Tip,
                  NoticeCause::ModelDownloading);
}

// Only records and announces the state; the registration itself is done by m_hotkeys.
void AppModel::setHotkeyRegistered(bool registered)
{
    m_hotkeyRegistered = registered;
    Q_EMIT hotkeyRegisteredChanged(m_hotkeyRegistered);
}

void AppModel::setShowingHistory(bool showing)
{
    m_showingHistory = showing;
    Q_EMIT showingHistoryChanged(m_showingHistory);
}

void AppModel::setSettings(const AppSettings& settings)
{
    // The old value decides what follows: a save for any difference, and the matcher, shortcut and
    // panel only when their own part changed. A new theme of side effects belongs below the
    // equality check, or it would run on each assignment.
    const AppSettings old = m_settings;
    m_settings = settings;
    Q_EMIT settingsChanged();
    if (m_settings == old)
        return;
    if (m_saver) {
        m_saver->save(m_settings);
    } else {
        m_store.save(m_settings);
        settingsWritten(m_store.problem());
    }
    if (m_settings.dictionary != old.dictionary)
        m_matchers->dictionaryChanged(m_settings.dictionary);
    if (m_settings.hotkey != old.hotkey)
        setHotkeyRegistered(m_hotkeys->registerHotkey(m_settings.hotkey));
    if (m_settings.compactPanel != old.compactPanel && onCompactPanelChanged)
        onCompactPanelChanged();
}

void AppModel::setHistory(const TranscriptHistory& history)
{
    const TranscriptHistory old = m_history;
    m_history = history;
    Q_EMIT historyChanged();
    if (!(m_history == old)) {
        // History is written at once on the calling thread, also after enableBackgroundWork. The
        // unsaved flag is set before setStorageProblems, so whoever hears its signal sees both in
        // step.
        m_storage.historyUnsaved = !m_historyStore.save(m_history);
        setStorageProblems(m_storage.settings, m_historyStore.problem());
    }
}

void AppModel::toggle()
{
    switch (m_phase) {
    case Phase::Idle:
        beginDictation();
        break;
    case Phase::Listening:
        // The phase changes before stop(): if the transcriber finished within that call,
        // handleFinish would set Idle, and the reverse order would overwrite it with Finishing.
        setPhase(Phase::Finishing);
        m_transcriber->stop();
        break;
    case Phase::Starting:
    case Phase::Finishing:
        break;
    }
}

void AppModel::hotkeyPressed()
{
    // Hold-to-talk needs a release to end the dictation. Where the shortcut's route reports none,
    // each press toggles instead.
    if (!m_settings.holdToTalk || !m_hotkeys->reportsRelease()) {
        toggle();
        return;
    }
    switch (m_phase) {
    case Phase::Idle:
        beginDictation();
        // Set after beginDictation, which clears it. A start refused within that call is already
        // back in Idle, and its release must then do nothing.
        m_heldDictation = m_phase != Phase::Idle;
        break;
    // A repeated press during a held dictation is ignored; only the release ends it.
    case Phase::Listening:
        // Started some other way (the menu, --toggle): the shortcut still ends it.
        if (!m_heldDictation)
            toggle();
        break;
    case Phase::Starting:
    case Phase::Finishing:
        break;
    }
}

void AppModel::hotkeyReleased()
{
    // The flag decides, not the setting, so switching hold-to-talk off while the key is down still
    // lets the release end the dictation.
    if (!m_heldDictation)
        return;
    m_heldDictation = false;
    if (m_phase == Phase::Listening)
        toggle();
    else if (m_phase == Phase::Starting)
        m_finishWhenListening = true; // everything captured so far still counts
}

void AppModel::beginDictation()
{
    m_heldDictation = false;
    m_finishWhenListening = false;
    // Leaving Idle first makes a second toggle ineffective while the permission answer is pending.
    setPhase(Phase::Starting);
    setText(QString());
    setNotice(std::nullopt);
    setShowingHistory(false);
    // Until a result exists there is no entry to correct. With the old id kept, copy() during this
    // dictation would write live text into the previous history entry, and a late insertion
    // failure would be shown for the wrong result.
    m_currentEntryID.reset();
    if (onStarted)
        onStarted();

    const QPointer<AppModel> self(this);
    // The answer may come during this call or later, so the dictation stays in Starting until
    // then.
    m_transcriber->requestPermissions([self](std::optional<TranscriberFailure> refused) {
        if (!self)
            return;
        if (refused) {
            self->m_heldDictation = false;
            self->m_finishWhenListening = false;
            self->setPhase(Phase::Idle);
            self->setFailure(message(*refused), refused);
            return;
        }
        // The dictionary as it is now, not as it was at the toggle.
        const QStringList hints = WordDictionary::spokenForms(self->m_settings.dictionary);
        self->m_transcriber->setInputSource(self->m_settings.microphone.source,
                                            self->m_settings.microphone.description);
        if (const auto problem = self->m_transcriber->startOrProblem(hints)) {
            self->m_heldDictation = false;
            self->m_finishWhenListening = false;
            self->setPhase(Phase::Idle);
            self->setFailure(problem->message, problem->failure);
            return;
        }
        self->setPhase(Phase::Listening);
        // A short hold ends here: pressed, released during Starting, flag set, now Listening, then
        // toggle() moves to Finishing and stops. The exchange clears the flag so that it cannot
        // end the next dictation.
        if (std::exchange(self->m_finishWhenListening, false))
            self->toggle();
    });
}

void AppModel::handlePartial(const QString& partial)
{
    // Partials still count while finishing, but one that arrives after the result must not
    // overwrite it.
    if (m_phase != Phase::Listening && m_phase != Phase::Finishing)
        return;
    const QString shown = DictationText::rewrite(partial, matcher(), textSteps());
    setTranscript(shown, settledLengthOf(shown));
}

// Measures how much of the shown text comes from finished sentences. The length is counted in the
// rewritten text, because the dictionary can make it longer or shorter than what the recognizer
// gave.
qsizetype AppModel::settledLengthOf(const QString& shown)
{
    const QString settled = m_transcriber->settledText();
    if (settled.isEmpty())
        return 0;
    const WordDictionary::Matcher& current = matcher();
    const DictationText::Steps steps = textSteps();
    // Partials come often while finished sentences change rarely, so their rewriting is reused
    // until the source, the dictionary's revision or a rewriting step changes. A new setting that
    // affects rewriting has to join this comparison.
    if (settled != m_settledSource || m_settledRevision != m_matchers->revision() ||
        steps.numbersAsDigits != m_settledSteps.numbersAsDigits ||
        steps.spokenPunctuation != m_settledSteps.spokenPunctuation) {
        m_settledSource = settled;
        m_settledShown = DictationText::rewrite(settled, current, steps);
        m_settledRevision = m_matchers->revision();
        m_settledSteps = steps;
    }
    if (shown.startsWith(m_settledShown))
        return m_settledShown.size();
    // A dictionary word that runs on into the live part: settled is only what both share, up
    // to a whole character.
    qsizetype common = 0;
    // For example, with "data base" settled and "database is" shown, the two share four units, so
    // only "data" counts as settled.
    const qsizetype limit = std::min(shown.size(), m_settledShown.size());
    while (common < limit && shown[common] == m_settledShown[common])
        ++common;
    // The loop above compares UTF-16 units and can stop inside a character: two different emoji
    // may share their first unit, giving common 1 but boundary 0. The early break relies on
    // ascending boundaries.
    qsizetype boundary = 0;
    for (const qsizetype at : TextUnicode::graphemeBoundaries(shown)) {
        if (at > common)
            break;
        boundary = at;
    }
    return boundary;
}

void AppModel::handleFinish(const QString& finalText, const std::optional<QString>& failure)
{
    // Also drops a second finish, because the first one has already set Idle; otherwise the result
    // would enter the history twice.
    if (m_phase != Phase::Listening && m_phase != Phase::Finishing)
        return;
    m_heldDictation = false;
    m_finishWhenListening = false;
    setPhase(Phase::Idle);
    // Levels are accepted only while listening, so none can raise the meter again after this.
    m_meter->setLevel(0);
    const QString result = DictationText::finished(finalText, matcher(), textSteps());
    // Must come before the notices below: in Idle, changed text clears the notice.
    setText(result);

    if (result.isEmpty()) {
        if (failure)
            setFailure(*failure, m_transcriber->lastFailure());
        else
            setNotice(nothingRecognizedNotice());
        if (onResultReady)
            onResultReady();
        return;
    }
    // Changes are made on a copy, because setHistory finds out whether to save by comparing with
    // m_history.
    TranscriptHistory history = m_history;
    m_currentEntryID = history.add(result, m_now());
    setHistory(history);
    // Needs both the setting and an inserter; otherwise the result takes the plain copy path.
    const bool insert = m_settings.insertAtCursor && m_inserter;
    if (insert)
        insertResult(result);
    if (m_settings.autoCopy) {
        // Inserting leaves the text on the clipboard itself when asked to.
        if (insert)
            noteCopied(result);
        else
            copy();
        if (onAutoCopied)
            onAutoCopied();
    } else if (onResultReady) {
        onResultReady();
    }
}

void AppModel::insertResult(const QString& text)
{
    const QPointer<AppModel> self(this);
    // The entry identifies the result. A new dictation resets the current id, so a failure
    // reported late for the old one no longer matches.
    const std::optional<QUuid> entry = m_currentEntryID;
    m_inserter->insert(
        text, m_settings.autoCopy, [self, entry](const std::optional<QString>& failure) {
            // Said only while the panel still shows this result.
            if (self && failure && self->m_phase == Phase::Idle && self->m_currentEntryID == entry)
                self->setNotice(failure, NoticeKind::Failure);
        });
}

void AppModel::putOnClipboard(const QString& text)
{
    m_pasteboard->clear();
    m_pasteboard->setText(text);
    noteCopied(text);
}

void AppModel::noteCopied(const QString& text)
{
    m_copiedText = text;
    Q_EMIT copiedTextChanged();
    // The notice stands under the text the panel shows: it says "copied" only when that is
    // what the clipboard now holds. After a saved dictation was copied, an earlier "copied"
    // about this text is no longer true.
    if (text == m_text)
        setNotice(copiedNotice());
    else if (m_notice == copiedNotice())
        setNotice(std::nullopt);
}

void AppModel::copy()
{
    if (m_text.isEmpty())
        return;
    // Without an entry, as when text was typed after an empty result, only the clipboard changes.
    if (m_currentEntryID) {
        // A result edited in the panel is corrected in the history too.
        TranscriptHistory history = m_history;
        history.update(*m_currentEntryID, m_text);
        setHistory(history);
    }
    putOnClipboard(m_text);
}

// An unknown id leaves the clipboard and the notice as they are.
void AppModel::copyHistory(const QUuid& id)
{
    for (const HistoryEntry& entry : m_history.entries()) {
        if (entry.id == id) {
            putOnClipboard(entry.text);
            return;
        }
    }
}

void AppModel::deleteHistory(const QUuid& id)
{
    TranscriptHistory history = m_history;
    history.remove(id);
    setHistory(history);
}

void AppModel::clearHistory()
{
    TranscriptHistory history = m_history;
    history.removeAll();
    setHistory(history);
}

std::optional<AppModel::DictionaryRejection>
AppModel::dictionaryRejection(const QString& spoken) const
{
    // Entries are compared by key, not by the typed text, so two spellings with the same key count
    // as duplicates.
    const QString key = WordDictionary::key(spoken);
    if (key.isEmpty())
        return DictionaryRejection::Empty;
    // The matcher always follows the dictionary and holds every non-empty key in it.
    if (matcher().replacements().contains(key))
        return DictionaryRejection::Duplicate;
    return std::nullopt;
}

bool AppModel::addDictionaryEntry(const QString& spoken, const QString& written,
                                  const QString& category)
{
    if (dictionaryRejection(spoken))
        return false;
    AppSettings settings = m_settings;
    // New entries go to the front of the list. Only the category is also normalized to NFC here;
    // an empty written form is accepted.
    settings.dictionary.prepend(DictionaryEntry{QUuid::createUuid(), TextUnicode::trimmed(spoken),
                                                TextUnicode::trimmed(written),
                                                TextUnicode::trimmed(TextUnicode::nfc(category))});
    setSettings(settings);
    return true;
}

std::unique_ptr<DictionaryEntryBinding> AppModel::dictionaryBinding(const DictionaryEntry& entry)
{
    return std::make_unique<DictionaryEntryBinding>(this, entry);
}
