/*
 * Drives a speech backend through whole sessions, from start to final result, cancel or failure,
 * and checks both what it reports and what it loads and lets go. A test fills in a set of
 * services, builds a backend from them and starts it with callbacks that write into a local
 * record. Since results are posted to the main loop, the test then waits in macros that keep that
 * loop running. The fake library keeps one global state for the whole process, changed from worker
 * threads: it is reset before a test, read under its mutex while workers run, and left only once
 * its streams are gone.
 */
#include "FakeSherpaOnnx.h"
#include "KoreanModel.h"
#include "SherpaRecognizerFactory.h"
#include "SherpaSpeechBackend.h"
#include "SherpaStreamingSession.h"
#include "SpeechTranscriber.h"
#include "TestSupport.h"

#include <QDataStream>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Collects what one session reports. The callbacks hold a reference to it, so it can't be copied:
// a copy would receive nothing, and its destructor would mark the shared flag dead while the
// original is still in use.
struct Recorded {
    // Has to be spelled out, because declaring the copy constructor suppresses the implicit
    // default one.
    Recorded() = default;
    Recorded(const Recorded&) = delete;
    Recorded& operator=(const Recorded&) = delete;
    // The backend's calls are posted to the main loop and may still arrive after the test that
    // recorded them has returned: they must not write into its gone stack frame.
    ~Recorded() { *alive = false; }

    QList<double> levels;
    QList<RecognitionEvent> events;
    // A count and not a flag, so that a test can tell one end from none or from two.
    int ended = 0;
    // Sticky: the callbacks only ever OR into it, so a single call on a wrong thread still shows
    // at the end of the test.
    bool offMainThread = false;
    // Shared with the callbacks, which hold their own pointer to it. The flag therefore outlives
    // this object, and a late call can still read it when the rest of the record is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace

class SherpaSpeechBackendTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run, not one per test. Whatever a test writes stays there for the
    // tests after it, so tests that damage or replace a model use a folder name of their own and
    // leave the shared one alone.
    QTemporaryDir m_dir;
    QString m_speech; // Korean speech, 22.05 kHz stereo
    // Length of the speech file in frames at 22,050 per second. The expected playing time and the
    // expected number of level reports are both worked out from it.
    long long m_speechFrames = 0;
    QString m_modelFolder; // placeholder model with a matching manifest
    // Live dictations hear it: silence, which the fake recognizer decodes like any audio.
    TestSupport::VirtualMicrophone m_microphone{QStringLiteral("wordlark_backend_idle")};
    // Set once the virtual microphone has loaded. It is loaded by the first test that needs it,
    // kept for the later ones, and unloaded at the end only if this is true.
    bool m_microphoneLoaded = false;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Services on the fake library with a streaming model but no second pass. The first folder
    // never exists, so every session started with these also shows that the search goes on to the
    // next folder.
    SherpaSpeechBackend::Services fakeServices() const
    {
        SherpaSpeechBackend::Services services;
        services.recognizer = FakeSherpaOnnx::functions();
        services.modelFolders = {path(QStringLiteral("no-model-here")), m_modelFolder};
        return services;
    }

