/*
 * Finds Qt's X connection through its native interface and looks up atoms on it. The connection
 * stays Qt's, so callers must not close it.
 */
#include "QtXcb.h"

#include <QGuiApplication>

#include <cstdlib>

namespace QtXcb {

xcb_connection_t* connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    // The reply is the caller's to free, so the atom is copied out first.
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace QtXcb
