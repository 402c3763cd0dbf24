// Measures of the floating panel, run by run-panel-benchmarks.sh on an X server:
//
//   panel_benchmarks show [N]     shortcut's toggle → panel on screen (first frame after
//                                 showing): the first, with the panel prepared as the
//                                 program does at start, and the median of N (20) with the
//                                 panel hidden before each
//   panel_benchmarks level [S]    50 Hz level updates while listening for S (30) seconds:
//                                 CPU share of one core, and which items outside the status
//                                 badge changed (should be none)
//   panel_benchmarks rss-panel    resident memory, idle, the program's panel created and hidden
//   panel_benchmarks rss-bare     the same for a bare Qt Quick window with one Text item
#include "AppDelegate.h"
#include "DictationPanel.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using UiTestSupport::ModelDriver;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Waits for the next frame the panel puts on screen; milliseconds since `clock` started.
double untilNextFrame(QQuickWindow* window, const QElapsedTimer& clock)
{
    double at = -1;
    const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                    [&] { at = clock.nsecsElapsed() / 1e6; });
    (void)QTest::qWaitFor([&] { return at >= 0; }, 5000); // -1 tells of a missed frame
    QObject::disconnect(c);
    return at;
}

int showLatency(int presses)
{
    ModelDriver driver;
    auto loop = std::make_shared<TestMainLoop>();
    WindowCoordinator windows(*driver.model(), driver.preferences(), loop, 2.0);
    driver.model()->onStarted = [&] { windows.showPanel(); };
    auto back = [&] {
        driver.grant();
        driver.stop();
        driver.finish(QString());
        windows.hidePanel();
        QTest::qWait(100);
    };
    // As the program does once it has started, and a moment for it.
    QElapsedTimer clock;
    clock.start();
    windows.preparePanel();
    loop->runPending();
    const double preparing = clock.nsecsElapsed() / 1e6;
    QTest::qWait(500);
    clock.restart();
    driver.model()->toggle(); // what the shortcut's onFire calls
    const double first = untilNextFrame(windows.panel(), clock);
    back();
    std::vector<double> samples;
    for (int i = 0; i < presses; ++i) {
        clock.restart();
        driver.model()->toggle();
        samples.push_back(untilNextFrame(windows.panel(), clock));
        back();
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples.size() % 2
                              ? samples[samples.size() / 2]
                              : (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
    std::printf("show: first %.1f ms; median of %d %.1f ms (min %.1f, max %.1f); goal <= 50 ms; "
                "prepared at start in %.1f ms\n",
                first, presses, median, samples.front(), samples.back(), preparing);
    return 0;
}

bool inside(QQuickItem* item, QQuickItem* ancestor)
{
    for (QQuickItem* i = item; i; i = i->parentItem())
        if (i == ancestor)
            return true;
    return false;
}

int levelCpu(int seconds)
{
    ModelDriver driver;
    auto loop = std::make_shared<TestMainLoop>();
    WindowCoordinator windows(*driver.model(), driver.preferences(), loop, 2.0);
    driver.model()->onStarted = [&] { windows.showPanel(); };
    driver.start();
    driver.partial(QStringLiteral("레벨 막대가 움직이는 동안 나머지 화면은 그대로여야 합니다"));
    (void)QTest::qWaitForWindowExposed(windows.panel());
    QTest::qWait(500);

    // Every visible property change of an item outside the badge is recorded.
    QQuickItem* root = windows.panel()->rootObject();
    QQuickItem* badge = nullptr;
    for (QQuickItem* bars : root->findChildren<QQuickItem*>(QStringLiteral("levelBars")))
        if (bars->isVisible())
            badge = bars->parentItem();
    QSet<QString> changedOutside;
    QList<QMetaObject::Connection> watching;
    for (QQuickItem* item : root->findChildren<QQuickItem*>()) {
        if (badge && inside(item, badge))
            continue;
        const auto note = [&changedOutside, item] {
            changedOutside.insert(QString::fromLatin1(item->metaObject()->className()) +
                                  QLatin1Char(' ') + item->objectName());
        };
        for (auto signal :
             {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
              &QQuickItem::heightChanged, &QQuickItem::opacityChanged, &QQuickItem::visibleChanged})
            watching << QObject::connect(item, signal, item, note);
    }

    QTimer levels;
    levels.setInterval(20);
    int updates = 0;
    QObject::connect(&levels, &QTimer::timeout, [&] {
        driver.level(QRandomGenerator::global()->bounded(1.0));
        ++updates;
    });
    int frames = 0;
    QObject::connect(windows.panel(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    levels.start();
    // The program's own event loop; QTest::qWait would poll and sleep in steps of its own.
    QEventLoop listening;
    QTimer::singleShot(seconds * 1000, &listening, &QEventLoop::quit);
    listening.exec();
    levels.stop();
    for (const QMetaObject::Connection& c : std::as_const(watching))
        QObject::disconnect(c);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    std::printf("level: %d updates in %.1f s; %.2f s CPU = %.2f %% of one core (goal <= 5 %%); "
                "%.0f frames a second; items changed outside the badge: %lld\n",
                updates, elapsed, cpu, 100 * cpu / elapsed, frames / elapsed,
                qint64(changedOutside.size()));
    for (const QString& item : std::as_const(changedOutside))
        std::printf("  changed: %s\n", qPrintable(item));
    return 0;
}

int rssPanel()
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(
        CommandLine::parse({QStringLiteral("wordlark"), QStringLiteral("--show-panel")}));
    (void)QTest::qWaitForWindowExposed(delegate.windows().panel());
    QTest::qWait(500);
    delegate.windows().hidePanel();
    QTest::qWait(2000);
    std::printf("%ld\n", residentKilobytes());
    return 0;
}

int rssBare()
{
    // Drawn the way the program draws its panel.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("data:text/plain,")));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nText { text: \"받아쓰기\" }", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    item->setParentItem(view.contentItem());
    view.resize(480, 216);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QTest::qWait(500);
    view.hide();
    QTest::qWait(2000);
    std::printf("%ld\n", residentKilobytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int n = args.value(2).toInt();
    if (mode == u"show")
        return showLatency(n > 0 ? n : 20);
    if (mode == u"level")
        return levelCpu(n > 0 ? n : 30);
    if (mode == u"rss-panel")
        return rssPanel();
    if (mode == u"rss-bare")
        return rssBare();
    std::fprintf(stderr, "usage: panel_benchmarks show|level|rss-panel|rss-bare [count]\n");
    return 2;
}
