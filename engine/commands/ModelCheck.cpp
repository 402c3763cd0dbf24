/*
 * Tries out an offline model by loading it and decoding one second of silence. The work is done in
 * check() on a detached worker, which turns the outcome into either the recognised text or a
 * failure message. That pair is then passed to the application object's thread, where finish()
 * writes the report and ends the process with the matching status.
 */
#include "ModelCheck.h"
#include "CommandArguments.h"
#include "DetachedWorkers.h"

#include "KoreanModel.h"
#include "PlatformError.h"
#include "ReportKeys.h"
#include "SherpaOnnxLibrary.h"
#include "SherpaRecognizerFactory.h"
#include "SherpaStreamingSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ModelCheck {

namespace {

const QString flag = QStringLiteral("--check-second-pass-model");

// What the model read from a second of silence; throws PlatformError when it cannot be used.
QString check(const QString& folder)
{
    KoreanModel model(folder);
    // Damaged files are refused before the library is asked to load them, so this case still ends
    // with a report instead of depending on how the library copes with them.
    if (const auto damage = model.verify())
        throw PlatformError(QStringLiteral("Wordlark.ModelCheck"), 1, *damage);
    QString reason;
    const auto api = SherpaOnnxLibrary::loadDefault(&reason);
    if (!api)
        throw PlatformError(
            QStringLiteral("Wordlark.ModelCheck"), 2,
            QStringLiteral("음성 인식 라이브러리를 열 수 없습니다: %1").arg(reason));
    const auto recognizer = SherpaRecognizerFactory::createSecondPassRecognizer(api, model);
    const SherpaOnnxOfflineStream* stream = api->createOfflineStream(recognizer.get());
    if (!stream)
        throw PlatformError(QStringLiteral("Wordlark.ModelCheck"), 3,
                            QStringLiteral("인식 스트림을 만들지 못했습니다."));
    // As many samples as the sample rate make exactly one second: 16000 zeros at 16000 Hz.
    const std::vector<float> silence(SherpaStreamingSession::sampleRate, 0.0f);
    api->acceptWaveformOffline(stream, SherpaStreamingSession::sampleRate, silence.data(),
                               int32_t(silence.size()));
    QString text;
    // The stream is a plain handle that nothing frees by itself, so it is destroyed both on the
    // exception path and on the normal one.
    try {
        api->decodeOfflineStream(recognizer.get(), stream);
        // A missing result leaves the text empty and still counts as a usable model; only a thrown
        // error makes the check fail.
        if (const auto* result = api->getOfflineStreamResult(stream)) {
            text = QString::fromUtf8(result->text ? result->text : "").simplified();
            // The text has been copied into a QString by now, so the library's result can go.
            api->destroyOfflineRecognizerResult(result);
        }
    } catch (...) {
        api->destroyOfflineStream(stream);
        throw;
    }
    api->destroyOfflineStream(stream);
    return text;
}

// Writes the report and exits. "failure" is JSON null for a usable model; otherwise the same
// message also goes to stderr and the status is 1. When the report cannot be written the status is
// 1 whatever the check found.
void finish(const QString& reportPath, const QString& folder, const QString& raw,
            const std::optional<QString>& failure)
{
    QJsonObject members;
    members.insert(QStringLiteral("model"), folder);
    members.insert(ReportKeys::raw, raw);
    members.insert(ReportKeys::failure, failure ? QJsonValue(*failure) : QJsonValue());
    const QByteArray bytes = QJsonDocument(members).toJson(QJsonDocument::Indented);
    QFile file(reportPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "wordlark: cannot write the report %s: %s\n",
                     QFile::encodeName(reportPath).constData(),
                     file.errorString().toLocal8Bit().constData());
        DetachedWorkers::exitProcess(1);
    }
    file.close();
    if (failure)
        std::fprintf(stderr, "wordlark: %s\n", failure->toLocal8Bit().constData());
    std::fflush(stderr);
    DetachedWorkers::exitProcess(failure ? 1 : 0);
}

} // namespace

bool isRequested(const QStringList& arguments)
{
    return CommandArguments::value(flag, arguments) &&
           CommandArguments::value(QStringLiteral("--result"), arguments);
}

bool runIfRequested(const QStringList& arguments)
{
    const auto folderArgument = CommandArguments::value(flag, arguments);
    const auto reportArgument = CommandArguments::value(QStringLiteral("--result"), arguments);
    if (!folderArgument || !reportArgument)
        return false;
    // Both paths are made absolute before the worker starts, so they no longer depend on the
    // current directory when they are used.
    const QString folder = QDir::current().absoluteFilePath(*folderArgument);
    const QString report = QDir::current().absoluteFilePath(*reportArgument);
    // Loading takes seconds for a real model; the event loop stays free meanwhile.
    DetachedWorkers::run([folder, report] {
        QString raw;
        std::optional<QString> failure;
        // Every exception has to end up in `failure`: one that left this lambda would skip the
        // call to finish(), and no report would be written. A PlatformError brings its own message
        // for the user, while other errors get a general sentence around them.
        try {
            raw = check(folder);
        } catch (const PlatformError& error) {
            failure = error.localizedDescription();
        } catch (const std::exception& error) {
            failure = QStringLiteral("모델이 오디오를 인식하지 못했습니다: %1")
                          .arg(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            failure = QStringLiteral("모델이 오디오를 인식하지 못했습니다.");
        }
        // Posted to the application object, so finish() runs on that object's thread. The values
        // are captured by copy because the worker's locals are gone by then.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [report, folder, raw, failure] {
            finish(report, folder, raw, failure);
        });
    });
    return true;
}

} // namespace ModelCheck
