#include "DisplayCheck.h"

#include <xcb/xcb.h>

namespace DisplayCheck {

std::optional<QString> problem(const QString& platformOption, const QString& displayOption)
{
    const QString platform =
        platformOption.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformOption;
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return std::nullopt;
    const QString display =
        displayOption.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayOption;
    QString reason;
    if (display.isEmpty()) {
        reason = QStringLiteral("DISPLAY가 없습니다");
    } else {
        // The global shortcut needs X11 as well, so a session Qt could only reach through
        // Wayland is no place to start either.
        xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const bool reachable = connection && xcb_connection_has_error(connection) == 0;
        if (connection)
            xcb_disconnect(connection);
        if (reachable)
            return std::nullopt;
        reason = QStringLiteral("DISPLAY %1에 연결되지 않습니다").arg(display);
    }
    return QStringLiteral("wordlark: 화면에 연결할 수 없습니다 (%1). 데스크톱 세션에서 실행하거나, "
                          "파일을 받아쓰려면 --transcribe-file과 --result를 주세요.\n")
        .arg(reason);
}

} // namespace DisplayCheck
