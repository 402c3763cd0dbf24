/*
 * Lets a test play the speech engine: the code under test calls the overrides, which only record,
 * store or throw, and the test then calls partial(), answerPermission() and finish() to run the
 * callbacks directly, before those calls return.
 */
#pragma once

#include "AppSettings.h"
#include "PlatformError.h"
#include "TranscriberFailure.h"
#include "Transcribing.h"

#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>
#include <utility>

namespace TestSupport {

// A transcriber whose permission answer, results and failures the test gives. Left alone it
// never answers and never hears anything: an idle one.
class FakeTranscriber : public Transcribing {
public:
    void
    requestPermissions(std::function<void(std::optional<TranscriberFailure>)> completion) override
    {
        pendingPermission = std::move(completion);
    }
    void start(const QStringList& contextualStrings) override
    {
        // Counted and recorded before the throws, so a failed start shows up too but leaves
        // `running` as it was. startFailure wins if both failures are set.
        ++starts;
        lastHints = contextualStrings;
        if (startFailure)
            throw TranscriberFailureError(*startFailure);
        if (startPlatformError)
            throw PlatformError(QStringLiteral("audio"), 5, *startPlatformError);
        running = true;
    }
    // Leaves `running` alone: the session ends when the test calls finish().
    void stop() override { ++stops; }
    QString settledText() const override { return settled; }
    std::optional<QString> secondPassNotice() const override { return notice; }
    std::optional<TranscriberFailure> lastFailure() const override { return finishedWith; }
    void setInputSource(const QString& name, const QString& description) override
    {
        inputSource = {name, description};
    }

    // A partial whose first `settledPart` is final.
    void partial(const QString& settledPart, const QString& live)
    {
        // Set before the callback, so a listener asking settledText() gets the matching part.
        settled = settledPart;
        if (onPartial)
            onPartial(settledPart.isEmpty() || live.isEmpty() ? settledPart + live
                                                              : settledPart + u' ' + live);
    }
    void answerPermission(std::optional<TranscriberFailure> failure = std::nullopt)
    {
        // Emptied before the call, so the completion may ask again without its new request being
        // lost. An answer nobody asked for fails the test at QVERIFY.
        auto completion = std::exchange(pendingPermission, nullptr);
        QVERIFY(completion);
        completion(failure);
    }
    void finish(const QString& text, std::optional<QString> failure = std::nullopt)
    {
        // Cleared first, so a start() made from within onFinish stays recorded as running.
        running = false;
        if (onFinish)
            onFinish(text, failure);
    }

    std::function<void(std::optional<TranscriberFailure>)> pendingPermission;
    std::optional<TranscriberFailure> startFailure;
    std::optional<QString> startPlatformError;
    QString settled;
    std::optional<QString> notice;
    std::optional<TranscriberFailure> finishedWith;
    QStringList lastHints;
    MicrophoneChoice inputSource{QStringLiteral("(never set)"), QString()};
    int starts = 0;
    int stops = 0;
    bool running = false;
};

} // namespace TestSupport
