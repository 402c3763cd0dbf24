// The private folder the running copy's lock and socket live in, and the sockets themselves:
// nothing another user could make, open or answer on is used.
#include "RuntimeFolder.h"
#include "UserSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Owner and group for folders that must belong to somebody else. Root may give a folder to a
// numeric id, whether or not it has an account.
constexpr uid_t nobody = 65534;

// chmod sets exactly the bits asked for, while a mode passed at creation would be trimmed by the
// umask. It follows links, and returns false when nothing is at the path.
bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A socket of this process listening at `path`; -1 when it could not be made.
int listenAt(const QString& path)
{
    sockaddr_un address;
    if (!UserSocket::address(path, address))
        return -1;
    // The caller owns the returned descriptor and has to close it. Nobody needs to call accept:
    // the kernel completes a connection once it is queued, so one thread can both listen and
    // connect.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        // socket() itself may have failed, in which case there is no descriptor to close.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class RuntimeFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each refused row breaks one thing, so a failure points at the check that is gone. A single
    // bit for group or others is enough: 0710 differs from the accepted 0700 only by group search.
    void privateMeansOursAndClosed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("0700") << u"folder"_s << 0700 << false << true;
        QTest::newRow("0500, read-only") << u"folder"_s << 0500 << false << true;
        QTest::newRow("group may enter") << u"folder"_s << 0710 << false << false;
        QTest::newRow("others may enter") << u"folder"_s << 0701 << false << false;
        QTest::newRow("others may write") << u"folder"_s << 0702 << false << false;
        QTest::newRow("sticky, open to all") << u"folder"_s << 01777 << false << false;
        QTest::newRow("another user's") << u"folder"_s << 0700 << true << false;
        // The target has mode 0700 and the right owner, so a check that follows links would accept
        // this row.
        QTest::newRow("a link to a private folder") << u"link"_s << 0700 << false << false;
        QTest::newRow("a file") << u"file"_s << 0600 << false << false;
        // No branch of the test creates anything for this kind, so the mode is unused.
        QTest::newRow("missing") << u"missing"_s << 0700 << false << false;
    }

    void privateMeansOursAndClosed()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, isPrivate);
        // Only root can change a folder's owner, so an ordinary user skips this row before
        // anything is made.
        if (otherOwner && ::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QTemporaryDir base;
        const QString real = base.filePath(u"real"_s);
        const QString path = base.filePath(u"under-test"_s);
        // Declared after base and so run before it is destroyed: the owner's bits are back when
        // QTemporaryDir removes the tree, even if a check returned early.
        auto reopen = qScopeGuard([&] { setMode(path, 0700); });
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(setMode(path, mode_t(mode)));
        } else if (kind == u"link"_s) {
            QVERIFY(QDir().mkdir(real));
            QVERIFY(setMode(real, mode_t(mode)));
            QVERIFY(QFile::link(real, path));
        } else if (kind == u"file"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(setMode(path, mode_t(mode)));
        }
        if (otherOwner)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        QCOMPARE(RuntimeFolder::isPrivate(path), isPrivate);
    }

    // A record that was tampered with, or points at a folder no longer private, is not
    // followed: a fresh private folder is made and recorded instead.
    void recordedFolderIsCheckedBeforeUse_data()
    {
        QTest::addColumn<QString>("recorded"); // %1 is the base, %2 this user's id
        QTest::newRow("outside the base") << u"/var/tmp/elsewhere"_s;
        QTest::newRow("another program's name") << u"%1/org.example.Other-%2-abcdef"_s;
        // Begins with the right base, name and id, yet resolves outside: with base /tmp/t the two
        // steps up lead to /tmp/etc. A comparison of the start of the path alone would let it
        // through.
        QTest::newRow("climbing out") << u"%1/org.wordlark.Wordlark-%2-x/../../etc"_s;
        // A place marker has at most two digits, so this is marker 29 followed by a literal 99.
        // For user 1000 the name holds 100099, which begins with the right id but is not it.
        QTest::newRow("another user's id") << u"%1/org.wordlark.Wordlark-%2999-abcdef"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("garbage") << u"\u0001\u0002"_s;
    }

    void recordedFolderIsCheckedBeforeUse()
    {
        QFETCH(QString, recorded);
        QTemporaryDir home, base;
        const QString record = home.filePath(u"wordlark"_s);
        QVERIFY(QDir().mkdir(record));
        QVERIFY(setMode(record, 0700));
        // The first arg fills %1, the second the lowest marker left. Rows without markers come
        // through unchanged.
        const QString planted = recorded.arg(base.path()).arg(::geteuid());
        // A real private folder, so that only its name can give it away.
        if (planted.startsWith(base.path()) && !planted.contains(u".."_s)) {
            QVERIFY(QDir().mkdir(planted));
            QVERIFY(setMode(planted, 0700));
        }
        QFile file(record + u"/runtime-folder"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QFile::encodeName(planted) + '\n');
        file.close();

        const QString chosen = RuntimeFolder::fallbackDirectory(record, base.path());
        QVERIFY(!chosen.isEmpty());
        QVERIFY(chosen != planted);
        // The new folder carries the name and id that the rows above get wrong in one way or
        // another.
        QVERIFY(
            chosen.startsWith(u"%1/org.wordlark.Wordlark-%2-"_s.arg(base.path()).arg(::geteuid())));
        QVERIFY(RuntimeFolder::isPrivate(chosen));
        // Recorded for the next copy.
        QCOMPARE(RuntimeFolder::fallbackDirectory(record, base.path()), chosen);
    }

    void recordedFolderThatWasOpenedUpIsReplaced()
    {
        QTemporaryDir home, base;
        const QString record = home.filePath(u"wordlark"_s);
        // No record folder exists yet, so this call starts from nothing and still has to give a
        // folder.
        const QString first = RuntimeFolder::fallbackDirectory(record, base.path());
        QVERIFY(!first.isEmpty());
        // The record still names a folder with a valid name; only its mode has changed. The second
        // call must therefore look at the folder again and not rely on having made it.
        QVERIFY(setMode(first, 0777));
        const QString second = RuntimeFolder::fallbackDirectory(record, base.path());
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QVERIFY(RuntimeFolder::isPrivate(second));
    }

    void recordFolderOfAnotherUserGivesNoFolder()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QTemporaryDir home, base;
        const QString record = home.filePath(u"wordlark"_s);
        QVERIFY(QDir().mkdir(record));
        QVERIFY(setMode(record, 0700));
        // The mode stays 0700 and root could write here regardless, so the refusal can only come
        // from looking at the owner.
        QCOMPARE(::chown(QFile::encodeName(record).constData(), nobody, nobody), 0);
        QCOMPARE(RuntimeFolder::fallbackDirectory(record, base.path()), QString());
        // Refusing comes before making: no folder is left behind in the base.
        QVERIFY(QDir(base.path()).isEmpty());
    }

    void socketPathFollowsThePrivateRuntimeFolder()
    {
        QTemporaryDir runtime, cache;
        QVERIFY(setMode(runtime.path(), 0700));
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        // A failed check returns from the test at once, so the variables are put back by a guard
        // and not by the last lines.
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The environment is read at each call: the same process gets a different answer further
        // down.
        QCOMPARE(RuntimeFolder::socketPath(), runtime.filePath(u"org.wordlark.Wordlark"_s));

        // No safe folder at all: no socket to ask, rather than one anybody could have made.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        QVERIFY(QDir(cache.path()).mkdir(u"wordlark"_s));
        // Without a runtime folder the record folder under the cache is next. Open to everyone, it
        // gives no path.
        QVERIFY(setMode(cache.filePath(u"wordlark"_s), 0777));
        QCOMPARE(RuntimeFolder::socketPath(), QString());
    }

    void socketAddressFitsOrIsRefused()
    {
        sockaddr_un address;
        QVERIFY(!UserSocket::address(QString(), address));
        // The slash and the x's make one byte less than sun_path holds, which leaves room for the
        // closing null. Where the field has 108 bytes that is 107 characters, and one more is
        // refused.
        const QString longest = u"/"_s + QString(qsizetype(sizeof address.sun_path) - 2, u'x');
        QVERIFY(UserSocket::address(longest, address));
        // Built from a plain char pointer, the array ends at the first null, so this also proves
        // that the address was terminated.
        QCOMPARE(QByteArray(address.sun_path), QFile::encodeName(longest));
        QVERIFY(!UserSocket::address(longest + u"x"_s, address));
    }

    void connectsOnlyWhereThisUserListens()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"socket"_s);
        QCOMPARE(UserSocket::connectToSameUser(path), -1); // nobody there
        const int listening = listenAt(path);
        QVERIFY(listening >= 0);
        auto closeListening = qScopeGuard([listening] { ::close(listening); });
        const int fd = UserSocket::connectToSameUser(path);
        QVERIFY(fd >= 0);
        // Both ends belong to this process, so the user at the other end is certainly the same.
        QVERIFY(UserSocket::isSameUser(fd));
        ::close(fd);
        // Too long for a socket address: refused before anything is made.
        QCOMPARE(UserSocket::connectToSameUser(dir.filePath(QString(200, u'y'))), -1);
    }

    // There is no check on the send itself: reaching the end of the function is the result.
    void sendingToAPeerThatLeftDoesNotKillTheSender()
    {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ::close(fds[1]);
        // Without MSG_NOSIGNAL this raises SIGPIPE and ends the test.
        UserSocket::sendQuietly(fds[0], "toggle\n");
        ::close(fds[0]);
    }
};

QTEST_GUILESS_MAIN(RuntimeFolderTest)
#include "tst_runtimefolder.moc"
