#pragma once

#include "KoreanModel.h"
#include "SherpaOnnxLibrary.h"

#include <QString>
#include <QStringList>

#include <memory>

// The library's recognizers for a verified model, configured as dictation needs them: the live
// one for streaming, the offline one for the second pass.
class SherpaRecognizerFactory {
public:
    // The domain of the errors met while making and using the recognizers.
    static inline const QString errorDomain = QStringLiteral("Wordlark.SherpaSpeechBackend");

    // Throws PlatformError when the library refuses the model. Destroying one returns its
    // memory to the system.
    static std::shared_ptr<const SherpaOnnxOnlineRecognizer>
    createRecognizer(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                     const KoreanModel& model);
    static std::shared_ptr<const SherpaOnnxOfflineRecognizer>
    createSecondPassRecognizer(const std::shared_ptr<const SherpaOnnxFunctions>& api,
                               const KoreanModel& model);

    // The hotword list the library is given for these phrases: one plain phrase per line. The
    // library reads ":", "#" and "@" as score, threshold and label marks and "/" as a line
    // break, so they become spaces; phrases left empty are dropped.
    static QString hotwordList(const QStringList& phrases);
};
