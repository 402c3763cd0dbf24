#include "DesktopSession.h"

const DesktopSession& DesktopSession::current()
{
    // The variables are the desktop's and do not change while the program runs.
    static const DesktopSession session = fromEnvironment(qEnvironmentVariable("XDG_SESSION_TYPE"),
                                                          qEnvironmentVariable("WAYLAND_DISPLAY"));
    return session;
}

DesktopSession DesktopSession::fromEnvironment(const QString& sessionType,
                                               const QString& waylandDisplay)
{
    const bool wayland = sessionType == QStringLiteral("wayland") || !waylandDisplay.isEmpty();
    return DesktopSession(wayland ? Kind::Wayland : Kind::X11);
}
