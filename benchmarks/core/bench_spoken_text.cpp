// Spoken punctuation and spoken numbers run on every partial transcript, so each must stay far
// below a frame: the target is 0.2 ms for a sentence of 200 characters.
#include "SpokenNumbers.h"
#include "SpokenPunctuation.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

QString repeatedTo(const QString& piece, qsizetype length)
{
    QString s;
    while (s.size() < length)
        s += piece + u' ';
    s.truncate(length);
    return s;
}

// A dictated sentence as the recognizer writes it, with numbers and commands.
const QString& sentence()
{
    static const QString text = repeatedTo(
        QStringLiteral("회의는 이천이십육 년 삼 월 십사 일 오후 세 시 삼십 분에 칠 호선 삼 번 "
                       "출구 앞 삼 층 회의실 쉼표 참석자는 오십 명 마침표 예산은 삼만 오천 원"
                       "에서 일억 이천만 원 사이 쉼표 성장률은 삼 점 오 퍼센트 물음표 줄 바꿈 "
                       "연락처는 공일공 일이삼사 오육칠팔 따옴표 열고 늦지 마세요 따옴표 닫고"),
        200);
    return text;
}

// Nearly every word a number-word: the most work per character.
const QString& numbersOnly()
{
    static const QString text =
        repeatedTo(QStringLiteral("이 층 삼 층 스물다섯 살 이천 이십육 년 삼 점 일사"), 200);
    return text;
}

// Korean text with neither: the cost paid by most partials.
const QString& plain()
{
    static const QString text = repeatedTo(
        QStringLiteral("오늘은 날씨가 맑고 바람이 조금 불어서 산책하기 좋은 날입니다"), 200);
    return text;
}

void BM_SpokenNumbers(benchmark::State& state, const QString* text)
{
    for (auto _ : state) {
        QString out = SpokenNumbers::apply(*text);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK_CAPTURE(BM_SpokenNumbers, sentence, &sentence())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpokenNumbers, numbersOnly, &numbersOnly())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpokenNumbers, plain, &plain())->Unit(benchmark::kMicrosecond);

void BM_SpokenPunctuation(benchmark::State& state, const QString* text)
{
    for (auto _ : state) {
        QString out = SpokenPunctuation::apply(*text);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK_CAPTURE(BM_SpokenPunctuation, sentence, &sentence())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpokenPunctuation, plain, &plain())->Unit(benchmark::kMicrosecond);

void BM_Both(benchmark::State& state)
{
    for (auto _ : state) {
        QString out = SpokenPunctuation::apply(SpokenNumbers::apply(sentence()));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Both)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::cout << "sentence (" << sentence().size() << " characters):\n  "
              << sentence().toStdString() << "\nwritten:\n  "
              << SpokenPunctuation::apply(SpokenNumbers::apply(sentence())).toStdString()
              << "\ntarget: <= 200 us for each function on a 200-character sentence\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
