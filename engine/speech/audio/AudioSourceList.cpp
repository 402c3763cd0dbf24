/*
 * Keeps a list of recording sources in step with the sound server. Once its connection is ready,
 * it subscribes to source changes and asks for the full list; entries gather on the client
 * library's thread, and the finished list is posted to receive() on the owner's thread. A failed
 * or ended connection is posted to lost(), which empties the list and starts the retry timer, and
 * its timeout builds a fresh Connection.
 */
#include "AudioSourceList.h"

#include "PulseConnection.h"

#include <QPointer>

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

namespace {

constexpr int retryMilliseconds = 3000;

} // namespace

// The connection and the list being gathered live on the client library's thread; whatever it
// learns is posted to the owner. The owner's pointer is a QPointer so that a report queued
// just before the list was destroyed is dropped.
struct AudioSourceList::Connection {
    QPointer<AudioSourceList> owner;
    PulseConnection server;
    QList<Source> gathering; // under the loop's lock
    bool asking = false;
    bool askAgain = false;

    ~Connection() { close(); }

    bool open()
    {
        return server.open([this](pa_context* context) {
            pa_context_set_state_callback(context, &Connection::stateChanged, this);
            pa_context_set_subscribe_callback(context, &Connection::changed, this);
        });
    }

    // Owner's thread.
    void close() { server.close(); }

    void post(std::function<void(AudioSourceList*)> what)
    {
        // The queued call carries its own copy, because this Connection may be gone by the time it
        // runs.
        const QPointer<AudioSourceList> target = owner;
        QMetaObject::invokeMethod(
            target.get(),
            [target, what = std::move(what)] {
                if (target)
                    what(target.get());
            },
            Qt::QueuedConnection);
    }

    // Loop locked. One question at a time; changes during it ask once more after it.
    void askLocked()
    {
        if (asking) {
            // However many changes arrive during one question, they lead to a single further one.
            askAgain = true;
            return;
        }
        gathering.clear();
        pa_operation* operation =
            pa_context_get_source_info_list(server.context(), &Connection::sourceListed, this);
        // Without an operation no answer will come, so asking stays false and the next change can
        // ask again. Dropping the reference doesn't cancel the request.
        if (operation) {
            asking = true;
            pa_operation_unref(operation);
        }
    }

    static void stateChanged(pa_context* context, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            // Subscribing comes before asking, so a source that appears while the list is on its
            // way leads to another question instead of being missed.
            pa_operation* operation = pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE), nullptr, nullptr);
            if (operation)
                pa_operation_unref(operation);
            self->askLocked();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->post([](AudioSourceList* list) { list->lost(); });
            break;
        default:
            break;
        }
    }

    static void changed(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A new or removed source, or one whose description changed.
        if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE ||
            kind == PA_SUBSCRIPTION_EVENT_CHANGE)
            self->askLocked();
    }

    static void sourceListed(pa_context*, const pa_source_info* info, int last, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        // Called with last at 0 for each source, then once more with it above 0 at the end or
        // below 0 on an error.
        if (last == 0) {
            if (info && info->monitor_of_sink == PA_INVALID_INDEX && info->name) {
                const QString name = QString::fromUtf8(info->name);
                const QString description = info->description && *info->description
                                                ? QString::fromUtf8(info->description)
                                                : name;
                self->gathering.append({name, description});
            }
            return;
        }
        self->asking = false;
        // After an error the partial list isn't posted, and the owner keeps the last complete one.
        if (last > 0)
            self->post(
                [sources = self->gathering](AudioSourceList* list) { list->receive(sources); });
        // This needs asking cleared first, or askLocked() would only set askAgain and send
        // nothing.
        if (std::exchange(self->askAgain, false))
            self->askLocked();
    }
};

AudioSourceList::AudioSourceList(QObject* parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryMilliseconds);
    connect(&m_retry, &QTimer::timeout, this, &AudioSourceList::connectToServer);
    connectToServer();
}

AudioSourceList::~AudioSourceList() = default;

void AudioSourceList::connectToServer()
{
    // Destroys the lost Connection, and so closes it, on the owner's thread rather than inside a
    // server callback.
    m_connection.reset();
    auto connection = std::make_shared<Connection>();
    connection->owner = this;
    if (!connection->open()) {
        m_retry.start();
        return;
    }
    m_connection = std::move(connection);
}

void AudioSourceList::receive(const QList<Source>& sources)
{
    // The first answer counts as a change even when it is empty, because isKnown() turns true with
    // it.
    const bool changed = !m_known || sources != m_sources;
    m_known = true;
    m_sources = sources;
    if (changed)
        Q_EMIT sourcesChanged();
}

void AudioSourceList::lost()
{
    // Repeated failures before any answer change nothing visible, so they only restart the timer.
    const bool changed = m_known || !m_sources.isEmpty();
    m_known = false;
    m_sources.clear();
    if (changed)
        Q_EMIT sourcesChanged();
    m_retry.start();
}
