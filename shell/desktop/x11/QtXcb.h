#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// Qt's own connection to the X server, for the window-system work Qt does not offer.
namespace QtXcb {

// The application's connection; null when Qt does not draw through X11.
xcb_connection_t* connection();
// The atom named `name`; XCB_ATOM_NONE when the server refuses it (or, with `onlyIfExists`,
// when no client has made it yet). One round trip.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists = false);

} // namespace QtXcb
