#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>
#include <utility>

// The speed of a transfer over its last three seconds, from samples of the bytes done so far;
// chunks arrive far more often than a speed needs, so one sample is kept per 50 ms.
class TransferRate {
public:
    void clear() { m_samples.clear(); }
    // `bytes` done at `ms` (any clock that only goes forward). Bytes per second once at least
    // 200 ms are measured, else nothing.
    std::optional<double> add(qint64 ms, qint64 bytes);
    // Seconds until `total` at `bytesPerSecond`, -1 when either is unknown.
    static double secondsLeft(qint64 done, qint64 total, double bytesPerSecond);

private:
    std::deque<std::pair<qint64, qint64>> m_samples; // (ms, bytes)
};
