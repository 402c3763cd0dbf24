// Recognition through the real sherpa-onnx library with generated tone models: a low tone
// reads "하나", a high tone "다섯", silence nothing, and the hotword "하늘" turns the low tone
// into "하늘". The offline model of the second pass reads them "하나." and "다섯?". Another
// streaming model reads the low tone "마침표" and the high one "삼십 분".
#include "SherpaSpeechBackend.h"
#include "SherpaStreamingSession.h"
#include "SpeechTranscriber.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class RealRecognizerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_data;    // XDG_DATA_HOME holding the installed streaming model
    QString m_twoPass; // XDG_DATA_HOME holding both models
    QString m_failing; // both models, the offline one failing on sound
    QString m_slow;    // both models, the offline one slow
    QString m_marks;   // the streaming model reading a command and a number

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString modelFolder() const { return m_data + QStringLiteral("/wordlark/models/ko-KR"); }
    static QString modelFolder(const QString& data, const QString& id)
    {
        return data + QStringLiteral("/wordlark/models/") + id;
    }

    QString audio(const QStringList& pieces)
    {
        QString name = pieces.join(QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('-'));
        if (name.size() > 100)
            name = QString::fromLatin1(
                QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
        const QString file = path(name + QStringLiteral(".wav"));
        if (!QFile::exists(file)) {
            const QString problem = TestSupport::tones(file, pieces);
            if (!problem.isEmpty())
                qWarning("%s", qPrintable(problem));
        }
        return file;
    }

    // The headless command, as a user runs it; the report it wrote.
    QJsonObject transcribe(const QString& file, const QStringList& entries, QString data = {},
                           const QStringList& options = {})
    {
        if (data.isEmpty())
            data = m_data;
        const QString report = path(QStringLiteral("report.json"));
        QFile::remove(report);
        QStringList arguments{QStringLiteral("--transcribe-file"), file, QStringLiteral("--result"),
                              report};
        for (const QString& entry : entries)
            arguments << QStringLiteral("--entry") << entry;
        arguments << options;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(WORDLARK_EXECUTABLE), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning() << "the program failed:" << process.readAllStandardError();
            return {};
        }
        QFile f(report);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // The installer script with its list of archives replaced by one entry for the tone model:
    // "SHA256 SIZE" in `pin`, downloaded from `url`; `source` the archive to install, or empty
    // for a download. Its exit code, or -1 when it did not finish; what it said.
    std::pair<int, QString> install(const QString& source, const QString& pin, const QString& dest,
                                    const QString& url = u"https://127.0.0.1/tone-model.tar.bz2"_s)
    {
        const QString catalog = path(u"catalog.txt"_s);
        QFile file(catalog);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {-1, u"cannot write the list of archives"_s};
        file.write((u"ko-KR tone-model.tar.bz2 "_s + url + u' ' + pin + u'\n').toUtf8());
        file.close();
        QProcess installer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"WORDLARK_MODEL_CATALOG"_s, catalog);
        env.insert(u"XDG_DATA_HOME"_s, path(u"installer-data"_s));
        installer.setProcessEnvironment(env);
        installer.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{u"--dest"_s, dest, u"--program"_s,
                              QStringLiteral(WORDLARK_EXECUTABLE)};
        if (!source.isEmpty())
            arguments.prepend(source);
        installer.start(QStringLiteral(WORDLARK_SOURCE_DIR "/scripts/install-korean-model"),
                        arguments);
        if (!installer.waitForFinished(120000))
            return {-1, u"the installer did not finish"_s};
        return {installer.exitCode(), QString::fromUtf8(installer.readAll())};
    }

    // "SHA256 SIZE" of the tone model's archive.
    static QString tonePin()
    {
        QFile archive(QStringLiteral(TONE_MODEL_ARCHIVE));
        if (!archive.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = archive.readAll();
        return QString::fromLatin1(
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) +
               u' ' + QString::number(bytes.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = path(QStringLiteral("data"));
        const QString problem =
            TestSupport::installModel(QStringLiteral(TONE_MODEL_ARCHIVE), modelFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(QFile::exists(modelFolder() + QStringLiteral("/manifest.txt")));

        m_twoPass = path(QStringLiteral("two-pass"));
        m_failing = path(QStringLiteral("failing-second-pass"));
        m_slow = path(QStringLiteral("slow-second-pass"));
        const std::pair<QString, QString> installs[] = {
            {m_twoPass, QStringLiteral(OFFLINE_TONE_MODEL_ARCHIVE)},
            {m_failing, QStringLiteral(OFFLINE_TONE_MODEL_FAILING_ARCHIVE)},
            {m_slow, QStringLiteral(OFFLINE_TONE_MODEL_SLOW_ARCHIVE)}};
        m_marks = path(QStringLiteral("marks"));
        const QString marks = TestSupport::installModel(
            QStringLiteral(TONE_MODEL_SPOKEN_MARKS_ARCHIVE), modelFolder(m_marks, u"ko-KR"_s));
        QVERIFY2(marks.isEmpty(), qPrintable(marks));
        for (const auto& [data, offline] : installs) {
            QString problem = TestSupport::installModel(QStringLiteral(TONE_MODEL_ARCHIVE),
                                                        modelFolder(data, u"ko-KR"_s));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            problem = TestSupport::installModel(offline, modelFolder(data, u"ko-KR-offline"_s));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    void headlessCommand_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");

        const QStringList none;
        const QStringList low{QStringLiteral("gap:0.3"), QStringLiteral("low")};
        QTest::newRow("a word touching the end of the file")
            << low << none << u"하나"_s << u"하나"_s;
        QTest::newRow("the other word")
            << QStringList{u"gap:0.3"_s, u"high"_s, u"gap:0.3"_s} << none << u"다섯"_s << u"다섯"_s;
        QTest::newRow("two words in one segment keep their space")
            << QStringList{u"gap:0.3"_s, u"low"_s, u"gap:0.8"_s, u"high"_s} << none
            << u"하나 다섯"_s << u"하나 다섯"_s;
        QTest::newRow("a repeated word in three segments")
            << QStringList{u"low"_s, u"gap:2.5"_s, u"low"_s, u"gap:2.5"_s, u"low"_s} << none
            << u"하나 하나 하나"_s << u"하나 하나 하나"_s;
        QTest::newRow("silence reads nothing")
            << QStringList{u"gap:1.5"_s} << none << QString() << QString();
        QTest::newRow("an entry rewrites what was heard")
            << low << QStringList{u"하나=1"_s} << u"하나"_s << u"1"_s;
        QTest::newRow("a hotword changes what is heard")
            << low << QStringList{u"하늘=SKY"_s} << u"하늘"_s << u"SKY"_s;
        QTest::newRow("an unrelated hotword changes nothing")
            << low << QStringList{u"다섯=5"_s} << u"하나"_s << u"하나"_s;
        // Spoken forms with the hotword syntax's characters, each beside an ordinary entry
        // whose hotword must keep working.
        const QStringList forms{u"하늘 :)"_s, u"회의 :2 메모"_s, u"TCP/IP"_s,
                                u"#태그"_s,   u":/#@"_s,         u"@멘션 :x"_s};
        for (const QString& form : forms)
            QTest::addRow("hotword form \"%s\"", qPrintable(form))
                << low << QStringList{form + u"=X"_s, u"하늘=SKY"_s} << u"하늘"_s << u"SKY"_s;
    }

    void headlessCommand()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, entries);
        QFETCH(QString, raw);
        QFETCH(QString, text);
        const QJsonObject report = transcribe(audio(pieces), entries);
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        QCOMPARE(report.value(u"failure"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(report.value(u"raw"_s).toString(), raw);
        QCOMPARE(report.value(u"text"_s).toString(), text);
        if (raw.isEmpty())
            QCOMPARE(report.value(u"partials"_s).toInt(), 0);
        else
            QVERIFY(report.value(u"partials"_s).toInt() >= 1);
    }

    // What the recogniser heard goes through the same steps as a live result: a mark said by
    // name and a number come out written in "text", never in "raw"; the switches leave them
    // out; a dictionary entry for the command word decides what it becomes.
    void headlessCommandWritesMarksAndDigits_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");
        const QStringList numberThenMark{u"gap:0.3"_s, u"high"_s, u"gap:0.8"_s, u"low"_s,
                                         u"gap:0.3"_s};
        const QStringList none;
        QTest::newRow("both steps")
            << numberThenMark << none << none << u"삼십 분 마침표"_s << u"30분."_s;
        QTest::newRow("both switched off")
            << numberThenMark << none << QStringList{u"--no-spoken-punctuation"_s, u"--no-digits"_s}
            << u"삼십 분 마침표"_s << u"삼십 분 마침표"_s;
        QTest::newRow("marks only") << numberThenMark << none << QStringList{u"--no-digits"_s}
                                    << u"삼십 분 마침표"_s << u"삼십 분."_s;
        QTest::newRow("digits only")
            << numberThenMark << none << QStringList{u"--no-spoken-punctuation"_s}
            << u"삼십 분 마침표"_s << u"30분 마침표"_s;
        QTest::newRow("the dictionary keeps the command word")
            << numberThenMark << QStringList{u"마침표=마침표"_s} << none << u"삼십 분 마침표"_s
            << u"30분 마침표"_s;
        QTest::newRow("two sentences")
            << QStringList{u"gap:0.3"_s, u"high"_s,    u"gap:0.8"_s, u"low"_s,    u"gap:2.5"_s,
                           u"high"_s,    u"gap:0.8"_s, u"low"_s,     u"gap:0.3"_s}
            << none << none << u"삼십 분 마침표 삼십 분 마침표"_s << u"30분. 30분."_s;
    }

    void headlessCommandWritesMarksAndDigits()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, options);
        const QJsonObject report = transcribe(audio(pieces), entries, m_marks, options);
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        QCOMPARE(report.value(u"failure"_s), QJsonValue(QJsonValue::Null));
        QTEST(report.value(u"raw"_s).toString(), "raw");
        QTEST(report.value(u"text"_s).toString(), "text");
    }

    // The backend in file mode: partial results, a segment ended at the recognizer's endpoint
    // followed by a fresh one, and one final event once the input is finished.
    void backendEventsInFileMode()
    {
        SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
        QVERIFY(services.recognizer);
        services.modelFolders = {modelFolder()};
        const QString file = audio({u"gap:0.3"_s, u"low"_s, u"gap:2.5"_s, u"high"_s, u"gap:0.3"_s});
        SherpaSpeechBackend backend(file, services);
        QList<RecognitionEvent> events;
        bool ended = false;
        backend.onAudioFileEnded = [&] {
            ended = true;
            backend.stop();
        };
        backend.start(
            {}, [](double) {}, [&](const RecognitionEvent& e) { events << e; });
        QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty() && events.last().isFinal, 20000);
        QVERIFY(ended);
        backend.cancel();

        qsizetype endpoint = -1;
        for (qsizetype i = 0; i < events.size(); ++i) {
            QVERIFY(!events[i].error);
            if (events[i].segmentEnded && !events[i].isFinal) {
                QCOMPARE(endpoint, -1);
                endpoint = i;
            }
        }
        QVERIFY2(endpoint > 0, "no segment ended at an endpoint");
        QCOMPARE(events[endpoint].text, std::optional<QString>(u"하나"_s));
        QVERIFY(std::any_of(events.begin(), events.begin() + endpoint, [](const auto& e) {
            return e.text == std::optional<QString>(u"하"_s) && !e.segmentEnded;
        }));
        QCOMPARE(events[endpoint + 1].text, std::optional<QString>(QString()));
        const RecognitionEvent last = events.last();
        QCOMPARE(last.text, std::optional<QString>(u"다섯"_s));
        QVERIFY(last.segmentEnded);
    }

    // The same recordings through both passes: every finished segment as the offline model
    // reads it, punctuation attached to its word, the dictionary applied afterwards.
    void headlessCommandWithTheSecondPass_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");

        const QStringList none;
        const QStringList low{QStringLiteral("gap:0.3"), QStringLiteral("low")};
        QTest::newRow("one segment") << QStringList{u"gap:0.3"_s, u"low"_s, u"gap:0.3"_s} << none
                                     << u"하나."_s << u"하나."_s;
        QTest::newRow("a word touching the end of the file")
            << low << none << u"하나."_s << u"하나."_s;
        QTest::newRow("the other word") << QStringList{u"gap:0.3"_s, u"high"_s, u"gap:0.3"_s}
                                        << none << u"다섯?"_s << u"다섯?"_s;
        QTest::newRow("two segments, each punctuated, one space between")
            << QStringList{u"gap:0.3"_s, u"low"_s, u"gap:2.5"_s, u"high"_s} << none
            << u"하나. 다섯?"_s << u"하나. 다섯?"_s;
        QTest::newRow("two words in one segment")
            << QStringList{u"gap:0.3"_s, u"low"_s, u"gap:0.8"_s, u"high"_s} << none
            << u"하나. 다섯?"_s << u"하나. 다섯?"_s;
        QTest::newRow("a repeated word in three segments")
            << QStringList{u"low"_s, u"gap:2.5"_s, u"low"_s, u"gap:2.5"_s, u"low"_s} << none
            << u"하나. 하나. 하나."_s << u"하나. 하나. 하나."_s;
        QTest::newRow("silence reads nothing")
            << QStringList{u"gap:1.5"_s} << none << QString() << QString();
        QTest::newRow("an entry rewrites the word before the punctuation")
            << low << QStringList{u"하나=1"_s} << u"하나."_s << u"1."_s;
        QTest::newRow("a hotword changes the offline reading")
            << low << QStringList{u"하늘=SKY"_s} << u"하늘."_s << u"SKY."_s;
        QTest::newRow("an unrelated hotword changes nothing")
            << low << QStringList{u"다섯=5"_s} << u"하나."_s << u"하나."_s;
    }

    void headlessCommandWithTheSecondPass()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, entries);
        QFETCH(QString, raw);
        QFETCH(QString, text);
        const QJsonObject report = transcribe(audio(pieces), entries, m_twoPass);
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        QCOMPARE(report.value(u"failure"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(report.value(u"raw"_s).toString(), raw);
        QCOMPARE(report.value(u"text"_s).toString(), text);
    }

    // Sentences after pauses of any length: the second pass hears each once. (The recognizer
    // ends a segment some way into the pause, and has been given more audio than it decoded
    // by then; cut there, the next sentence's start was heard twice.)
    void secondPassHearsEverySentenceOnce_data()
    {
        QTest::addColumn<QString>("pause");
        for (const char* pause : {"1.2", "1.35", "1.5", "1.7", "2.0", "2.5", "3.0"})
            QTest::addRow("pauses of %s s", pause) << QString::fromLatin1(pause);
    }

    void secondPassHearsEverySentenceOnce()
    {
        QFETCH(QString, pause);
        const QString gap = u"gap:"_s + pause;
        const QJsonObject report = transcribe(
            audio({u"low"_s, gap, u"high"_s, gap, u"low"_s, gap, u"high"_s, u"gap:0.3"_s}), {},
            m_twoPass);
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        QCOMPARE(report.value(u"raw"_s).toString(), u"하나. 다섯? 하나. 다섯?"_s);
    }

    // Over twenty seconds without a pause the recognizer cuts the segment where it stands; the
    // second pass still hears every word once, none split between the two segments.
    void secondPassHearsALongSentenceOnce()
    {
        QStringList pieces;
        for (int i = 0; i < 24; ++i)
            pieces << u"low"_s << u"gap:0.4"_s;
        const QJsonObject report = transcribe(audio(pieces), {}, m_twoPass);
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        const QString raw = report.value(u"raw"_s).toString();
        QCOMPARE(raw.count(u"하"_s), 24);
        QCOMPARE(raw.count(u"하나"_s), 24);
    }

    // A second pass far slower than speech (a long sentence on a slow machine): the result
    // comes on time with the live reading, and the program ends cleanly although the offline
    // decode is still inside the library.
    void slowSecondPassKeepsTheLiveText()
    {
        QStringList sentence;
        for (int i = 0; i < 6; ++i)
            sentence << u"low"_s << u"gap:0.3"_s;
        for (int round = 0; round < 3; ++round) {
            const QJsonObject report = transcribe(audio(sentence), {}, m_slow);
            QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
            QCOMPARE(report.value(u"failure"_s), QJsonValue(QJsonValue::Null));
            QCOMPARE(report.value(u"raw"_s).toString(), u"하나 하나 하나 하나 하나 하나"_s);
            // Its audio lasts 4.8 s: the result followed within the usual finish time.
            QVERIFY(report.value(u"seconds"_s).toDouble() < 4.8 + 2.0);
        }
    }

    // An offline model that fails on speech (it passed the installer's check on silence):
    // the streaming text stands, and the dictation succeeds.
    void secondPassFailingOnSpeechKeepsTheStreamingText()
    {
        const QJsonObject report =
            transcribe(audio({u"gap:0.3"_s, u"low"_s, u"gap:2.5"_s, u"high"_s}), {}, m_failing);
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        QCOMPARE(report.value(u"failure"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(report.value(u"raw"_s).toString(), u"하나 다섯"_s);
    }

    // In order: the live partials of a segment, its end with the offline reading, a fresh
    // segment, and the last segment's offline reading as the final event.
    void backendEventsWithTheSecondPass()
    {
        SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
        services.modelFolders = {modelFolder(m_twoPass, u"ko-KR"_s)};
        services.secondPassFolders = {modelFolder(m_twoPass, u"ko-KR-offline"_s)};
        const QString file = audio({u"gap:0.3"_s, u"low"_s, u"gap:2.5"_s, u"high"_s, u"gap:0.3"_s});
        SherpaSpeechBackend backend(file, services);
        QList<RecognitionEvent> events;
        backend.onAudioFileEnded = [&] { backend.stop(); };
        backend.start(
            {}, [](double) {}, [&](const RecognitionEvent& e) { events << e; });
        QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty() && events.last().isFinal, 20000);
        backend.cancel();

        QStringList seen;
        for (const RecognitionEvent& e : events) {
            QVERIFY(!e.error);
            if (e.recognizerReady)
                continue;
            seen << (e.text.value_or(u"<none>"_s) + (e.segmentEnded ? u"|"_s : QString()));
        }
        // Partials are live readings; what a segment ends with is the offline one.
        const qsizetype ended = seen.indexOf(u"하나.|"_s);
        QVERIFY2(ended > 0, qPrintable(seen.join(u", "_s)));
        QVERIFY(seen.mid(0, ended).contains(u"하"_s));
        QCOMPARE(seen.value(ended + 1), QString());
        QCOMPARE(seen.last(), u"다섯?|"_s);
        QVERIFY(!backend.secondPassNotice());
    }

    // The same through the transcriber: the session's transcript and its single finish.
    void transcriberJoinsSegments()
    {
        SherpaSpeechBackend::Services services = SherpaSpeechBackend::defaultServices();
        services.modelFolders = {modelFolder()};
        auto backend = std::make_unique<SherpaSpeechBackend>(
            audio({u"low"_s, u"gap:2.5"_s, u"low"_s, u"gap:0.8"_s, u"high"_s}), services);
        SherpaSpeechBackend* raw = backend.get();
        SpeechTranscriber transcriber(std::move(backend), 2.0);
        raw->onAudioFileEnded = [&] { transcriber.stop(); };
        QStringList partials;
        QList<QString> finals;
        transcriber.onPartial = [&](const QString& text) { partials << text; };
        transcriber.onFinish = [&](const QString& text, const std::optional<QString>& failure) {
            QVERIFY(!failure);
            finals << text;
        };
        QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(finals.size(), 1, 20000);
        QCOMPARE(finals.first(), u"하나 하나 다섯"_s);
        QVERIFY(partials.contains(u"하나 하"_s));
    }

    // Power lost in the middle of replacing the model left it at ko-KR.old and nothing at
    // ko-KR: the program puts it back where it looks for it, and dictates.
    void aModelLeftAsideByAnInterruptedReplaceIsUsed()
    {
        const QString folder = modelFolder();
        QVERIFY(QDir().rename(folder, folder + u".old"_s));
        const QJsonObject report = transcribe(audio({u"gap:0.3"_s, u"low"_s}), {});
        QVERIFY2(report.contains(u"raw"_s), QJsonDocument(report).toJson().constData());
        QCOMPARE(report.value(u"raw"_s).toString(), u"하나"_s);
        QVERIFY(QFileInfo::exists(folder + u"/manifest.txt"_s));
        QVERIFY(!QFileInfo::exists(folder + u".old"_s));
    }

    // A model that loads but is not what the program expects (here: a missing metadata key
    // that makes the library end the process) is refused, and the installed one stays.
    void installRefusesAModelTheProgramCannotUse()
    {
        QFile manifest(modelFolder() + QStringLiteral("/manifest.txt"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QByteArray before = manifest.readAll();
        manifest.close();

        int exitCode = 0;
        const QString output = TestSupport::installModel(
            QStringLiteral(TONE_MODEL_WITHOUT_T_ARCHIVE), modelFolder(), &exitCode);
        QCOMPARE(exitCode, 1);
        QVERIFY2(output.contains(u"쓸 수 없는 모델"_s), qPrintable(output));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QCOMPARE(manifest.readAll(), before);
        QCOMPARE(transcribe(audio({u"gap:0.3"_s, u"low"_s}), {}).value(u"raw"_s).toString(),
                 u"하나"_s);
    }

    // What the installer accepts besides a model the program can use: the published archive
    // (when its checksum is pinned), and downloads over https only.
    void installerRefuses_data()
    {
        QTest::addColumn<QString>("source");          // empty: downloaded from `url`
        QTest::addColumn<QString>("catalogChecksum"); // sha256 and size of the pinned archive
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("complaint");

        const QString pin = tonePin();
        QVERIFY(!pin.isEmpty());
        const QString sha = pin.section(u' ', 0, 0);
        const QString size = pin.section(u' ', 1, 1);
        const QString archivePath = QStringLiteral(TONE_MODEL_ARCHIVE);
        const QString wrongSha = QString(64, QLatin1Char('0'));
        const QString release = u"https://127.0.0.1/tone-model.tar.bz2"_s;

        QTest::newRow("another archive under the published name")
            << archivePath << wrongSha + u' ' + size << release
            << u"예상한 모델 압축 파일 tone-model.tar.bz2"_s;
        QTest::newRow("the published name with another size")
            << archivePath << sha + u" 123"_s << release
            << u"예상한 모델 압축 파일 tone-model.tar.bz2"_s;
        // Never contacted: refused before any connection.
        QTest::newRow("plain http to another host")
            << QString() << sha + u' ' + size << u"http://192.0.2.1/tone-model.tar.bz2"_s
            << u"안전한 https 주소가 아니어서"_s;
    }
    void installerRefuses()
    {
        QFETCH(QString, source);
        QFETCH(QString, catalogChecksum);
        QFETCH(QString, url);
        QFETCH(QString, complaint);
        const QString dest = path(u"refused/ko-KR"_s);
        const auto [exitCode, output] = install(source, catalogChecksum, dest, url);
        QCOMPARE(exitCode, 1);
        QVERIFY2(output.contains(complaint), qPrintable(output));
        QVERIFY(!QFileInfo::exists(dest));
        QVERIFY(!QFileInfo::exists(path(u"refused"_s)) || QDir(path(u"refused"_s)).isEmpty());
    }

    // The pinned archive itself installs; a destination written with a trailing slash is the
    // same folder, with nothing of the install left inside it.
    void installerAcceptsThePinnedArchive()
    {
        const QString dest = path(u"pinned/ko-KR"_s);
        for (int round = 0; round < 2; ++round) { // a first install, then one over it
            const auto [exitCode, output] =
                install(QStringLiteral(TONE_MODEL_ARCHIVE), tonePin(), dest + u"/"_s);
            QVERIFY2(exitCode == 0, qPrintable(output));
            QStringList entries = QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            entries.sort();
            QCOMPARE(entries, QStringList({u"bpe.model"_s, u"bpe.vocab"_s, u"decoder.onnx"_s,
                                           u"encoder.onnx"_s, u"joiner.onnx"_s, u"manifest.txt"_s,
                                           u"tokens.txt"_s}));
            QCOMPARE(QDir(path(u"pinned"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{u"ko-KR"_s});
        }
    }
};

QTEST_GUILESS_MAIN(RealRecognizerTest)
#include "tst_real_recognizer.moc"
