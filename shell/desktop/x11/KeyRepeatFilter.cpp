/*
 * Remembers the latest press and release times, from which press() tells repeats from new presses.
 */
#include "KeyRepeatFilter.h"

bool KeyRepeatFilter::press(quint32 time)
{
    const bool repeatedPair = m_releaseTime && *m_releaseTime == time;
    // Unsigned subtraction survives the wrap: from 4294967290 to 10 is 16 ms.
    const bool stillHeld = m_held && quint32(time - m_lastPressTime) < maxRepeatGap;
    m_held = true;
    m_lastPressTime = time;
    m_releaseTime.reset();
    return !(repeatedPair || stillHeld);
}

void KeyRepeatFilter::release(quint32 time)
{
    m_held = false;
    m_releaseTime = time;
}

void KeyRepeatFilter::reset()
{
    m_held = false;
    m_lastPressTime = 0;
    m_releaseTime.reset();
}
