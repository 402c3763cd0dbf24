// The dialogs for the user's files: where they start, that nothing forces Qt's own dialog over
// the desktop's, and Qt's own dialog (where no desktop chooser exists) speaking Korean.
#include "DictionaryFileDialogs.h"
#include "FileChooser.h"
#include "InterfaceFont.h"
#include "ModelArchivePicker.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Checks the dialogs for the user's files: the folder they start in, how a request becomes the
// settings of a QFileDialog, and the path that comes back. A case first makes a Home, which points
// HOME and XDG_CONFIG_HOME at a temporary folder, then creates the folders it needs, and only then
// calls FileChooser. The two cases that show a dialog skip without a display. The declaration here
// lets a Request travel in a test data column.
Q_DECLARE_METATYPE(FileChooser::Request)

namespace {

// A home folder of its own for each case, restored afterwards.
class Home {
public:
    // The old values are read in the initialiser list, before the body overwrites both variables.
    Home() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(u".config"_s).toUtf8());
    }
    ~Home()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }
    // An empty name means the home folder itself, which lets a data row write "starts at home" as
    // an empty string.
    QString path(const QString& name = {}) const
    {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }

private:
    // Deleted with its contents only after the destructor body has run, so the variables no longer
    // name the folder when it goes.
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};

} // namespace

