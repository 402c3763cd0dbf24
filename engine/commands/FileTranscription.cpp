/*
 * Runs dictation without a window: it reads the arguments, produces one finished text and ends the
 * process with a JSON report. A text given directly passes through the finishing steps at once,
 * while an audio file goes through a SpeechTranscriber whose backend reads that file. Both paths
 * end in writeReport, which does not return. For audio, runIfRequested comes back while
 * recognition is still going on, so the transcriber lives in a namespace-level pointer and the
 * callbacks hold the clock and the partial counter through shared pointers.
 */
#include "FileTranscription.h"
#include "CommandArguments.h"
#include "DetachedWorkers.h"

#include "ReportKeys.h"
#include "SherpaSpeechBackend.h"
#include "SherpaStreamingSession.h"
#include "SpeechTranscriber.h"
#include "WordDictionary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

namespace FileTranscription {

namespace {

// Keeps the running transcriber (and its backend) alive until the process exits.
std::unique_ptr<SpeechTranscriber> transcriber;

// Divides an --entry value at the first '=' that follows the spoken form. Leading '=' characters
// are dropped and later ones stay in the written form: "a=b=c" gives "a" and "b=c", and "=a=b" has
// start 1 and separator 2, which gives "a" and "b". With either side empty, as in "a=" or "==",
// there is no entry.
std::optional<std::pair<QString, QString>> split(const QString& value)
{
    qsizetype start = 0;
    while (start < value.size() && value.at(start) == QLatin1Char('='))
        ++start;
    const qsizetype separator = value.indexOf(QLatin1Char('='), start);
    if (start >= value.size() || separator < 0)
        return std::nullopt;
    const QString spoken = value.mid(start, separator - start);
    const QString written = value.mid(separator + 1);
    if (spoken.isEmpty() || written.isEmpty())
        return std::nullopt;
    return std::pair(spoken, written);
}

// An empty path writes the report to stdout.
[[noreturn]] void writeReport(QJsonObject members, const QString& path, const QElapsedTimer& clock,
                              int partials)
{
    // Read here, so the time covers everything from the start of the clock up to the building of
    // the report.
    members.insert(QStringLiteral("seconds"), double(clock.nsecsElapsed()) / 1e9);
    members.insert(QStringLiteral("partials"), partials);
    // QJsonObject keeps its members sorted by key.
    const QByteArray bytes = QJsonDocument(members).toJson(QJsonDocument::Indented);
    QFile file;
    QString problem;
    // The comma expression sets the name first, so that the open call after it already has a path
    // to work on.
    const bool opened = path.isEmpty() ? file.open(stdout, QIODevice::WriteOnly)
                                       : (file.setFileName(path),
                                          file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!opened)
        problem = file.errorString();
    else if (file.write(bytes) != bytes.size() || !file.flush())
        problem = file.errorString();
    // The reason was copied into `problem` beforehand, because closing the file can reset its
    // error text.
    file.close();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "wordlark: cannot write the report %s: %s\n",
                     path.isEmpty() ? "to stdout" : QFile::encodeName(path).constData(),
                     problem.toLocal8Bit().constData());
        std::fflush(stderr);
        DetachedWorkers::exitProcess(1);
    }
    std::fflush(stdout);
    // A failed recognition also ends with status 0, since the report itself carries the failure.
    DetachedWorkers::exitProcess(0);
}

} // namespace

bool isTextRequested(const QStringList& arguments)
{
    return CommandArguments::value(QStringLiteral("--rewrite-text"), arguments).has_value();
}

bool isRequested(const QStringList& arguments)
{
    // A rewrite may go without --result because its report can go to stdout; a transcription
    // counts as requested only with both of its arguments.
    return isTextRequested(arguments) ||
           (CommandArguments::value(QStringLiteral("--transcribe-file"), arguments) &&
            CommandArguments::value(QStringLiteral("--result"), arguments));
}

DictationText::Steps steps(const QStringList& arguments)
{
    // Only flags in their own place count, not a value that happens to read like one.
    bool punctuation = true;
    bool digits = true;
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        const QString& argument = arguments.at(k);
        if (argument == QStringLiteral("--transcribe-file") ||
            argument == QStringLiteral("--rewrite-text") ||
            argument == QStringLiteral("--result") || argument == QStringLiteral("--entry")) {
            // Steps over the option's value, so "--entry --no-digits" leaves the digit step on.
            ++k;
            continue;
        }
        punctuation &= argument != QStringLiteral("--no-spoken-punctuation");
        digits &= argument != QStringLiteral("--no-digits");
    }
    // The braces fill Steps by position, digits first, which is the reverse of the order of the
    // variables above.
    return {digits, punctuation};
}

