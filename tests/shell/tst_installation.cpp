// The installed program: `cmake --install` into a temporary prefix, and the Debian package
// unpacked into a throwaway root. Both must run the file command from where they were put.
#include "TestSupport.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Checks two ways of putting the program on disk by running it from there. initTestCase() makes
// one tone recording in the temporary folder; installIntoAnyPrefix() and debianPackage() each fill
// a folder below it, check what landed there, and hand the resulting bin folder to
// transcribeWith(). That helper installs a model with the installed tool, runs the installed
// program on the recording and returns the recognized text, which both tests expect to be the same
// word. Qt Test runs initTestCase() before the others, so the recording is ready for both.
class InstallationTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tones;

    // Returns the exit code, or -1 for a program that did not start, crashed or ran out of time,
    // so comparing with 0 catches every failure. With the channels merged, output also holds the
    // error messages.
    static int run(const QString& program, const QStringList& arguments, QString* output = nullptr,
                   const QString& workingDirectory = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        // This is also false when the program could not be started. output is left untouched then
        // and may still hold an earlier call's text.
        if (!process.waitForFinished(600000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The installed model installer and program, on a low tone: the report's raw text.
    QString transcribeWith(const QString& bin)
    {
        // Each installation gets its own data folder: a bin of /tmp/x/prefix/bin gives
        // _tmp_x_prefix inside m_dir. Replacing the slashes also makes the name relative, because
        // QTemporaryDir::filePath() returns an empty string for an absolute path.
        const QString data = m_dir.filePath(QFileInfo(bin).dir().path().replace(u'/', u'_'));
        QString output;
        // The installed catalog pins the published archives; the generated model is not one.
        QProcessEnvironment catalog;
        catalog.insert(u"WORDLARK_MODEL_CATALOG"_qs, QStringLiteral(TEST_MODEL_CATALOG));
        if (TestSupport::run(bin + u"/wordlark-install-model"_qs,
                             {QStringLiteral(TONE_MODEL_ARCHIVE), u"--dest"_qs,
                              data + u"/wordlark/models/ko-KR"_qs},
                             &output, catalog) != 0) {
            // The caller sees only an empty string, so the installer's own messages go to the test
            // log here.
            qWarning("%s", qPrintable(output));
            return {};
        }
        const QString report = m_dir.filePath(u"report.json"_qs);
        // Both tests use the same report name; a leftover report could pass for the result of a
        // run that wrote none.
        QFile::remove(report);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Must be the folder the model was installed under above, as --dest is built from the same
        // path.
        env.insert(u"XDG_DATA_HOME"_qs, data);
        // The file command has to work without an X server.
        env.remove(u"DISPLAY"_qs);
        process.setProcessEnvironment(env);
        process.start(bin + u"/wordlark"_qs,
                      {u"--transcribe-file"_qs, m_tones, u"--result"_qs, report});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        QFile f(report);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Unreadable JSON or a missing key also ends as an empty string, which fails the caller's
        // comparison.
        return QJsonDocument::fromJson(f.readAll()).object().value(u"raw"_qs).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_tones = m_dir.filePath(u"low.wav"_qs);
        QCOMPARE(TestSupport::tones(m_tones, {u"gap:0.3"_qs, u"low"_qs}), QString());
    }

    void installIntoAnyPrefix()
    {
        const QString prefix = m_dir.filePath(u"prefix"_qs);
        QString output;
        QCOMPARE(run(QStringLiteral(CMAKE_COMMAND_PATH),
                     {u"--install"_qs, QStringLiteral(WORDLARK_BUILD_DIR), u"--prefix"_qs, prefix},
                     &output),
                 0);
        const QDir root(prefix);
        for (const char* file :
             {"bin/wordlark", "bin/wordlark-install-model", "lib/wordlark/libsherpa-onnx-c-api.so",
              "lib/wordlark/libonnxruntime.so", "share/applications/org.wordlark.Wordlark.desktop",
              "share/metainfo/org.wordlark.Wordlark.metainfo.xml",
              "share/icons/hicolor/scalable/apps/org.wordlark.Wordlark.svg",
              "share/icons/hicolor/symbolic/apps/org.wordlark.Wordlark-idle-symbolic.svg",
              "share/icons/hicolor/symbolic/apps/org.wordlark.Wordlark-active-symbolic.svg",
              "share/man/man1/wordlark.1.gz"})
            QVERIFY2(root.exists(QString::fromLatin1(file)), file);
        // The recognizer runtime stays private: nothing in the shared library folder itself.
        QCOMPARE(QDir(root.filePath(u"lib"_qs)).entryList(QDir::Files), QStringList());

        QCOMPARE(run(u"desktop-file-validate"_qs,
                     {root.filePath(u"share/applications/org.wordlark.Wordlark.desktop"_qs)},
                     &output),
                 0);
        // The validator can print warnings and still exit with 0, so silence is required as well.
        QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));
        // --no-net keeps the check from depending on reachable web addresses.
        QVERIFY2(run(u"appstreamcli"_qs,
                     {u"validate"_qs, u"--no-net"_qs,
                      root.filePath(u"share/metainfo/org.wordlark.Wordlark.metainfo.xml"_qs)},
                     &output) == 0,
                 qPrintable(output));

        QCOMPARE(transcribeWith(root.filePath(u"bin"_qs)), u"하나"_qs);

        // Without a model, the installed program says how it gets one.
        const QString report = m_dir.filePath(u"no-model.json"_qs);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing here creates this folder, so the model installed by transcribeWith() stays out
        // of reach.
        env.insert(u"XDG_DATA_HOME"_qs, m_dir.filePath(u"empty-data"_qs));
        env.remove(u"DISPLAY"_qs);
        process.setProcessEnvironment(env);
        process.start(root.filePath(u"bin/wordlark"_qs),
                      {u"--transcribe-file"_qs, m_tones, u"--result"_qs, report});
        QVERIFY(process.waitForFinished(60000));
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString error =
            QJsonDocument::fromJson(f.readAll()).object().value(u"error"_qs).toString();
        QVERIFY2(error.contains(u"wordlark --install-models"_qs), qPrintable(error));
    }

    void debianPackage()
    {
        QString output;
        // Not started through run(), which merges the channels: the package path is read from
        // standard output alone, and the errors are kept for the failure message.
        QProcess package;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"WORDLARK_BUILD_DIR"_qs, QStringLiteral(WORDLARK_BUILD_DIR));
        package.setProcessEnvironment(env);
        package.start(QStringLiteral(WORDLARK_SOURCE_DIR "/scripts/package"), {u"--no-build"_qs});
        QVERIFY(package.waitForFinished(600000));
        const QString err = QString::fromLocal8Bit(package.readAllStandardError());
        QVERIFY2(package.exitCode() == 0, qPrintable(err));
        const QString deb = QString::fromLocal8Bit(package.readAllStandardOutput()).trimmed();
        QVERIFY2(deb.endsWith(u".deb"_qs), qPrintable(deb));

        QCOMPARE(run(u"dpkg-deb"_qs, {u"-f"_qs, deb, u"Depends"_qs}, &output), 0);
        // These match as substrings, so libqt6core6 is also found in a name such as
        // libqt6core6t64.
        for (const QString& needed : {u"fonts-nanum"_qs, u"qml6-module-qtquick"_qs,
                                      u"qt6-qpa-plugins"_qs, u"libqt6core6"_qs})
            QVERIFY2(output.contains(needed), qPrintable(output));

        const QString root = m_dir.filePath(u"root"_qs);
        // -x only unpacks the files; no maintainer scripts run and no dependencies get installed.
        QCOMPARE(run(u"dpkg-deb"_qs, {u"-x"_qs, deb, root}, &output), 0);
        QVERIFY(QFile::exists(root + u"/usr/lib/wordlark/libsherpa-onnx-c-api.so"_qs));
        QCOMPARE(transcribeWith(root + u"/usr/bin"_qs), u"하나"_qs);
    }
};

QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
