// How the program ends without losing a change: a quit whose last write failed, an exit forced
// from inside the event loop (Qt's X11 plugin calls exit() when the display goes), and a second
// copy taking over while the first is still writing.
#include "AppDelegate.h"
#include "FakeClipboard.h"
#include "FakeHotkeys.h"
#include "FakeTranscriber.h"
#include "TestMainLoop.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using TestSupport::FakeClipboard;
using TestSupport::FakeHotkeys;
using TestSupport::FakeTranscriber;

// The real store, with writes as slow as a large dictionary on a slow disk.
class SlowPreferences : public FilePreferencesStore {
public:
    SlowPreferences(const QString& folder, int delayMs)
        : FilePreferencesStore(folder), m_delayMs(delayMs)
    {}
    bool setData(const QString& key, const QByteArray& value) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        return FilePreferencesStore::setData(key, value);
    }

private:
    int m_delayMs;
};

const QString socketName = QStringLiteral("wordlark-test");

AppDelegate::Collaborators collaborators(const QString& folder, int writeDelayMs)
{
    AppDelegate::Collaborators c;
    c.preferences =
        std::make_unique<SlowPreferences>(folder + QStringLiteral("/prefs"), writeDelayMs);
    c.hotkeys = std::make_unique<FakeHotkeys>();
    c.transcriber = std::make_unique<FakeTranscriber>();
    c.clipboard = std::make_unique<FakeClipboard>();
    c.instances = std::make_unique<InstanceGuard>(folder, socketName);
    c.mainLoop = std::make_shared<TestMainLoop>();
    c.backgroundWork = true;
    return c;
}

void switchAutoCopy(AppDelegate& delegate)
{
    AppSettings s = delegate.model().settings();
    s.autoCopy = !s.autoCopy;
    delegate.model().setSettings(s);
}

// Child modes; each prints what the parent waits for.

// Changes a setting whose write takes a while, then is made to exit as Qt's X11 plugin does.
int exitWhileWriting(const QString& folder)
{
    AppDelegate delegate(collaborators(folder, 500));
    switchAutoCopy(delegate);
    std::exit(1);
}

// A change whose write fails (a folder stands where the file goes), then an ordinary quit.
int quitAfterFailedWrite(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/prefs/settings.v1"));
    AppDelegate delegate(collaborators(folder, 0));
    switchAutoCopy(delegate);
    return delegate.finish(0);
}

// A running copy: changes a setting when told, with a slow write, and quits when replaced.
int runningCopy(const QString& folder)
{
    AppDelegate delegate(collaborators(folder, 700));
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    switchAutoCopy(delegate);
    std::puts("changed");
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    return delegate.finish(status);
}

} // namespace

class TestProgramExit : public QObject {
    Q_OBJECT

    static QProcess* child(const QString& mode, const QString& folder, QObject* parent)
    {
        auto* p = new QProcess(parent);
        p->start(QCoreApplication::applicationFilePath(), {mode, folder});
        return p;
    }

private Q_SLOTS:
    void failedLastWriteIsSaidOnQuit()
    {
        QTemporaryDir dir;
        QProcess* p = child(u"--quit-after-failed-write"_s, dir.path(), this);
        QVERIFY(p->waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(p->readAllStandardError());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 1);
        QVERIFY2(err.contains(u"마지막 변경 내용을 저장하지 못했습니다"_s), qPrintable(err));
        QVERIFY2(err.contains(dir.filePath(u"prefs/settings.v1"_s)), qPrintable(err));
    }

    void forcedExitWritesPendingChangesAndRemovesTheSocket()
    {
        QTemporaryDir dir;
        QProcess* p = child(u"--exit-while-writing"_s, dir.path(), this);
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitCode(), 1);
        FilePreferencesStore prefs(dir.filePath(u"prefs"_s));
        QVERIFY(SettingsStore(prefs).load().autoCopy);
        QVERIFY(!QFileInfo::exists(dir.filePath(socketName)));
    }

    // The new copy reads settings only after the old one wrote its last change and let go.
    void secondCopyLoadsWhatTheFirstWroteLast()
    {
        QTemporaryDir dir;
        QProcess* old = child(u"--running-copy"_s, dir.path(), this);
        QVERIFY(old->waitForReadyRead(20000));
        QCOMPARE(old->readLine().trimmed(), QByteArray("ready"));
        old->write("change\n");
        QVERIFY(old->waitForReadyRead(20000));
        QCOMPARE(old->readLine().trimmed(), QByteArray("changed"));

        AppDelegate delegate(collaborators(dir.path(), 0));
        QVERIFY(delegate.model().settings().autoCopy);
        QVERIFY(old->waitForFinished(20000));
        QCOMPARE(old->exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3) {
        QGuiApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (qstrcmp(argv[1], "--exit-while-writing") == 0)
            return exitWhileWriting(folder);
        if (qstrcmp(argv[1], "--quit-after-failed-write") == 0)
            return quitAfterFailedWrite(folder);
        if (qstrcmp(argv[1], "--running-copy") == 0)
            return runningCopy(folder);
    }
    QGuiApplication app(argc, argv);
    TestProgramExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_exit.moc"
