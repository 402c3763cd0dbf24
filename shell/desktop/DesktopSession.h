#pragma once

#include <QString>

// The kind of desktop session this process runs in, which picks the back-ends that differ
// between the two: the shortcut (key grab or portal), inserting at the cursor (XTest or the
// remote desktop portal) and the panel's kind of window. Decided once, so that they all agree.
class DesktopSession {
public:
    enum class Kind { X11, Wayland };

    // The session of this process, read from the desktop's variables at the first call.
    static const DesktopSession& current();
    // XDG_SESSION_TYPE "wayland", or any WAYLAND_DISPLAY (a session started by hand often sets
    // only that), is a Wayland session; anything else is served as X11.
    static DesktopSession fromEnvironment(const QString& sessionType,
                                          const QString& waylandDisplay);

    Kind kind() const { return m_kind; }
    bool isWayland() const { return m_kind == Kind::Wayland; }

private:
    explicit DesktopSession(Kind kind) : m_kind(kind) {}

    Kind m_kind;
};
