#pragma once

#include "TranscriberFailure.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Runs one dictation session at a time; all callbacks run on the main thread.
class Transcribing {
public:
    virtual ~Transcribing() = default;

    std::function<void(const QString&)> onPartial;
    // While onPartial runs: the leading part of its text that is final (finished sentences);
    // the rest may still change. Empty when nothing is known to be final.
    virtual QString settledText() const { return {}; }
    std::function<void(double)> onLevel;
    std::function<void(const QString& text, const std::optional<QString>& failure)> onFinish;
    // Why results come without punctuation and written spelling, when they do.
    std::function<void(const std::optional<QString>&)> onSecondPassNotice;
    virtual std::optional<QString> secondPassNotice() const { return std::nullopt; }
    // Which failure of its own ended the last session, when its onFinish carried one (no
    // microphone found once the session was under way), so that the user can be offered the
    // matching remedy; nothing for other failures.
    virtual std::optional<TranscriberFailure> lastFailure() const { return std::nullopt; }
    // The microphone of the next sessions (see RecognitionBackend::setInputSource), and the
    // message when a session records from the default one because the chosen one is missing.
    virtual void setInputSource(const QString& name, const QString& description)
    {
        Q_UNUSED(name);
        Q_UNUSED(description);
    }
    std::function<void(const QString&)> onInputFallback;

    virtual void
    requestPermissions(std::function<void(std::optional<TranscriberFailure>)> completion) = 0;
    // Throws TranscriberFailureError or PlatformError. Does nothing while a session runs.
    virtual void start(const QStringList& contextualStrings) = 0;
    virtual void stop() = 0;

    // The permission answer as the user's message, or nothing when all is granted.
    void requestPermissionMessage(std::function<void(std::optional<QString>)> completion);
    // Starts a session; the user's message when that failed, nothing when it started.
    std::optional<QString> startOrExplain(const QStringList& contextualStrings);
    // The same, with which failure of its own it was, when it was one.
    struct StartProblem {
        QString message;
        std::optional<TranscriberFailure> failure;
    };
    std::optional<StartProblem> startOrProblem(const QStringList& contextualStrings);
};
