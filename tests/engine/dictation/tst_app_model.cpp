/*
 * Drives AppModel through whole dictations, with fakes for the recognizer, shortcuts, clipboard
 * and text insertion, and checks its phase, text, notices, history and saved documents. Before
 * each test init() builds a new folder, store and model, and makeModel() keeps raw pointers to the
 * fakes the model owns. A test then plays the outside world: toggle() or a shortcut press opens a
 * dictation, answerPermission() lets it start, and partial texts and finish() deliver what was
 * said. Tests of saving read the same folder back through a second SettingsStore or HistoryStore.
 */
#include "AppModel.h"
#include "FakeClipboard.h"
#include "FakeHotkeys.h"
#include "FakeInserter.h"
#include "FakeTranscriber.h"
#include "FilePreferencesStore.h"
#include "PlatformError.h"
#include "TranscriberFailure.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

using TestSupport::FakeClipboard;
using TestSupport::FakeHotkeys;
using TestSupport::FakeInserter;
using TestSupport::FakeTranscriber;

using Phase = AppModel::Phase;

// A fixed day in UTC makes dates compare equal on any machine. `minute` must be 0 to 59, or the
// time is invalid.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 12, 13), QTime(9, minute), QTimeZone::utc());
}

} // namespace

// Lets Phase be a test column and be read back out of a recorded signal.
Q_DECLARE_METATYPE(AppModel::Phase)

class TestAppModel : public QObject {
    Q_OBJECT

    // Each test gets a fresh folder, stores, fakes and model.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before m_model, so it is destroyed after it: the model's stores are built on this
    // object.
    std::unique_ptr<FilePreferencesStore> m_prefs;
    std::unique_ptr<AppModel> m_model;
    // These three are owned by the model and dangle once m_model is reset, until makeModel() sets
    // them again.
    FakeTranscriber* m_transcriber = nullptr;
    FakeHotkeys* m_hotkeys = nullptr;
    FakeClipboard* m_clipboard = nullptr;
    // The model's clock: the lambda in makeModel() reads it at each call, so a test moves time by
    // assigning to it.
    QDateTime m_now = at(0);
    // One test object serves all test functions, so init() has to set these counters back to zero.
    int m_started = 0, m_autoCopied = 0, m_resultReady = 0, m_compactChanged = 0;

    void makeModel()
    {
        // The old model goes before the new one loads, so two models never work on the same store
        // at once.
        m_model.reset();
        auto transcriber = std::make_unique<FakeTranscriber>();
        auto hotkeys = std::make_unique<FakeHotkeys>();
        auto clipboard = std::make_unique<FakeClipboard>();
        // Taken before the moves below, which leave the unique_ptrs empty.
        m_transcriber = transcriber.get();
        m_hotkeys = hotkeys.get();
        m_clipboard = clipboard.get();
        m_model = std::make_unique<AppModel>(SettingsStore(*m_prefs), HistoryStore(*m_prefs),
                                             std::move(hotkeys), std::move(transcriber),
                                             std::move(clipboard), [this] { return m_now; });
        m_model->onStarted = [this] { ++m_started; };
        m_model->onAutoCopied = [this] { ++m_autoCopied; };
        m_model->onResultReady = [this] { ++m_resultReady; };
        m_model->onCompactPanelChanged = [this] { ++m_compactChanged; };
    }

    // Expects an idle model. While a dictation is listening, the same toggle() would stop it
    // instead.
    void startListening()
    {
        m_model->toggle();
        m_transcriber->answerPermission();
        // A failed check only leaves this helper: the test is marked as failed, but its next lines
        // still run.
        QCOMPARE(m_model->phase(), Phase::Listening);
    }

    void addEntry(const QString& spoken, const QString& written)
    {
        // Fails for a blank or already known spoken form, so callers have to pass a new one.
        QVERIFY(m_model->addDictionaryEntry(spoken, written, QString()));
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each test function and each data row, so rows do not see
        // each other's state.
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<FilePreferencesStore>(m_dir->path());
        m_started = m_autoCopied = m_resultReady = m_compactChanged = 0;
        m_now = at(0);
        makeModel();
    }

    void construction()
    {
        QCOMPARE(m_model->phase(), Phase::Idle);
        QCOMPARE(m_model->text(), QString());
        QVERIFY(!m_model->notice());
        QVERIFY(m_model->hotkeyRegistered());
        QVERIFY(!m_model->showingHistory());
        QVERIFY(!m_model->currentEntryID());
        QCOMPARE(m_model->meter()->level(), 0.0);
        // An empty store has to load as the default settings.
        QCOMPARE(m_model->settings(), AppSettings{});
        QVERIFY(m_hotkeys->registered.isEmpty()); // the launch registers, not the model
        QVERIFY(m_hotkeys->onFire);
        QVERIFY(!m_prefs->data(SettingsStore::key)); // loading writes nothing
    }

