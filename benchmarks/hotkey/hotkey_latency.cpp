// Latency from a key press entering the X server to `onFire` on the main thread.
//
//   hotkey_latency [--presses N] [--via xtest|xdotool]
//
// xtest (default): this program is also the keyboard. A second X connection sends the press
// with XTEST; the clock starts right before the request is flushed, so the figure covers the
// server's grab, the event's way to Qt's connection, the native filter and the deferred call.
// xdotool: the clock starts before `xdotool key F5` is spawned, so the figure also includes
// starting xdotool (fork, exec, loading, connecting): an upper bound of what a user could notice.
#include "HotkeyManager.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// XTEST FakeInput, written out because libxcb-xtest's headers are not part of the build.
xcb_extension_t xtestExtension = {"XTEST", 0};

struct FakeInputRequest {
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint8_t type;
    uint8_t detail;
    uint8_t pad0[2];
    uint32_t time;
    xcb_window_t root;
    uint8_t pad1[8];
    int16_t rootX;
    int16_t rootY;
    uint8_t pad2[7];
    uint8_t deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36);

void fakeKey(xcb_connection_t* c, uint8_t type, xcb_keycode_t keycode)
{
    static const xcb_protocol_request_t request = {2, &xtestExtension, 2 /* FakeInput */, 1};
    FakeInputRequest out{};
    out.type = type;
    out.detail = keycode;
    iovec parts[4];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof out;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_send_request(c, 0, parts + 2, &request);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("presses"), QStringLiteral("Number of presses."),
                      QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("via"), QStringLiteral("xtest or xdotool."),
                      QStringLiteral("sender"), QStringLiteral("xtest")});
    parser.addHelpOption();
    parser.process(app);
    const int presses = parser.value(QStringLiteral("presses")).toInt();
    const bool viaXdotool = parser.value(QStringLiteral("via")) == QStringLiteral("xdotool");

    HotkeyManager manager(1);
    if (!manager.registerHotkey(Hotkey::defaultHotkey())) {
        std::fprintf(stderr, "F5 could not be registered (no X server, or the key is taken)\n");
        return 1;
    }

    xcb_connection_t* keyboard = xcb_connect(nullptr, nullptr);
    xcb_keycode_t f5 = 0;
    if (!viaXdotool) {
        const xcb_query_extension_reply_t* xtest =
            xcb_get_extension_data(keyboard, &xtestExtension);
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(keyboard);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc2 /* F5 */)) {
            f5 = codes[0];
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
        if (!xtest || !xtest->present || !f5) {
            std::fprintf(stderr, "the X server has no XTEST or no F5 key\n");
            return 1;
        }
    }

    std::vector<double> latencies;
    QElapsedTimer clock;
    QProcess xdotool;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setInterval(2000);

    auto send = [&] {
        clock.start();
        if (viaXdotool) {
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F5")});
        } else {
            fakeKey(keyboard, XCB_KEY_PRESS, f5);
            fakeKey(keyboard, XCB_KEY_RELEASE, f5);
            xcb_flush(keyboard);
        }
        timeout.start();
    };
    manager.onFire = [&] {
        latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        timeout.stop();
        if (viaXdotool)
            xdotool.waitForFinished();
        if (int(latencies.size()) == presses)
            QCoreApplication::quit();
        else
            QTimer::singleShot(20, send); // well apart, never taken for auto-repeat
    };
    QObject::connect(&timeout, &QTimer::timeout, [&] {
        std::fprintf(stderr, "press %zu was not delivered within 2 s\n", latencies.size() + 1);
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(100, send);
    const int status = app.exec();
    xcb_disconnect(keyboard);
    if (status != 0)
        return status;

    std::printf("sender %s, %d presses: median %.2f ms, p90 %.2f ms, min %.2f ms, max %.2f ms\n",
                viaXdotool ? "xdotool" : "xtest", presses, percentile(latencies, 0.5),
                percentile(latencies, 0.9), percentile(latencies, 0.0), percentile(latencies, 1.0));
    return 0;
}
