#pragma once

#include <QtGlobal>

#include <optional>

// Tells a fresh key press from auto-repeat. X reports a held key either as presses without
// releases (detectable auto-repeat, which Qt asks for) or as release/press pairs that carry the
// same server time. Times are X server milliseconds and wrap around.
class KeyRepeatFilter {
public:
    // True for a new press; false for auto-repeat of a key still held.
    bool press(quint32 time);
    void release(quint32 time);
    void reset();

    // A lost release must not swallow presses for good: repeats come far more often than this.
    static constexpr quint32 maxRepeatGap = 1500;

private:
    bool m_held = false;
    quint32 m_lastPressTime = 0;
    std::optional<quint32> m_releaseTime;
};
