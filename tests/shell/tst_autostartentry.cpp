/*
 * Drives an AutostartEntry against throwaway folders and compares its answers with what is on
 * disk. The tests cover one full on/off cycle, a file written and deleted without the object's
 * help, and two situations in which the write cannot succeed. Each test builds its own
 * QTemporaryDir and entry, so they share no state and do not depend on their order.
 */
#include "AutostartEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class AutostartEntryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switchingWritesAndRemovesTheEntry()
    {
        QTemporaryDir dir;
        // Both config and autostart are missing, so setEnabled(true) has to create the whole path
        // before it can write.
        const QString folder = dir.filePath(u"config/autostart"_qs); // not there yet
        AutostartEntry entry(folder);
        QSignalSpy changed(&entry, &AutostartEntry::enabledChanged);
        QVERIFY(!entry.isEnabled());

        entry.setEnabled(true);
        QVERIFY(entry.isEnabled());
        QCOMPARE(changed.count(), 1);
        QFile file(entry.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The newline in the match pins the end of the command: "Exec=wordlark --show-panel" would
        // fail.
        QVERIFY(text.contains("Exec=wordlark\n")); // in the background, no panel
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{AutostartEntry::fileName});

        entry.setEnabled(false);
        QVERIFY(!entry.isEnabled());
        QVERIFY(!QFile::exists(entry.path()));
        QCOMPARE(changed.count(), 2);
        QVERIFY(entry.error().isEmpty());
    }

    // The desktop's own startup settings may add or remove the entry behind our back.
    void presenceIsTheSetting()
    {
        QTemporaryDir dir;
        AutostartEntry entry(dir.path());
        QFile file(entry.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=wordlark\n");
        file.close();
        // The object was built before the file existed, so an answer remembered from construction
        // would be wrong here.
        QVERIFY(entry.isEnabled());
        QVERIFY(QFile::remove(entry.path()));
        QVERIFY(!entry.isEnabled());
    }

    void aFailedWriteIsReportedAndChangesNothing()
    {
        // Root ignores permission bits, so the write below would succeed;
        // aFailedWriteAsRootIsReported covers failure for that user.
        if (geteuid() == 0)
            QSKIP("root may write into any folder");
        QTemporaryDir dir;
        // Without the write bit no file can be created, while the folder can still be entered and
        // searched.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        AutostartEntry entry(dir.path());
        QSignalSpy error(&entry, &AutostartEntry::errorChanged);
        entry.setEnabled(true);
        QVERIFY(!entry.isEnabled());
        QCOMPARE(error.count(), 1);
        QVERIFY(entry.error().contains(entry.path()));
    }

    void aFailedWriteAsRootIsReported()
    {
        // A file where the folder should be: no user, root included, can create the entry.
        QTemporaryDir dir;
        const QString blocker = dir.filePath(u"autostart"_qs);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        AutostartEntry entry(blocker);
        entry.setEnabled(true);
        QVERIFY(!entry.isEnabled());
        QVERIFY2(entry.error().contains(entry.path()), qPrintable(entry.error()));
    }
};

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_autostartentry.moc"
