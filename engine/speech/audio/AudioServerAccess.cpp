/*
 * Makes a short-lived connection to the sound server and drives it on a private main loop in the
 * calling thread, until the context is ready, has failed or the time is up. Context and loop are
 * released before the answer is returned.
 */
#include "AudioServerAccess.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

#include <QElapsedTimer>

namespace AudioServerAccess {

Answer probe(const std::optional<QString>& server, std::chrono::milliseconds timeout)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return Answer::NoServer;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Wordlark");
    if (!context) {
        pa_mainloop_free(loop);
        return Answer::NoServer;
    }
    const QByteArray address = server ? server->toUtf8() : QByteArray();
    Answer answer = Answer::NoServer;
    // Never start a server just to ask it.
    if (pa_context_connect(context, server ? address.constData() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) >= 0) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                answer = Answer::Granted;
                break;
            }
            // A context that has failed or terminated won't recover. Only an access error counts
            // as a refusal; other errors give NoServer.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                answer =
                    pa_context_errno(context) == PA_ERR_ACCESS ? Answer::Denied : Answer::NoServer;
                break;
            }
            const qint64 left = timeout.count() - clock.elapsed();
            if (left <= 0)
                break;
            // pa_mainloop_prepare takes microseconds: with 2500 ms left it gets 2,500,000, so no
            // single wait outlasts the timeout.
            if (pa_mainloop_prepare(loop, int(left * 1000)) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
    } else if (pa_context_errno(context) == PA_ERR_ACCESS) {
        answer = Answer::Denied;
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return answer;
}

} // namespace AudioServerAccess
