/*
 * Runs a PulseAudio context on a threaded mainloop, from open() to close(). An open() that fails
 * midway leaves what it made in the members, for close() to release.
 */
#include "PulseConnection.h"

#include <pulse/subscribe.h>

bool PulseConnection::open(const std::function<void(pa_context*)>& prepare)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Wordlark");
    if (!m_context)
        return false;
    // The loop's thread is not running yet, so this needs no lock.
    if (prepare)
        prepare(m_context);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return pa_threaded_mainloop_start(m_loop) >= 0;
}

void PulseConnection::close(const std::function<void()>& whileLocked)
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (whileLocked)
        whileLocked();
    if (m_context) {
        // Cleared first, because disconnecting changes the state and would call back.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
    // Stopping waits for the loop's thread, so the lock must be released by now.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}
