/*
 * Adapts the virtual requestPermissions() and start() of a transcriber into calls that answer with
 * text for the user. Failures and exceptions become optional messages, where nullopt means
 * success.
 */
#include "Transcribing.h"

#include "PlatformError.h"

void Transcribing::requestPermissionMessage(std::function<void(std::optional<QString>)> completion)
{
    requestPermissions(
        [completion = std::move(completion)](std::optional<TranscriberFailure> failure) {
            if (completion)
                completion(failure ? std::optional<QString>(message(*failure)) : std::nullopt);
        });
}

std::optional<QString> Transcribing::startOrExplain(const QStringList& contextualStrings)
{
    if (const std::optional<StartProblem> problem = startOrProblem(contextualStrings))
        return problem->message;
    return std::nullopt;
}

std::optional<Transcribing::StartProblem>
Transcribing::startOrProblem(const QStringList& contextualStrings)
{
    const QString prefix = QStringLiteral("받아쓰기를 시작하지 못했습니다. ");
    // TranscriberFailureError derives from std::exception, so its handler must come before the
    // general one; otherwise the failure code would be lost. Its message is a full sentence and
    // goes out without the prefix.
    try {
        start(contextualStrings);
        return std::nullopt;
    } catch (const TranscriberFailureError& error) {
        return StartProblem{message(error.failure()), error.failure()};
    } catch (const PlatformError& error) {
        return StartProblem{prefix + error.localizedDescription(), std::nullopt};
    } catch (const std::exception& error) {
        return StartProblem{prefix + QString::fromLocal8Bit(error.what()), std::nullopt};
    }
}