    // Each row: a sequence of events from idle, the phase after it and the transcriber calls.
    void stateMachine_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("starts");
        QTest::addColumn<int>("stops");
        // `starts` counts calls to the recognizer, not presses, so it is still 0 before the
        // permission answer.
        QTest::newRow("toggle starts") << QStringList{u"toggle"_s} << Phase::Starting << 0 << 0;
        QTest::newRow("toggle in starting ignored")
            << QStringList{u"toggle"_s, u"toggle"_s} << Phase::Starting << 0 << 0;
        QTest::newRow("granted starts listening")
            << QStringList{u"toggle"_s, u"grant"_s} << Phase::Listening << 1 << 0;
        // The second toggle falls into Starting and is dropped, so it is the third that stops: one
        // start, one stop.
        QTest::newRow("double toggle then third stops")
            << QStringList{u"toggle"_s, u"toggle"_s, u"grant"_s, u"toggle"_s} << Phase::Finishing
            << 1 << 1;
        QTest::newRow("toggle in finishing ignored")
            << QStringList{u"toggle"_s, u"grant"_s, u"toggle"_s, u"toggle"_s} << Phase::Finishing
            << 1 << 1;
        QTest::newRow("final in finishing ends")
            << QStringList{u"toggle"_s, u"grant"_s, u"toggle"_s, u"final"_s} << Phase::Idle << 1
            << 1;
        // The recognizer can end a dictation by itself; `stops` stays 0 because the model did not
        // ask for it.
        QTest::newRow("final while listening ends")
            << QStringList{u"toggle"_s, u"grant"_s, u"final"_s} << Phase::Idle << 1 << 0;
        QTest::newRow("denied returns to idle")
            << QStringList{u"toggle"_s, u"deny"_s} << Phase::Idle << 0 << 0;
        // "failStart" only arms the fake. The failure shows at "grant", and since a start was
        // tried, `starts` is 1.
        QTest::newRow("start failure returns to idle")
            << QStringList{u"failStart"_s, u"toggle"_s, u"grant"_s} << Phase::Idle << 1 << 0;
        QTest::newRow("final in starting ignored")
            << QStringList{u"toggle"_s, u"final"_s} << Phase::Starting << 0 << 0;
        QTest::newRow("final in idle ignored") << QStringList{u"final"_s} << Phase::Idle << 0 << 0;
        // One full dictation and the beginning of another: two starts, one stop.
        QTest::newRow("second dictation after finish")
            << QStringList{u"toggle"_s, u"grant"_s,  u"toggle"_s,
                           u"final"_s,  u"toggle"_s, u"grant"_s}
            << Phase::Listening << 2 << 1;
        QTest::newRow("shortcut press toggles")
            << QStringList{u"fire"_s, u"grant"_s, u"fire"_s} << Phase::Finishing << 1 << 1;
    }
    void stateMachine()
    {
        QFETCH(QStringList, events);
        // Created after the model is set up, so it holds only the changes made by this row's
        // events.
        QSignalSpy phases(m_model.get(), &AppModel::phaseChanged);
        for (const QString& e : events) {
            if (e == u"toggle"_s)
                m_model->toggle();
            else if (e == u"fire"_s)
                m_hotkeys->onFire();
            else if (e == u"grant"_s)
                m_transcriber->answerPermission();
            else if (e == u"deny"_s)
                m_transcriber->answerPermission(TranscriberFailure::microphoneDenied);
            else if (e == u"failStart"_s)
                m_transcriber->startFailure = TranscriberFailure::noMicrophone;
            else if (e == u"final"_s)
                m_transcriber->onFinish(u"결과"_s, std::nullopt);
        }
        QTEST(m_model->phase(), "phase");
        QTEST(m_transcriber->starts, "starts");
        QTEST(m_transcriber->stops, "stops");
        // A row whose events are all ignored has no signal to look at. In the others the last
        // signal must carry the phase the model ended in.
        if (!phases.isEmpty())
            QCOMPARE(phases.last().first().value<Phase>(), m_model->phase());
    }

    void beginningClearsStateAndShowsPanel()
    {
        // Leaves behind what a new dictation has to clear: a text, a current entry and an open
        // history.
        startListening();
        m_transcriber->finish(u"첫 결과"_s);
        m_model->setShowingHistory(true);
        QVERIFY(m_model->currentEntryID());

        QSignalSpy notice(m_model.get(), &AppModel::noticeChanged);
        QSignalSpy text(m_model.get(), &AppModel::textChanged);
        m_model->toggle();
        QCOMPARE(m_model->phase(), Phase::Starting);
        QCOMPARE(m_model->text(), QString());
        QVERIFY(!m_model->notice());
        QVERIFY(!m_model->showingHistory());
        QVERIFY(!m_model->currentEntryID());
        // One call for each dictation. The second has already come with the press, before the
        // permission is answered.
        QCOMPARE(m_started, 2);
        QVERIFY(notice.count() >= 1);
        // The text is cleared in one step, so views are notified once.
        QCOMPARE(text.count(), 1);
        QCOMPARE(m_transcriber->starts, 1); // permission first, start only after the answer
    }

    void startMessages_data()
    {
        QTest::addColumn<int>("failure"); // -1: platform error
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QString>("expected");
        QTest::newRow("microphone denied") << int(TranscriberFailure::microphoneDenied) << true
                                           << message(TranscriberFailure::microphoneDenied);
        QTest::newRow("no microphone") << int(TranscriberFailure::noMicrophone) << false
                                       << u"사용할 수 있는 마이크를 찾지 못했습니다."_s;
        QTest::newRow("platform error")
            << -1 << false << u"받아쓰기를 시작하지 못했습니다. 장치가 없습니다"_s;
    }
    void startMessages()
    {
        QFETCH(int, failure);
        QFETCH(bool, permission);
        QFETCH(QString, expected);
        // A refused permission is passed with the answer below. The other failures are armed on
        // the fake beforehand and come up when the granted answer makes the model start it.
        if (!permission) {
            if (failure < 0)
                m_transcriber->startPlatformError = u"장치가 없습니다"_s;
            else
                m_transcriber->startFailure = TranscriberFailure(failure);
        }
        m_model->toggle();
        // An answer of std::nullopt means the permission was granted.
        m_transcriber->answerPermission(permission ? std::optional(TranscriberFailure(failure))
                                                   : std::nullopt);
        QCOMPARE(m_model->phase(), Phase::Idle);
        QCOMPARE(m_model->notice(), std::optional<QString>(expected));
        // A dictation that never started has no result, so onResultReady is not called and nothing
        // is stored.
        QCOMPARE(m_resultReady, 0);
        QVERIFY(m_model->history().entries().isEmpty());
    }

    // Whether a notice is a failure, and what it is about, comes with it from where it was
    // set, whatever its words.
    void noticeKindAndCause_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<AppModel::NoticeKind>("kind");
        QTest::addColumn<AppModel::NoticeCause>("cause");
        using K = AppModel::NoticeKind;
        using C = AppModel::NoticeCause;
        QTest::newRow("copied") << u"copy"_s << K::Tip << C::Other;
        QTest::newRow("nothing recognised") << u"empty"_s << K::Tip << C::Other;
        QTest::newRow("microphone refused") << u"deny"_s << K::Failure << C::Other;
        // This row and the next report the same missing microphone at two moments, at the start
        // and after listening began; both must carry the same cause.
        QTest::newRow("no microphone at start") << u"noMic"_s << K::Failure << C::NoMicrophone;
        QTest::newRow("no microphone once started")
            << u"noMicLater"_s << K::Failure << C::NoMicrophone;
        QTest::newRow("recognition stopped") << u"brokeLater"_s << K::Failure << C::Other;
        QTest::newRow("platform error") << u"platform"_s << K::Failure << C::Other;
        QTest::newRow("no model") << u"noModel"_s << K::Failure << C::ModelMissing;
    }
    void noticeKindAndCause()
    {
        QFETCH(QString, event);
        QSignalSpy changed(m_model.get(), &AppModel::noticeChanged);
        if (event == u"copy"_s) {
            // The idle model needs a text first, since copy() does nothing when there is none.
            m_model->setText(u"글"_s);
            m_model->copy();
        } else if (event == u"empty"_s || event == u"noMicLater"_s || event == u"brokeLater"_s) {
            startListening();
            // "noMicLater" and "brokeLater" finish with the same words and differ only in this
            // field, so the cause cannot have been read from the text.
            if (event == u"noMicLater"_s)
                m_transcriber->finishedWith = TranscriberFailure::noMicrophone;
            m_transcriber->finish(QString(), event == u"empty"_s
                                                 ? std::nullopt
                                                 : std::optional(u"음성 인식이 중단되었습니다."_s));
        } else {
            // These events fail at the start: the fake is armed first, then the toggle and the
            // answer set the failure off. For "deny" the answer itself is the failure.
            if (event == u"noMic"_s)
                m_transcriber->startFailure = TranscriberFailure::noMicrophone;
            if (event == u"noModel"_s)
                m_transcriber->startFailure = TranscriberFailure::onDeviceUnsupported;
            if (event == u"platform"_s)
                m_transcriber->startPlatformError = u"장치가 없습니다"_s;
            m_model->toggle();
            m_transcriber->answerPermission(
                event == u"deny"_s ? std::optional(TranscriberFailure::microphoneDenied)
                                   : std::nullopt);
        }
        QVERIFY(m_model->hasNotice());
        QTEST(m_model->noticeKind(), "kind");
        QTEST(m_model->noticeCause(), "cause");
        QVERIFY(changed.count() > 0);
        // Read as QML reads them.
        QTEST(m_model->property("noticeKind").value<AppModel::NoticeKind>(), "kind");
        // A dictation that begins takes the notice, its kind and cause with it.
        m_transcriber->startFailure.reset();
        m_transcriber->startPlatformError.reset();
        // The press alone must remove the notice; no permission is answered here.
        m_model->toggle();
        QVERIFY(!m_model->hasNotice());
        // Tip and Other are also what a model without a notice returns.
        QCOMPARE(m_model->noticeKind(), AppModel::NoticeKind::Tip);
        QCOMPARE(m_model->noticeCause(), AppModel::NoticeCause::Other);
    }

    // The "no model" notice lasts as long as the model is missing; a start while its download
    // runs says so with the download's progress, which it follows until the download ends.
    void modelNoticesEndWithTheirState()
    {
        // Stays armed for the whole test, so each start below fails in the same way, and only the
        // model state decides which notice appears.
        m_transcriber->startFailure = TranscriberFailure::onDeviceUnsupported;
        // The first argument says that the model is missing, the second is the download's
        // progress, empty while none runs.
        m_model->setSpeechModelState(true, QString());
        m_model->toggle();
        m_transcriber->answerPermission();
        QCOMPARE(m_model->notice(), message(TranscriberFailure::onDeviceUnsupported));
        QCOMPARE(m_model->noticeCause(), AppModel::NoticeCause::ModelMissing);
        // Still true while a download runs.
        m_model->setSpeechModelState(true, u"10% (600 KB / 6.0 MB)"_s);
        // A download that begins after the failure does not turn this notice into one about
        // progress; that takes a new press.
        QCOMPARE(m_model->noticeCause(), AppModel::NoticeCause::ModelMissing);
        QSignalSpy changed(m_model.get(), &AppModel::noticeChanged);
        m_model->setSpeechModelState(false, QString());
        QVERIFY(!m_model->hasNotice());
        // The spy was created while the notice was up, so the one signal is its removal.
        QCOMPARE(changed.count(), 1);

        // A press during the download.
        m_model->setSpeechModelState(true, u"42% (2.5 MB / 6.0 MB)"_s);
        m_model->toggle();
        m_transcriber->answerPermission();
        QCOMPARE(m_model->phase(), Phase::Idle);
        QCOMPARE(m_model->notice(), AppModel::downloadRunningNotice(u"42% (2.5 MB / 6.0 MB)"_s));
        QVERIFY(m_model->notice()->contains(u"42% (2.5 MB / 6.0 MB)"_s));
        // The same failed start is a Tip now, not a Failure, because a download is under way.
        QCOMPARE(m_model->noticeKind(), AppModel::NoticeKind::Tip);
        QCOMPARE(m_model->noticeCause(), AppModel::NoticeCause::ModelDownloading);
        m_model->setSpeechModelState(true, u"90% (5.4 MB / 6.0 MB)"_s);
        // The new progress replaces the old one in the notice without another press.
        QVERIFY(m_model->notice()->contains(u"90% (5.4 MB / 6.0 MB)"_s));
        // Installed: nothing left to say.
        m_model->setSpeechModelState(false, QString());
        QVERIFY(!m_model->hasNotice());

        // A download that failed ends the notice too (the panel says why itself).
        m_model->setSpeechModelState(true, u"5% (300 KB / 6.0 MB)"_s);
        m_model->toggle();
        m_transcriber->answerPermission();
        QCOMPARE(m_model->noticeCause(), AppModel::NoticeCause::ModelDownloading);
        // Still missing but without progress: the download ended and left no model.
        m_model->setSpeechModelState(true, QString());
        QVERIFY(!m_model->hasNotice());

        // Other notices are no business of the model's state.
        m_model->setText(u"글"_s);
        m_model->copy();
        m_model->setSpeechModelState(false, QString());
        // This notice has another cause, so it survives a change to "not missing".
        QCOMPARE(m_model->notice(), AppModel::copiedNotice());
    }

    void hintsAreTheDictionaryAtPermissionTime()
    {
        addEntry(u"깃랩"_s, u"GitLab"_s);
        m_model->toggle();
        // Added between the press and the answer and still expected among the hints, so the list
        // has to be built when the permission arrives. It is trimmed and, as the newest entry,
        // comes first.
        addEntry(u" 서버 "_s, u"server"_s);
        m_transcriber->answerPermission();
        QCOMPARE(m_transcriber->lastHints, (QStringList{u"서버"_s, u"깃랩"_s}));
    }

    // Each dictation records from the microphone in the settings as they are when it starts.
    void theChosenMicrophoneGoesToEachDictation()
    {
        AppSettings s = m_model->settings();
        s.microphone = {u"alsa_input.usb-desk"_s, u"책상 마이크"_s};
        m_model->setSettings(s);
        startListening();
        QCOMPARE(m_transcriber->inputSource, s.microphone);
        m_transcriber->finish(u"하나"_s);
        // An empty choice set between two dictations has to replace the earlier one at the next
        // start.
        s.microphone = {};
        m_model->setSettings(s);
        startListening();
        QCOMPARE(m_transcriber->inputSource, MicrophoneChoice{});
    }

    // The chosen microphone was not there: said while the dictation runs (the settings window
    // keeps saying it); a late report after the dictation ended says nothing.
    void aMissingMicrophoneIsSaidDuringTheDictation()
    {
        startListening();
        // Hides the function message() within this test. The notice must repeat these words
        // exactly.
        const QString message =
            u"선택한 마이크가 연결되어 있지 않아 시스템 기본 마이크로 받아씁니다: 책상 마이크"_s;
        // Makes sure the model has set the callback before the test calls it.
        QVERIFY(m_transcriber->onInputFallback);
        m_transcriber->onInputFallback(message);
        QCOMPARE(m_model->notice(), message);
        // The report is only a notice; the dictation goes on with another microphone.
        QCOMPARE(m_model->phase(), Phase::Listening);
        m_model->toggle();
        QCOMPARE(m_model->notice(), message); // still while finishing
        m_transcriber->finish(u"하나"_s);
        QCOMPARE(m_model->text(), u"하나"_s);
        m_model->toggle();
        QCOMPARE(m_model->notice(), std::nullopt); // a new dictation starts without it
        m_transcriber->answerPermission();
        m_transcriber->finish(QString());
        // The empty result has set its own notice by now, and the late report must not replace it.
        m_transcriber->onInputFallback(message);
        QCOMPARE(m_model->notice(), AppModel::nothingRecognizedNotice());
    }

    void partialsAreRewrittenOnlyWhileDictating()
    {
        addEntry(u"깃랩"_s, u"GitLab"_s);
        m_transcriber->onPartial(u"깃랩 이다"_s); // idle: ignored
        QCOMPARE(m_model->text(), QString());
        m_model->toggle();
        m_transcriber->onPartial(u"깃랩"_s); // starting: ignored
        QCOMPARE(m_model->text(), QString());
        m_transcriber->answerPermission();
        // An entry also matches with a space inside the word and a particle behind it: "깃 랩에서"
        // becomes "GitLab에서".
        m_transcriber->onPartial(u" 깃 랩에서 "_s);
        QCOMPARE(m_model->text(), u" GitLab에서 "_s); // not trimmed
        m_model->toggle();
        m_transcriber->onPartial(u"깃랩에서 푸시"_s); // finishing: still shown
        QCOMPARE(m_model->text(), u"GitLab에서 푸시"_s);
        // Partial texts are shown but not stored; an entry comes with the result.
        QVERIFY(m_model->history().entries().isEmpty());
    }

    // Which part of the shown text is final: the finished sentences, rewritten like the rest,
    // and never a word the dictionary joins across into the live part.
    void settledPartOfTheText_data()
    {
        // `settled` and `live` are the two parts the recognizer sends, `shown` is the joined and
        // rewritten text, and `shownSettled` is the part of it that is final.
        QTest::addColumn<QString>("settled");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownSettled");
        QTest::newRow("all live") << QString() << u"깃랩에 푸시"_s << u"GitLab에 푸시"_s
                                  << QString();
        // A space joins the two parts and does not count as settled.
        QTest::newRow("a sentence and live words")
            << u"깃랩에 푸시했다."_s << u"오늘 서버"_s << u"GitLab에 푸시했다. 오늘 server"_s
            << u"GitLab에 푸시했다."_s;
        QTest::newRow("all settled") << u"깃랩에 푸시했다."_s << QString()
                                     << u"GitLab에 푸시했다."_s << u"GitLab에 푸시했다."_s;
        // "새 프로젝트" begins in the settled part and ends in the live one, so the final part has to
        // stop before NewProject. What is left is "오늘 ", three characters with its space.
        QTest::newRow("a dictionary word across the boundary stays live")
            << u"오늘 새"_s << u"프로젝트를 만들었다"_s << u"오늘 NewProject를 만들었다"_s
            << u"오늘 "_s;
    }
    void settledPartOfTheText()
    {
        QFETCH(QString, settled);
        QFETCH(QString, live);
        QFETCH(QString, shown);
        QFETCH(QString, shownSettled);
        addEntry(u"깃랩"_s, u"GitLab"_s);
        addEntry(u"서버"_s, u"server"_s);
        addEntry(u"새 프로젝트"_s, u"NewProject"_s);
        startListening();
        QSignalSpy changed(m_model.get(), &AppModel::textChanged);
        m_transcriber->partial(settled, live);
        QCOMPARE(m_model->text(), shown);
        // Measured in the rewritten text, not in what was said: "깃랩에 푸시했다." has 9 characters, but
        // "GitLab에 푸시했다." has 13.
        QCOMPARE(m_model->settledLength(), int(shownSettled.size()));
        QCOMPARE(m_model->text().left(m_model->settledLength()), shownSettled);
        // Text and split change under one signal, so a view is not notified twice for one partial.
        QCOMPARE(changed.count(), 1);
        // Finishing keeps the split until the result; the result is final as a whole.
        m_model->toggle();
        QCOMPARE(m_model->settledLength(), int(shownSettled.size()));
        // In the rows with an empty part the joining space lands at an end of the text, where the
        // result is trimmed.
        m_transcriber->finish(settled + u' ' + live);
        QCOMPARE(m_model->settledLength(), int(m_model->text().size()));
    }

    void textOutsideADictationIsSettled()
    {
        startListening();
        m_transcriber->partial(QString(), u"말하는 중"_s);
        QCOMPARE(m_model->settledLength(), 0);
        m_transcriber->finish(u"끝난 글"_s);
        // The whole result is final: "끝난 글" has four characters, its space included.
        QCOMPARE(m_model->settledLength(), 4);
        m_model->setText(u"고친 글입니다"_s);
        // A text edited while idle is final as well, here seven characters.
        QCOMPARE(m_model->settledLength(), 7);
        // A new dictation starts with nothing final.
        startListening();
        QCOMPARE(m_model->settledLength(), 0);
        m_transcriber->partial(u"첫 문장."_s, u"둘"_s);
        // Counts "첫 문장." alone, five characters; the joining space and the live "둘" stay out.
        QCOMPARE(m_model->settledLength(), 5);
        // The recognizer took a sentence back (a revision): it is live again.
        m_transcriber->partial(QString(), u"첫 문장이"_s);
        QCOMPARE(m_model->settledLength(), 0);
    }

    // What the user said, written as Korean is written: marks said by name, numbers as
    // digits; each switch off leaves its step out, both off give the recognised text.
    void spokenMarksAndNumbers_data()
    {
        QTest::addColumn<bool>("punctuation");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<QString>("expected");
        const QString said = u"회의는 세 시 삼십 분 마침표 삼 층 회의실 쉼표 오십 명 물음표"_s;
        // A number joins the word it counts, "세 시" to "3시" and "오십 명" to "50명", and a mark joins
        // the word before it.
        QTest::newRow("both on") << true << true << u"회의는 3시 30분. 3층 회의실, 50명?"_s;
        QTest::newRow("both off") << false << false << said;
        // The steps do not depend on each other: marks are set although the number words stay.
        QTest::newRow("marks only")
            << true << false << u"회의는 세 시 삼십 분. 삼 층 회의실, 오십 명?"_s;
        QTest::newRow("digits only")
            << false << true << u"회의는 3시 30분 마침표 3층 회의실 쉼표 50명 물음표"_s;
    }
    void spokenMarksAndNumbers()
    {
        QFETCH(bool, punctuation);
        QFETCH(bool, digits);
        QFETCH(QString, expected);
        AppSettings s = m_model->settings();
        // Checked before they are changed, since the rows overwrite both switches.
        QVERIFY(s.spokenPunctuation); // on unless switched off
        QVERIFY(s.numbersAsDigits);
        s.spokenPunctuation = punctuation;
        s.numbersAsDigits = digits;
        s.autoCopy = true;
        m_model->setSettings(s);
        startListening();
        m_model->toggle();
        // The outer blanks are there so that the row with both steps off still shows that a result
        // is trimmed.
        m_transcriber->finish(u" 회의는 세 시 삼십 분 마침표 삼 층 회의실 쉼표 오십 명 물음표 "_s);
        QCOMPARE(m_model->text(), expected);
        // The text, the history and the clipboard must all get the same written form.
        QCOMPARE(m_model->history().entries().size(), 1);
        QCOMPARE(m_model->history().entries().first().text, expected);
        QCOMPARE(m_clipboard->text, expected);
    }

    // The live text shows the marks and digits too, so nothing jumps when the result comes.
    void partialsGetTheSameSteps()
    {
        startListening();
        m_transcriber->onPartial(u"세 시 삼십 분 마침표"_s);
        QCOMPARE(m_model->text(), u"3시 30분."_s);
        // Switched off in the middle of a dictation: the next partial already follows the new
        // settings.
        AppSettings s = m_model->settings();
        s.spokenPunctuation = false;
        s.numbersAsDigits = false;
        m_model->setSettings(s);
        m_transcriber->onPartial(u"세 시 삼십 분 마침표 "_s);
        QCOMPARE(m_model->text(), u"세 시 삼십 분 마침표 "_s); // not trimmed, as before
    }

    // An entry for a command word or a number-word decides what it becomes; the steps after
    // the dictionary never read a written form again.
    void theDictionaryWins_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("expected");
        // Writing a command word as itself is how a user keeps it as a plain word.
        QTest::newRow("a command kept as a word")
            << u"마침표"_s << u"마침표"_s << u"문장 끝에 마침표"_s << u"문장 끝에 마침표"_s;
        // The full-width mark comes from the dictionary as a word, so the space before it stays; a
        // spoken command would have joined it to the word before.
        QTest::newRow("a command written otherwise")
            << u"물음표"_s << u"？"_s << u"정말 물음표"_s << u"정말 ？"_s;
        // The entry itself brings 쉼표 into the text. If it were read again, it would become a
        // comma.
        QTest::newRow("a written form holding a command word")
            << u"끝말"_s << u"쉼표 없이"_s << u"끝말 하나"_s << u"쉼표 없이 하나"_s;
        // Here the mark was spoken and not written by the entry, so it still works and joins
        // "GitLab".
        QTest::newRow("a mark after a written form joins it")
            << u"깃랩"_s << u"GitLab"_s << u"깃랩 마침표"_s << u"GitLab."_s;
        // The number step runs before the dictionary: "삼 층" becomes "3층", which the entry then
        // writes as "3F".
        QTest::newRow("an entry sees the digits")
            << u"3층"_s << u"3F"_s << u"삼 층 회의실 쉼표 오십 명"_s << u"3F 회의실, 50명"_s;
    }
    void theDictionaryWins()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, written);
        QFETCH(QString, said);
        addEntry(spoken, written);
        startListening();
        // Partial and result are compared with the same column, so the text must not change when
        // the dictation ends.
        m_transcriber->onPartial(said);
        QTEST(m_model->text(), "expected");
        m_transcriber->finish(said);
        QTEST(m_model->text(), "expected");
        QTEST(m_model->history().entries().first().text, "expected");
    }

    // A line break the user asked for is part of the result: the history and the clipboard
    // keep it (what is pasted at the cursor is made one line by the inserter itself).
    void lineBreaksStayInTheResult()
    {
        auto inserter = std::make_unique<FakeInserter>();
        // The model takes the inserter over in the next line; this pointer is the test's way to
        // see its calls.
        FakeInserter* fake = inserter.get();
        m_model->setTextInserter(std::move(inserter));
        AppSettings s = m_model->settings();
        s.autoCopy = true;
        s.insertAtCursor = true;
        m_model->setSettings(s);
        startListening();
        // "줄 바꿈" gives one line break and "새 문단" two, each swallowing the spaces around it, while
        // "마침표" joins the word before it.
        m_transcriber->finish(u"첫 줄 마침표 줄 바꿈 둘째 줄 새 문단 끝"_s);
        const QString expected = u"첫 줄.\n둘째 줄\n\n끝"_s;
        QCOMPARE(m_model->history().entries().first().text, expected);
        QCOMPARE(fake->calls.size(), 1);
        QCOMPARE(fake->calls.first().first, expected);
        QVERIFY(fake->calls.first().second); // left on the clipboard as it is
    }

    void levels()
    {
        QSignalSpy levels(m_model->meter(), &LevelMeter::levelChanged);
        m_transcriber->onLevel(0.5); // idle
        m_model->toggle();
        m_transcriber->onLevel(0.5); // starting
        // Levels that arrive outside Listening are dropped, so neither call has reached the meter.
        QCOMPARE(levels.count(), 0);
        m_transcriber->answerPermission();
        m_transcriber->onLevel(0.7);
        m_transcriber->onLevel(0.7);
        QCOMPARE(levels.count(), 2); // every assignment notifies
        QCOMPARE(m_model->meter()->level(), 0.7);
        m_model->toggle();
        m_transcriber->onLevel(0.9); // finishing: ignored
        // While finishing, the meter keeps its last level; it drops to 0 with the result.
        QCOMPARE(m_model->meter()->level(), 0.7);
        m_transcriber->finish(u"끝"_s);
        QCOMPARE(m_model->meter()->level(), 0.0);
    }

    void finishStoresResult()
    {
        addEntry(u"깃랩"_s, u"GitLab"_s);
        startListening();
        // The clock moves after the start, so the date checked below shows that an entry is
        // stamped at the end of a dictation, not at its beginning.
        m_now = at(5);
        m_model->toggle();
        m_transcriber->finish(u"  오늘 깃랩에 푸시\n"_s);
        QCOMPARE(m_model->phase(), Phase::Idle);
        QCOMPARE(m_model->text(), u"오늘 GitLab에 푸시"_s);
        QCOMPARE(m_model->history().entries().size(), 1);
        const HistoryEntry entry = m_model->history().entries().first();
        QCOMPARE(entry.text, u"오늘 GitLab에 푸시"_s);
        QCOMPARE(entry.date, at(5));
        // The model remembers which entry the shown text belongs to, so that a later edit can go
        // into it.
        QCOMPARE(m_model->currentEntryID(), std::optional(entry.id));
        QCOMPARE(m_resultReady, 1);
        QCOMPARE(m_autoCopied, 0);
        // Auto-copy is off by default, so the clipboard is not even cleared.
        QVERIFY(m_clipboard->log.isEmpty());
        QVERIFY(!m_model->notice());
        // Saved at once.
        QCOMPARE(HistoryStore(*m_prefs).load(), m_model->history());
    }

    void emptyResults_data()
    {
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("stored");
        // Spaces, tabs and line breaks alone count as nothing recognised.
        QTest::newRow("blank") << u" \n\t "_s << QString() << AppModel::nothingRecognizedNotice()
                               << false;
        QTest::newRow("empty with failure") << QString() << u"음성 인식이 중단되었습니다. x"_s
                                            << u"음성 인식이 중단되었습니다. x"_s << false;
        // Words that arrive together with a failure win: they are stored, and the failure is not
        // shown.
        QTest::newRow("text drops failure")
            << u"일부"_s << u"음성 인식이 중단되었습니다. x"_s << QString() << true;
    }
    void emptyResults()
    {
        QFETCH(QString, finalText);
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        QFETCH(bool, stored);
        startListening();
        m_transcriber->finish(finalText, failure.isEmpty() ? std::nullopt : std::optional(failure));
        QCOMPARE(m_model->phase(), Phase::Idle);
        // The table holds plain strings, so an empty one stands for no notice at all.
        QCOMPARE(m_model->notice(), notice.isEmpty() ? std::nullopt : std::optional(notice));
        QCOMPARE(m_model->history().entries().size(), stored ? 1 : 0);
        QCOMPARE(m_model->currentEntryID().has_value(), stored);
        // Called for blank and failed endings too, unlike a dictation that could not start.
        QCOMPARE(m_resultReady, 1);
        QVERIFY(m_clipboard->log.isEmpty());
    }

    void secondFinalIsIgnored()
    {
        startListening();
        m_transcriber->finish(u"하나"_s);
        // The first result has put the model back into Idle, where a result is ignored, so "둘" is
        // neither shown nor stored.
        m_transcriber->finish(u"둘"_s);
        QCOMPARE(m_model->text(), u"하나"_s);
        QCOMPARE(m_model->history().entries().size(), 1);
        QCOMPARE(m_resultReady, 1);
    }

    void autoCopy()
    {
        AppSettings s = m_model->settings();
        s.autoCopy = true;
        m_model->setSettings(s);
        startListening();
        m_transcriber->finish(u" 붙여 넣을 글 "_s);
        // The log keeps the order of the calls: the clipboard is cleared before the trimmed text
        // is set.
        QCOMPARE(m_clipboard->log, (QStringList{u"clear"_s, u"set:붙여 넣을 글"_s}));
        QCOMPARE(m_model->notice(), std::optional(AppModel::copiedNotice()));
        // An end with auto-copy is announced through onAutoCopied in place of onResultReady.
        QCOMPARE(m_autoCopied, 1);
        QCOMPARE(m_resultReady, 0);
    }

    // "Copied" is said under the text the panel shows only while the clipboard holds that
    // text: copying an older saved dictation takes it away, copying the shown one brings it.
    void copiedNoticeBelongsToTheCopiedText()
    {
        AppSettings s = m_model->settings();
        s.autoCopy = true;
        m_model->setSettings(s);
        // Leaves two entries, newest first: index 0 is the shown result and index 1 the older one.
        for (const QString& t : {u"옛 결과"_s, u"새 결과"_s}) {
            startListening();
            m_transcriber->finish(t);
        }
        QCOMPARE(m_model->text(), u"새 결과"_s);
        QCOMPARE(m_model->notice(), std::optional(AppModel::copiedNotice()));
        // The notice depends on this value: it stays up only while the copied text is the shown
        // one.
        QCOMPARE(m_model->copiedText(), u"새 결과"_s);
        const auto entries = m_model->history().entries();
        QCOMPARE(entries[1].text, u"옛 결과"_s);

        QSignalSpy copied(m_model.get(), &AppModel::copiedTextChanged);
        m_model->copyHistory(entries[1].id);
        QCOMPARE(m_clipboard->text, u"옛 결과"_s);
        QCOMPARE(m_model->copiedText(), u"옛 결과"_s);
        // The signal tells views to update which text is marked as copied, even though the shown
        // text stays the same.
        QCOMPARE(copied.count(), 1);
        QCOMPARE(m_model->text(), u"새 결과"_s);
        QCOMPARE(m_model->notice(), std::nullopt);

        // The saved entry that is the shown result: the notice is true again.
        m_model->copyHistory(entries[0].id);
        QCOMPARE(m_model->notice(), std::optional(AppModel::copiedNotice()));
        QCOMPARE(copied.count(), 2);
        m_model->copyHistory(entries[1].id);
        QCOMPARE(m_model->notice(), std::nullopt);
        // Copying the shown text directly has the same effect as copying its saved entry.
        m_model->copy();
        QCOMPARE(m_clipboard->text, u"새 결과"_s);
        QCOMPARE(m_model->copiedText(), u"새 결과"_s);
        QCOMPARE(m_model->notice(), std::optional(AppModel::copiedNotice()));

        // Another notice (not about the clipboard) stays when an older entry is copied.
        startListening();
        m_transcriber->finish(u"  "_s);
        QCOMPARE(m_model->notice(), std::optional(AppModel::nothingRecognizedNotice()));
        m_model->copyHistory(entries[1].id);
        QCOMPARE(m_model->notice(), std::optional(AppModel::nothingRecognizedNotice()));
    }

    // Hold-to-talk against the plain toggle. Steps: p press, r release (of the shortcut), a the
    // recognizer is ready, t the menu's toggle.
    void holdToTalk_data()
    {
        QTest::addColumn<bool>("hold");
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<int>("stops");

        // The routes travel through the table as int and are turned back into the enum in
        // holdToTalk(), so the enum needs no meta-type declaration.
        const int grab = int(HotkeyRegistering::Route::KeyGrab);
        const int portal = int(HotkeyRegistering::Route::DesktopService);
        const int none = int(HotkeyRegistering::Route::Unavailable);
        QTest::newRow("held: press listens") << true << grab << "pa" << Phase::Listening << 0;
        QTest::newRow("held: release finishes") << true << grab << "par" << Phase::Finishing << 1;
        QTest::newRow("held: desktop service") << true << portal << "par" << Phase::Finishing << 1;
        // The key is let go before the recognizer is ready. The release has to be remembered, so
        // that the dictation starts at "a" and is stopped at once.
        QTest::newRow("held: release before ready")
            << true << grab << "pra" << Phase::Finishing << 1;
        // Further presses while the key is down must neither stop the dictation nor start another.
        QTest::newRow("held: repeated presses ignored")
            << true << grab << "pappp" << Phase::Listening << 0;
        // The release at "r" follows no press, as the menu started this dictation, so it is
        // ignored; the press after it ends the dictation.
        QTest::newRow("held: started from the menu, pressed to end")
            << true << grab << "tarp" << Phase::Finishing << 1;
        QTest::newRow("held: stray release while idle") << true << grab << "r" << Phase::Idle << 0;
        QTest::newRow("toggle: release ignored") << false << grab << "par" << Phase::Listening << 0;
        QTest::newRow("toggle: second press ends")
            << false << grab << "parp" << Phase::Finishing << 1;
        // Without release reports a held dictation could not be ended by letting go, so the model
        // falls back to toggling despite the setting.
        QTest::newRow("no release reported: toggles")
            << true << none << "parp" << Phase::Finishing << 1;
    }
    void holdToTalk()
    {
        QFETCH(bool, hold);
        QFETCH(int, route);
        QFETCH(QString, steps);
        AppSettings s = m_model->settings();
        s.holdToTalk = hold;
        m_model->setSettings(s);
        m_hotkeys->routeNow = HotkeyRegistering::Route(route);
        for (QChar step : steps) {
            if (step == u'p')
                m_hotkeys->onFire();
            else if (step == u'r')
                m_hotkeys->onRelease();
            else if (step == u'a')
                m_transcriber->answerPermission();
            else
                m_model->toggle();
        }
        QTEST(m_model->phase(), "phase");
        QTEST(m_transcriber->stops, "stops");
        // No row may start the recognizer twice; the stray release does not start it at all.
        QVERIFY(m_transcriber->starts <= 1);
    }

    void heldDictationEndsAndTheNextHoldStartsAnew()
    {
        AppSettings s = m_model->settings();
        s.holdToTalk = true;
        m_model->setSettings(s);
        // Press and release both come before the permission answer, so this dictation is stopped
        // as soon as it starts.
        m_hotkeys->onFire();
        m_hotkeys->onRelease();
        m_transcriber->answerPermission();
        m_transcriber->finish(u"하나"_s);
        QCOMPARE(m_model->phase(), Phase::Idle);
        m_hotkeys->onFire();
        m_transcriber->answerPermission();
        QCOMPARE(m_model->phase(), Phase::Listening);
        QCOMPARE(m_transcriber->stops, 1); // the earlier release does not end this one
        // The second hold ends by its own release, which brings the stops from one to two.
        m_hotkeys->onRelease();
        QCOMPARE(m_transcriber->stops, 2);
    }

    void insertingAtTheCursor_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("autoCopy");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<QStringList>("clipboardLog");

        QTest::newRow("off") << false << false << u"하나"_s << 0 << QStringList();
        // The outer blanks show that the inserter gets the trimmed text.
        QTest::newRow("on") << true << false << u" 하나 다섯 "_s << 1 << QStringList();
        // The inserter leaves the text on the clipboard itself; copying it first would make it
        // the "previous" contents the inserter keeps.
        QTest::newRow("on with auto-copy") << true << true << u"하나"_s << 1 << QStringList();
        QTest::newRow("auto-copy only")
            << false << true << u"하나"_s << 0 << QStringList{u"clear"_s, u"set:하나"_s};
        // A blank result must not reach the inserter, or the user's selection could be replaced by
        // nothing.
        QTest::newRow("nothing recognized") << true << false << u"  "_s << 0 << QStringList();
    }
    void insertingAtTheCursor()
    {
        QFETCH(bool, insert);
        QFETCH(bool, autoCopy);
        QFETCH(QString, result);
        auto inserter = std::make_unique<FakeInserter>();
        // The model owns the inserter from the next line on; this pointer is valid as long as the
        // model keeps it.
        FakeInserter* fake = inserter.get();
        m_model->setTextInserter(std::move(inserter));
        AppSettings s = m_model->settings();
        s.insertAtCursor = insert;
        s.autoCopy = autoCopy;
        m_model->setSettings(s);
        startListening();
        m_transcriber->finish(result);
        QTEST(int(fake->calls.size()), "inserts");
        QTEST(m_clipboard->log, "clipboardLog");
        if (!fake->calls.isEmpty()) {
            QCOMPARE(fake->calls.first().first, result.trimmed());
            // The second value of a call tells the inserter to leave the text on the clipboard; it
            // follows the auto-copy setting.
            QCOMPARE(fake->calls.first().second, autoCopy);
            QCOMPARE(m_model->history().entries().size(), 1);
            // The copy is left to the inserter here, yet the model announces it like its own.
            QCOMPARE(m_autoCopied, autoCopy ? 1 : 0);
            QCOMPARE(m_model->notice(),
                     autoCopy ? std::optional(AppModel::copiedNotice()) : std::nullopt);
        }
    }

    void aFailedInsertIsSaidWhileItsResultIsShown()
    {
        auto inserter = std::make_unique<FakeInserter>();
        FakeInserter* fake = inserter.get();
        m_model->setTextInserter(std::move(inserter));
        AppSettings s = m_model->settings();
        s.insertAtCursor = true;
        m_model->setSettings(s);
        startListening();
        m_transcriber->finish(u"하나"_s);
        // The slot is emptied before the callback runs, so an answer is given only once. A text
        // means the insert failed.
        std::exchange(fake->pending, nullptr)(u"넣지 못했습니다."_s);
        QCOMPARE(m_model->notice(), std::optional(u"넣지 못했습니다."_s));
        QCOMPARE(m_model->text(), u"하나"_s);

        // A late answer about an earlier result says nothing over a newer one.
        startListening();
        m_transcriber->finish(u"다섯"_s);
        // Held back, so that it can be answered after the next dictation has begun.
        const TextInserting::Done second = std::exchange(fake->pending, nullptr);
        startListening();
        second(u"늦은 실패"_s);
        QCOMPARE(m_model->notice(), std::nullopt);
        m_transcriber->finish(u"여섯"_s);
        // std::nullopt reports success, which says nothing as long as auto-copy is off.
        std::exchange(fake->pending, nullptr)(std::nullopt);
        QCOMPARE(m_model->notice(), std::nullopt);
    }

    void sameResultTwiceKeepsOneEntry()
    {
        startListening();
        m_transcriber->finish(u"같은 말"_s);
        const QUuid first = *m_model->currentEntryID();
        // Time moves on between the two results, so a renewed entry would show a different date
        // below.
        m_now = at(9);
        startListening();
        m_transcriber->finish(u"같은 말"_s);
        QCOMPARE(m_model->history().entries().size(), 1);
        QCOMPARE(m_model->currentEntryID(), std::optional(first));
        QCOMPARE(m_model->history().entries().first().date, at(0));
    }

    void editingThenCopying()
    {
        startListening();
        m_transcriber->finish(u"원래 결과"_s);
        m_model->copy();
        QCOMPARE(m_model->notice(), std::optional(AppModel::copiedNotice()));
        // Kept to show that an edit changes the words of an entry but not when it was said.
        const QDateTime date = m_model->history().entries().first().date;

        QSignalSpy saved(m_model.get(), &AppModel::historyChanged);
        m_model->setText(u"고친 결과"_s); // editing removes the notice
        QVERIFY(!m_model->notice());
        m_model->copy();
        QCOMPARE(m_clipboard->text, u"고친 결과"_s);
        // The edit goes into the current entry when it is copied, and into the saved history with
        // it.
        QCOMPARE(m_model->history().entries().first().text, u"고친 결과"_s);
        QCOMPARE(m_model->history().entries().first().date, date);
        QCOMPARE(HistoryStore(*m_prefs).load().entries().first().text, u"고친 결과"_s);
        // The edit and the copy together change the history once.
        QCOMPARE(saved.count(), 1);

        // Setting the same text keeps the notice.
        m_model->setText(u"고친 결과"_s);
        QVERIFY(m_model->notice());
    }

    void copyDuringDictationLeavesHistoryAlone()
    {
        startListening();
        m_transcriber->onPartial(u"말하는 중"_s);
        // The text is still a partial and has no entry, so there is nothing in the history to
        // update.
        m_model->copy();
        QCOMPARE(m_clipboard->text, u"말하는 중"_s);
        QVERIFY(m_model->history().entries().isEmpty());
        // Text changes during dictation do not clear the notice.
        m_transcriber->onPartial(u"말하는 중 더"_s);
        QVERIFY(m_model->notice());
    }

    void copyWithEmptyTextDoesNothing()
    {
        QSignalSpy notice(m_model.get(), &AppModel::noticeChanged);
        m_model->copy();
        // Not even a clear: what the user had on the clipboard stays there.
        QVERIFY(m_clipboard->log.isEmpty());
        QCOMPARE(notice.count(), 0);
    }

    void historyOperations()
    {
        for (const QString& t : {u"하나"_s, u"둘"_s, u"셋"_s}) {
            startListening();
            m_transcriber->finish(t);
        }
        // Newest first: "셋" is at index 0 and is the current entry, "하나" is at index 2.
        const auto entries = m_model->history().entries();
        const QUuid current = *m_model->currentEntryID();
        m_model->setText(u"편집"_s);

        m_model->copyHistory(entries[2].id);
        QCOMPARE(m_clipboard->text, u"하나"_s);
        QCOMPARE(m_model->copiedText(), u"하나"_s);
        // The panel shows "편집", which is not what was copied.
        QCOMPARE(m_model->notice(), std::nullopt);
        QCOMPARE(m_model->text(), u"편집"_s);
        QCOMPARE(m_model->currentEntryID(), std::optional(current));

        m_clipboard->log.clear();
        QSignalSpy notice(m_model.get(), &AppModel::noticeChanged);
        // An unknown id changes nothing, neither the clipboard nor the notice.
        m_model->copyHistory(QUuid::createUuid());
        QVERIFY(m_clipboard->log.isEmpty());
        QCOMPARE(notice.count(), 0);

        m_model->deleteHistory(current);
        QCOMPARE(m_model->history().entries().size(), 2);
        // The id can therefore name an entry that is no longer in the history, and a lookup with
        // it has to expect no match.
        QCOMPARE(m_model->currentEntryID(), std::optional(current)); // not cleared
        m_model->clearHistory();
        QVERIFY(m_model->history().entries().isEmpty());
        // Clearing the history does not touch the text in the panel.
        QCOMPARE(m_model->text(), u"편집"_s);
        QVERIFY(HistoryStore(*m_prefs).load().entries().isEmpty());
    }

    void unchangedHistoryIsNotSaved()
    {
        m_model->deleteHistory(QUuid::createUuid());
        m_model->clearHistory();
        // An unknown id and an already empty history are no change, so no document is written at
        // all.
        QVERIFY(!m_prefs->data(HistoryStore::key));
    }

    void dictionaryEntries()
    {
        // The category is spelled with separate Hangul letters and has to come back composed as
        // "개발", so that both spellings count as one category.
        QVERIFY(m_model->addDictionaryEntry(u"  깃랩 "_s, u" GitLab\n"_s,
                                            u" \u1100\u1162\u1107\u1161\u11AF "_s));
        const DictionaryEntry e = m_model->settings().dictionary.first();
        QCOMPARE(e.spoken, u"깃랩"_s);
        QCOMPARE(e.written, u"GitLab"_s);
        QCOMPARE(e.category, u"개발"_s); // NFC, trimmed
        QVERIFY(!e.id.isNull());
        QCOMPARE(SettingsStore(*m_prefs).load(), m_model->settings());
        QCOMPARE(m_model->matcher().apply(u"깃랩"_s), u"GitLab"_s);

        // Compared the way the matcher reads text, not letter by letter: "깃 랩" counts as the
        // existing "깃랩".
        QCOMPARE(m_model->dictionaryRejection(u"깃 랩"_s),
                 AppModel::DictionaryRejection::Duplicate);
        QCOMPARE(m_model->dictionaryRejection(u" \t"_s), AppModel::DictionaryRejection::Empty);
        QCOMPARE(m_model->dictionaryRejection(u"서버"_s), std::nullopt);
        QSignalSpy settings(m_model.get(), &AppModel::settingsChanged);
        QVERIFY(!m_model->addDictionaryEntry(u"깃랩"_s, u"Other"_s, QString()));
        QVERIFY(!m_model->addDictionaryEntry(u"  "_s, u"Other"_s, QString()));
        // Rejected entries leave the settings as they were, without a signal.
        QCOMPARE(settings.count(), 0);

        // Only the spoken form is required; an entry may have an empty written form.
        QVERIFY(m_model->addDictionaryEntry(u"서버"_s, QString(), QString()));
        QCOMPARE(m_model->settings().dictionary.first().spoken, u"서버"_s); // newest first
    }

    void dictionaryBinding()
    {
        addEntry(u"깃랩"_s, u"GitLab"_s);
        const DictionaryEntry original = m_model->settings().dictionary.first();
        auto binding = m_model->dictionaryBinding(original);
        QCOMPARE(binding->value(), original);

        QSignalSpy changed(binding.get(), &DictionaryEntryBinding::changed);
        binding->setWritten(u"Gitlab.com"_s); // no trimming or checks on this path
        // A setter writes straight through: the settings, the saved document and the matcher all
        // follow at once.
        QCOMPARE(m_model->settings().dictionary.first().written, u"Gitlab.com"_s);
        QCOMPARE(SettingsStore(*m_prefs).load().dictionary.first().written, u"Gitlab.com"_s);
        QCOMPARE(m_model->matcher().apply(u"깃랩"_s), u"Gitlab.com"_s);
        QVERIFY(changed.count() >= 1);
        // A blank spoken form, which addDictionaryEntry() refuses, is accepted here, because a
        // field may be empty for a moment while it is edited.
        binding->setSpoken(u" "_s);
        QCOMPARE(binding->spoken(), u" "_s);

        // Once the entry is gone: reads fall back, writes do nothing.
        AppSettings s = m_model->settings();
        s.dictionary.clear();
        m_model->setSettings(s);
        // Falls back to the entry the binding was created with, not to the last value written
        // through it.
        QCOMPARE(binding->value(), original);
        binding->setWritten(u"x"_s);
        QVERIFY(m_model->settings().dictionary.isEmpty());

        // A binding may outlive its model, so it has to notice that the model is gone before it
        // reads or writes.
        m_model.reset();
        QCOMPARE(binding->value(), original);
        binding->setWritten(u"y"_s); // model gone: nothing happens
    }

    void settingsChangeHandling()
    {
        QSignalSpy settingsSpy(m_model.get(), &AppModel::settingsChanged);
        QSignalSpy registered(m_model.get(), &AppModel::hotkeyRegisteredChanged);

        // Equal settings: notified, but nothing saved, registered or called.
        m_model->setSettings(m_model->settings());
        // Views are notified even for equal settings; saving, registering and the panel callback
        // depend on a real difference.
        QCOMPARE(settingsSpy.count(), 1);
        QVERIFY(!m_prefs->data(SettingsStore::key));
        QVERIFY(m_hotkeys->registered.isEmpty());
        QCOMPARE(m_compactChanged, 0);

        // Compact only: saved and called back, the shortcut left alone.
        addEntry(u"깃랩"_s, u"GitLab"_s);
        // Kept for comparison: a change outside the dictionary must leave the replacements as they
        // are.
        const auto replacementsBefore = m_model->matcher().replacements();
        AppSettings s = m_model->settings();
        s.compactPanel = true;
        m_model->setSettings(s);
        QCOMPARE(m_compactChanged, 1);
        QVERIFY(m_hotkeys->registered.isEmpty());
        QCOMPARE(SettingsStore(*m_prefs).load().compactPanel, true);
        QCOMPARE(m_model->matcher().replacements(), replacementsBefore);

        // New shortcut: registered, result published.
        m_hotkeys->accept = false;
        s.hotkey = Hotkey{2, HotkeyModifiers{HotkeyModifiers::Control, HotkeyModifiers::Option}};
        m_model->setSettings(s);
        QCOMPARE(m_hotkeys->registered, QList<Hotkey>{s.hotkey});
        // The fake refuses the shortcut and the flag was true before, so it changes once and sends
        // one signal.
        QVERIFY(!m_model->hotkeyRegistered());
        QCOMPARE(registered.count(), 1);
        // The settings still say compact, as before, so the panel callback is not called again.
        QCOMPARE(m_compactChanged, 1);

        // Auto-copy alone is only saved.
        s.autoCopy = true;
        m_model->setSettings(s);
        QCOMPARE(m_hotkeys->registered.size(), 1);
        QCOMPARE(m_compactChanged, 1);
        // The refused shortcut is saved all the same, as the whole settings are compared here.
        QCOMPARE(SettingsStore(*m_prefs).load(), s);
    }

    void persistedStateIsLoaded()
    {
        AppSettings s;
        s.autoCopy = true;
        s.dictionary.append({QUuid::createUuid(), u"깃랩"_s, u"GitLab"_s, QString()});
        // Written to the folder after the current model has loaded, so only the one built by
        // makeModel() below sees it.
        SettingsStore(*m_prefs).save(s);
        TranscriptHistory h;
        h.add(u"예전 결과"_s, at(1));
        HistoryStore(*m_prefs).save(h);
        makeModel();
        QCOMPARE(m_model->settings(), s);
        QCOMPARE(m_model->history(), h);
        // The matcher has to be ready after loading, without any change to the settings.
        QCOMPARE(m_model->matcher().apply(u"깃랩"_s), u"GitLab"_s);
    }

    // As the program runs it: saves and matcher builds on worker threads. Results never use
    // an old dictionary, and every change reaches the disk by the time the model is gone.
    void backgroundWorkLosesNothing()
    {
        m_model->enableBackgroundWork();
        addEntry(u"깃랩"_s, u"GitLab"_s);
        // Used before the worker can have finished: built at once.
        QCOMPARE(m_model->matcher().apply(u"깃랩 서버"_s), u"GitLab 서버"_s);
        // The duplicate check must know the new entry as well, whether or not the worker is done
        // with it.
        QCOMPARE(m_model->dictionaryRejection(u"깃 랩"_s),
                 AppModel::DictionaryRejection::Duplicate);

        // A burst of edits, as typing in an entry makes them.
        const DictionaryEntry entry = m_model->settings().dictionary.first();
        auto binding = m_model->dictionaryBinding(entry);
        QString typed;
        // Ten changes in a row, one for each character of "GitLab.com", each with a longer written
        // form.
        for (const QChar c : u"GitLab.com"_s) {
            typed += c;
            binding->setWritten(typed);
        }
        startListening();
        m_transcriber->finish(u"깃랩"_s);
        // The result must use the last typed form, even if the worker is still busy with an
        // earlier one.
        QCOMPARE(m_model->text(), u"GitLab.com"_s);

        // The worker's matcher arrives and agrees.
        QTRY_COMPARE(m_model->matcher().apply(u"깃랩"_s), u"GitLab.com"_s);
        // Saves may still be waiting on the worker; without the flush the next line could read an
        // older state.
        m_model->flushSettings();
        QCOMPARE(SettingsStore(*m_prefs).load(), m_model->settings());

        binding->setWritten(u"gitlab"_s);
        // Copied now, because the model is gone by the time of the comparison.
        const AppSettings last = m_model->settings();
        binding.reset();
        m_model.reset(); // waits for the last save
        QCOMPARE(SettingsStore(*m_prefs).load(), last);
    }

    // A save that fails is shown (naming the file) and kept for the quit; a later save that
    // succeeds clears it. A folder in the file's place makes every write fail.
    void failedSavesAreShownUntilALaterOneSucceeds_data()
    {
        // The store's key, which is also the name of its file in the test folder.
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("background");
        QTest::newRow("settings") << SettingsStore::key << false;
        QTest::newRow("settings on the worker") << SettingsStore::key << true;
        QTest::newRow("history") << HistoryStore::key << false;
    }
    void failedSavesAreShownUntilALaterOneSucceeds()
    {
        QFETCH(QString, document);
        QFETCH(bool, background);
        if (background)
            m_model->enableBackgroundWork();
        // Numbers the results so that each is new: the same text twice keeps a single entry and
        // would give the history nothing to add.
        int round = 0;
        const auto change = [&] {
            ++round;
            // Flipping auto-copy makes sure the settings differ from the last ones, since equal
            // settings are not saved.
            if (document == SettingsStore::key) {
                AppSettings s = m_model->settings();
                s.autoCopy = !s.autoCopy;
                m_model->setSettings(s);
                // With background work on, the outcome of a save comes later; the flush waits for
                // it, so the checks can follow directly.
                m_model->flushSettings();
            } else {
                startListening();
                m_transcriber->finish(u"결과 %1"_s.arg(round));
            }
        };
        QSignalSpy problems(m_model.get(), &AppModel::storageProblemChanged);
        const QString path = m_dir->filePath(document);
        // Works because a fresh model has written nothing yet, so no file of that name is in the
        // way.
        QVERIFY(QDir().mkdir(path));
        change();
        QVERIFY(m_model->storageProblem().contains(path));
        QCOMPARE(m_model->noticeText(), m_model->storageProblem());
        QCOMPARE(m_model->unsavedChanges(), std::optional(m_model->storageProblem()));
        // The problem appears once, with one signal, and the second signal below is its removal.
        QCOMPARE(problems.size(), 1);

        // rmdir() removes only empty folders, so this also shows that the failed save left nothing
        // inside.
        QVERIFY(QDir().rmdir(path));
        change();
        QCOMPARE(m_model->storageProblem(), QString());
        QCOMPARE(m_model->unsavedChanges(), std::nullopt);
        QVERIFY(!m_model->noticeText().contains(path));
        QCOMPARE(problems.size(), 2);
        // The change is now really stored, not just the message gone.
        QVERIFY(m_prefs->data(document));
    }

    void lateCallbacksAfterModelIsGone()
    {
        m_model->toggle();
        // A copy of the callback, as the fake that holds the original is destroyed together with
        // the model.
        auto pending = m_transcriber->pendingPermission;
        m_model.reset(); // the transcriber goes with it; a queued answer must be harmless
        // The test passes when this call returns without touching the destroyed model; there is no
        // value to compare.
        pending(std::nullopt);
    }
};

// A QCoreApplication is enough here, because the clipboard, the shortcuts and the inserter are
// fakes and no window is opened.
QTEST_GUILESS_MAIN(TestAppModel)
#include "tst_app_model.moc"
