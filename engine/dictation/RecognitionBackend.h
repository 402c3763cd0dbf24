#pragma once

#include "RecognitionEvent.h"
#include "TranscriberFailure.h"

#include <QStringList>

#include <functional>
#include <optional>

// Owns audio capture and the recognizer. Every callback runs on the main thread, queued.
class RecognitionBackend {
public:
    virtual ~RecognitionBackend() = default;

    // `completion` runs exactly once, queued on the main thread.
    virtual void
    requestPermissions(std::function<void(std::optional<TranscriberFailure>)> completion) = 0;
    // Throws TranscriberFailureError or PlatformError; on failure nothing keeps running and
    // neither callback is ever called.
    virtual void start(const QStringList& contextualStrings, std::function<void(double)> onLevel,
                       std::function<void(const RecognitionEvent&)> onEvent) = 0;
    // Ends the audio; the last results may still arrive.
    virtual void stop() = 0;
    // Aborts at once; does nothing when nothing runs.
    virtual void cancel() = 0;
    // A backend that sets its recognizer up after start() returned (loading a model) sends an
    // event with `recognizerReady` once it decodes; until then, a stopped session waits for it
    // rather than timing out on audio that was never decoded.
    virtual bool reportsReadiness() const { return false; }

    // Why finished segments keep the live recognizer's text instead of being reread with
    // spelling and punctuation (its model is missing or unusable), or nothing.
    virtual std::optional<QString> secondPassNotice() const { return std::nullopt; }
    // Called on the main thread whenever secondPassNotice() changes.
    std::function<void(const std::optional<QString>&)> onSecondPassNotice;

    // The microphone the next sessions record from: a source of the sound server by its name,
    // and how the user knows it; the server's default source when the name is empty.
    virtual void setInputSource(const QString& name, const QString& description)
    {
        Q_UNUSED(name);
        Q_UNUSED(description);
    }
    // Called on the main thread when a session records from the default source because the
    // chosen one is not connected, with what the user is told.
    std::function<void(const QString&)> onInputFallback;
};
