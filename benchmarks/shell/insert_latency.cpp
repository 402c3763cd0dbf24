// Latency from a finished result to that text in another program's field: the inserter reads
// the user's selections, puts the text on both, waits for no modifier, sends Shift+Insert; the
// target fetches the text and shows it. Both clocks are CLOCK_MONOTONIC, so the target's own
// report of the moment the whole text was in closes the measurement.
//
//   insert_latency --target qt|xterm [--runs N]
//
// qt: a Qt line edit in a child process of this program. xterm: a terminal running a reader
// that takes the pasted bytes in raw mode. Needs a window manager on $DISPLAY (focus).
#include "TextInserter.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Both sides must agree on this string: the Qt field runs from this same executable and compares
// against it directly, while the xterm reader gets it as its first argument. It is 11 UTF-16 units
// but 27 UTF-8 bytes (8 syllables of 3 bytes and 3 spaces), so each target measures completeness
// in its own unit.
const QString text = QStringLiteral("하나 다섯 여섯 일곱");

// Must stay on the clock the reader script uses, because main subtracts a reading taken here from
// one taken in another process.
qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Spins the event loop instead of sleeping, so that clipboard requests and timers in this process
// are still served during the wait.
void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs a program to its end in slices of about 5 ms, handling this process's events between them.
// Returns the exit code; `out`, if given, receives the trimmed standard output.
int run(const QString& program, const QStringList& arguments, QString* out = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    while (p.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        p.waitForFinished(5);
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitCode();
}

// The child: a line edit that reports when it holds the whole text, then empties itself.
int field()
{
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("insert-latency-field"));
    edit.resize(400, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [&edit](const QString& now) {
        // A paste may arrive in parts, and the clear() below also raises this signal with an empty
        // string; neither is a result yet.
        if (now.size() < text.size())
            return;
        std::printf("%lld %s\n", nowNs(), now == text ? "ok" : "wrong");
        std::fflush(stdout);
        // Deferred to the next turn of the loop, so the text is not changed from within its own
        // change signal.
        QTimer::singleShot(0, &edit, [&edit] { edit.clear(); });
    });
    edit.show();
    // main waits for exactly this line before it looks for the window. The flush is needed because
    // stdout is a pipe here and would otherwise be buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

// Raw mode hands over bytes without waiting for a line end. Reads are gathered until the expected
// byte count is reached, then one line is appended; closing the file each time makes it visible to
// main's polling.
const char* xtermReader = R"(
import os, sys, time, tty
want = sys.argv[1].encode()
out = sys.argv[2]
tty.setraw(0)
got = b""
while True:
    got += os.read(0, 4096)
    if len(got) >= len(want):
        with open(out, "a") as f:
            f.write("%d %s\n" % (time.monotonic_ns(), "ok" if got == want else "wrong"))
        got = b""
)";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("target"), QStringLiteral("qt or xterm"), QStringLiteral("t"),
                      QStringLiteral("qt")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("insertions"), QStringLiteral("n"),
                      QStringLiteral("20")});
    parser.addOption({QStringLiteral("field"), QStringLiteral("(internal) be the Qt field")});
    parser.process(app);
    // Has to come before the setup below, or the child would start a target of its own.
    if (parser.isSet(QStringLiteral("field")))
        return field();
    const QString target = parser.value(QStringLiteral("target"));
    const int runs = parser.value(QStringLiteral("runs")).toInt();

    QTemporaryDir dir;
    const QString reports = dir.filePath(QStringLiteral("reports"));
    QProcess child;
    QString title;
    if (target == QLatin1String("qt")) {
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--field")});
        if (!child.waitForReadyRead(10000) || child.readLine().trimmed() != "ready")
            return 1;
        title = QStringLiteral("insert-latency-field");
    } else {
        QFile script(dir.filePath(QStringLiteral("reader.py")));
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        script.write(xtermReader);
        script.close();
        child.start(QStringLiteral("xterm"),
                    {QStringLiteral("-u8"), QStringLiteral("-title"),
                     QStringLiteral("insert-latency-xterm"), QStringLiteral("-e"),
                     QStringLiteral("python3"), script.fileName(), text, reports});
        if (!child.waitForStarted())
            return 1;
        title = QStringLiteral("insert-latency-xterm");
    }
    QString window;
    // With --sync, xdotool waits until a window of that title exists, so the target may still be
    // starting.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), title},
        &window);
    // The search can print several window ids, one per line; the first is used.
    window = window.section(QLatin1Char('\n'), 0, 0);
    if (window.isEmpty() ||
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) != 0) {
        std::fprintf(stderr, "insert_latency: the target window did not get the keyboard\n");
        return 1;
    }
    waitMs(500);
    // A known text in the user's place; the last line printed shows what the clipboard holds after
    // all runs.
    QGuiApplication::clipboard()->setText(QStringLiteral("사용자의 클립보드"));

    TextInserter inserter;
    std::vector<double> latencies;
    int wrong = 0;
    // Count of report lines already used. The file only grows, so in the third run `seen` is 2 and
    // a third line, index 2, is the new one.
    qsizetype seen = 0;
    for (int i = 0; i < runs; ++i) {
        const qint64 start = nowNs();
        bool failed = false;
        inserter.insert(text, false, [&failed](const std::optional<QString>& failure) {
            if (failure) {
                std::fprintf(stderr, "insert_latency: %s\n", qPrintable(*failure));
                failed = true;
            }
        });
        QString report;
        QElapsedTimer limit;
        limit.start();
        // Ends on a report, a failure or after 5 s. The polling interval does not distort the
        // figure, since the report carries the target's own time.
        while (report.isEmpty() && !failed && limit.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (target == QLatin1String("qt")) {
                child.waitForReadyRead(1);
                report = QString::fromUtf8(child.readLine()).trimmed();
            } else {
                QFile file(reports);
                if (file.open(QIODevice::ReadOnly)) {
                    const QStringList lines = QString::fromUtf8(file.readAll())
                                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                    if (lines.size() > seen)
                        report = lines.at(seen++);
                }
            }
        }
        if (report.isEmpty()) {
            std::fprintf(stderr, "insert_latency: run %d never arrived\n", i + 1);
            return 1;
        }
        if (!report.endsWith(QLatin1String(" ok")))
            ++wrong;
        // Nanoseconds to milliseconds: a start of 5000000000 and a report of "5012500000 ok" give
        // 12.5.
        latencies.push_back((report.section(QLatin1Char(' '), 0, 0).toLongLong() - start) / 1e6);
        // The user's clipboard comes back before the next result, as between two dictations.
        waitMs(TextInserter::restoreGraceMs + 250);
    }
    // Neither target ends by itself.
    child.kill();
    child.waitForFinished();

    // The median is the element at size / 2: for 20 runs index 10, the upper of the two middle
    // values.
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    std::printf("target %s: %d insertions, %d wrong; result -> text in the field: median %.1f ms, "
                "min %.1f, max %.1f\n",
                qPrintable(target), runs, wrong, sorted[sorted.size() / 2], sorted.front(),
                sorted.back());
    std::printf("clipboard afterwards: %s\n", qPrintable(QGuiApplication::clipboard()->text()));
    return wrong == 0 ? 0 : 1;
}
