#pragma once

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <functional>

// A connection of its own to the sound server (PulseAudio, or PipeWire's PulseAudio service),
// served by the client library's thread. The context's callbacks run on that thread with the
// loop locked; lock() the loop to touch the context from any other.
class PulseConnection {
public:
    PulseConnection() = default;
    ~PulseConnection() { close(); }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Begins connecting, never starting a server; `prepare` sets the new context's callbacks
    // first. False when not even that could be begun (close() still cleans up).
    bool open(const std::function<void(pa_context*)>& prepare);
    // Disconnects and joins the client library's thread, which only ever holds the lock
    // briefly. `whileLocked` runs first, with the loop locked. Nothing when not open.
    void close(const std::function<void()>& whileLocked = {});

    bool isOpen() const { return m_loop != nullptr; }
    pa_context* context() const { return m_context; }
    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};
