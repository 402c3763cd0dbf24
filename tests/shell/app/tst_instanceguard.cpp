// One running copy per user, over a local socket.
#include "InstanceClient.h"
#include "InstanceGuard.h"
#include "RuntimeFolder.h"
#include "UserSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Handed both to the guards built in this process and to the helper processes, so that all of them
// meet at the same socket in the same folder. It differs from the name a default-built guard uses,
// org.wordlark.Wordlark.
const QString name = QStringLiteral("org.wordlark.Wordlark.test");
// Milliseconds for one wait, not for a whole test: readLine() starts the count again whenever some
// output arrives.
constexpr int processTimeout = 10000;

QString helperPath()
{
    // QStringLiteral builds its data at compile time, so the macro has to expand to a plain string
    // literal.
    return QStringLiteral(SHELL_TEST_HELPER);
}

// A private folder like the user's runtime folder.
std::unique_ptr<QTemporaryDir> privateDir()
{
    // QTemporaryDir deletes the folder when the pointer dies. Tests declare it before their guards
    // and processes, so it goes after them and no copy loses its folder while it runs.
    auto dir = std::make_unique<QTemporaryDir>();
    ::chmod(QFile::encodeName(dir->path()).constData(), 0700);
    return dir;
}

// Blocks without running this process's event loop. A guard living in the test process cannot
// answer anyone meanwhile, so wait for such a guard with a QTRY macro first.
bool readLine(QProcess& process, QByteArray& line)
{
    // Looks at the buffer before waiting: two lines can arrive in one read, and waiting for more
    // output would then time out although the second line is already here.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(processTimeout))
            return false;
    }
    line = process.readLine().trimmed();
    return true;
}

// A copy of the program's guard in its own process.
std::unique_ptr<QProcess> startCopy(const QString& dir, int handOverMs = 0,
                                    std::function<void()> childSetup = {})
{
    // Destroying a QProcess kills a child that still runs, so a test that fails halfway leaves no
    // copies behind.
    auto p = std::make_unique<QProcess>();
    // With handOverMs 0 the deadline argument is left out altogether rather than sent as 0.
    QStringList args{QStringLiteral("guard"), dir, name};
    if (handOverMs > 0)
        args << QString::number(handOverMs);
    // Runs in the child between fork and exec, so it has to be set before start() and may use just
    // calls that are allowed there, such as setrlimit.
    if (childSetup)
        p->setChildProcessModifier(childSetup);
    p->start(helperPath(), args);
    return p;
}

// A copy in the Starting state counts as running too. The states change as QProcess handles
// events, so a caller has to spin the event loop or use a waitFor call between two counts.
int running(const std::vector<QProcess*>& copies)
{
    return int(std::count_if(copies.begin(), copies.end(),
                             [](QProcess* p) { return p->state() != QProcess::NotRunning; }));
}

// Exactly one of the copies is still running and it is the one a new start reaches: asked,
// it hands over and quits normally.
void verifyOneReachableCopy(const std::vector<QProcess*>& copies, const QString& dir)
{
    // Spins the event loop so that exits are noticed. On failure the macro returns from this
    // function.
    QTRY_COMPARE_WITH_TIMEOUT(running(copies), 1, 30000);
    // Dereferenced without comparing to end(): the check above has just found one running copy,
    // and no events are handled in between that could change its state.
    QProcess* survivor = *std::find_if(copies.begin(), copies.end(), [](QProcess* p) {
        return p->state() != QProcess::NotRunning;
    });
    // This guard blocks the test process while it asks, which works because the survivor answers
    // from a process of its own.
    InstanceGuard next(dir, name);
    QVERIFY(next.terminateOtherInstances());
    // Having asked somebody and having taken over are separate results: the call above can return
    // true although the hand-over failed, so both are checked.
    QVERIFY(!next.handOverFailed());
    QVERIFY(next.isListening());
    QVERIFY(survivor->waitForFinished(processTimeout));
    // An exit code means something only after a normal exit, so a crash or a kill is ruled out
    // first.
    QCOMPARE(survivor->exitStatus(), QProcess::NormalExit);
    QCOMPARE(survivor->exitCode(), 0);
}

} // namespace

