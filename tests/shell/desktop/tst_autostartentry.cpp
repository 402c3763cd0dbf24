/*
 * Runs AutostartEntry against real files in temporary folders and checks the desktop entry it
 * writes, how it judges one that is already there, and how it reports a write that fails. Most
 * tests pass it the folder to write in, the program's path and a list of folders that plays the
 * desktop's search path. The helpers plant programs and entry texts, then the tests call
 * setEnabled and compare isEnabled, the signals and the text on disk. The program has to exist
 * before an entry naming it is expected to be on, because an entry whose TryExec finds nothing
 * counts as off.
 */
#include "AutostartEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// An executable file at `path` (folders made as needed).
QString makeProgram(const QString& path)
{
    // QFile does not create missing folders, so they are made first. The result is empty when the
    // file cannot be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n");
    file.close();
    // TryExec asks for a file that can be executed; existing is not enough.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A missing file reads as empty, so a caller looking for a line in it fails its own check.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because QVERIFY needs a void function. When it fails it leaves only this helper,
// and the calling test goes on, already marked as failed.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class AutostartEntryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switchingWritesAndRemovesTheEntry()
    {
        QTemporaryDir dir;
        const QString bin = dir.filePath(u"bin"_s);
        const QString program = makeProgram(bin + u"/wordlark"_s);
        const QString folder = dir.filePath(u"config/autostart"_s); // not there yet
        AutostartEntry entry(folder, program, {bin});
        QSignalSpy changed(&entry, &AutostartEntry::enabledChanged);
        QVERIFY(!entry.isEnabled());

        entry.setEnabled(true);
        QVERIFY(entry.isEnabled());
        QCOMPARE(changed.count(), 1);
        const QByteArray text = readAll(entry.path());
        // The newline in front matters: without it the TryExec line, which ends in the same text,
        // would match too.
        QVERIFY(text.contains("\nExec=wordlark\n")); // in the background, no panel
        QVERIFY(text.contains("\nTryExec=wordlark\n"));
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // Exactly one visible file, so writing leaves no temporary copy that a desktop might read
        // as a second entry.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{AutostartEntry::fileName});

        entry.setEnabled(false);
        QVERIFY(!entry.isEnabled());
        // Switching off deletes the file; it does not keep it with a Hidden key.
        QVERIFY(!QFile::exists(entry.path()));
        QCOMPARE(changed.count(), 2);
        QVERIFY(entry.error().isEmpty());
    }

    // The desktop finds programs by name on its search path only; anything else is named by
    // its absolute path, quoted as desktop entries want when it holds reserved characters.
    void theEntryNamesTheProgramSoTheDesktopFindsIt_data()
    {
        QTest::addColumn<QString>("programFolder");  // inside the test's folder
        QTest::addColumn<QStringList>("searchPath"); // the same
        QTest::addColumn<bool>("otherCopyFirst");    // another "wordlark" earlier on the path
        QTest::addColumn<QString>("exec");           // %1 = the test's folder
        QTest::addColumn<QString>("tryExec");

        // The folder "other" comes first but holds no program here, so the search goes on to "bin"
        // and the bare name is enough.
        QTest::newRow("on the path") << u"bin"_s << QStringList{u"other"_s, u"bin"_s} << false
                                     << u"wordlark"_s << u"wordlark"_s;
        QTest::newRow("build folder") << u"build/bin"_s << QStringList{u"bin"_s} << false
                                      << u"%1/build/bin/wordlark"_s << u"%1/build/bin/wordlark"_s;
        // The bare name would start the copy in "other", so the entry has to give the absolute
        // path although its own folder is on the search path.
        QTest::newRow("another copy found first")
            << u"bin"_s << QStringList{u"other"_s, u"bin"_s} << true << u"%1/bin/wordlark"_s
            << u"%1/bin/wordlark"_s;
        // Exec is a command line, where a space separates arguments, so the path is quoted.
        // TryExec is a single path and stays as it is.
        QTest::newRow("space in the path")
            << u"my apps"_s << QStringList{u"bin"_s} << false << u"\"%1/my apps/wordlark\""_s
            << u"%1/my apps/wordlark"_s;
        // For the folder a"b$c%d, quoting puts a backslash before the quote and the dollar, and
        // the escaping of string values doubles it, so the file holds two before each. The percent
        // sign is doubled because a single one starts a field code in Exec. TryExec has none of
        // this. The later arg(root) touches only %1, as no digit follows the other percent signs.
        QTest::newRow("quote, dollar and percent")
            << u"a\"b$c%d"_s << QStringList{u"bin"_s} << false
            << u"\"%1/a\\\\\"b\\\\$c%%d/wordlark\""_s << u"%1/a\"b$c%d/wordlark"_s;
    }

    void theEntryNamesTheProgramSoTheDesktopFindsIt()
    {
        QFETCH(QString, programFolder);
        QFETCH(QStringList, searchPath);
        QFETCH(bool, otherCopyFirst);
        QFETCH(QString, exec);
        QFETCH(QString, tryExec);

        QTemporaryDir dir;
        const QString root = dir.path();
        const QString program = makeProgram(root + u'/' + programFolder + u"/wordlark"_s);
        QVERIFY(!program.isEmpty());
        if (otherCopyFirst)
            QVERIFY(!makeProgram(root + u"/other/wordlark"_s).isEmpty());
        // The rows name folders relative to a temporary folder that exists only now. QFETCH made a
        // local copy, so changing it leaves the table alone.
        for (QString& folder : searchPath)
            folder = root + u'/' + folder;

        AutostartEntry entry(root + u"/autostart"_s, program, searchPath);
        entry.setEnabled(true);
        QVERIFY2(entry.error().isEmpty(), qPrintable(entry.error()));
        const QByteArray text = readAll(entry.path());
        QVERIFY2(text.contains("\nExec=" + exec.arg(root).toUtf8() + '\n'), text.constData());
        QVERIFY2(text.contains("\nTryExec=" + tryExec.arg(root).toUtf8() + '\n'), text.constData());
        // What the desktop checks before starting it is there.
        QVERIFY(entry.isEnabled());
    }

    // Desktops switch an entry off without deleting it; such an entry, or one whose program is
    // gone, is not started at login, so the switch shows off, and switching it on writes it anew.
    void anEntryTheDesktopWouldNotStartIsOff_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");

        // Has no TryExec, and the program is not on the search path used below, yet the plain row
        // counts as on: a missing program is noticed through TryExec, not through Exec.
        const QByteArray head = "[Desktop Entry]\nType=Application\nExec=wordlark\n";
        QTest::newRow("plain") << head << true;
        QTest::newRow("hidden") << head + "Hidden=true\n" << false;
        QTest::newRow("hidden, spaced") << head + "Hidden = true\n" << false;
        QTest::newRow("not hidden") << head + "Hidden=false\n" << true;
        QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("GNOME switch on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
        QTest::newRow("program not on the path") << head + "TryExec=wordlark\n" << false;
        QTest::newRow("program gone") << head + "TryExec=/nonexistent/wordlark\n" << false;
        // Keys belong to the group they stand under, so Hidden in an action's group does not
        // switch off the entry itself.
        QTest::newRow("other group") << head + "\n[Desktop Action x]\nHidden=true\n" << true;
        QTest::newRow("comment") << head + "# Hidden=true\n" << true;
    }

    void anEntryTheDesktopWouldNotStartIsOff()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, enabled);

        QTemporaryDir dir;
        const QString bin = dir.filePath(u"bin"_s);
        const QString program = makeProgram(bin + u"/wordlark"_s);
        // The search path names a folder that is never made, so the bare name is not found
        // although the program exists. The entry file is written only after this object is built,
        // so isEnabled has to look at the disk when asked.
        AutostartEntry entry(dir.filePath(u"autostart"_s), program, {dir.filePath(u"elsewhere"_s)});
        QDir().mkpath(dir.filePath(u"autostart"_s));
        writeFile(entry.path(), text);
        QCOMPARE(entry.isEnabled(), enabled);

        QSignalSpy changed(&entry, &AutostartEntry::enabledChanged);
        entry.setEnabled(true);
        QVERIFY(entry.isEnabled());
        QVERIFY(entry.error().isEmpty());
        // Switching on what is already on must neither rewrite the file, which may hold the user's
        // own edits, nor send a signal.
        if (enabled) {
            QCOMPARE(readAll(entry.path()), text); // left as the user has it
            QCOMPARE(changed.count(), 0);
        } else {
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.at(0).at(0).toBool(), true);
            const QByteArray written = readAll(entry.path());
            // The text is written from scratch, so a Hidden key from the old entry cannot survive
            // and keep it off.
            QVERIFY(!written.contains("Hidden"));
            QVERIFY(written.contains("\nX-GNOME-Autostart-enabled=true\n"));
            // An absolute path, since the search path does not lead to the program.
            QVERIFY(written.contains("\nTryExec=" + program.toUtf8() + '\n'));
        }
    }

    void aFailedWriteIsReportedAndChangesNothing()
    {
        if (geteuid() == 0)
            QSKIP("root may write into any folder");
        QTemporaryDir dir;
        // The folder can be listed and entered but not written to, so only creating the entry
        // fails.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        AutostartEntry entry(dir.path());
        QSignalSpy error(&entry, &AutostartEntry::errorChanged);
        entry.setEnabled(true);
        QVERIFY(!entry.isEnabled());
        // One failed switch gives one error signal, and the message names the file, so the user
        // can see where it went wrong.
        QCOMPARE(error.count(), 1);
        QVERIFY(entry.error().contains(entry.path()));
    }

    void aFailedWriteAsRootIsReported()
    {
        // A file where the folder should be: no user, root included, can create the entry.
        QTemporaryDir dir;
        const QString blocker = dir.filePath(u"autostart"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        AutostartEntry entry(blocker);
        entry.setEnabled(true);
        // The entry's path lies beneath a plain file, so it can be neither created nor read, and
        // the switch stays off.
        QVERIFY(!entry.isEnabled());
        QVERIFY2(entry.error().contains(entry.path()), qPrintable(entry.error()));
    }
};

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_autostartentry.moc"
