// What installing a model costs the program while it runs: the longest stall of the main
// thread (a 1 ms heartbeat), how often progress is reported, and the process's peak memory,
// for an archive served at full local speed, unpacked, checked and installed.
//
//   wordlark_model_download --archive FILE.tar.bz2 --server archive_server.py --check PROGRAM
//
// Run it through benchmarks/engine/run-model-download.sh, which makes archives of two sizes:
// peak memory must not grow with the archive.
#include "ModelInstaller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

long statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"archive"_s, u"model archive to serve"_s, u"file"_s});
    parser.addOption({u"server"_s, u"archive_server.py"_s, u"file"_s});
    parser.addOption({u"check"_s, u"the wordlark program"_s, u"file"_s});
    parser.process(app);
    const QFileInfo archive(parser.value(u"archive"_s));

    QTemporaryDir dir;
    QProcess server;
    server.start(u"/usr/bin/python3"_s, {parser.value(u"server"_s), archive.absolutePath()});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the archive server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();

    // Hashed here in pieces: the installer must find the same.
    QFile file(archive.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    const QString line = u"ko-KR %1 http://127.0.0.1:%2/ok/%1 %3 %4 live - -\n"_s.arg(
        archive.fileName(), QString::number(port), QString::fromLatin1(hash.result().toHex()),
        QString::number(archive.size()));

    ModelInstaller::Services services;
    services.catalog = ModelCatalog::parse(line.toUtf8(), u"benchmark"_s);
    services.modelsRoot = dir.filePath(u"models"_s);
    services.downloadFolder = dir.filePath(u"downloads"_s);
    services.checkProgram = parser.value(u"check"_s);
    ModelInstaller installer(services);

    QElapsedTimer clock;
    double last = 0, longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last - 1.0);
        last = now;
    });

    std::vector<double> reports; // ms of each progress update within a stage
    int stageChanges = 0;
    ModelInstaller::Stage stage = ModelInstaller::Stage::Idle;
    double stageStart = 0;
    QObject::connect(
        &installer, &ModelInstaller::progressChanged,
        [&](const QString&, const ModelInstaller::Progress& p) {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            // A change of stage is said at once; the rate limit is for the updates within one.
            if (p.stage == stage)
                reports.push_back(now);
            else
                ++stageChanges;
            if (p.stage != stage) {
                std::printf("  %-12s from %7.1f ms\n",
                            QMetaEnum::fromType<ModelInstaller::Stage>().valueToKey(int(p.stage)),
                            now);
                stage = p.stage;
                stageStart = now;
            }
        });
    std::optional<QString> failure;
    bool done = false;
    QObject::connect(&installer, &ModelInstaller::finished,
                     [&](const QString&, const std::optional<QString>& f) {
                         failure = f;
                         done = true;
                         QCoreApplication::quit();
                     });
    const long before = statusKiB("VmHWM:");
    clock.start();
    heartbeat.start();
    installer.install(u"ko-KR"_s);
    app.exec();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    server.kill();
    server.waitForFinished();
    if (!done || failure) {
        std::fprintf(stderr, "install failed: %s\n", qPrintable(failure.value_or(u"?"_s)));
        return 1;
    }

    // The most reports in any one second.
    int busiest = 0;
    for (size_t i = 0, j = 0; i < reports.size(); ++i) {
        while (reports[i] - reports[j] >= 1000)
            ++j;
        busiest = std::max(busiest, int(i - j + 1));
    }
    std::printf("archive %.1f MB: installed in %.1f s; longest main-thread stall %.1f ms (goal <= "
                "16 ms); progress updated %zu times, at most %d in one second (goal <= 10), "
                "besides %d changes of stage; peak memory %ld MB (%ld MB before the install)\n",
                double(archive.size()) / 1e6, total / 1000, longest, reports.size(), busiest,
                stageChanges, statusKiB("VmHWM:") / 1024, before / 1024);
    return 0;
}
