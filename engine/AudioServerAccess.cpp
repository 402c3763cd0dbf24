/*
 * Asks a PulseAudio server whether it lets this program in, and turns the outcome into an Answer.
 * The constructor of Connection does the whole exchange: it connects, then drives its private main
 * loop through iterate() until the context is ready, has failed or time runs out. probe() merely
 * reads the answer that is left, and the destructor takes the connection down again.
 */
#include "AudioServerAccess.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

#include <QElapsedTimer>

namespace AudioServerAccess {

namespace {

// One short-lived connection with its own loop; everything here blocks for a bounded time.
class Connection {
public:
    Connection(const std::optional<QString>& server, std::chrono::milliseconds timeout)
        : m_timeout(timeout)
    {
        // Started once, so connecting and any later iterate() call share a single time budget.
        m_clock.start();
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Wordlark");
        if (!m_context)
            return;
        // Kept in a named variable because the pointer from constData() must stay valid during the
        // connect call; without a server, null lets libpulse pick its default.
        const QByteArray address = server ? server->toUtf8() : QByteArray();
        // Never start a server just to ask it.
        if (pa_context_connect(m_context, server ? address.constData() : nullptr,
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            m_answer =
                pa_context_errno(m_context) == PA_ERR_ACCESS ? Answer::Denied : Answer::NoServer;
            return;
        }
        while (iterate([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                m_answer = Answer::Granted;
                return true;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                m_answer = pa_context_errno(m_context) == PA_ERR_ACCESS ? Answer::Denied
                                                                        : Answer::NoServer;
                return true;
            }
            return false;
        })) {
        }
    }
    ~Connection()
    {
        // The context uses the loop's API, so it has to go before the loop does.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Answer answer() const { return m_answer; }
    pa_context* context() const { return m_context; }

    // Runs the loop until `done` holds or time is up; false when it may go on.
    template <typename Done> bool iterate(Done done)
    {
        // Checked before the clock, so a state reached in the last round still counts.
        if (done())
            return false;
        const qint64 left = m_timeout.count() - m_clock.elapsed();
        if (left <= 0)
            return false;
        // Poll timeout in microseconds: with 2000 ms allowed and 500 ms gone, 1500 * 1000 =
        // 1500000.
        if (pa_mainloop_prepare(m_loop, int(left * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0)
            return false;
        return true;
    }

private:
    std::chrono::milliseconds m_timeout;
    QElapsedTimer m_clock;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    // Stands when setup returns early or time runs out.
    Answer m_answer = Answer::NoServer;
};

} // namespace

Answer probe(const std::optional<QString>& server, std::chrono::milliseconds timeout)
{
    return Connection(server, timeout).answer();
}

} // namespace AudioServerAccess
