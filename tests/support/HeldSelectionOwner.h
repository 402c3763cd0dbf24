#pragma once

#include "SelectionNotify.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

// Another X client that owns two selections and answers each request for them only when the
// test says so: an owner that answers late, or in another order than it was asked. Selections
// of their own, not the desktop's clipboard: taking that with the server's current time would
// leave this process's Qt unable to take it back.
class HeldSelectionOwner {
public:
    HeldSelectionOwner(const char* first, const char* second) : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_first = atom(first);
        m_second = atom(second);
        m_targets = atom("TARGETS");
        m_utf8 = atom("UTF8_STRING");
    }
    ~HeldSelectionOwner() { xcb_disconnect(m_c); }
    HeldSelectionOwner(const HeldSelectionOwner&) = delete;
    HeldSelectionOwner& operator=(const HeldSelectionOwner&) = delete;

    xcb_atom_t first() const { return m_first; }
    xcb_atom_t second() const { return m_second; }

    bool own()
    {
        for (const xcb_atom_t selection : {m_first, m_second})
            xcb_set_selection_owner(m_c, m_window, selection, XCB_CURRENT_TIME);
        for (const xcb_atom_t selection : {m_first, m_second}) {
            auto* reply = xcb_get_selection_owner_reply(
                m_c, xcb_get_selection_owner(m_c, selection), nullptr);
            const bool ours = reply && reply->owner == m_window;
            std::free(reply);
            if (!ours)
                return false;
        }
        return true;
    }

    // The next request for either selection that asks for the answer in `property` (one
    // reader's); others (the desktop's own clients look too) are refused at once. Nothing within
    // `timeoutMs`.
    std::optional<xcb_selection_request_event_t> nextRequest(int timeoutMs, const char* property)
    {
        const xcb_atom_t wanted = atom(property);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        xcb_flush(m_c);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                std::optional<xcb_selection_request_event_t> request;
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                    request.emplace();
                    std::memcpy(&*request, event, sizeof(xcb_selection_request_event_t));
                }
                std::free(event);
                if (request && request->property == wanted)
                    return request;
                if (request)
                    refuse(*request);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0)
                return std::nullopt;
        }
    }

    // Answers `request`: the list of formats (TARGETS, UTF8_STRING), or `text`.
    void answer(const xcb_selection_request_event_t& request, const QByteArray& text)
    {
        if (request.target == m_targets) {
            const xcb_atom_t formats[] = {m_targets, m_utf8};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                XCB_ATOM_ATOM, 32, 2, formats);
        } else {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                m_utf8, 8, uint32_t(text.size()), text.constData());
        }
        sendSelectionNotify(m_c, request, request.property);
    }

private:
    void refuse(const xcb_selection_request_event_t& request)
    {
        sendSelectionNotify(m_c, request, XCB_ATOM_NONE);
    }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_first = XCB_ATOM_NONE;
    xcb_atom_t m_second = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};