    // A live backend with both models that releases them `idle` after they were last used.
    std::optional<SherpaSpeechBackend::Services> liveServices(std::chrono::milliseconds idle)
    {
        // The microphone is touched only when the variable is exactly "1": the check comes first,
        // and the short circuit skips the load otherwise. The result is then empty, and the
        // calling test fails at its own check of the services.
        if (!m_microphoneLoaded) {
            if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != QStringLiteral("1") ||
                !m_microphone.load())
                return std::nullopt;
            m_microphoneLoaded = true;
        }
        SherpaSpeechBackend::Services services = fakeServices();
        // Both passes read the same placeholder folder. The tests can still tell them apart,
        // because the fake counts streaming and offline recognizers separately.
        services.secondPassFolders = {m_modelFolder};
        services.inputDevice = m_microphone.device();
        if (!services.inputDevice)
            return std::nullopt;
        // The idle time is handed in by the test, which picks a few hundred milliseconds so that a
        // release can be waited for.
        services.idleRelease = idle;
        return services;
    }

    // How many recognizers of each kind are alive right now. The defaulted comparison lets a test
    // wait for both numbers at once, as in Loaded{1, 1}; the extra parentheses there keep the
    // macro from splitting its arguments at the comma.
    struct Loaded {
        int streaming = 0;
        int offline = 0;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    static Loaded loaded()
    {
        // Workers change these counters, so both differences are taken under one lock and belong
        // to the same moment. With three streaming recognizers created and two destroyed, one is
        // alive.
        std::lock_guard lock(FakeSherpaOnnx::state().mutex);
        const FakeSherpaOnnx::State& s = FakeSherpaOnnx::state();
        return {s.recognizersCreated - s.recognizersDestroyed,
                s.offlineRecognizersCreated - s.offlineRecognizersDestroyed};
    }

    // One live dictation to its final result; the events it gave.
    void dictate(SherpaSpeechBackend& backend, Recorded& r, int milliseconds)
    {
        // The record must be fresh: a final event left from an earlier dictation would satisfy the
        // wait below at once.
        startRecording(backend, r);
        QTest::qWait(milliseconds);
        backend.stop();
        // The emptiness check has to come first, since last() may not be called on an empty list.
        // The wait also runs the main loop, without which the posted events would never arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty() && r.events.last().isFinal, 10000);
    }

    // Starts a session whose callbacks all write into the given record. Failures that start()
    // throws pass straight through to the caller, while later ones arrive as events. Calling it
    // again on the same backend redirects the end-of-file report to the new record.
    void startRecording(SherpaSpeechBackend& backend, Recorded& r, const QStringList& context = {})
    {
        // The application object lives on the main thread, so its thread is what each callback
        // compares itself with.
        QThread* main = QCoreApplication::instance()->thread();
        // Copied out so that the callbacks capture the pointer by value. Reading it through the
        // record would touch the very object whose end it announces.
        const std::shared_ptr<bool> alive = r.alive;
        // Set before start(), so that a file which ends at once, such as an empty one, is still
        // counted.
        backend.onAudioFileEnded = [&r, alive, main] {
            // Must stay the first statement: the reference to the record may only be used after
            // this check. The two callbacks below follow the same order.
            if (!*alive)
                return;
            r.offMainThread |= QThread::currentThread() != main;
            ++r.ended;
        };
        backend.start(
            context,
            [&r, alive, main](double level) {
                if (!*alive)
                    return;
                r.offMainThread |= QThread::currentThread() != main;
                r.levels << level;
            },
            [&r, alive, main](const RecognitionEvent& e) {
                if (!*alive)
                    return;
                r.offMainThread |= QThread::currentThread() != main;
                r.events << e;
            });
    }

private Q_SLOTS:
    // Runs once before all tests and makes the two things they share: a spoken file and a valid
    // model folder. A failed check here keeps the tests from running at all.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_speech = path(QStringLiteral("speech.wav"));
        // The helper returns a description of what went wrong, empty on success. The file is
        // stereo at 22,050 Hz while the recognizer is fed 16,000 Hz, so reading it takes a real
        // conversion.
        const QString problem = TestSupport::speak(
            m_speech, QStringLiteral("안녕하세요. 오늘은 깃랩에 새 프로젝트를 만들었습니다."),
            22050, 2);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_speechFrames = TestSupport::frames(m_speech);
        // More than a second of sound is at least five full blocks of 4096 frames, enough for a
        // test to cancel in the middle of the file.
        QVERIFY(m_speechFrames > 22050);
        m_modelFolder = path(QStringLiteral("model"));
        TestSupport::writeModel(m_modelFolder);
    }

    void cleanupTestCase()
    {
        if (m_microphoneLoaded)
            m_microphone.unload();
        // Keeps the event loop running a little longer, so that calls already posted can be
        // delivered while the test object still exists.
        QTest::qWait(200);
    }

    // Runs before every test function and again before every data row, so counters start from zero
    // and switches such as a failing recognizer do not carry over.
    void init() { FakeSherpaOnnx::reset(); }
    // A backend lets go of its stream on its worker, which may finish after the test returned:
    // the next test counts from zero only once everything of this one is gone.
    void cleanup()
    {
        // The condition is a lambda called on the spot, because the macro evaluates it anew at
        // each poll. The lock is thus held only for the comparison; held across the wait, it would
        // block the worker whose clean-up is being waited for.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                std::lock_guard lock(FakeSherpaOnnx::state().mutex);
                return FakeSherpaOnnx::state().streamsDestroyed ==
                       FakeSherpaOnnx::state().streamsCreated;
            }(),
            5000);
    }

    // ---- the real library
    void realLibraryLoadsAndReportsItsVersion()
    {
        QString error;
        const auto api = SherpaOnnxLibrary::load(SherpaOnnxLibrary::defaultPath(), &error);
        QVERIFY2(api, qPrintable(error));
        // An exact match: installing another release of the library means changing this text with
        // it.
        QCOMPARE(QString::fromUtf8(api->getVersionStr()), QStringLiteral("1.13.4"));
    }

    void missingLibraryIsUnavailable()
    {
        QString error;
        const auto api = SherpaOnnxLibrary::load(
            path(QStringLiteral("nowhere/libsherpa-onnx-c-api.so")), &error);
        QVERIFY(!api);
        QVERIFY(error.contains(QStringLiteral("nowhere")));

        SherpaSpeechBackend::Services services = fakeServices();
        // The failed load left this null. The backend is still built with it, and the failure
        // shows only when a session starts, as an exception and not as an event.
        services.recognizer = api;
        SherpaSpeechBackend backend(m_speech, services);
        Recorded r;
        try {
            startRecording(backend, r);
            QFAIL("start succeeded without a library");
        } catch (const TranscriberFailureError& e) {
            QCOMPARE(e.failure(), TranscriberFailure::unavailable);
        }
    }

    void missingModelIsOnDeviceUnsupported()
    {
        SherpaSpeechBackend::Services services;
        // The library has to be present here, or start() would report that as the failure and the
        // missing model would never be looked at.
        services.recognizer = SherpaOnnxLibrary::loadDefault();
        QVERIFY(services.recognizer);
        services.modelFolders = {path(QStringLiteral("empty-a")), path(QStringLiteral("empty-b"))};
        // Only the first folder is made, so both ways of having no model are covered: a folder
        // with nothing in it and a path that does not exist.
        QDir().mkpath(path(QStringLiteral("empty-a"))); // an empty folder is no model
        SherpaSpeechBackend backend(m_speech, services);
        Recorded r;
        try {
            startRecording(backend, r);
            QFAIL("start succeeded without a model");
        } catch (const TranscriberFailureError& e) {
            QCOMPARE(e.failure(), TranscriberFailure::onDeviceUnsupported);
            QVERIFY(message(e.failure()).contains(QStringLiteral("--install-models")));
        }
        // Gives calls posted during the failed start the time to arrive. Without the wait the
        // lists would be empty whether or not anything had been queued.
        QTest::qWait(50);
        QVERIFY(r.levels.isEmpty() && r.events.isEmpty() && r.ended == 0);
    }

    void damagedModelEndsTheSessionNamingTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::newRow("changed encoder")
            << QStringLiteral("encoder.onnx") << QByteArray("placeholder for encoder.onnX\n");
        QTest::newRow("truncated joiner") << QStringLiteral("joiner.onnx") << QByteArray("place");
        QTest::newRow("missing vocabulary") << QStringLiteral("bpe.vocab") << QByteArray();
        QTest::newRow("missing manifest") << QStringLiteral("manifest.txt") << QByteArray();
    }

    // The model is checked off the main thread once the session runs; a damaged one ends the
    // session with an error that says it could not start, and never reaches the library.
    void damagedModelEndsTheSessionNamingTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        // A folder for each row, so the damage of one does not carry into the next. The tag
        // "changed encoder" gives "damaged-changed-encoder".
        const QString folder =
            path(QStringLiteral("damaged-") + QString::fromLatin1(QTest::currentDataTag())
                                                  .replace(QLatin1Char(' '), QLatin1Char('-')));
        TestSupport::writeModel(folder);
        const QString damaged = QDir(folder).filePath(file);
        if (content.isEmpty()) {
            QVERIFY(QFile::remove(damaged));
        } else {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        // The real library: a damaged model must never reach it.
        SherpaSpeechBackend::Services services;
        services.recognizer = SherpaOnnxLibrary::loadDefault();
        services.modelFolders = {folder};
        SherpaSpeechBackend backend(m_speech, services);
        Recorded r;
        // Does not throw, although the model is damaged: the files are checked only once the
        // session runs, so the failure arrives as an event.
        startRecording(backend, r);
        QTRY_COMPARE(r.events.size(), 1);
        const RecognitionEvent event = r.events.first();
        QVERIFY(event.error);
        QVERIFY(event.error->duringStart());
        // The message has to hold the full path of the damaged file, not just its name. For the
        // row without a manifest that is the path of the manifest itself.
        QVERIFY2(event.error->localizedDescription().contains(damaged),
                 qPrintable(event.error->localizedDescription()));
        QVERIFY(
            event.error->localizedDescription().contains(QStringLiteral("install-korean-model")));
        QVERIFY(!r.offMainThread);
        backend.cancel();
    }

    // A folder above the models that never stays quiet (other programs' files in a shared data
    // or temporary folder) delays loading an installed model by a few seconds, never for good.
    void aBusyFolderAboveTheModelDoesNotPutTheLoadOff_data()
    {
        QTest::addColumn<int>("touchEveryMs");
        QTest::newRow("every 100 ms") << 100;
        QTest::newRow("every 400 ms") << 400;
        QTest::newRow("every 900 ms") << 900;
    }
    void aBusyFolderAboveTheModelDoesNotPutTheLoadOff()
    {
        QFETCH(int, touchEveryMs);
        const auto created = [] {
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            return FakeSherpaOnnx::state().recognizersCreated;
        };
        // One folder per interval, so the rows do not see each other's files. Only this top folder
        // exists at first; models/ko-KR below it appears with the install.
        const QString busy = path(QStringLiteral("busy-%1").arg(touchEveryMs));
        const QString folder = busy + QStringLiteral("/models/ko-KR");
        QVERIFY(QDir().mkpath(busy));
        SherpaSpeechBackend::Services services = fakeServices();
        services.modelFolders = {folder};
        SherpaSpeechBackend backend(std::nullopt, services);
        backend.keepModelReady();
        QTimer others;
        int n = 0;
        QObject::connect(&others, &QTimer::timeout, &others, [&] {
            // Each tick removes the file of the tick before and creates the next one: with n at 1,
            // other-0 goes and other-1 comes. The folder keeps changing but holds one such file at
            // a time. On the first tick there is nothing to remove, and the failure is ignored.
            QFile::remove(busy + QStringLiteral("/other-%1").arg(n - 1));
            QFile f(busy + QStringLiteral("/other-%1").arg(n++));
            QVERIFY(f.open(QIODevice::WriteOnly));
        });
        others.start(touchEveryMs);
        QTest::qWait(300);
        // No model is there yet, so the changes made by the timer alone must not cause a load.
        QCOMPARE(created(), 0);

        // The model is written under another name and then renamed, so it appears complete in one
        // step. Written in place, it could be checked while half of its files were still missing.
        TestSupport::writeModel(folder + QStringLiteral(".new"));
        QVERIFY(QDir().rename(folder + QStringLiteral(".new"), folder));
        // The timer is still running during this wait. If each change in the folder started the
        // backend's waiting time anew, the load would never come and the limit would be passed.
        QTRY_COMPARE_WITH_TIMEOUT(created(), 1, 8000);
    }

    // The model is checked and loaded when the program starts, not at the first press, and
    // loaded again when an install replaces it, without a restart.
    void modelIsLoadedAtStartAndAgainWhenReinstalled()
    {
        // Reads the count under the lock on each call. The waiting macros call it again at every
        // poll, while the worker may be changing it.
        const auto created = [] {
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            return FakeSherpaOnnx::state().recognizersCreated;
        };
        const QString folder = path(QStringLiteral("preload/models/ko-KR"));
        // As the install script does it: a new folder moved into place.
        const auto install = [&] {
            // The order keeps a partly written model out of the final path: the new one is
            // completed beside it, the old one moved aside, the new one moved in, and only then
            // the old one deleted. On a first install there is no old folder, and the removal
            // finds nothing to do.
            const QString fresh = folder + QStringLiteral(".new");
            const QString old = folder + QStringLiteral(".old");
            TestSupport::writeModel(fresh);
            if (QFileInfo::exists(folder))
                QVERIFY(QDir().rename(folder, old));
            QVERIFY(QDir().rename(fresh, folder));
            QDir(old).removeRecursively();
        };
        SherpaSpeechBackend::Services services = fakeServices();
        services.modelFolders = {folder};
        SherpaSpeechBackend backend(std::nullopt, services);
        backend.keepModelReady();
        QTest::qWait(300);
        QCOMPARE(created(), 0); // nothing installed yet

        install();
        QTRY_COMPARE_WITH_TIMEOUT(created(), 1, 10000);
        // One install makes several changes on disk. The wait leaves time for a late reaction to
        // them, which would show as a second load.
        QTest::qWait(1500);
        QCOMPARE(created(), 1); // nothing changed, nothing loaded again

        // The same backend object sees the second install, so a count of 2 can only come from
        // noticing the change while running.
        install();
        QTRY_COMPARE_WITH_TIMEOUT(created(), 2, 10000);
    }

    // A dictation after the model files changed uses the new files, not the loaded recognizer.
    void dictationAfterTheModelChangedLoadsItAgain()
    {
        const QString folder = path(QStringLiteral("changing-model"));
        TestSupport::writeModel(folder);
        SherpaSpeechBackend::Services services = fakeServices();
        services.modelFolders = {folder};
        SherpaSpeechBackend backend(m_speech, services);
        // Round 1 loads the model and then rewrites its files, so round 2 must bring the count to
        // 2. If the recognizer from round 1 were used again, the count would stay at 1.
        for (int round = 1; round <= 2; ++round) {
            Recorded r;
            startRecording(backend, r);
            QTRY_VERIFY(!r.events.isEmpty());
            QVERIFY(r.events.first().recognizerReady);
            backend.cancel();
            {
                std::lock_guard lock(FakeSherpaOnnx::state().mutex);
                QCOMPARE(FakeSherpaOnnx::state().recognizersCreated, round);
            }
            QTest::qWait(20); // a file time the next write is sure to change
            TestSupport::writeModel(folder);
        }
    }

    // The second pass's model is looked for and loaded at start too; its absence is said once,
    // and said no more once it is installed.
    void secondPassNoticeFollowsTheOfflineModel()
    {
        const auto offlineLoaded = [] {
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            return FakeSherpaOnnx::state().offlineRecognizersCreated;
        };
        const QString folder = path(QStringLiteral("second/models/ko-KR-offline"));
        SherpaSpeechBackend::Services services = fakeServices();
        services.secondPassFolders = {folder};
        SherpaSpeechBackend backend(std::nullopt, services);
        // Keeps the empty notices too, since an empty one means that the previous notice no longer
        // holds. The expected sequence is absent, cleared, damaged.
        QList<std::optional<QString>> said;
        backend.onSecondPassNotice = [&said](const std::optional<QString>& notice) {
            said << notice;
        };
        backend.keepModelReady();
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), 1, 10000);
        // The services still include a working streaming model, so the only thing to report is the
        // missing second one.
        QVERIFY(said.first());
        QVERIFY(said.first()->contains(QStringLiteral("'음성 인식 모델'")));
        QVERIFY(said.first()->contains(QStringLiteral("--install-models ko-KR-offline")));
        QCOMPARE(backend.secondPassNotice(), said.first());
        QCOMPARE(offlineLoaded(), 0);

        TestSupport::writeModel(folder + QStringLiteral(".new"));
        // A rename does not create missing parent folders, so the target's parent has to exist
        // first.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QVERIFY(QDir().rename(folder + QStringLiteral(".new"), folder));
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), 2, 10000);
        QVERIFY(!said.last());
        QVERIFY(!backend.secondPassNotice());
        QCOMPARE(offlineLoaded(), 1);

        // A damaged file is named.
        QFile joiner(KoreanModel(folder).path(QStringLiteral("joiner.onnx")));
        // One added byte is enough for the file to stop matching its manifest.
        QVERIFY(joiner.open(QIODevice::Append));
        joiner.write("x");
        // Closing writes out the buffered byte. Without it the check started next could still read
        // the undamaged file.
        joiner.close();
        // Asks for the check directly instead of relying on the edit inside the model folder being
        // noticed.
        backend.preloadModel();
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), 3, 10000);
        QVERIFY(said.last());
        QVERIFY2(said.last()->contains(QStringLiteral("joiner.onnx")), qPrintable(*said.last()));
    }

    // A model that fails on real audio leaves the dictation its streaming text and is said
    // once. It may have failed for a passing reason (memory was short), so a later dictation
    // tries it again; once it reads again, the notice goes.
    void secondPassThatFailsKeepsTheStreamingText()
    {
        const QString folder = path(QStringLiteral("failing-offline"));
        TestSupport::writeModel(folder);
        FakeSherpaOnnx::state().offlineThrows = true;
        SherpaSpeechBackend::Services services = fakeServices();
        services.secondPassFolders = {folder};
        SherpaSpeechBackend backend(m_speech, services);
        QList<std::optional<QString>> notices;
        backend.onSecondPassNotice = [&notices](const std::optional<QString>& notice) {
            notices << notice;
        };
        // Rounds 1 and 2 fail and round 3 succeeds. The notices therefore number 1, 1 and 2: the
        // second failure adds nothing, and the success adds the empty notice that clears the
        // first.
        for (int round = 1; round <= 3; ++round) {
            const bool failing = round < 3;
            {
                std::lock_guard lock(FakeSherpaOnnx::state().mutex);
                FakeSherpaOnnx::state().offlineThrows = failing;
            }
            Recorded r;
            startRecording(backend, r);
            // Stopping only after the whole file was fed means that the result covers all of the
            // speech in every round.
            QTRY_COMPARE_WITH_TIMEOUT(r.ended, 1, 30000);
            backend.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty() && r.events.last().isFinal, 10000);
            const QString text = r.events.last().text.value_or(QString());
            QVERIFY(!text.isEmpty());
            // Tells which pass wrote the text: the fake's offline recognizer ends its text with a
            // full stop, the streaming one writes none.
            QCOMPARE(text.endsWith(QLatin1Char('.')), !failing);
            QTRY_COMPARE(notices.size(), failing ? 1 : 2);
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            // One entry more per round shows that the second pass was tried again after each
            // failure and not given up for good.
            QCOMPARE(FakeSherpaOnnx::state().offlineAudio.size(), round);
        }
        QVERIFY(notices.first()->contains(QStringLiteral("Gather")));
        QVERIFY(!notices.last());
        QVERIFY(!backend.secondPassNotice());
    }

    // Stopping while the second pass is still reading: every sentence the live pass heard is
    // in the result, on time, whether its second pass finished or not.
    void stopDuringASlowSecondPassKeepsEverySentence_data()
    {
        QTest::addColumn<int>("decodeMs");
        QTest::newRow("quick second pass") << 0;
        QTest::newRow("1.5 s per sentence") << 1500;
        QTest::newRow("3 s per sentence") << 3000;
    }

    void stopDuringASlowSecondPassKeepsEverySentence()
    {
        QFETCH(int, decodeMs);
        const QString folder = path(QStringLiteral("slow-offline"));
        TestSupport::writeModel(folder);
        const QString file = path(QStringLiteral("two-sentences.wav"));
        // The rows share this file, so it is made by the first and reused by the others.
        if (!QFile::exists(file)) {
            const QString problem =
                TestSupport::tones(file, {u"low"_s, u"low"_s, u"gap:1.0"_s, u"high"_s, u"high"_s});
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        auto& fake = FakeSherpaOnnx::state();
        // Set before the backend exists, so they hold from the first block. A unit is a tenth of a
        // second, so four silent ones fit well inside the one-second gap, which makes the file two
        // sentences.
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        fake.offlineDecodeDelayMs = decodeMs;
        SherpaSpeechBackend::Services services = fakeServices();
        services.secondPassFolders = {folder};
        auto backend = std::make_unique<SherpaSpeechBackend>(file, services);
        // The transcriber takes over the backend in the next line, leaving the unique pointer
        // empty. This plain pointer stays valid as long as the transcriber lives and is used only
        // to set the end-of-file callback.
        SherpaSpeechBackend* raw = backend.get();
        SpeechTranscriber transcriber(std::move(backend), 2.0);
        QElapsedTimer sinceStop;
        // The clock starts at the moment of stopping, so the time taken later counts only the wait
        // for the result and not the playing of the file.
        raw->onAudioFileEnded = [&] {
            sinceStop.start();
            transcriber.stop();
        };
        QStringList finals;
        qint64 took = -1;
        transcriber.onFinish = [&](const QString& text, const std::optional<QString>& failure) {
            QVERIFY(!failure);
            took = sinceStop.elapsed();
            finals << text;
        };
        QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(finals.size(), 1, 30000);
        // Each sentence is a second of sound, ten units of the fake's: about ten words each.
        const QString text = finals.first();
        // Two sentences of about ten words give about twenty of this syllable. The limit of 19
        // allows for one word lost at an edge, while a dropped sentence would leave only about
        // ten.
        QVERIFY2(text.count(QChar(0xAC00)) >= 19, qPrintable(text));
        // With 3 s per sentence, reading both again one after the other would take 6 s. The result
        // must come without waiting for that.
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        // With no delay the second pass finishes in time, so its full stop must be there; with 3 s
        // it cannot, so there must be none. The middle row checks neither, as either outcome is
        // allowed.
        if (decodeMs == 0)
            QVERIFY2(text.endsWith(QLatin1Char('.')), qPrintable(text));
        if (decodeMs >= 3000)
            QVERIFY2(!text.contains(QLatin1Char('.')), qPrintable(text));
    }

    // Through a dictation: what the live recognizer writes is never reported as final; each
    // sentence becomes final once the second pass has read it again (its text ends in ".").
    void finishedSentencesAreSettledAndLiveWordsAreNot()
    {
        const QString folder = path(QStringLiteral("settling-offline"));
        TestSupport::writeModel(folder);
        // Three sentences of sound with pauses of exact silence between them (the fake hears
        // any sample that is not zero, so dithered silence would join them into one).
        const QString file = path(QStringLiteral("three-sentences.wav"));
        {
            QByteArray samples;
            const auto append = [&samples](double seconds, bool sound) {
                for (int i = 0; i < int(seconds * 16000); ++i) {
                    // The last bit is set so that no sample of the tone is zero. At i = 0 the sine
                    // is 0 and the sample becomes 1; left at zero, it would count as silence
                    // inside a sentence.
                    const qint16 v = sound ? qint16(8000 * std::sin(i * 0.17)) | 1 : 0;
                    // The low byte goes first, as 16-bit samples are stored in a WAV file.
                    samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
                }
            };
            // Three stretches of sound and two pauses, 4.6 s in all, which is 73,600 samples or
            // 147,200 bytes. No pause follows the last stretch, so that sentence is ended by the
            // stop and not by silence.
            append(1.0, true);
            append(1.0, false);
            append(1.0, true);
            append(1.0, false);
            append(0.6, true);
            // Closed at the end of this block, which puts the bytes on disk before the backend
            // opens the file.
            QFile wav(file);
            QVERIFY(wav.open(QIODevice::WriteOnly));
            QDataStream out(&wav);
            // QDataStream writes big-endian unless told otherwise, and the numbers in a WAV header
            // are little-endian. The tags go out with writeRawData, because streaming a C string
            // would put its length in front.
            out.setByteOrder(QDataStream::LittleEndian);
            out.writeRawData("RIFF", 4);
            // The size of everything after this field: 4 bytes for "WAVE", 24 for the format
            // chunk, 8 for the header of the data chunk, and the samples. Here that is 36 +
            // 147,200 = 147,236.
            out << quint32(36 + samples.size());
            out.writeRawData("WAVEfmt ", 8);
            // The format chunk: 16 bytes long, PCM, one channel, 16,000 frames per second, 32,000
            // bytes per second, 2 bytes per frame, 16 bits per sample. The byte rate has to match
            // the others: 16,000 × 2.
            out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000)
                << quint16(2) << quint16(16);
            out.writeRawData("data", 4);
            out << quint32(samples.size());
            out.writeRawData(samples.constData(), int(samples.size()));
        }
        auto& fake = FakeSherpaOnnx::state();
        fake.endpointAfterUnits = 1;
        fake.endpointAfterSilentUnits = 4;
        SherpaSpeechBackend::Services services = fakeServices();
        services.secondPassFolders = {folder};
        auto backend = std::make_unique<SherpaSpeechBackend>(file, services);
        SherpaSpeechBackend* raw = backend.get();
        SpeechTranscriber transcriber(std::move(backend), 2.0);
        raw->onAudioFileEnded = [&] { transcriber.stop(); };
        QList<std::pair<QString, QString>> partials; // text, settled part
        transcriber.onPartial = [&](const QString& text) {
            // The settled part is read inside the callback, so both halves of the pair belong to
            // the same moment.
            partials.append({text, transcriber.settledText()});
        };
        QStringList finals;
        transcriber.onFinish = [&](const QString& text, const std::optional<QString>&) {
            finals << text;
        };
        QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(finals.size(), 1, 30000);

        // Counts the partials that carry live words, split by whether a sentence was already
        // settled before them. A text "A. b" with "A." settled has " b" live and counts in the
        // second.
        int liveOnly = 0, both = 0;
        qsizetype settledBefore = 0;
        for (const auto& [text, settled] : partials) {
            const QString what = text + u" | "_s + settled;
            // Has to hold before the live part is cut off below, which takes everything after the
            // length of the settled text.
            QVERIFY2(text.startsWith(settled), qPrintable(what));
            const QString live = text.mid(settled.size());
            // The second pass's sentences end with "."; the live recognizer writes none.
            QVERIFY2(!live.contains(u'.'), qPrintable(what));
            QVERIFY2(settled.isEmpty() || settled.endsWith(u'.'), qPrintable(what));
            // Once final, a sentence stays final.
            QVERIFY2(settled.size() >= settledBefore, qPrintable(what));
            settledBefore = settled.size();
            if (!live.trimmed().isEmpty())
                ++(settled.isEmpty() ? liveOnly : both);
        }
        // Both kinds must have occurred. Otherwise the checks in the loop could pass without ever
        // having met live words beside a settled sentence.
        QVERIFY2(liveOnly > 0 && both > 0, qPrintable(QString::number(partials.size())));
        // One full stop per sentence: each of the three was read again, the last one included
        // although it ended with the stop.
        QCOMPARE(finals.first().count(u'.'), 3);
        QCOMPARE(partials.constLast().second, finals.first());
    }

    void secondPassReadsTheFile()
    {
        const QString folder = path(QStringLiteral("offline"));
        TestSupport::writeModel(folder);
        SherpaSpeechBackend::Services services = fakeServices();
        services.secondPassFolders = {folder};
        SherpaSpeechBackend backend(m_speech, services);
        Recorded r;
        startRecording(backend, r, {QStringLiteral("깃랩")});
        QTRY_COMPARE_WITH_TIMEOUT(r.ended, 1, 30000);
        backend.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty() && r.events.last().isFinal, 10000);
        QVERIFY(r.events.last().text->endsWith(QLatin1Char('.')));
        QVERIFY(!r.offMainThread);
        std::lock_guard lock(FakeSherpaOnnx::state().mutex);
        QCOMPARE(FakeSherpaOnnx::state().offlineHotwords, std::string("깃랩"));
        // The hotwords depend on this method: the library applies them only in its modified beam
        // search, not in greedy search.
        QCOMPARE(FakeSherpaOnnx::state().offlineDecodingMethod,
                 std::string("modified_beam_search"));
    }

    void recognizerThatCannotLoadEndsTheSession()
    {
        // Set after the reset in init() and before the session, because the recognizer is created
        // on a worker once the session runs. For the same reason start() does not throw and the
        // failure comes as an event.
        FakeSherpaOnnx::state().failRecognizer = true;
        SherpaSpeechBackend backend(m_speech, fakeServices());
        Recorded r;
        startRecording(backend, r);
        QTRY_COMPARE(r.events.size(), 1);
        QVERIFY(r.events.first().error);
        QVERIFY(r.events.first().error->duringStart());
        backend.cancel();
    }

    // Each row pairs the phrases a user entered with the exact text handed to the library, one
    // phrase per line. A phrase that has nothing left once its special characters are gone adds no
    // line, not even an empty one.
    void hotwordList_data()
    {
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QString>("hotwords");
        const QString sky = QStringLiteral("하늘");
        QTest::newRow("plain phrases, one per line")
            << QStringList{QStringLiteral("깃랩"), QStringLiteral("지 라")}
            << QStringLiteral("깃랩\n지 라");
        // Repeats are found after trimming: " 하늘 " equals the earlier "하늘" and is dropped.
        QTest::newRow("blank and repeated phrases are left out")
            << QStringList{QStringLiteral(" "), sky, QString(), QStringLiteral(" 하늘 ")} << sky;
        QTest::newRow("a word that would read as a score")
            << QStringList{QStringLiteral("하늘 :)"), QStringLiteral("깃랩")}
            << QStringLiteral("하늘 )\n깃랩");
        QTest::newRow("a score in the middle") << QStringList{QStringLiteral("회의 :2 메모"), sky}
                                               << QStringLiteral("회의 2 메모\n하늘");
        QTest::newRow("a slash would split the phrase")
            << QStringList{QStringLiteral("TCP/IP"), sky} << QStringLiteral("TCP IP\n하늘");
        QTest::newRow("threshold and label marks")
            << QStringList{QStringLiteral("#태그"), QStringLiteral("@멘션"), sky}
            << QStringLiteral("태그\n멘션\n하늘");
        QTest::newRow("only syntax characters") << QStringList{QStringLiteral(":/#@"), sky} << sky;
        // A line break separates hotwords, so one kept inside a phrase would turn it into several.
        // Each becomes a space, for "\n" and "\r" alike.
        QTest::newRow("line breaks inside a phrase")
            << QStringList{QStringLiteral("첫 줄\n둘째\r줄"), sky}
            << QStringLiteral("첫 줄 둘째 줄\n하늘");
    }

    void hotwordList()
    {
        QFETCH(QStringList, phrases);
        QFETCH(QString, hotwords);
        QCOMPARE(SherpaRecognizerFactory::hotwordList(phrases), hotwords);
    }

    // ---- files
    void fileIsFedAtRealTimePaceOnTheMainThread()
    {
        SherpaSpeechBackend backend(m_speech, fakeServices());
        Recorded r;
        QElapsedTimer clock;
        // Started before the session, so the measured time covers everything from the call to the
        // end of the file.
        clock.start();
        startRecording(backend, r,
                       {QStringLiteral("깃랩"), QStringLiteral(" "), QStringLiteral("지 라")});
        QTRY_COMPARE_WITH_TIMEOUT(r.ended, 1, 30000);
        const double elapsed = clock.elapsed() / 1000.0;
        const double duration = double(m_speechFrames) / 22050.0;
        // The lower limit catches a file fed faster than it would play, the upper one a feed that
        // falls behind. A file of 4 s must take between 3.8 and 4.5 s.
        QVERIFY2(elapsed > duration * 0.95 && elapsed < duration + 0.5,
                 qPrintable(QStringLiteral("%1 s for %2 s of audio").arg(elapsed).arg(duration)));
        // One level per block of 4096 frames, rounded up so that a short last block counts too.
        // For example 50,000 frames give 54,095 / 4096, so 13.
        QCOMPARE(r.levels.size(), int((m_speechFrames + 4095) / 4096));
        QVERIFY(*std::max_element(r.levels.begin(), r.levels.end()) > 0.3);

        // The recognizer got 16 kHz audio of the same length and the hotwords, one per line.
        auto& fake = FakeSherpaOnnx::state();
        // The worker may lag behind the feed, hence the wait. A difference below 160 samples, 10
        // ms at 16 kHz, is left for rounding in the conversion.
        QTRY_VERIFY(std::abs(double(fake.acceptedSamples) - duration * 16000) < 160);
        {
            // The lock is limited to this block. The waits that follow need the worker to make
            // progress, and it could not while the mutex was held here.
            std::lock_guard lock(fake.mutex);
            QCOMPARE(fake.acceptedSampleRate, 16000);
            QVERIFY(fake.streamWithHotwords);
            QCOMPARE(QString::fromStdString(fake.hotwords), QStringLiteral("깃랩\n지 라"));
            QCOMPARE(QString::fromStdString(fake.decodingMethod),
                     QStringLiteral("modified_beam_search"));
            QCOMPARE(QString::fromStdString(fake.bpeVocab),
                     QDir(m_modelFolder).filePath(QStringLiteral("bpe.vocab")));
        }
        QTRY_VERIFY(!r.events.isEmpty());

        backend.stop();
        QTRY_VERIFY(!r.events.isEmpty() && r.events.last().isFinal);
        QVERIFY(r.events.last().text);
        QVERIFY(r.events.last().text->startsWith(FakeSherpaOnnx::textFor(2)));
        backend.cancel();
        QVERIFY(!r.offMainThread);
        QCOMPARE(fake.streamsDestroyed, fake.streamsCreated);
    }

    void emptyFileEndsAtOnce()
    {
        const QString empty = path(QStringLiteral("empty.wav"));
        // Makes a valid file with a header and no sound: no input, trimmed to length zero.
        const QString problem =
            TestSupport::sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                              QStringLiteral("-c"), QStringLiteral("1"), empty,
                              QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("0")});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(TestSupport::frames(empty), 0);
        SherpaSpeechBackend backend(empty, fakeServices());
        Recorded r;
        QElapsedTimer clock;
        clock.start();
        startRecording(backend, r);
        QTRY_COMPARE_WITH_TIMEOUT(r.ended, 1, 2000);
        // No block exists, so the end must come at once and not after the time of one.
        QVERIFY(clock.elapsed() < 500);
        QVERIFY(r.levels.isEmpty());
        QVERIFY(!r.offMainThread);
        backend.cancel();
    }

    void cancelMidFileEndsSilently()
    {
        SherpaSpeechBackend backend(m_speech, fakeServices());
        Recorded r;
        startRecording(backend, r);
        // Two levels show that feeding is under way, so the cancel falls in the middle of the
        // file.
        QTRY_VERIFY_WITH_TIMEOUT(r.levels.size() >= 2, 5000);
        backend.cancel();
        // Delivers the calls that were queued before the cancel, so that they are counted now and
        // not mistaken for later ones.
        QCoreApplication::processEvents();
        const qsizetype levelsAtCancel = r.levels.size();
        // A block lasts 4096 / 22050 s; wait for several.
        QTest::qWait(int(double(m_speechFrames) / 22050.0 * 1000) + 500);
        QCOMPARE(r.ended, 0);
        // One more level is tolerated, for a block already on its way when the cancel came.
        QVERIFY(r.levels.size() <= levelsAtCancel + 1);
        backend.cancel(); // nothing runs: does nothing
    }

    void startAgainAfterCancel()
    {
        SherpaSpeechBackend backend(m_speech, fakeServices());
        Recorded first, second;
        startRecording(backend, first);
        QTRY_VERIFY(!first.levels.isEmpty());
        backend.cancel();
        startRecording(backend, second);
        // The callback now belongs to the second session, so this end cannot come from the
        // cancelled one.
        QTRY_COMPARE_WITH_TIMEOUT(second.ended, 1, 30000);
        QCOMPARE(FakeSherpaOnnx::state().recognizersCreated, 1); // loaded once, reused
        backend.cancel();
        // Each session has a stream of its own, although both use the one recognizer.
        QCOMPARE(FakeSherpaOnnx::state().streamsCreated, 2);
    }

    void unreadableFileFailsWithItsReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: the file does not exist
        QTest::newRow("missing") << QStringLiteral("missing.wav") << QByteArray();
        QTest::newRow("not audio")
            << QStringLiteral("notes.wav") << QByteArray("이것은 소리가 아닙니다\n");
    }

    void unreadableFileFailsWithItsReason()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString file = path(name);
        // A null array stands for no file at all. An empty but non-null one would still create a
        // file, so isNull() and isEmpty() are not interchangeable here.
        if (!content.isNull()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        SherpaSpeechBackend backend(file, fakeServices());
        Recorded r;
        try {
            startRecording(backend, r);
            QFAIL("start succeeded on an unreadable file");
        } catch (const PlatformError& e) {
            QVERIFY2(e.localizedDescription().contains(file), qPrintable(e.localizedDescription()));
            // The reason comes after the file name.
            QVERIFY(e.localizedDescription().length() >
                    e.localizedDescription().indexOf(file) + file.length() + 4);
        }
        QTest::qWait(100);
        QVERIFY(r.levels.isEmpty() && r.events.isEmpty() && r.ended == 0);
        // A failed start leaves no stream behind: as many are destroyed as were created.
        QCOMPARE(FakeSherpaOnnx::state().streamsDestroyed, FakeSherpaOnnx::state().streamsCreated);
    }

    // Unused for the idle time, both recognizers are let go; the next press records at once,
    // loads them again while its audio waits, and the idle time counts anew after it.
    void modelsAreReleasedWhenIdleAndLoadedOnTheNextPress()
    {
        const auto services = liveServices(std::chrono::milliseconds(300));
        QVERIFY(services);
        SherpaSpeechBackend backend(std::nullopt, *services);
        int released = 0;
        backend.onModelsReleased = [&released] { ++released; };
        QVERIFY(backend.releasesModelsWhenIdle());
        backend.keepModelReady();
        // No dictation has run yet, so loading ahead alone must start the idle time.
        QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{1, 1}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(released, 1, 5000);
        // Waited for separately from the report above, since the count drops only when the last
        // holder of a recognizer lets go of it.
        QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{0, 0}), 5000);

        for (int round = 1; round <= 2; ++round) {
            Recorded r;
            startRecording(backend, r);
            QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty(), 10000);
            QVERIFY(r.events.first().recognizerReady);
            QCOMPARE(loaded().streaming, 1);
            // Longer than the idle time of 300 ms, so a release that ignored the running dictation
            // would come while it is still recording.
            QTest::qWait(400);
            backend.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty() && r.events.last().isFinal, 10000);
            QVERIFY(!r.events.last().error);
            {
                std::lock_guard lock(FakeSherpaOnnx::state().mutex);
                // Everything the microphone heard reached the recognizer loaded for it.
                QVERIFY(FakeSherpaOnnx::state().acceptedSamples > 16000 / 4);
                // One load at the start and one per round: 2 after the first, 3 after the second.
                // The releases are counted the same way below.
                QCOMPARE(FakeSherpaOnnx::state().recognizersCreated, 1 + round);
            }
            QTRY_COMPARE_WITH_TIMEOUT(released, 1 + round, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{0, 0}), 5000);
        }
    }

    // However long a dictation runs, its recognizers stay; the idle time starts at its end.
    void noReleaseDuringADictation_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("stopped") << false;
        QTest::newRow("cancelled") << true;
    }
    void noReleaseDuringADictation()
    {
        QFETCH(bool, cancel);
        const auto services = liveServices(std::chrono::milliseconds(200));
        QVERIFY(services);
        SherpaSpeechBackend backend(std::nullopt, *services);
        int released = 0;
        backend.onModelsReleased = [&released] { ++released; };
        // The models were not loaded ahead here, so the session itself has to load them.
        Recorded r;
        startRecording(backend, r);
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty(), 10000);
        QTest::qWait(1000);      // five idle times
        backend.releaseModels(); // asked outright, too
        QTest::qWait(300);
        // Neither five idle times nor the direct request may have counted as a release.
        QCOMPARE(released, 0);
        QCOMPARE(loaded().streaming, 1);
        // Either way of ending must start the idle time. A cancelled session is not waited for,
        // and the release below is the only sign that it ended.
        if (cancel) {
            backend.cancel();
        } else {
            backend.stop();
            QTRY_VERIFY_WITH_TIMEOUT(r.events.last().isFinal, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(released, 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{0, 0}), 5000);
    }

    // The user turned it off: the models stay however long nothing is said, and are loaded
    // again if they had already gone. On again, they go after the idle time.
    void settingOffKeepsTheModelsLoaded()
    {
        const auto services = liveServices(std::chrono::milliseconds(200));
        QVERIFY(services);
        SherpaSpeechBackend backend(std::nullopt, *services);
        int released = 0;
        backend.onModelsReleased = [&released] { ++released; };
        backend.keepModelReady();
        // Lets the models go first, so that switching the setting off has something to load again.
        QTRY_COMPARE_WITH_TIMEOUT(released, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{0, 0}), 5000);

        backend.setReleaseModelsWhenIdle(false);
        QVERIFY(!backend.releasesModelsWhenIdle());
        // Reached without a press: changing the setting alone brings both recognizers back.
        QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{1, 1}), 10000);
        Recorded r;
        dictate(backend, r, 300);
        QTest::qWait(1000);
        // The dictation is over and five idle times have passed, yet the only release is still the
        // one from before the change.
        QCOMPARE(released, 1);
        QCOMPARE(loaded(), (Loaded{1, 1}));
        {
            std::lock_guard lock(FakeSherpaOnnx::state().mutex);
            QCOMPARE(FakeSherpaOnnx::state().recognizersCreated, 2); // the dictation loaded none
        }

        // Must start the idle time by itself, as no dictation follows that could do so.
        backend.setReleaseModelsWhenIdle(true);
        QTRY_COMPARE_WITH_TIMEOUT(released, 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(loaded(), (Loaded{0, 0}), 5000);
    }

    // The headless command transcribes one file and ends: its models are never timed out.
    void fileModeNeverReleases()
    {
        SherpaSpeechBackend::Services services = fakeServices();
        // Set on purpose, so the test shows that a backend reading a file ignores it. The wait
        // below lasts eight times as long.
        services.idleRelease = std::chrono::milliseconds(50);
        SherpaSpeechBackend backend(m_speech, services);
        int released = 0;
        backend.onModelsReleased = [&released] { ++released; };
        Recorded r;
        startRecording(backend, r);
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty(), 10000);
        backend.cancel();
        QTest::qWait(400);
        QCOMPARE(released, 0);
        QCOMPARE(loaded().streaming, 1);
    }

    void noInputDeviceIsNoMicrophone()
    {
        SherpaSpeechBackend::Services services = fakeServices();
        services.inputDevice = QString(); // no device at all
        SherpaSpeechBackend backend(std::nullopt, services);
        Recorded r;
        try {
            // The missing device is reported by start() itself, as an exception, before anything
            // could be recorded.
            startRecording(backend, r);
            QFAIL("start succeeded without an input device");
        } catch (const TranscriberFailureError& e) {
            QCOMPARE(e.failure(), TranscriberFailure::noMicrophone);
        }
    }

    void permissionsAreGrantedQueued()
    {
        SherpaSpeechBackend backend(m_speech, fakeServices());
        int calls = 0;
        // Starts as a denial, so that the empty answer at the end can only have been written by
        // the callback.
        std::optional<TranscriberFailure> answer = TranscriberFailure::speechDenied;
        backend.requestPermissions([&](std::optional<TranscriberFailure> f) {
            ++calls;
            answer = f;
        });
        // The answer must not come from inside the call: a caller may still be finishing its own
        // set-up when it asks.
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(answer, std::nullopt);
    }
};

// Creates a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(SherpaSpeechBackendTest)
#include "tst_sherpa_speech_backend.moc"
