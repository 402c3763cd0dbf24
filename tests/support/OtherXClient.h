/*
 * Opens its own connection to the default X display and grabs keys on the first screen's root
 * window. The X server refuses a second client the same key and modifiers, so a grab lasts until
 * the destructor closes the connection.
 */
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

// Another X client, for holding keys the program must not get.
class OtherXClient {
public:
    OtherXClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherXClient() { xcb_disconnect(m_connection); }

    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool grab(xcb_keysym_t keysym, quint16 modifiers)
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        xcb_key_symbols_free(symbols);
        if (!codes)
            return false;
        // A keysym may sit on several keycodes; only the first is grabbed.
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        // Waits for the server's verdict, so the grab is already in force when true is returned.
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};
