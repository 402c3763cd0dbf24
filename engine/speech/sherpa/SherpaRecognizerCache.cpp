/*
 * Keeps one slot per recognizer, streaming and second pass, and hands out shared pointers to what
 * is loaded. A request locks its slot, verifies the model, and calls the factory only when the
 * slot is empty or its folder or file stamp has changed. Each slot has its own mutex, so loading
 * one recognizer does not block requests for the other. Releasing drops just the slot's reference;
 * callers that still hold the pointer keep the recognizer alive.
 */
#include "SherpaRecognizerCache.h"

#include "DetachedWorkers.h"
#include "KoreanModel.h"
#include "PlatformError.h"
#include "SherpaRecognizerFactory.h"
#include "SpeechNotices.h"

#include <mutex>

// A verified model and its loaded recognizer.
template <typename Recognizer> struct SherpaRecognizerCache::Slot {
    std::mutex lock;
    std::optional<KoreanModel> model;
    std::shared_ptr<const Recognizer> recognizer;
    // The files the recognizer was loaded from: a model installed over them is loaded anew.
    QString loadedStamp;

    template <typename Create>
    std::shared_ptr<const Recognizer> recognizerFor(const QString& folder, Create create)
    {
        // Held through verification and loading, so two workers asking at once do not load twice:
        // the second waits, then finds the first one's recognizer. A release waits as well.
        std::lock_guard guard(lock);
        if (!model || model->folder() != folder) {
            model.emplace(folder);
            recognizer.reset();
        }
        if (const auto damage = model->verify()) {
            recognizer.reset();
            throw PlatformError(SherpaRecognizerFactory::errorDomain, 1, *damage).setDuringStart();
        }
        // With the folder unchanged but the stamp gone from A to B, the old recognizer is dropped
        // here and the next step loads B.
        if (recognizer && loadedStamp != model->verifiedStamp())
            recognizer.reset();
        if (!recognizer) {
            // If this throws, the slot stays empty and the next request tries again.
            recognizer = create(*model);
            loadedStamp = model->verifiedStamp();
        }
        return recognizer;
    }

    void release()
    {
        std::lock_guard guard(lock);
        // The model object stays, so the next request for the same folder reuses it, though it is
        // still verified again.
        recognizer.reset();
    }
};

SherpaRecognizerCache::SherpaRecognizerCache(std::shared_ptr<const SherpaOnnxFunctions> api)
    : m_api(std::move(api)), m_streaming(std::make_unique<Slot<SherpaOnnxOnlineRecognizer>>()),
      m_secondPass(std::make_unique<Slot<SherpaOnnxOfflineRecognizer>>())
{}

// Defined here because destroying the unique_ptrs needs the complete Slot type, which the header
// only declares.
SherpaRecognizerCache::~SherpaRecognizerCache() = default;

std::shared_ptr<const SherpaOnnxOnlineRecognizer>
SherpaRecognizerCache::streaming(const QString& folder)
{
    return m_streaming->recognizerFor(folder, [this](const KoreanModel& model) {
        return SherpaRecognizerFactory::createRecognizer(m_api, model);
    });
}

std::shared_ptr<const SherpaOnnxOfflineRecognizer>
SherpaRecognizerCache::secondPass(const QString& folder)
{
    return m_secondPass->recognizerFor(folder, [this](const KoreanModel& model) {
        return SherpaRecognizerFactory::createSecondPassRecognizer(m_api, model);
    });
}

void SherpaRecognizerCache::releaseSecondPass()
{
    m_secondPass->release();
}

std::optional<QString> SherpaRecognizerCache::preload(const QStringList& folders,
                                                      const QStringList& secondPassFolders)
{
    if (const auto folder = KoreanModel::locate(folders)) {
        try {
            // The returned pointer is discarded; the slot's own reference keeps the recognizer
            // loaded.
            streaming(*folder);
        } catch (const std::exception&) {
            // A damaged model is reported when the user dictates; nothing to say now.
        }
    }
    // The second pass's model and the threads the library makes for it run below the live
    // recognizer.
    DetachedWorkers::lowerPriority();
    const auto folder = KoreanModel::locate(secondPassFolders);
    if (!folder)
        return SpeechNotices::secondPassNotice(std::nullopt);
    try {
        secondPass(*folder);
    } catch (const PlatformError& error) {
        return SpeechNotices::secondPassNotice(error.localizedDescription());
    } catch (const std::exception& error) {
        return SpeechNotices::secondPassNotice(QString::fromLocal8Bit(error.what()));
    }
    return std::nullopt;
}

void SherpaRecognizerCache::releaseUnlessInUse()
{
    if (inUse)
        return;
    m_streaming->release();
    m_secondPass->release();
}
