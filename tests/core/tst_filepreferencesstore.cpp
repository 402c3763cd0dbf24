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
#include <sys/stat.h>

namespace {

AppSettings bigSettings(int variant)
{
    AppSettings s;
    s.autoCopy = variant % 2;
    for (int i = 0; i < 3000; ++i)
        s.dictionary.append({QUuid::createUuid(), u"말%1 %2"_qs.arg(variant).arg(i),
                             u"Written %1"_qs.arg(i), u"분류"_qs});
    return s;
}

// Child mode: save two different documents alternately until killed.
int runWriter(const QString& folder)
{
    FilePreferencesStore prefs(folder);
    SettingsStore store(prefs);
    const AppSettings a = bigSettings(1), b = bigSettings(2);
    for (unsigned n = 0;; ++n)
        store.save(n % 2 ? a : b);
}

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
        FilePreferencesStore prefs(dir.filePath(u"wordlark"_qs));
        QCOMPARE(prefs.data(u"settings.v1"_qs), std::nullopt);
        QCOMPARE(prefs.data(u"history.v1"_qs), std::nullopt);
        QVERIFY(!prefs.boolValue(u"launchedBefore"_qs));
        QVERIFY(!QFileInfo::exists(prefs.folder())); // reading creates nothing
    }

    void valuesPersistWithPrivatePermissions()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"config/wordlark"_qs);
        {
            FilePreferencesStore prefs(folder);
            prefs.setData(u"settings.v1"_qs, "{\"a\":1}");
            prefs.setData(u"settings.v1"_qs, "{\"a\":2}");
            prefs.setBool(u"launchedBefore"_qs, true);
            QCOMPARE(prefs.data(u"settings.v1"_qs), std::optional<QByteArray>("{\"a\":2}"));
        }
        FilePreferencesStore again(folder);
        QCOMPARE(again.data(u"settings.v1"_qs), std::optional<QByteArray>("{\"a\":2}"));
        QVERIFY(again.boolValue(u"launchedBefore"_qs));
        again.setBool(u"launchedBefore"_qs, false);
        QVERIFY(!again.boolValue(u"launchedBefore"_qs));
        // A Boolean is not a data value and the other way round.
        QCOMPARE(again.data(u"launchedBefore"_qs), std::nullopt);
        QVERIFY(!again.boolValue(u"settings.v1"_qs));

        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(folder + u"/settings.v1"_qs), mode_t(0600));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void unreadableValueReadsAsAbsent()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        QVERIFY(QDir(dir.path()).mkdir(u"history.v1"_qs)); // a folder where a file should be
        QCOMPARE(prefs.data(u"history.v1"_qs), std::nullopt);
        prefs.setData(u"history.v1"_qs, "[]"); // fails quietly
        QVERIFY(QFileInfo(dir.filePath(u"history.v1"_qs)).isDir());
    }

    void keysCannotLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("parent") << u"../escape"_qs;
        QTest::newRow("absolute") << u"/tmp/escape"_qs;
        QTest::newRow("dot dot") << u".."_qs;
        QTest::newRow("hidden") << u".hidden"_qs;
        QTest::newRow("empty") << QString();
    }
    void keysCannotLeaveTheFolder()
    {
        QFETCH(QString, key);
        QTemporaryDir parent;
        const QString folder = parent.filePath(u"prefs"_qs);
        FilePreferencesStore prefs(folder);
        prefs.setData(key, "x");
        prefs.setBool(key, true);
        QCOMPARE(prefs.data(key), std::nullopt);
        QVERIFY(!QFileInfo::exists(parent.filePath(u"escape"_qs)));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void setAsideKeepsNewestCopies()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        prefs.setAside(u"settings.v1"_qs); // nothing stored: nothing to keep
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        for (int i = 0; i < 5; ++i) {
            prefs.setData(u"settings.v1"_qs, QByteArray::number(i));
            prefs.setAside(u"settings.v1"_qs);
        }
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_qs}, QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), FilePreferencesStore::keptDamagedCopies);
        QStringList contents;
        for (const QString& c : copies) {
            QFile f(dir.filePath(c));
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents << QString::fromLatin1(f.readAll());
        }
        QCOMPARE(contents, (QStringList{u"2"_qs, u"3"_qs, u"4"_qs}));
    }

    // Anything written must read back, or the next load sees nothing and the next save
    // overwrites the document for good.
    void valueThatWouldNotReadBackIsNotWritten()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        QVERIFY(prefs.setData(u"settings.v1"_qs, "old"));
        const QByteArray tooLarge(FilePreferencesStore::defaultMaximumValueSize + 1, 'x');
        QVERIFY(!prefs.setData(u"settings.v1"_qs, tooLarge));
        QCOMPARE(prefs.data(u"settings.v1"_qs), QByteArray("old"));
        QCOMPARE(QFileInfo(dir.filePath(u"settings.v1"_qs)).size(), 3);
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
        QVERIFY(prefs.setData(u"history.v1"_qs, "[]"));
        const QByteArray value(size, 'v');
        QCOMPARE(prefs.setData(u"history.v1"_qs, value), written);
        QCOMPARE(prefs.data(u"history.v1"_qs), written ? value : QByteArray("[]"));
    }

    // A value too large to read (written by something else) is still kept whole when set aside.
    void valueTooLargeToReadIsSetAsideWhole()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path(), 16);
        const QByteArray large(100, 'L');
        QFile file(dir.filePath(u"settings.v1"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(large);
        file.close();
        QCOMPARE(prefs.data(u"settings.v1"_qs), std::nullopt);
        prefs.setAside(u"settings.v1"_qs);
        QVERIFY(prefs.setData(u"settings.v1"_qs, "{}"));
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_qs}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), large);
        QCOMPARE(prefs.data(u"settings.v1"_qs), QByteArray("{}"));
    }

    void defaultFolderFollowsXdg()
    {
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/some/where");
        QCOMPARE(FilePreferencesStore::defaultFolder(), u"/some/where/wordlark"_qs);
        qputenv("XDG_CONFIG_HOME", "relative/path"); // not absolute: ignored
        QCOMPARE(FilePreferencesStore::defaultFolder(), QDir::homePath() + u"/.config/wordlark"_qs);
        qputenv("XDG_CONFIG_HOME", old);
    }

    // A writer killed at random moments must never leave a document that fails to load.
    void killedWriterNeverTearsTheFile()
    {
        QTemporaryDir dir;
        QRandomGenerator rng(7);
        const AppSettings a = bigSettings(1), b = bigSettings(2);
        int sawA = 0, sawB = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {u"--writer"_qs, dir.path()});
            QVERIFY(child.waitForStarted());
            QTest::qSleep(int(60 + rng.bounded(120)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            FilePreferencesStore prefs(dir.path());
            const std::optional<QByteArray> bytes = prefs.data(SettingsStore::key);
            if (!bytes)
                continue; // killed before the first save finished
            const auto decoded = SettingsStore::decode(*bytes);
            QVERIFY2(decoded && decoded->clean, "torn settings document");
            QCOMPARE(decoded->settings.dictionary.size(), 3000);
            (decoded->settings.autoCopy ? sawA : sawB)++;
        }
        QVERIFY(sawA + sawB > 0);
        QCOMPARE(QDir(dir.path()).entryList({u"*damaged*"_qs}, QDir::Files).size(), 0);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    TestFilePreferencesStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filepreferencesstore.moc"
