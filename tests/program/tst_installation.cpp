// The installed program: `cmake --install` into a temporary prefix, and the Debian package
// unpacked into a throwaway root. Both must run the file command from where they were put.
#include "TestSupport.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks an installation by using it: each install test lists or inspects what was laid down, then
// hands its bin folder to transcribeWith, which installs a model with the installed tool and reads
// the text the installed program recognizes. initTestCase, which Qt Test runs before the test
// slots, makes the tone file both tests feed to the program. Everything written by the tests
// themselves lands in one temporary folder, so paths derived there must stay distinct between the
// tests. External tools go through run, except where a process needs its own environment or
// separate output channels.
class InstallationTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tones;

    // Gives the exit code, or -1 when the program does not start, overruns ten minutes or crashes,
    // so comparing with 0 covers these cases too. On the early -1 the output argument is left as
    // it was, and may still hold text from a previous call.
    static int run(const QString& program, const QStringList& arguments, QString* output = nullptr,
                   const QString& workingDirectory = {})
    {
        QProcess process;
        // Error messages come back in the same text as normal output, so a failed check can show
        // them.
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        if (!process.waitForFinished(600000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The installed model installer and program, on a low tone: the report's raw text.
    QString transcribeWith(const QString& bin)
    {
        // Gives each installation its own data folder, so one test cannot pass on a model
        // installed by the other. For a bin of /tmp/t/prefix/bin the parent is /tmp/t/prefix, and
        // the name becomes _tmp_t_prefix inside m_dir. Replacing the slashes also keeps the name
        // relative, as filePath requires.
        const QString data = m_dir.filePath(QFileInfo(bin).dir().path().replace(u'/', u'_'));
        QString output;
        // The installed catalog pins the published archives; the generated model is not one.
        QProcessEnvironment catalog;
        catalog.insert(u"WORDLARK_MODEL_CATALOG"_s, QStringLiteral(TEST_MODEL_CATALOG));
        if (TestSupport::run(bin + u"/wordlark-install-model"_s,
                             {QStringLiteral(TONE_MODEL_ARCHIVE), u"--dest"_s,
                              data + u"/wordlark/models/ko-KR"_s},
                             &output, catalog) != 0) {
            qWarning("%s", qPrintable(output));
            return {};
        }
        const QString report = m_dir.filePath(u"report.json"_s);
        // Both tests use the same report name; a report left from an earlier call could otherwise
        // be read as this run's result.
        QFile::remove(report);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, data);
        // File transcription has to work without an X display.
        env.remove(u"DISPLAY"_s);
        process.setProcessEnvironment(env);
        process.start(bin + u"/wordlark"_s,
                      {u"--transcribe-file"_s, m_tones, u"--result"_s, report});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        QFile f(report);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Unparsable JSON or a missing "raw" gives an empty string, which fails the caller's
        // comparison just as the early returns do.
        return QJsonDocument::fromJson(f.readAll()).object().value(u"raw"_s).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_tones = m_dir.filePath(u"low.wav"_s);
        // The helper returns an empty string on success; on failure the comparison prints what it
        // returned.
        QCOMPARE(TestSupport::tones(m_tones, {u"gap:0.3"_s, u"low"_s}), QString());
    }

    void installIntoAnyPrefix()
    {
        const QString prefix = m_dir.filePath(u"prefix"_s);
        QString output;
        QCOMPARE(run(QStringLiteral(CMAKE_COMMAND_PATH),
                     {u"--install"_s, QStringLiteral(WORDLARK_BUILD_DIR), u"--prefix"_s, prefix},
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
        QCOMPARE(QDir(root.filePath(u"lib"_s)).entryList(QDir::Files), QStringList());

        QCOMPARE(run(u"desktop-file-validate"_s,
                     {root.filePath(u"share/applications/org.wordlark.Wordlark.desktop"_s)},
                     &output),
                 0);
        // Exit code 0 is not enough: a warning printed by the validator fails the test as well.
        QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));
        QVERIFY2(run(u"appstreamcli"_s,
                     {u"validate"_s, u"--no-net"_s,
                      root.filePath(u"share/metainfo/org.wordlark.Wordlark.metainfo.xml"_s)},
                     &output) == 0,
                 qPrintable(output));

        QCOMPARE(transcribeWith(root.filePath(u"bin"_s)), u"하나"_s);

        // Without a model, the installed program says how it gets one.
        const QString report = m_dir.filePath(u"no-model.json"_s);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing in this test creates this folder, so the model installed by transcribeWith stays
        // out of sight.
        env.insert(u"XDG_DATA_HOME"_s, m_dir.filePath(u"empty-data"_s));
        env.remove(u"DISPLAY"_s);
        process.setProcessEnvironment(env);
        process.start(root.filePath(u"bin/wordlark"_s),
                      {u"--transcribe-file"_s, m_tones, u"--result"_s, report});
        QVERIFY(process.waitForFinished(60000));
        QFile f(report);
        // The report must exist even though transcription failed, since the error is read from it;
        // the exit code is not checked here.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString error =
            QJsonDocument::fromJson(f.readAll()).object().value(u"error"_s).toString();
        QVERIFY2(error.contains(u"wordlark --install-models"_s), qPrintable(error));
    }

    void debianPackage()
    {
        QString output;
        // Not started through run, which would mix the channels: standard output is taken whole as
        // the package path, so progress text must go to standard error.
        QProcess package;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"WORDLARK_BUILD_DIR"_s, QStringLiteral(WORDLARK_BUILD_DIR));
        package.setProcessEnvironment(env);
        package.start(QStringLiteral(WORDLARK_SOURCE_DIR "/scripts/package"), {u"--no-build"_s});
        QVERIFY(package.waitForFinished(600000));
        const QString err = QString::fromLocal8Bit(package.readAllStandardError());
        QVERIFY2(package.exitCode() == 0, qPrintable(err));
        const QString deb = QString::fromLocal8Bit(package.readAllStandardOutput()).trimmed();
        QVERIFY2(deb.endsWith(u".deb"_s), qPrintable(deb));

        QCOMPARE(run(u"dpkg-deb"_s, {u"-f"_s, deb, u"Depends"_s}, &output), 0);
        // A substring match, so version limits and suffixed names pass: libqt6core6t64 satisfies
        // libqt6core6.
        for (const QString& needed :
             {u"fonts-nanum"_s, u"qml6-module-qtquick"_s, u"qt6-qpa-plugins"_s, u"libqt6core6"_s})
            QVERIFY2(output.contains(needed), qPrintable(output));

        const QString root = m_dir.filePath(u"root"_s);
        // Extraction only unpacks files: it runs no maintainer scripts and installs no
        // dependencies, so those must already be on the machine.
        QCOMPARE(run(u"dpkg-deb"_s, {u"-x"_s, deb, root}, &output), 0);
        QVERIFY(QFile::exists(root + u"/usr/lib/wordlark/libsherpa-onnx-c-api.so"_s));
        QCOMPARE(transcribeWith(root + u"/usr/bin"_s), u"하나"_s);
    }
};

QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
