/*
 * Plays the manager's side of the handover over a real X connection. The constructor connects,
 * makes a window, interns the atoms and takes the manager selection on the caller's thread, then
 * starts run(), which from there on reads the connection's events. A SAVE_TARGETS request makes
 * run() fetch the clipboard's text, store it and take the clipboard over; later clipboard requests
 * are answered from the stored text. The text crosses threads under m_mutex through kept(), and
 * m_stop ends the thread.
 */
#pragma once

#include "SelectionNotify.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

// A clipboard manager as desktops run one (the freedesktop CLIPBOARD_MANAGER convention): a
// program that quits asks it, with SAVE_TARGETS, to take over the clipboard it owns. This one
// keeps the text (UTF8_STRING) and serves it from then on. Runs on a thread of its own with its
// own X connection.
class FakeClipboardManager {
public:
    FakeClipboardManager() : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // An input-only window that is never mapped: it is there to own selections and to receive
        // the converted text as a property.
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        m_manager = atom("CLIPBOARD_MANAGER");
        m_clipboard = atom("CLIPBOARD");
        m_saveTargets = atom("SAVE_TARGETS");
        m_targets = atom("TARGETS");
        m_utf8 = atom("UTF8_STRING");
        m_property = atom("FAKE_MANAGER_DATA");
        // xcb buffers requests, so without the flush the server might not hear of the new owner
        // until later.
        xcb_set_selection_owner(m_c, m_window, m_manager, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        // Started last, because run() uses the window and the atoms without a lock.
        m_thread = std::thread([this] { run(); });
    }
    ~FakeClipboardManager()
    {
        // The order matters: the thread uses the connection until it is joined, so disconnecting
        // comes last. next() looks at the flag at least every 100 ms while it waits, so the join
        // is short even during a fetch.
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_c);
    }
    FakeClipboardManager(const FakeClipboardManager&) = delete;
    FakeClipboardManager& operator=(const FakeClipboardManager&) = delete;

    // What a program handed over when it quit; nothing before.
    std::optional<QByteArray> kept()
    {
        std::lock_guard lock(m_mutex);
        return m_kept;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The next event, which the caller must free, or null after `timeoutMs` or once m_stop is set.
    xcb_generic_event_t* next(int timeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Asked before poll(): xcb may already have read events off the socket into its own
            // queue, and poll() would not report those.
            if (xcb_generic_event_t* event = xcb_poll_for_event(m_c))
                return event;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_stop)
                return nullptr;
            // Waits in slices of at most 100 ms, so a 5000 ms timeout does not hold up the
            // destructor.
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<long long>(left.count(), 100)));
        }
    }

    // The clipboard's text from its owner, converted into our window.
    std::optional<QByteArray> fetchText()
    {
        xcb_convert_selection(m_c, m_window, m_clipboard, m_utf8, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        while (xcb_generic_event_t* event = next(5000)) {
            // The top bit marks events sent by another client. Selection answers come that way, so
            // the comparison needs it masked off.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                // An owner that cannot convert answers with no property.
                const bool ok = notify->property != XCB_ATOM_NONE;
                std::free(event);
                if (!ok)
                    return std::nullopt;
                // Deletes the property once it is read to its end. The length counts 4-byte units,
                // so 1 << 20 allows 4 MiB.
                auto* reply =
                    xcb_get_property_reply(m_c,
                                           xcb_get_property(m_c, 1, m_window, m_property,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                           nullptr);
                if (!reply)
                    return std::nullopt;
                QByteArray text(static_cast<const char*>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply));
                std::free(reply);
                return text;
            }
            std::free(event);
        }
        return std::nullopt;
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        sendSelectionNotify(m_c, request, property);
    }

    void run()
    {
        while (!m_stop) {
            xcb_generic_event_t* event = next(100);
            if (!event)
                continue;
            if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
                std::free(event);
                continue;
            }
            xcb_selection_request_event_t request;
            // Copied so that the event can be freed before a fetch that may take seconds.
            std::memcpy(&request, event, sizeof request);
            std::free(event);
            if (request.selection == m_manager && request.target == m_saveTargets) {
                // Fetched before the clipboard is taken over, as afterwards the request would come
                // back to this window. The answer goes out last: a program that quits on it leaves
                // its text already in kept().
                const std::optional<QByteArray> text = fetchText();
                if (text) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_kept = *text;
                    }
                    xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
                }
                notify(request, text ? request.property : xcb_atom_t(XCB_ATOM_NONE));
            } else if (request.selection == m_clipboard) {
                std::optional<QByteArray> text = kept();
                if (request.target == m_targets) {
                    const xcb_atom_t formats[] = {m_targets, m_utf8};
                    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor,
                                        request.property, XCB_ATOM_ATOM, 32, 2, formats);
                    notify(request, request.property);
                } else if (request.target == m_utf8 && text) {
                    // The property is written before the notification, since the requestor reads
                    // it when told. Format 8 counts bytes: "가" has a size of 3.
                    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor,
                                        request.property, m_utf8, 8, uint32_t(text->size()),
                                        text->constData());
                    notify(request, request.property);
                } else {
                    notify(request, XCB_ATOM_NONE);
                }
            } else {
                notify(request, XCB_ATOM_NONE);
            }
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE, m_clipboard = XCB_ATOM_NONE,
               m_saveTargets = XCB_ATOM_NONE, m_targets = XCB_ATOM_NONE, m_utf8 = XCB_ATOM_NONE,
               m_property = XCB_ATOM_NONE;
    std::atomic_bool m_stop = false;
    std::mutex m_mutex;
    // Guarded by m_mutex. An empty text that was handed over is still a value, unlike no handover.
    std::optional<QByteArray> m_kept;
    std::thread m_thread;
};