DictionaryEntries entries(const QStringList& arguments)
{
    DictionaryEntries result;
    // Stopping one short of the end means that a trailing --entry without a value is ignored.
    // Values that split() rejects are left out without a message, and repeated entries are all
    // kept.
    for (qsizetype k = 0; k + 1 < arguments.size(); ++k) {
        if (arguments.at(k) != QStringLiteral("--entry"))
            continue;
        if (const auto pair = split(arguments.at(k + 1)))
            result.append(
                DictionaryEntry{QUuid::createUuid(), pair->first, pair->second, QString()});
    }
    return result;
}

namespace {

[[noreturn]] void rewriteText(const QString& text, const QStringList& arguments)
{
    QElapsedTimer clock;
    clock.start();
    const auto reportPath = CommandArguments::value(QStringLiteral("--result"), arguments);
    // Without --result the path stays empty, which writeReport takes as stdout.
    const QString report = reportPath ? QDir::current().absoluteFilePath(*reportPath) : QString();
    QJsonObject members;
    members.insert(ReportKeys::failure, QJsonValue());
    members.insert(ReportKeys::raw, text);
    members.insert(QStringLiteral("text"),
                   DictationText::finished(text, WordDictionary::Matcher(entries(arguments)),
                                           steps(arguments)));
    writeReport(members, report, clock, 0);
}

} // namespace

bool runIfRequested(const QStringList& arguments)
{
    // A rewrite takes precedence when both commands are given, and rewriteText does not return, so
    // nothing below runs then.
    if (const auto text = CommandArguments::value(QStringLiteral("--rewrite-text"), arguments))
        rewriteText(*text, arguments);
    const auto audioPath = CommandArguments::value(QStringLiteral("--transcribe-file"), arguments);
    if (!audioPath)
        return false;
    const auto reportPath = CommandArguments::value(QStringLiteral("--result"), arguments);
    if (!reportPath)
        return false;
    const DictionaryEntries dictionary = entries(arguments);
    const DictationText::Steps textSteps = steps(arguments);

    // Shared, because the callbacks below use the clock and the counter after this function has
    // returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto partials = std::make_shared<int>(0);
    const QString report = QDir::current().absoluteFilePath(*reportPath);

    auto backend =
        std::make_unique<SherpaSpeechBackend>(QDir::current().absoluteFilePath(*audioPath));
    // Taken before ownership moves into the transcriber, as the end-of-file callback still has to
    // be set on the backend.
    SherpaSpeechBackend* fileBackend = backend.get();
    transcriber = std::make_unique<SpeechTranscriber>(std::move(backend), 2.0);
    SpeechTranscriber* running = transcriber.get();
    fileBackend->onAudioFileEnded = [running] { running->stop(); };
    running->onPartial = [partials](const QString&) { ++*partials; };
    // Dictionary and steps are applied once, to the final text, so "raw" shows the text as
    // recognised and "text" the finished one.
    running->onFinish = [=](const QString& text, const std::optional<QString>& failure) {
        QJsonObject members;
        members.insert(ReportKeys::failure, failure ? QJsonValue(*failure) : QJsonValue());
        members.insert(ReportKeys::raw, text);
        members.insert(
            QStringLiteral("text"),
            DictationText::finished(text, WordDictionary::Matcher(dictionary), textSteps));
        writeReport(members, report, *clock, *partials);
    };
    // Comes after the callbacks are set, because recognition may start in here. A run that cannot
    // start reports a lone "error" member beside the timing, whereas one that started and then
    // failed fills "failure".
    running->requestPermissionMessage([=](const std::optional<QString>& message) {
        auto fail = [&](const QString& error) {
            QJsonObject members;
            members.insert(QStringLiteral("error"), error);
            writeReport(members, report, *clock, 0);
        };
        if (message)
            fail(*message);
        else if (const auto explanation =
                     running->startOrExplain(WordDictionary::spokenForms(dictionary)))
            fail(*explanation);
    });
    return true;
}

} // namespace FileTranscription