class TestFileChooser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startFolder_data()
    {
        // userDirs is the text of user-dirs.dirs, with empty meaning no such file; folders are
        // made beforehand; start is the expected folder relative to home.
        QTest::addColumn<QString>("userDirs");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("start");
        QTest::newRow("Documents") << QString() << QStringList{u"Documents"_s} << u"Documents"_s;
        QTest::newRow("none: home") << QString() << QStringList{} << QString();
        // A Korean desktop names it in xdg-user-dirs.
        QTest::newRow("the desktop's own name")
            << u"XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n"_s << QStringList{u"문서"_s, u"Documents"_s}
            << u"문서"_s;
        // Documents exists here and is still not used: once the desktop names a folder, a missing
        // one leads to home, not to the English name.
        QTest::newRow("named but not made: home")
            << u"XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n"_s << QStringList{u"Documents"_s} << QString();
    }
    void startFolder()
    {
        QFETCH(QString, userDirs);
        QFETCH(QStringList, folders);
        QFETCH(QString, start);
        // Has to come before the folders and the file are made, since their paths and the HOME
        // that startFolder() sees both come from it.
        Home home;
        for (const QString& folder : folders)
            QVERIFY(QDir().mkpath(home.path(folder)));
        if (!userDirs.isEmpty()) {
            QVERIFY(QDir().mkpath(home.path(u".config"_s)));
            // Local to this block, so it is flushed and closed before startFolder() runs.
            QFile file(home.path(u".config/user-dirs.dirs"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(userDirs.toUtf8());
        }
        QCOMPARE(FileChooser::startFolder(), home.path(start));
    }

    void dialogs_data()
    {
        QTest::addColumn<FileChooser::Request>("request");
        QTest::addColumn<QFileDialog::AcceptMode>("mode");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("dictionary import")
            << DictionaryFileDialogs::importRequest() << QFileDialog::AcceptOpen
            << u"CSV·TSV 파일 (*.csv *.tsv *.txt)"_s << QString();
        QTest::newRow("dictionary export")
            << DictionaryFileDialogs::exportRequest() << QFileDialog::AcceptSave
            << u"CSV 파일 (*.csv)"_s << u"wordlark-사전.csv"_s;
        QTest::newRow("model archive")
            << ModelArchivePicker::request() << QFileDialog::AcceptOpen
            << u"모델 압축 파일 (*.tar.bz2 *.tar.gz *.tar.xz *.tar)"_s << QString();
    }
    void dialogs()
    {
        QFETCH(FileChooser::Request, request);
        QFETCH(QFileDialog::AcceptMode, mode);
        QFETCH(QString, filter);
        QFETCH(QString, suggested);
        Home home;
        // Documents must differ from the working folder set next, or the directory check below
        // would also pass for a dialog that opened wherever the program runs.
        QVERIFY(QDir().mkpath(home.path(u"Documents"_s)));
        // Not the working folder, wherever the program was started from.
        QVERIFY(QDir::setCurrent(home.path()));
        QFileDialog dialog;
        FileChooser::configure(dialog, request);
        QVERIFY(!dialog.testOption(QFileDialog::DontUseNativeDialog));
        // Stricter than the check above: configure() may set no option at all.
        QCOMPARE(dialog.options(), QFileDialog::Options());
        QCOMPARE(dialog.acceptMode(), mode);
        // A file to be saved need not exist yet, while one to be opened must.
        QCOMPARE(dialog.fileMode(), mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                                    : QFileDialog::ExistingFile);
        QCOMPARE(dialog.directory().absolutePath(), home.path(u"Documents"_s));
        QCOMPARE(dialog.selectedNameFilter(), filter);
        QCOMPARE(dialog.windowTitle(), request.title);
        // Only the export row suggests a name, so only there are the full path and the suffix for
        // names typed without one checked.
        if (!suggested.isEmpty()) {
            QCOMPARE(dialog.selectedFiles(), QStringList{home.path(u"Documents/"_s + suggested)});
            QCOMPARE(dialog.defaultSuffix(), u"csv"_s);
        }
    }

    // Where Qt's own dialog is all there is: accepted, it gives the chosen path.
    void choosesAFile()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        Home home;
        QVERIFY(QDir().mkpath(home.path(u"Documents"_s)));
        QString seen;
        // choose() does not return until its dialog is closed, so the timer is set first and fires
        // inside the dialog's own event loop. Without an active QFileDialog the lambda leaves
        // "seen" empty.
        QTimer::singleShot(500, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = dialog->directory().absolutePath();
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const QString path = FileChooser::choose(DictionaryFileDialogs::exportRequest());
        QCOMPARE(seen, home.path(u"Documents"_s));
        // Nothing was typed or selected, so the result is the start folder plus the suggested
        // name.
        QCOMPARE(path, home.path(u"Documents/wordlark-사전.csv"_s));
    }

    // Qt's own dialog in Korean: no "Look in:", "File name:" or "Save" beside the program's
    // Korean title.
    void qtsOwnDialogSpeaksKorean()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        // Comes before the dialog is made, so its texts are looked up with the translations
        // already in place.
        QVERIFY2(QtTranslations::install(QLocale(QLocale::Korean, QLocale::SouthKorea)),
                 "Qt's Korean translations are missing (qt6-translations-l10n)");
        Home home;
        QVERIFY(QDir().mkpath(home.path(u"Documents"_s)));
        // In the program's face.
        QApplication::setFont(InterfaceFont::chosen(QApplication::font()));
        QFileDialog dialog;
        FileChooser::configure(dialog, DictionaryFileDialogs::exportRequest());
        // What a desktop without a file chooser of its own shows.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(720, 440);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(300);
        // A label that is not found becomes "(none)", which has no Hangul, so it fails the check
        // below and shows in its message.
        const auto text = [&](const char* name) {
            const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
            return label ? label->text() : u"(none)"_s;
        };
        const auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s);
        QVERIFY(buttons);
        // Takes the Save button by its role and falls back to the first button of the box when
        // there is none.
        const QString accept = buttons->button(QDialogButtonBox::Save)
                                   ? buttons->button(QDialogButtonBox::Save)->text()
                                   : buttons->buttons().value(0)->text();
        const QStringList shown{text("lookInLabel"), text("fileNameLabel"), text("fileTypeLabel"),
                                accept};
        // One Hangul character in each text is enough; the exact wording is left to Qt's
        // translations. A failure prints all four texts joined by bars.
        static const QRegularExpression hangul(u"\\p{Hangul}"_s);
        for (const QString& s : shown)
            QVERIFY2(s.contains(hangul), qPrintable(shown.join(u" | "_s)));
        // The picture is written only when the variable names a folder; otherwise the test ends
        // with the text checks.
        const QString shots = qEnvironmentVariable("WORDLARK_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(dialog.grab().save(shots + u"/file-dialog-qt-korean.png"_s));
    }
};

QTEST_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
