/*
 * Exercises a preferences store that keeps each value as one file in a folder, and the settings
 * document saved through it. The in-process tests mostly work in a temporary folder of their own
 * and check both what the store returns and what lies on disk. Two tests need a second process, so
 * main() turns the same executable into a child when it finds a mode switch: one child saves
 * without end until it is killed, the other loads and saves as an unprivileged user. The parent
 * then judges the outcome from the folder, the exit code and the printed output.
 */
#include "FilePreferencesStore.h"
#include "SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

// The parity of the variant ends up in autoCopy, so a document read back later tells which variant
// was written: 1 gives true, 2 gives false. The 3000 entries make the document large enough for a
// kill or a rival writer to land in the middle of a save.
AppSettings bigSettings(int variant)
{
    AppSettings s;
    s.autoCopy = variant % 2;
    for (int i = 0; i < 3000; ++i)
        s.dictionary.append({QUuid::createUuid(), u"말%1 %2"_s.arg(variant).arg(i),
                             u"Written %1"_s.arg(i), u"분류"_s});
    return s;
}

// Child mode: save two different documents alternately until killed.
int runWriter(const QString& folder)
{
    FilePreferencesStore prefs(folder);
    SettingsStore store(prefs);
    // Both documents are built before the loop, so that the process then spends its time saving,
    // which is where the kill should hit.
    const AppSettings a = bigSettings(1), b = bigSettings(2);
    // Starts with b (n is 0) and then alternates. The loop has no exit, so the parent has to end
    // the process with a signal.
    for (unsigned n = 0;; ++n)
        store.save(n % 2 ? a : b);
}

// Child mode, run as another user than the one who owns the stored documents: load and save
// both, print each store's problem, exit 0 when nothing was written.
int runAsOtherUser(const QString& folder)
{
    FilePreferencesStore prefs(folder);
    SettingsStore settings(prefs);
    AppSettings s = settings.load();
    // Copied before the save, because problem() is asked again afterwards and may then describe
    // the save instead.
    const QString loadProblem = settings.problem();
    s.autoCopy = true;
    const bool savedSettings = settings.save(s);
    std::printf("load: %s\nsave: %s\n", loadProblem.toUtf8().constData(),
                settings.problem().toUtf8().constData());
    // Inverted on purpose: a refused save is the expected result and gives 0, a save that went
    // through gives 1.
    return savedSettings ? 1 : 0;
}

// Serves as both the user and the group number of the child.
constexpr uid_t otherUser = 65534; // nobody

// The struct starts zeroed, so a path that cannot be examined gives mode 0, which matches neither
// 0700 nor 0600 and fails the comparison. The mask drops the file type and the set-id and sticky
// bits.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

class TestFilePreferencesStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshFolder()
    {
        QTemporaryDir dir;
        // A subfolder that does not exist yet, unlike the temporary folder itself, so that the
        // last check can tell whether reading made it.
        FilePreferencesStore prefs(dir.filePath(u"wordlark"_s));
        QCOMPARE(prefs.data(u"settings.v1"_s), std::nullopt);
        QCOMPARE(prefs.data(u"history.v1"_s), std::nullopt);
        QVERIFY(!prefs.boolValue(u"launchedBefore"_s));
        QVERIFY(!QFileInfo::exists(prefs.folder())); // reading creates nothing
    }

    void valuesPersistWithPrivatePermissions()
    {
        QTemporaryDir dir;
        // Two levels are missing here, so the first write has to create the whole path.
        const QString folder = dir.filePath(u"config/wordlark"_s);
        {
            FilePreferencesStore prefs(folder);
            prefs.setData(u"settings.v1"_s, "{\"a\":1}");
            // A second write under the same key replaces the value; the reads below expect only
            // the later one.
            prefs.setData(u"settings.v1"_s, "{\"a\":2}");
            prefs.setBool(u"launchedBefore"_s, true);
            QCOMPARE(prefs.data(u"settings.v1"_s), std::optional<QByteArray>("{\"a\":2}"));
        }
        // A new store on the same folder, after the first one is gone, can only get the values
        // from disk.
        FilePreferencesStore again(folder);
        QCOMPARE(again.data(u"settings.v1"_s), std::optional<QByteArray>("{\"a\":2}"));
        QVERIFY(again.boolValue(u"launchedBefore"_s));
        again.setBool(u"launchedBefore"_s, false);
        QVERIFY(!again.boolValue(u"launchedBefore"_s));
        // A Boolean is not a data value and the other way round.
        QCOMPARE(again.data(u"launchedBefore"_s), std::nullopt);
        QVERIFY(!again.boolValue(u"settings.v1"_s));

        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(folder + u"/settings.v1"_s), mode_t(0600));
        // One file for the document and one for the Boolean. Hidden files are counted too, since
        // temporaries have names that begin with a dot and a leftover would raise the number.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void unreadableValueReadsAsAbsent()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        QVERIFY(QDir(dir.path()).mkdir(u"history.v1"_s)); // a folder where a file should be
        QCOMPARE(prefs.data(u"history.v1"_s), std::nullopt);
        prefs.setData(u"history.v1"_s, "[]"); // fails quietly
        QVERIFY(QFileInfo(dir.filePath(u"history.v1"_s)).isDir());
    }

    void keysCannotLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("parent") << u"../escape"_s;
        QTest::newRow("absolute") << u"/tmp/escape"_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("hidden") << u".hidden"_s;
        QTest::newRow("empty") << QString();
    }
    void keysCannotLeaveTheFolder()
    {
        QFETCH(QString, key);
        QTemporaryDir parent;
        const QString folder = parent.filePath(u"prefs"_s);
        FilePreferencesStore prefs(folder);
        prefs.setData(key, "x");
        prefs.setBool(key, true);
        // A refused key reads as absent even after both setters were called with it.
        QCOMPARE(prefs.data(key), std::nullopt);
        QVERIFY(!QFileInfo::exists(parent.filePath(u"escape"_s)));
        // The check for a bad key has to come before the folder is created: nothing may appear on
        // disk for a key that is refused.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void setAsideKeepsNewestCopies()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        prefs.setAside(u"settings.v1"_s); // nothing stored: nothing to keep
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // Writes 0 to 4 and sets each aside at once. Only the last three survive, so 0 and 1 must
        // have been dropped as newer copies arrived.
        for (int i = 0; i < 5; ++i) {
            prefs.setData(u"settings.v1"_s, QByteArray::number(i));
            prefs.setAside(u"settings.v1"_s);
        }
        // Sorting by name has to give the order of creation, because the contents are compared as
        // 2, 3, 4. The part of the name after the dash must therefore grow even between copies
        // made in quick succession.
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_s}, QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), FilePreferencesStore::keptDamagedCopies);
        QStringList contents;
        for (const QString& c : copies) {
            QFile f(dir.filePath(c));
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents << QString::fromLatin1(f.readAll());
        }
        QCOMPARE(contents, (QStringList{u"2"_s, u"3"_s, u"4"_s}));
    }

    // Anything written must read back, or the next load sees nothing and the next save
    // overwrites the document for good.
    void valueThatWouldNotReadBackIsNotWritten()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        QVERIFY(prefs.setData(u"settings.v1"_s, "old"));
        // One byte over the limit, the smallest size that must be refused.
        const QByteArray tooLarge(FilePreferencesStore::defaultMaximumValueSize + 1, 'x');
        QVERIFY(!prefs.setData(u"settings.v1"_s, tooLarge));
        QCOMPARE(prefs.data(u"settings.v1"_s), QByteArray("old"));
        // Three bytes is the length of the old value: the refused write neither truncated nor
        // replaced the file.
        QCOMPARE(QFileInfo(dir.filePath(u"settings.v1"_s)).size(), 3);
    }

    void sizeLimitIsTheSameForWritingAndReading_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("written");
        QTest::newRow("below") << 15 << true;
        QTest::newRow("at the limit") << 16 << true;
        QTest::newRow("above") << 17 << false;
    }
    void sizeLimitIsTheSameForWritingAndReading()
    {
        QFETCH(int, size);
        QFETCH(bool, written);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path(), 16);
        // Gives the refused row something to fall back on: with 17 bytes against a limit of 16 the
        // write returns false and the read still gives the two brackets.
        QVERIFY(prefs.setData(u"history.v1"_s, "[]"));
        const QByteArray value(size, 'v');
        QCOMPARE(prefs.setData(u"history.v1"_s, value), written);
        QCOMPARE(prefs.data(u"history.v1"_s), written ? value : QByteArray("[]"));
    }

    // A value too large to read (written by something else) is still kept whole when set aside.
    void valueTooLargeToReadIsSetAsideWhole()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path(), 16);
        const QByteArray large(100, 'L');
        // Written past the store, which would refuse 100 bytes under a limit of 16.
        QFile file(dir.filePath(u"settings.v1"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(large);
        file.close();
        QCOMPARE(prefs.data(u"settings.v1"_s), std::nullopt);
        // Has to come before the next write, which would otherwise replace the only copy of the
        // large value.
        prefs.setAside(u"settings.v1"_s);
        QVERIFY(prefs.setData(u"settings.v1"_s, "{}"));
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), large);
        QCOMPARE(prefs.data(u"settings.v1"_s), QByteArray("{}"));
    }

    void defaultFolderFollowsXdg()
    {
        // The environment belongs to the whole process, so the value is remembered here and put
        // back at the end for the tests that follow.
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/some/where");
        QCOMPARE(FilePreferencesStore::defaultFolder(), u"/some/where/wordlark"_s);
        qputenv("XDG_CONFIG_HOME", "relative/path"); // not absolute: ignored
        QCOMPARE(FilePreferencesStore::defaultFolder(), QDir::homePath() + u"/.config/wordlark"_s);
        qputenv("XDG_CONFIG_HOME", old);
    }

    // After `sudo -E wordlark` the document belongs to root: the user's copy can neither read
    // it nor keep a copy (no hard link to another user's file, no read to copy it), so it must
    // leave it alone and say so, naming the file.
    void anotherUsersDocumentIsLeftAlone()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make a document another user cannot read");
        QTemporaryDir dir;
        // A temporary folder is open to its owner only. Others need the search bit to reach the
        // preferences folder and the program copy by path; 0711 gives them that without letting
        // them list the folder.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0711) == 0);
        const QString folder = dir.filePath(u"wordlark"_s);
        QVERIFY(QDir().mkdir(folder));
        AppSettings large = bigSettings(3);
        const QByteArray document = SettingsStore::encode(large);
        QVERIFY(FilePreferencesStore(folder).setData(SettingsStore::key, document));
        // The folder is the user's; the document in it is root's, 0600.
        QVERIFY(::chown(QFile::encodeName(folder).constData(), otherUser, otherUser) == 0);

        // The other user runs a copy of this test: the build folder itself may be one only
        // root can enter.
        const QString program = dir.filePath(u"other-user"_s);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
        QProcess child;
        // Runs in the child between fork and exec, where only simple system calls are allowed. The
        // group is changed first, because a process that has given up root may no longer change
        // it. Status 3 differs from the 0 and 1 of the child mode, so a failed switch is not taken
        // for a result.
        child.setChildProcessModifier([] {
            if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0)
                ::_exit(3);
        });
        child.start(program, {u"--other-user"_s, folder});
        QVERIFY2(child.waitForFinished(), qPrintable(child.errorString()));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitCode() == 0, qPrintable(output));
        const QString path = folder + u"/settings.v1"_s;
        QVERIFY2(output.contains(u"load: 설정 파일을 읽지 못했습니다: "_s + path),
                 qPrintable(output));
        QVERIFY2(output.contains(u"save: 설정 파일을 읽지 못해서 덮어쓰지 않았습니다: "_s + path),
                 qPrintable(output));

        // Read again as root: the document must be byte for byte what was stored, and the single
        // directory entry shows that neither a damaged copy nor a temporary was left.
        QCOMPARE(FilePreferencesStore(folder).data(SettingsStore::key), document);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.v1"_s});
    }

    // Two writers of one document (two copies of the program at a hand-over) never remove each
    // other's temporary files: every save succeeds.
    void concurrentWritersDoNotFailEachOther()
    {
        QTemporaryDir dir;
        // Counted by both threads at once, hence atomic; read only after both have been joined.
        std::atomic<int> failures = 0;
        const auto writer = [&](int variant) {
            // Each thread has its own store, as two processes would, so the two can only
            // coordinate through the file system. The value is encoded once outside the loop to
            // keep the 150 saves close together.
            FilePreferencesStore prefs(dir.path());
            const QByteArray value = SettingsStore::encode(bigSettings(variant));
            for (int i = 0; i < 150; ++i)
                failures += prefs.setData(SettingsStore::key, value) ? 0 : 1;
        };
        std::thread a(writer, 1), b(writer, 2);
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"settings.v1"_s});
    }

    // What a crashed writer left is removed; what a writer holds or has just made is not.
    void onlyStaleTemporariesAreRemoved_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("removed");
        QTest::newRow("old, nobody holds it") << 3600 << false << true;
        QTest::newRow("old, a writer holds it") << 3600 << true << false;
        QTest::newRow("just made, not yet held") << 0 << false << false;
    }
    void onlyStaleTemporariesAreRemoved()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, held);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString temporary = dir.filePath(u".settings.v1.Ab3xYz"_s);
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("partial");
        // Pushes the bytes out now, because a later write would set the modification time back to
        // the present and undo the ageing below.
        file.flush();
        // The lock belongs to this open file and lasts until the file object goes at the end of
        // the test. A separate open of the same file conflicts with it even within one process, so
        // the store meets it as it would another writer's lock.
        if (held)
            QVERIFY(::flock(file.handle(), LOCK_EX) == 0);
        const time_t then = ::time(nullptr) - ageSeconds;
        const utimbuf times{then, then};
        QVERIFY(::utime(QFile::encodeName(temporary).constData(), &times) == 0);

        FilePreferencesStore prefs(dir.path());
        // Saving is what gives the store occasion to sweep the folder; the temporary carries the
        // name of the same key.
        QVERIFY(prefs.setData(SettingsStore::key, "{}"));
        QCOMPARE(!QFileInfo::exists(temporary), removed);
    }

    // A writer killed at random moments must never leave a document that fails to load.
    void killedWriterNeverTearsTheFile()
    {
        QTemporaryDir dir;
        // A fixed seed gives the same series of delays on every run, though where the kill lands
        // still depends on the machine.
        QRandomGenerator rng(7);
        const AppSettings a = bigSettings(1), b = bigSettings(2);
        int sawA = 0, sawB = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {u"--writer"_s, dir.path()});
            QVERIFY(child.waitForStarted());
            // Between 60 and 179 ms, as the upper bound is exclusive: sometimes during start-up,
            // sometimes in the middle of a save.
            QTest::qSleep(int(60 + rng.bounded(120)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            // Confirms that the signal ended the child; one that had left by itself would prove
            // nothing about interrupted saves.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            // The folder is shared by all rounds, so once a save has finished, later rounds must
            // find a whole document even if their own child never got that far.
            FilePreferencesStore prefs(dir.path());
            const std::optional<QByteArray> bytes = prefs.data(SettingsStore::key);
            if (!bytes)
                continue; // killed before the first save finished
            const auto decoded = SettingsStore::decode(*bytes);
            QVERIFY2(decoded && decoded->clean, "torn settings document");
            QCOMPARE(decoded->settings.dictionary.size(), 3000);
            (decoded->settings.autoCopy ? sawA : sawB)++;
        }
        // Guards against an empty success: if every round had been killed before a first save,
        // nothing would have been checked.
        QVERIFY(sawA + sawB > 0);
        QCOMPARE(QDir(dir.path()).entryList({u"*damaged*"_s}, QDir::Files).size(), 0);
    }
};

// The child modes are handled before the test runner sees the arguments, since it would reject
// switches it does not know. The application object comes first because the tests need it for the
// path of their own executable.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--other-user") == 0)
        return runAsOtherUser(QString::fromLocal8Bit(argv[2]));
    TestFilePreferencesStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filepreferencesstore.moc"
