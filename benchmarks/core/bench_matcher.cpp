// Matcher cost against the work it cannot avoid (NFC and splitting into characters), and the
// cost of building a matcher from a large dictionary.
#include "TextUnicode.h"
#include "WordDictionary.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

namespace {

// Draws from the 11,172 precomposed Hangul syllables, U+AC00 to U+D7A3; bounded() excludes its
// upper limit. Each one is a single UTF-16 unit, so the result's size() equals count.
QString syllables(QRandomGenerator& rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(char16_t(0xAC00 + rng.bounded(11172)));
    return s;
}

// Only the first letter can be a capital, in about half of the words. For later letters the &&
// stops before the coin toss, so they take one draw each.
QString latinWord(QRandomGenerator& rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(char16_t((i == 0 && rng.bounded(2) ? 'A' : 'a') + rng.bounded(26)));
    return s;
}

const DictionaryEntries& dictionary()
{
    // Built on the first call and then shared by reference. The fixed seed gives the same words on
    // every run, which keeps timings comparable; only the ids differ.
    static const DictionaryEntries entries = [] {
        QRandomGenerator rng(1);
        DictionaryEntries list;
        for (int i = 0; i < 10000; ++i) {
            // Indexes divisible by 3 become Latin words, the others Korean: 3,334 against 6,666 of
            // the 10,000.
            const bool korean = i % 3 != 0;
            QString spoken = korean ? syllables(rng, 2 + int(rng.bounded(4)))
                                    : latinWord(rng, 3 + int(rng.bounded(6)));
            // Every seventh entry becomes a phrase of two words. The shortest word has two
            // characters, so a space at index 1 always falls inside it and never at an end.
            if (i % 7 == 0)
                spoken.insert(1, QLatin1Char(' '));
            list.append({QUuid::createUuid(), spoken, latinWord(rng, 6), QString()});
        }
        return list;
    }();
    return entries;
}

// About 3,000 characters of Korean words, Latin words, punctuation and line breaks, with
// some dictionary entries spoken in it.
const QString& transcript()
{
    static const QString text = [] {
        QRandomGenerator rng(2);
        const DictionaryEntries& entries = dictionary();
        QString s;
        while (s.size() < 3000) {
            // Picks 0 and 1 take a dictionary entry, 2 and 3 a random Latin word, 4 to 9 random
            // syllables: about 20, 20 and 60 percent of the words.
            const quint32 pick = rng.bounded(10);
            if (pick < 2)
                s += entries.at(int(rng.bounded(10000))).spoken;
            else if (pick < 4)
                s += latinWord(rng, 2 + int(rng.bounded(7)));
            else
                s += syllables(rng, 1 + int(rng.bounded(4)));
            s += rng.bounded(12) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
        }
        // The last round can run past the limit, so the text is cut to exactly 3,000 units,
        // perhaps in the middle of a word.
        return s.left(3000);
    }();
    return text;
}

// RatioReporter finds this benchmark and BM_MatcherApply by their function names as strings, so
// renaming either one silently drops the ratio.
void BM_Baseline_NfcAndCharacters(benchmark::State& state)
{
    const QString& text = transcript();
    for (auto _ : state) {
        QString nfc = TextUnicode::nfc(text);
        auto bounds = TextUnicode::graphemeBoundaries(nfc);
        benchmark::DoNotOptimize(nfc);
        benchmark::DoNotOptimize(bounds);
    }
}
BENCHMARK(BM_Baseline_NfcAndCharacters)->Unit(benchmark::kMicrosecond);

void BM_MatcherApply(benchmark::State& state)
{
    // Built before the loop, so that only apply() is timed.
    const WordDictionary::Matcher matcher(dictionary());
    const QString& text = transcript();
    for (auto _ : state) {
        QString out = matcher.apply(text);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatcherApply)->Unit(benchmark::kMicrosecond);

void BM_MatcherBuild10000(benchmark::State& state)
{
    // Fetched before the loop; otherwise the first iteration could also pay for generating the
    // entries.
    const DictionaryEntries& entries = dictionary();
    for (auto _ : state) {
        // The matcher is also destroyed within the iteration, so the time covers building and
        // tearing down.
        WordDictionary::Matcher matcher(entries);
        benchmark::DoNotOptimize(matcher);
    }
}
BENCHMARK(BM_MatcherBuild10000)->Unit(benchmark::kMillisecond);

// Prints the ratio of apply to the baseline after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions, the medians speak for each benchmark.
        for (const Run& run : runs) {
            // The lookup inserts false for a new name, so plain runs count until a median has been
            // stored; after that they can't overwrite it.
            if (run.run_type == Run::RT_Iteration && !m_fromMedian[run.run_name.function_name])
                m_perIteration[run.run_name.function_name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_perIteration[run.run_name.function_name] = run.GetAdjustedCPUTime();
                m_fromMedian[run.run_name.function_name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = m_perIteration.find("BM_Baseline_NfcAndCharacters");
        const auto apply = m_perIteration.find("BM_MatcherApply");
        // A benchmark filter may leave out either side; then no ratio is printed. Both are
        // reported in microseconds, so the units cancel.
        if (base != m_perIteration.end() && apply != m_perIteration.end() && base->second > 0)
            std::cout << "apply / baseline (CPU time) = " << apply->second / base->second
                      << " (target <= 3)\n";
    }

private:
    std::map<std::string, double> m_perIteration;
    std::map<std::string, bool> m_fromMedian;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Generates the transcript and the dictionary before any benchmark runs. The "no" case below
    // warns that apply() would be timed on a text it leaves unchanged.
    const QString& text = transcript();
    const WordDictionary::Matcher matcher(dictionary());
    std::cout << "transcript: " << text.size() << " characters; dictionary: " << dictionary().size()
              << " entries; replacements in transcript: "
              << (matcher.apply(text) != text ? "yes" : "no") << "\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
