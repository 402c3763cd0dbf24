#pragma once

#include "SherpaOnnxLibrary.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// Both recognizers of dictation, kept loaded between dictations: loading them again would
// delay every result. Loading a model and letting go of one take far longer than a frame, so
// everything but `inUse` is called on workers; the cache is shared with them.
class SherpaRecognizerCache {
public:
    explicit SherpaRecognizerCache(std::shared_ptr<const SherpaOnnxFunctions> api);
    ~SherpaRecognizerCache();
    SherpaRecognizerCache(const SherpaRecognizerCache&) = delete;
    SherpaRecognizerCache& operator=(const SherpaRecognizerCache&) = delete;

    // The recognizer for the model in `folder`: the one loaded before, unless that came from
    // another folder or from files since replaced. Throws PlatformError when the model is
    // damaged or cannot be loaded.
    std::shared_ptr<const SherpaOnnxOnlineRecognizer> streaming(const QString& folder);
    std::shared_ptr<const SherpaOnnxOfflineRecognizer> secondPass(const QString& folder);
    // The second pass failed to load or to decode: the next dictation loads it afresh. The
    // cause may have passed (memory was short), and when it has not, the segments keep their
    // streaming text as before, with the notice.
    void releaseSecondPass();

    // Loads the first model found in `folders` and then, at a lower priority, the one in
    // `secondPassFolders`. A damaged live model is reported when the user dictates; returns
    // what the user is told about the second pass, none when it is ready.
    std::optional<QString> preload(const QStringList& folders,
                                   const QStringList& secondPassFolders);
    // Lets go of both recognizers, unless a dictation runs. Their memory is given back once
    // the last session that holds them has ended.
    void releaseUnlessInUse();

    // A dictation runs: a release queued before it began leaves the models alone. Any thread.
    std::atomic<bool> inUse = false;

private:
    template <typename Recognizer> struct Slot;

    std::shared_ptr<const SherpaOnnxFunctions> m_api;
    std::unique_ptr<Slot<SherpaOnnxOnlineRecognizer>> m_streaming;
    std::unique_ptr<Slot<SherpaOnnxOfflineRecognizer>> m_secondPass;
};
