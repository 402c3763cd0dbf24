/*
 * Divides the bytes gained since the oldest sample in a sliding window by the time passed since
 * then.
 */
#include "TransferRate.h"

namespace {

constexpr qint64 sampleMs = 50;
constexpr qint64 windowMs = 3000;
constexpr qint64 shortestMs = 200;

} // namespace

std::optional<double> TransferRate::add(qint64 ms, qint64 bytes)
{
    if (m_samples.empty() || ms - m_samples.back().first >= sampleMs)
        m_samples.emplace_back(ms, bytes);
    else
        m_samples.back().second = bytes;
    // Two samples always stay, so after a 10 s pause the speed is averaged across the pause
    // instead of starting over.
    while (m_samples.size() > 2 && ms - m_samples.front().first > windowMs)
        m_samples.pop_front();
    const auto& [firstMs, firstBytes] = m_samples.front();
    if (ms - firstMs < shortestMs)
        return std::nullopt;
    return double(bytes - firstBytes) * 1000.0 / double(ms - firstMs);
}

double TransferRate::secondsLeft(qint64 done, qint64 total, double bytesPerSecond)
{
    return total > 0 && bytesPerSecond > 0 ? double(total - done) / bytesPerSecond : -1;
}