// Has no init or cleanup slot: tests build their own folders and guards. Environment variables
// belong to the whole process and would leak into the next test, so tests that change them put the
// saved values back through a scope guard.
class InstanceGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void peerOfSocketPairIsThisUser()
    {
        int fds[2];
        // Both ends belong to this process, so the peer of either one is the process itself and
        // the expected id is known.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        QCOMPARE(UserSocket::peerUid(fds[0]), std::optional<quint32>(::geteuid()));
        ::close(fds[0]);
        ::close(fds[1]);
        // An invalid descriptor has to give no id at all, not some number that could be taken for
        // a user.
        QCOMPARE(UserSocket::peerUid(-1), std::nullopt);
        QCOMPARE(UserSocket::peerUid(STDIN_FILENO), std::nullopt); // not a socket
    }

    void runtimeFolderIsUsedOnlyWhenPrivate_data()
    {
        // An int because the rows below are octal int literals; the test converts it to mode_t for
        // chmod.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("used");
        QTest::newRow("0700") << 0700 << true;
        // Read and search rights for the group are enough to refuse the folder: 0750 & 077 is 050,
        // not 0.
        QTest::newRow("open to the group") << 0750 << false;
        QTest::newRow("open to everyone") << 0777 << false;
    }

    // Points XDG_RUNTIME_DIR at a folder with the row's mode and looks at which folder is chosen.
    // When it is refused, the replacement has to pass the same privacy rule.
    void runtimeFolderIsUsedOnlyWhenPrivate()
    {
        QFETCH(int, mode);
        QFETCH(bool, used);
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), mode_t(mode));
        // The fallback depends on the cache folder as well, so a temporary one keeps the test away
        // from the user's own.
        QTemporaryDir cache;
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        // A failed QCOMPARE returns from the test at once; the scope guard restores the variables
        // on that path too.
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", saved);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        const QString chosen = RuntimeFolder::defaultDirectory();
        // The fallback folder exists on disk once it has been chosen, so it is removed here. The
        // test's own folder is excluded because QTemporaryDir deletes that one.
        auto removeFallback = qScopeGuard([&] {
            if (chosen != dir.path() && !chosen.isEmpty())
                QDir(chosen).removeRecursively();
        });
        QCOMPARE(chosen == dir.path(), used);
        // An empty result is accepted as well: it stands for no folder found, which is a valid
        // refusal.
        if (!used && !chosen.isEmpty()) {
            // The fallback is a private folder of this user.
            struct stat info;
            // lstat does not follow links, so a link standing in for the folder would fail the
            // S_ISDIR check instead of passing as its target.
            QCOMPARE(::lstat(QFile::encodeName(chosen).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_uid, ::geteuid());
            // 077 masks the rights of group and others: 0700 leaves 0, while 0755 would leave 055.
            QCOMPARE(info.st_mode & 077, 0u);
        }
    }

    // The target has mode 0700 and belongs to this user, so the link itself is the one thing that
    // can get the path refused.
    void linkedRuntimeFolderIsNotUsed()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real"));
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QDir().mkdir(target));
        ::chmod(QFile::encodeName(target).constData(), 0700);
        QVERIFY(QFile::link(target, link));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(link));
        QVERIFY(RuntimeFolder::defaultDirectory() != link);
    }

    // Without XDG_RUNTIME_DIR a fixed name under /tmp could be made first by anyone: a folder
    // planted there must neither turn the single-instance rule off nor be used.
    void plantedFallbackFolderIsNotUsedAndTheGuardStaysOn()
    {
        // For user id 1000 this gives /tmp/org.wordlark.Wordlark-1000.
        const QString planted = u"/tmp/org.wordlark.Wordlark-%1"_s.arg(::geteuid());
        // The test deletes this folder at the end, so it must not go on with one it did not make.
        if (QFileInfo::exists(planted))
            QSKIP("the fixed fallback name exists already");
        // 0755 lets others look inside, so the folder fails the privacy rule even though this user
        // owns it.
        QVERIFY(::mkdir(QFile::encodeName(planted).constData(), 0755) == 0);
        auto removePlanted = qScopeGuard([&] { QDir(planted).removeRecursively(); });
        QTemporaryDir cache;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

        // Built without a folder, the guard has to choose one itself, and does so in
        // terminateOtherInstances().
        InstanceGuard guard;
        // False means that nobody was asked. It does not tell whether the guard is working, hence
        // the two checks after it.
        QVERIFY(!guard.terminateOtherInstances());
        QVERIFY(!guard.noSafeFolder());
        QVERIFY(guard.isListening());
        // Valid only after the call above: a default-built guard has an empty socket path until
        // then.
        const QString folder = QFileInfo(guard.socketPath()).path();
        auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        QVERIFY(folder != planted);
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 077, 0u);
        // Every start of this user (wordlark --toggle too) finds the same socket.
        QCOMPARE(RuntimeFolder::socketPath(), guard.socketPath());
        // Not even a stray file may end up in the refused folder.
        QVERIFY(QDir(planted).isEmpty());
    }

    // The random folder is made once and found by every copy; gone (a cleaned /tmp), it is
    // made anew. A record folder others could change means there is no safe folder.
    void fallbackFolderIsSharedAndRemade()
    {
        // home takes the place of the cache folder and base that of /tmp, so both can be changed
        // freely.
        QTemporaryDir home, base;
        // Just a path so far: the first call has to make the record folder itself.
        const QString record = home.filePath(u"wordlark"_s);
        const QString first = RuntimeFolder::fallbackDirectory(record, base.path());
        QVERIFY(!first.isEmpty());
        QVERIFY(first.startsWith(base.path() + u"/org.wordlark.Wordlark-"_s));
        // The same answer for the same record is what lets separate copies find one another,
        // although the folder name is not predictable.
        QCOMPARE(RuntimeFolder::fallbackDirectory(record, base.path()), first);

        // The record is still there but now names a folder that is gone.
        QVERIFY(QDir(first).removeRecursively());
        // Whether the new folder gets a different name is left open; it only has to exist again.
        const QString second = RuntimeFolder::fallbackDirectory(record, base.path());
        QVERIFY(!second.isEmpty());
        QVERIFY(QFileInfo(second).isDir());

        // 0755 merely adds read and search rights for others, and that is already enough for an
        // empty result, although the folder noted in the record still exists.
        QVERIFY(::chmod(QFile::encodeName(record).constData(), 0755) == 0);
        QCOMPARE(RuntimeFolder::fallbackDirectory(record, base.path()), QString());
    }

    void withoutASafeFolderTheGuardSaysSo()
    {
        QTemporaryDir cache;
        // Made beforehand so that the record folder is found with open rights. The mode is set
        // separately because mkdir's result depends on the umask.
        QVERIFY(QDir(cache.path()).mkdir(u"wordlark"_s));
        ::chmod(QFile::encodeName(cache.filePath(u"wordlark"_s)).constData(), 0777);
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        InstanceGuard guard;
        // Also false for a first copy that works normally, so noSafeFolder() is what tells the two
        // cases apart.
        QVERIFY(!guard.terminateOtherInstances());
        QVERIFY(guard.noSafeFolder());
        QVERIFY(!guard.isListening());
    }

    void defaultGuardUsesRuntimeFolderOnlyWhenUsed()
    {
        // Needs mode 0700, or the runtime folder would be refused and the guard would go to the
        // fallback.
        const auto dir = privateDir();
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
        InstanceGuard guard;
        // Construction alone touches nothing: no path is chosen and no lock or socket file
        // appears. The work starts with terminateOtherInstances().
        QVERIFY(guard.socketPath().isEmpty());
        QVERIFY(QDir(dir->path()).isEmpty());
        QVERIFY(!guard.terminateOtherInstances());
        QCOMPARE(guard.socketPath(), dir->filePath(QStringLiteral("org.wordlark.Wordlark")));
        QVERIFY(guard.isListening());
    }

    void firstInstanceAsksNobodyAndListensPrivately()
    {
        const auto dir = privateDir();
        InstanceGuard guard(dir->path(), name);
        // Connected before the call, since the signal is sent while the call runs.
        QSignalSpy listening(&guard, &InstanceGuard::listeningChanged);
        QVERIFY(!guard.terminateOtherInstances());
        QVERIFY(guard.isListening());
        // One start gives one change; a second signal would mean that listening was switched off
        // and on again.
        QCOMPARE(listening.count(), 1);
        QCOMPARE(guard.socketPath(), dir->filePath(name));
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(guard.socketPath()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // The socket file itself is closed to group and others, in addition to the private folder
        // around it.
        QCOMPARE(info.st_mode & 077, 0u);
    }

    void secondInstanceAsksFirstAndTakesOver()
    {
        const auto dir = privateDir();
        InstanceGuard first(dir->path(), name);
        // Counts hand-overs. It has to end at 1, even after a third copy has asked.
        int firstAsked = 0;
        first.onQuitRequested = [&] { ++firstAsked; };
        QVERIFY(!first.terminateOtherInstances());

        // The first answers from the event loop, so the second must not block it: run it in a
        // helper process, as a real second start would be.
        QProcess second;
        second.start(helperPath(), {QStringLiteral("guard"), dir->path(), name});
        QByteArray line;
        // Must come before reading from the second copy: this macro runs the event loop in which
        // the first one answers, while readLine() would block it.
        QTRY_COMPARE_WITH_TIMEOUT(firstAsked, 1, processTimeout);
        // Once asked, the first copy has let go of the name, otherwise the second could not listen
        // there.
        QVERIFY(!first.isListening());
        QVERIFY(readLine(second, line));
        QCOMPARE(line, QByteArray("asked 1"));
        QVERIFY(readLine(second, line));
        QCOMPARE(line, QByteArray("listening 1"));

        // The name now belongs to the second: asking again reaches it, not the first.
        InstanceGuard third(dir->path(), name);
        // Blocking is fine here because the second copy is a separate process. If the name still
        // led to the first guard, that one could not answer from this blocked thread.
        QVERIFY(third.terminateOtherInstances());
        QVERIFY(second.waitForFinished(processTimeout));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(firstAsked, 1);
        QVERIFY(third.isListening());
    }

    // Both copies are real processes here, so the test sees the first one actually exit and not
    // merely get its callback.
    void runningProcessQuitsNormallyWhenSecondStarts()
    {
        const auto dir = privateDir();
        QProcess first;
        first.start(helperPath(), {QStringLiteral("guard"), dir->path(), name});
        QByteArray line;
        // The helper reports in a fixed order, first whether it asked another copy and then
        // whether it listens, so the lines have to be read in that order.
        QVERIFY(readLine(first, line));
        QCOMPARE(line, QByteArray("asked 0"));
        QVERIFY(readLine(first, line));
        QCOMPARE(line, QByteArray("listening 1"));

        QProcess second;
        second.start(helperPath(), {QStringLiteral("guard"), dir->path(), name});
        QVERIFY(readLine(second, line));
        QCOMPARE(line, QByteArray("asked 1"));
        // The first copy's exit is awaited before the second's next line is read, so the take-over
        // is seen from both sides.
        QVERIFY(first.waitForFinished(processTimeout));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(readLine(second, line));
        QCOMPARE(line, QByteArray("listening 1"));
        QCOMPARE(second.state(), QProcess::Running);

        // Ends the second copy through the guard as well; otherwise the QProcess destructor would
        // kill it.
        InstanceGuard last(dir->path(), name);
        QVERIFY(last.terminateOtherInstances());
        QVERIFY(second.waitForFinished(processTimeout));
        QCOMPARE(second.exitCode(), 0);
    }

    void staleSocketFileIsReplaced()
    {
        const auto dir = privateDir();
        const QByteArray path = QFile::encodeName(dir->filePath(name));
        // What a crashed instance leaves: a bound socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, so the rest of sun_path after the name holds no leftovers.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array; qstrncpy cuts a path that is too long and still ends it
        // with a zero byte.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        // bind creates the file, but without listen a connection to it is refused. Closing the
        // descriptor does not remove the file.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(dir->filePath(name)));

        InstanceGuard guard(dir->path(), name);
        // Nobody was reached, so the result is the same as for a first start, in spite of the
        // file.
        QVERIFY(!guard.terminateOtherInstances());
        QVERIFY(guard.isListening());
    }

    void otherRequestsAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("unknown word") << QByteArray("hello\n");
        // Without a line end the request never completes, so its length has to be what ends the
        // connection.
        QTest::newRow("no line end, too long") << QByteArray(200, 'q');
        // Begins with a valid word: the whole line has to match, not just its start.
        QTest::newRow("quit with more") << QByteArray("quit now\n");
    }

    void otherRequestsAreIgnored()
    {
        QFETCH(QByteArray, request);
        const auto dir = privateDir();
        InstanceGuard guard(dir->path(), name);
        int asked = 0;
        guard.onQuitRequested = [&] { ++asked; };
        guard.terminateOtherInstances();
        QLocalSocket client;
        client.connectToServer(guard.socketPath());
        // The kernel completes the connection from the listen queue, so this succeeds although the
        // guard in the same thread has not accepted it yet.
        QVERIFY(client.waitForConnected(processTimeout));
        client.write(request);
        // The guard hanging up is the visible sign that it has judged the request. Checking the
        // counter earlier could pass merely because nothing had been read.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, processTimeout);
        QCOMPARE(asked, 0);
        QVERIFY(guard.isListening());
    }

    // `wordlark --toggle` and a start that only wants a window: the running copy carries it out
    // and stays.
    void commandsReachTheRunningCopyWithoutReplacingIt_data()
    {
        // The wire name, which serves twice: it is turned into the command to send and compared
        // with what the helper prints.
        QTest::addColumn<QString>("command");
        QTest::newRow("toggle") << QStringLiteral("toggle");
        QTest::newRow("show-panel") << QStringLiteral("show-panel");
        QTest::newRow("show-settings") << QStringLiteral("show-settings");
    }

    void commandsReachTheRunningCopyWithoutReplacingIt()
    {
        QFETCH(QString, command);
        const auto dir = privateDir();
        const auto copy = startCopy(dir->path());
        QByteArray line;
        QVERIFY(readLine(*copy, line));
        QCOMPARE(line, QByteArray("asked 0"));
        QVERIFY(readLine(*copy, line));
        QCOMPARE(line, QByteArray("listening 1"));
        // The optional is dereferenced unchecked, so a new row has to use a name that
        // fromWireName() knows.
        QVERIFY(InstanceClient::sendCommand(*InstanceCommands::fromWireName(command),
                                            dir->filePath(name)));
        QVERIFY(readLine(*copy, line));
        // For the toggle row the expected line is "command toggle".
        QCOMPARE(line, QStringLiteral("command %1").arg(command).toUtf8());
        // This is what sets a command apart from a quit request: the copy that carries it out goes
        // on running.
        QCOMPARE(copy->state(), QProcess::Running);
        // Still the one a new start reaches.
        InstanceGuard next(dir->path(), name);
        QVERIFY(next.terminateOtherInstances());
        QVERIFY(copy->waitForFinished(processTimeout));
    }

    // A sender that closes its writing side right after the request, as shell tools do.
    void commandFollowedByHangUpIsCarriedOut()
    {
        const auto dir = privateDir();
        InstanceGuard guard(dir->path(), name);
        QStringList commands;
        guard.onCommand = [&](InstanceCommand command) {
            commands << InstanceCommands::wireName(command);
        };
        guard.terminateOtherInstances();
        // A plain socket, because QLocalSocket offers no way to close just the writing side.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(guard.socketPath());
        // Copies no terminator; the zeroed address supplies it, as long as the path is shorter
        // than sun_path.
        std::copy(path.begin(), path.end(), address.sun_path);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Seven bytes: six letters and the line end. MSG_NOSIGNAL turns a closed peer into an
        // error instead of a SIGPIPE that would end the test process.
        QCOMPARE(::send(fd, "toggle\n", 7, MSG_NOSIGNAL), ssize_t(7));
        // The guard now sees the end of the stream, possibly together with the request, and still
        // has to act on what came before it.
        QCOMPARE(::shutdown(fd, SHUT_WR), 0);
        QTRY_COMPARE_WITH_TIMEOUT(commands, QStringList{u"toggle"_s}, processTimeout);
        ::close(fd);
        QVERIFY(guard.isListening());
    }

    void commandWithoutARunningCopyIsNotDelivered()
    {
        const auto dir = privateDir();
        // No guard has run in this folder yet, so there is no socket to connect to.
        QVERIFY(!InstanceClient::sendCommand(InstanceCommand::Toggle, dir->filePath(name)));
        // Only the known commands are ever sent: none of them is the request to quit.
        InstanceGuard guard(dir->path(), name);
        int asked = 0;
        guard.onQuitRequested = [&] { ++asked; };
        guard.terminateOtherInstances();
        // With no command for this word, a caller that goes through fromWireName() cannot make
        // sendCommand() ask a copy to quit.
        QCOMPARE(InstanceCommands::fromWireName(u"quit"), std::nullopt);
        QCOMPARE(asked, 0);
    }

    void anotherUserCannotAsk()
    {
        // Only root may switch the child to another user id.
        if (::geteuid() != 0)
            QSKIP("needs root to run the asking process as another user");
        // Not privateDir(): the other user has to be able to pass through this folder to reach
        // both the helper and the socket.
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        // The build folder may be closed to others (a checkout in root's home, or in a
        // private temporary folder): the other user runs a copy of the helper from here.
        const QString asker = dir.filePath(QStringLiteral("asker"));
        QVERIFY(QFile::copy(helperPath(), asker));
        ::chmod(QFile::encodeName(asker).constData(), 0755);
        InstanceGuard guard(dir.path(), name);
        int asked = 0;
        guard.onQuitRequested = [&] { ++asked; };
        guard.terminateOtherInstances();
        // Opened up on purpose, so that the user id check is the only thing in the way.
        ::chmod(QFile::encodeName(guard.socketPath()).constData(), 0777);

        // Inside the lambda below, asker names the QProcess and hides the path, so the path gets a
        // second name.
        const QString askerPath = asker;
        // Gives the code back through a reference because the QTRY macro leaves with a plain
        // return on failure, which needs a lambda that returns nothing.
        auto askAs = [&](uid_t uid, int& exitCode) {
            QProcess asker;
            asker.setChildProcessModifier([uid] {
                if (uid != ::geteuid()) {
                    const gid_t group = gid_t(uid);
                    // The order matters: after setuid the child is no longer root and could not
                    // change its groups any more.
                    if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0)
                        ::_exit(9);
                }
            });
            asker.start(askerPath, {QStringLiteral("ask"), guard.socketPath()});
            // This process must serve the request meanwhile.
            QTRY_COMPARE_WITH_TIMEOUT(asker.state(), QProcess::NotRunning, processTimeout);
            exitCode = asker.exitCode();
        };
        constexpr uid_t nobody = 65534;
        // Starts at a value that neither check expects, so a run that ended early cannot pass for
        // a result.
        int exitCode = -1;
        askAs(nobody, exitCode);
        QCOMPARE(exitCode, 1); // connected, but sent away without an answer
        QCOMPARE(asked, 0);
        QVERIFY(guard.isListening());
        // The same program run as this user gets its answer, which shows that the refusal above
        // came from the user id and not from a helper that cannot connect.
        askAs(::geteuid(), exitCode);
        QCOMPARE(exitCode, 0);
        // Answered, but the asker hung up without taking over: this copy carries on.
        QTRY_VERIFY(guard.isListening());
        // Answering a request is not yet a reason to quit: the callback is for a completed
        // hand-over.
        QCOMPARE(asked, 0);
    }

    void stoppedCopyResumedAfterTheDeadlineStaysTheOnlyOne()
    {
        const auto dir = privateDir();
        auto first = startCopy(dir->path());
        QByteArray line;
        QVERIFY(readLine(*first, line));
        QCOMPARE(line, QByteArray("asked 0"));
        QVERIFY(readLine(*first, line));
        QCOMPARE(line, QByteArray("listening 1"));

        // Stopped (Ctrl+Z) while the next copy starts: it cannot answer in time.
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
        // A deadline of 500 ms keeps the test short and lies well inside the wait below.
        auto second = startCopy(dir->path(), 500);
        // Kept in a variable and checked after SIGCONT, so that the first copy is resumed even
        // when this wait fails.
        const bool secondEnded = second->waitForFinished(processTimeout);
        ::kill(pid_t(first->processId()), SIGCONT);
        QVERIFY(secondEnded);
        // A start that could not take over gives up with code 1 instead of running beside the
        // stopped copy.
        QCOMPARE(second->exitCode(), 1);
        QVERIFY(second->readAllStandardOutput().contains("failed"));

        // Resumed, it reads the stale request, finds nobody taking over and keeps running.
        verifyOneReachableCopy({first.get(), second.get()}, dir->path());
    }

    void startsAtTheSameTimeLeaveOneCopy()
    {
        const auto dir = privateDir();
        // Brought up completely before the others start, so that they compete to replace a copy
        // that is already listening.
        auto first = startCopy(dir->path());
        QByteArray line;
        QVERIFY(readLine(*first, line));
        QVERIFY(readLine(*first, line));
        QCOMPARE(line, QByteArray("listening 1"));

        // Owns the processes, while copies below holds plain pointers to them, so this vector has
        // to outlive those uses.
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(startCopy(dir->path()));
        // Four copies take part: the one already running and the three new ones. The first has to
        // give way too, or two would remain.
        std::vector<QProcess*> copies{first.get()};
        for (auto& p : starts)
            copies.push_back(p.get());
        verifyOneReachableCopy(copies, dir->path());
        // A failed check inside verifyOneReachableCopy() returns from that function alone, so the
        // failure has to be looked up here.
        if (QTest::currentTestFailed())
            return;
        // The ones that lost ended on their own, normally, and said so.
        for (QProcess* p : copies) {
            // Holds for all four: the losers have ended by themselves and the survivor quit when
            // verifyOneReachableCopy() asked it.
            QCOMPARE(p->state(), QProcess::NotRunning);
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        }
    }

    void floodOfConnectionsDoesNotStopListening()
    {
        const auto dir = privateDir();
        // Few descriptors, so that the flood would run the server out of them.
        auto first = startCopy(dir->path(), 0, [] {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            // Only the soft limit is lowered. The program started by exec inherits it, so it holds
            // for the helper and not for the test process.
            limit.rlim_cur = 14;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        QByteArray line;
        QVERIFY(readLine(*first, line));
        QVERIFY(readLine(*first, line));
        QCOMPARE(line, QByteArray("listening 1"));

        // Asks for 400 connections against a limit of 14 descriptors, far more than the copy can
        // have open at once.
        QProcess flood;
        flood.start(helperPath(),
                    {QStringLiteral("flood"), dir->filePath(name), QStringLiteral("400")});
        // Waiting for this line makes sure that the flood is in place before the next copy starts.
        QVERIFY(readLine(flood, line));
        QCOMPARE(line, QByteArray("flooded"));

        // Has to get through while the flood process is still running.
        auto second = startCopy(dir->path());
        QVERIFY(readLine(*second, line));
        QCOMPARE(line, QByteArray("asked 1"));
        QVERIFY(readLine(*second, line));
        QCOMPARE(line, QByteArray("listening 1"));
        verifyOneReachableCopy({first.get(), second.get()}, dir->path());
        // Closes the flood process's standard input, after which it is expected to end by itself.
        flood.closeWriteChannel();
        QVERIFY(flood.waitForFinished(processTimeout));
    }

    void holderThatNeverAnswersDoesNotHoldTheStartPastItsDeadline()
    {
        const auto dir = privateDir();
        // Something of this user holds the lock and trickles bytes without ever ending a line.
        InstanceGuard probe(dir->path(), name);
        // The probe is never started; it only tells which lock and socket paths a guard for this
        // folder and name uses.
        const int lock = ::open(QFile::encodeName(probe.lockPath()).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([lock] { ::close(lock); });
        // The lock lasts as long as the descriptor is open. LOCK_NB makes a lock that is already
        // taken fail the test at once instead of hanging it.
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        QLocalServer server;
        QVERIFY(server.listen(probe.socketPath()));
        // The sockets are children of the server, which deletes them; the list merely points to
        // them.
        QList<QLocalSocket*> clients;
        connect(&server, &QLocalServer::newConnection, this,
                [&] { clients << server.nextPendingConnection(); });
        // One byte every 100 ms, so about ten arrive within the start's 1000 ms. A deadline that
        // began anew with each byte would never run out.
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, this, [&] {
            for (QLocalSocket* c : clients)
                c->write("b");
        });
        trickle.start(100);

        auto start = startCopy(dir->path(), 1000);
        // Not waitForFinished(): the server and the timer live in this process and need its event
        // loop.
        QTRY_COMPARE_WITH_TIMEOUT(start->state(), QProcess::NotRunning, processTimeout);
        QCOMPARE(start->exitCode(), 1);
        // Shows that the start really connected and gave up on a silent holder, rather than
        // failing before it got that far.
        QVERIFY(!clients.isEmpty());
    }

    void socketFileOfAnotherCopyIsLeftInPlace()
    {
        const auto dir = privateDir();
        const QByteArray path = QFile::encodeName(dir->filePath(name));
        {
            // The inner block ends the guard's life before the last check, since its clean-up is
            // what is being tested.
            InstanceGuard guard(dir->path(), name);
            guard.terminateOtherInstances();
            QVERIFY(guard.isListening());
            // Another copy's socket file now stands under the name.
            QCOMPARE(::unlink(path.constData()), 0);
            // Binding creates a new file at the same path. It is not the one the guard made,
            // although the name is equal.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        // Had the guard removed whatever stands under its name, the other copy would no longer be
        // reachable.
        QVERIFY(QFileInfo::exists(dir->filePath(name)));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the sockets,
// the timer and the QTRY macros.
QTEST_GUILESS_MAIN(InstanceGuardTest)
#include "tst_instanceguard.moc"
