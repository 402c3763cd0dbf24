/*
 * Finds the sherpa-onnx shared library, opens it and fills a table of function pointers by symbol
 * name. load() returns either a table with every slot bound or null with a reason, so callers need
 * not check single slots. loadDefault() runs it on defaultPath() and keeps the one outcome, good
 * or bad, for the whole process.
 */
#include "SherpaOnnxLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <mutex>

namespace SherpaOnnxLibrary {

QString defaultPath()
{
    // Beside the executable in the build tree; in the private library folder once installed.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("libsherpa-onnx-c-api.so");
    const QString candidates[] = {
        bin.filePath(QStringLiteral("sherpa-onnx/") + name),
        QDir::cleanPath(bin.filePath(QStringLiteral(WORDLARK_PRIVATE_LIBDIR "/") + name)),
    };
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    // With neither file present, the build tree's path is returned, and load() then names it in
    // its error.
    return candidates[0];
}

std::shared_ptr<const SherpaOnnxFunctions> load(const QString& path, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::shared_ptr<const SherpaOnnxFunctions>();
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1: no such file").arg(path));
    // RTLD_NOW resolves the library's undefined functions here, so an unmet one fails the load and
    // not a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
    // afterwards.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(QString::fromLocal8Bit(dlerror()));

    auto table = std::make_shared<SherpaOnnxFunctions>();
    QString missing;
    // The cast takes its type from the slot, so nothing checks that the signature matches the
    // symbol. Only the first missing name is kept for the message.
    auto bind = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot && missing.isEmpty())
            missing = QString::fromLatin1(name);
    };
    bind(table->getVersionStr, "SherpaOnnxGetVersionStr");
    bind(table->createOnlineRecognizer, "SherpaOnnxCreateOnlineRecognizer");
    bind(table->destroyOnlineRecognizer, "SherpaOnnxDestroyOnlineRecognizer");
    bind(table->createOnlineStream, "SherpaOnnxCreateOnlineStream");
    bind(table->createOnlineStreamWithHotwords, "SherpaOnnxCreateOnlineStreamWithHotwords");
    bind(table->destroyOnlineStream, "SherpaOnnxDestroyOnlineStream");
    bind(table->onlineStreamAcceptWaveform, "SherpaOnnxOnlineStreamAcceptWaveform");
    bind(table->isOnlineStreamReady, "SherpaOnnxIsOnlineStreamReady");
    bind(table->decodeOnlineStream, "SherpaOnnxDecodeOnlineStream");
    bind(table->getOnlineStreamResult, "SherpaOnnxGetOnlineStreamResult");
    bind(table->destroyOnlineRecognizerResult, "SherpaOnnxDestroyOnlineRecognizerResult");
    bind(table->onlineStreamReset, "SherpaOnnxOnlineStreamReset");
    bind(table->onlineStreamInputFinished, "SherpaOnnxOnlineStreamInputFinished");
    bind(table->onlineStreamIsEndpoint, "SherpaOnnxOnlineStreamIsEndpoint");
    bind(table->createOfflineRecognizer, "SherpaOnnxCreateOfflineRecognizer");
    bind(table->destroyOfflineRecognizer, "SherpaOnnxDestroyOfflineRecognizer");
    bind(table->createOfflineStream, "SherpaOnnxCreateOfflineStream");
    bind(table->createOfflineStreamWithHotwords, "SherpaOnnxCreateOfflineStreamWithHotwords");
    bind(table->destroyOfflineStream, "SherpaOnnxDestroyOfflineStream");
    bind(table->acceptWaveformOffline, "SherpaOnnxAcceptWaveformOffline");
    bind(table->decodeOfflineStream, "SherpaOnnxDecodeOfflineStream");
    bind(table->getOfflineStreamResult, "SherpaOnnxGetOfflineStreamResult");
    bind(table->destroyOfflineRecognizerResult, "SherpaOnnxDestroyOfflineRecognizerResult");
    if (!missing.isEmpty()) {
        dlclose(handle);
        return fail(QStringLiteral("%1: symbol %2 not found").arg(path, missing));
    }
    // The handle is deliberately not stored: nothing closes it after success, so the pointers stay
    // valid even in copies of the table.
    return table;
}

std::shared_ptr<const SherpaOnnxFunctions> loadDefault(QString* error)
{
    static std::once_flag once;
    static std::shared_ptr<const SherpaOnnxFunctions> table;
    static QString reason;
    // Concurrent first callers wait here for the one load. A failure is kept as well, so a library
    // put in place later is not picked up by this process.
    std::call_once(once, [] { table = load(defaultPath(), &reason); });
    if (!table && error)
        *error = reason;
    return table;
}

} // namespace SherpaOnnxLibrary
