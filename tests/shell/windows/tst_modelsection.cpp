// The speech models in the settings window and the panel, driven as a user would: buttons
// clicked in the real windows under Xvfb, archives served by a local release host, the real
// installer and its check. Pictures of each state go to $WORDLARK_SCREENSHOT_DIR when set.
#include "AppModel.h"
#include "DictationPanel.h"
#include "ModelInstaller.h"
#include "ModelLibrary.h"
#include "ReleaseHost.h"
#include "SherpaSpeechBackend.h"
#include "SpeechTranscriber.h"
#include "TestMainLoop.h"
#include "TestSupport.h"
#include "Theme.h"
#include "TranscriberFailure.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

class ModelSectionTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ReleaseHost m_host;
    QString m_screenshots = qEnvironmentVariable("WORDLARK_SCREENSHOT_DIR");

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A catalog whose archives come from the local host in `mode` (see archive_server.py).
    ModelInstaller::Services services(const QString& mode, const QString& data)
    {
        QString text;
        const std::pair<QString, QString> models[] = {
            {u"ko-KR"_s, u"sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2"_s},
            {u"ko-KR-offline"_s, u"sherpa-onnx-zipformer-korean-2024-06-24.tar.bz2"_s}};
        for (const auto& [id, archive] : models) {
            QFile file(path(u"served/"_s + archive));
            if (!file.open(QIODevice::ReadOnly))
                return {};
            const QByteArray bytes = file.readAll();
            text += u"%1 %2 http://127.0.0.1:%3/%4/%2 %5 %6 %7 - -\n"_s.arg(
                id, archive, QString::number(m_host.port()), mode,
                QString::fromLatin1(
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
                QString::number(bytes.size()), id == u"ko-KR"_s ? u"live"_s : u"second-pass"_s);
        }
        ModelInstaller::Services s;
        s.catalog = ModelCatalog::parse(text.toUtf8(), u"test catalog"_s);
        s.modelsRoot = data + u"/wordlark/models"_s;
        s.downloadFolder = data + u"/wordlark/downloads"_s;
        s.checkProgram = QStringLiteral(WORDLARK_EXECUTABLE);
        return s;
    }

    // A model and its windows, whose speech models are installed with `services` and, for all
    // users, found in `shared`; with `informed` the library tells the model how downloads go.
    struct Scene {
        Scene(ModelInstaller::Services services, bool informed = false, bool compact = false,
              ModelLibrary::SharedFolders shared = ModelLibrary::systemFolders())
            : library(std::make_unique<ModelInstaller>(std::move(services)), std::move(shared)),
              prepared(prepare(driver, library, informed, compact)),
              windows(*driver.model(), driver.preferences(), std::make_shared<TestMainLoop>(), 2.0)
        {
            windows.setModelLibrary(&library);
        }
        ModelLibrary library;
        ModelDriver driver;
        // Before the windows, which are made for the settings the model has then.
        bool prepared;
        WindowCoordinator windows;

        // The panel or the settings window, shown and on screen; null when it did not appear.
        QQuickWindow* panel()
        {
            windows.showPanel();
            return QTest::qWaitForWindowExposed(windows.panel()) ? windows.panel() : nullptr;
        }
        QQuickWindow* settings()
        {
            windows.showSettings();
            QQuickWindow* window = windows.settingsWindow();
            return QTest::qWaitForWindowExposed(window) ? window : nullptr;
        }

    private:
        static bool prepare(ModelDriver& driver, ModelLibrary& library, bool informed, bool compact)
        {
            if (informed)
                library.keepInformed(*driver.model());
            if (compact)
                setCompact(driver, true);
            return true;
        }
    };

    static void setCompact(ModelDriver& driver, bool compact)
    {
        AppSettings s = driver.model()->settings();
        s.compactPanel = compact;
        driver.model()->setSettings(s);
    }

    // By the visual tree: a Repeater's rows are not its QObject children.
    static QQuickItem* find(QQuickItem* parent, const QString& name)
    {
        if (!parent)
            return nullptr;
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    static QQuickItem* find(QQuickWindow* window, const QString& name)
    {
        return find(window->contentItem(), name);
    }
    // A click in the middle of a visible item, as the mouse makes it.
    static bool click(QQuickItem* item)
    {
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    static QString stateOf(QQuickItem* row)
    {
        QQuickItem* state = find(row, u"modelState"_s);
        return state ? state->property("text").toString() : QString();
    }
    // What the window's announcer gives a screen reader from now on; the list lives as long
    // as the window.
    QStringList& listen(QQuickWindow* window)
    {
        auto* heard = new QStringList;
        QQuickItem* announcer = find(window, u"announcer"_s);
        if (!announcer)
            return *heard;
        connect(announcer, &QQuickItem::visibleChanged, window, [announcer, heard] {
            if (announcer->isVisible())
                *heard << announcer->property("message").toString();
        });
        connect(window, &QObject::destroyed, [heard] { delete heard; });
        return *heard;
    }
    // The window as it is, in the light and then the dark palette.
    void shoot(QQuickWindow* window, const QString& name)
    {
        if (m_screenshots.isEmpty())
            return;
        QDir().mkpath(m_screenshots);
        const QPalette light = QGuiApplication::palette();
        for (const bool dark : {false, true}) {
            QGuiApplication::setPalette(dark ? UiTestSupport::darkPalette() : light);
            QTest::qWait(300);
            window->grabWindow().save(m_screenshots + u'/' + name +
                                      (dark ? u"-dark.png"_s : u"-light.png"_s));
        }
        QGuiApplication::setPalette(light);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(path(u"served"_s)));
        QVERIFY(QFile::copy(
            QStringLiteral(TONE_MODEL_ARCHIVE),
            path(u"served/sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2"_s)));
        QVERIFY(QFile::copy(QStringLiteral(OFFLINE_TONE_MODEL_ARCHIVE),
                            path(u"served/sherpa-onnx-zipformer-korean-2024-06-24.tar.bz2"_s)));
        QVERIFY(m_host.start(path(u"served"_s)));
    }

    // Download, the state it ends in, a second check, removal with its confirmation; and the
    // next dictation uses the new model without a restart.
    void settingsSectionInstallsAndRemoves()
    {
        const QString data = path(u"settings-data"_s);
        Scene scene(services(u"ok"_s, data));
        ModelDriver& driver = scene.driver;
        QQuickWindow* window = scene.settings();
        QVERIFY(window);
        QQuickItem* live = find(window, u"modelRow-ko-KR"_s);
        QVERIFY(live);
        QTRY_COMPARE(stateOf(live), u"설치되지 않음"_s);
        // The second pass's advice is left to this section while the live model is missing
        // too; it comes back once that is installed.
        driver.setSecondPassNotice(
            u"문장 부호 모델이 없습니다. 터미널에서 wordlark --install-models로 설치해 주세요."_s);
        QQuickItem* secondPass = find(window, u"secondPassNotice"_s);
        QVERIFY(secondPass);
        QTest::qWait(50);
        QVERIFY(!secondPass->isVisible());
        shoot(window, u"models-not-installed"_s);
        // What a screen reader is told while the keyboard stays on the button.
        QQuickItem* announcer = find(window, u"announcer"_s);
        QVERIFY(announcer);
        QStringList heard;
        connect(announcer, &QQuickItem::visibleChanged, this, [&] {
            if (announcer->isVisible())
                heard << announcer->property("message").toString();
        });

        QVERIFY(click(find(live, u"downloadModel"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(live), u"설치됨"_s, 60000);
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.constFirst(), live->property("title").toString() + u": 설치됨"_s);
        QVERIFY(QFile::exists(data + u"/wordlark/models/ko-KR/manifest.txt"_s));
        QVERIFY(!find(live, u"downloadModel"_s)->isVisible());
        QTRY_VERIFY(secondPass->isVisible());
        driver.setSecondPassNotice(QString());
        shoot(window, u"models-installed"_s);

        // Without a restart: a dictation of the tones now reads them.
        const QString tones = path(u"tones.wav"_s);
        QCOMPARE(TestSupport::tones(
                     tones, {u"gap:0.3"_s, u"low"_s, u"gap:0.8"_s, u"high"_s, u"gap:0.3"_s}),
                 QString());
        SherpaSpeechBackend::Services backendServices = SherpaSpeechBackend::defaultServices();
        backendServices.modelFolders = {data + u"/wordlark/models/ko-KR"_s};
        backendServices.secondPassFolders = {};
        auto backend = std::make_unique<SherpaSpeechBackend>(tones, backendServices);
        SherpaSpeechBackend* file = backend.get();
        SpeechTranscriber transcriber(std::move(backend), 2.0);
        QString result;
        file->onAudioFileEnded = [&] { transcriber.stop(); };
        transcriber.onFinish = [&](const QString& text, const std::optional<QString>&) {
            result = text;
        };
        QCOMPARE(transcriber.startOrExplain({}), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(result, u"하나 다섯"_s, 20000);

        // Checked again: still intact, which is not news.
        QVERIFY(click(find(live, u"checkModel"_s)));
        QTRY_COMPARE(stateOf(live), u"설치됨"_s);
        QTest::qWait(100);
        QCOMPARE(heard.size(), 1);

        // Removal asks once more.
        QVERIFY(click(find(live, u"removeModel"_s)));
        QTRY_VERIFY(find(live, u"confirmRemoval"_s)->isVisible());
        shoot(window, u"models-confirm-removal"_s);
        QVERIFY(QFile::exists(data + u"/wordlark/models/ko-KR/manifest.txt"_s));
        QVERIFY(click(find(live, u"confirmRemove"_s)));
        QTRY_COMPARE(stateOf(live), u"설치되지 않음"_s);
        QVERIFY(!QFileInfo::exists(data + u"/wordlark/models/ko-KR"_s));
        window->close();
    }

    // A catalog of the user's own without the archive's checksum: the settings window says that
    // what is downloaded will not be checked, before and while it is installed.
    void anUnpinnedArchiveIsSaidInTheSettingsWindow()
    {
        ModelInstaller::Services pinned = services(u"ok"_s, path(u"unpinned-data"_s));
        ModelInstaller::Services unpinned = pinned;
        unpinned.catalog =
            ModelCatalog::parse("ko-KR sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2 "
                                "https://models.example/ko-KR.tar.bz2 - - live 140000000 -\n",
                                u"the user's catalog"_s);
        QVERIFY(unpinned.catalog.isValid());
        for (const bool isPinned : {true, false}) {
            ModelLibrary library(std::make_unique<ModelInstaller>(isPinned ? pinned : unpinned),
                                 [](const QString&) { return QStringList(); });
            const QString detail =
                library.data(library.index(0), ModelLibrary::DetailRole).toString();
            QCOMPARE(detail.contains(u"SHA-256이 없어"_s), !isPinned);
        }
    }

    // A model the package installed for all users is in use: shown as installed, not this
    // user's to remove, and the panel offers no download for it.
    void aModelForAllUsersIsShownAsInstalled()
    {
        const QString shared = path(u"system/models/ko-KR"_s);
        TestSupport::writeModel(shared);
        Scene scene(
            services(u"ok"_s, path(u"user-data"_s)), false, false,
            [this](const QString& id) { return QStringList{path(u"system/models/"_s) + id}; });
        QTRY_VERIFY(!scene.library.liveModelMissing());
        QQuickWindow* window = scene.settings();
        QVERIFY(window);
        QQuickItem* live = find(window, u"modelRow-ko-KR"_s);
        QTRY_COMPARE(stateOf(live), u"설치됨 (모든 사용자)"_s);
        QVERIFY(!find(live, u"removeModel"_s)->isVisible());
        QVERIFY(!find(live, u"downloadModel"_s)->isVisible());
        QVERIFY(find(live, u"checkModel"_s)->isVisible());
        window->close();
    }

    // A download in progress shows how far it is in the section, the panel and the summary
    // the tray's tooltip shows; cancel leaves nothing installed.
    void progressIsShownAndCancelKeepsNothing()
    {
        const QString data = path(u"slow-data"_s);
        Scene scene(services(u"slow"_s, data));
        ModelLibrary& library = scene.library;
        QQuickWindow* panel = scene.panel();
        QVERIFY(panel);
        QTRY_VERIFY(library.liveModelMissing());
        QQuickItem* modelButton = find(panel, u"modelButton"_s);
        QVERIFY(modelButton);
        QTRY_VERIFY(modelButton->isVisible());
        QVERIFY(!find(panel, u"speakButton"_s)->isVisible());
        shoot(panel, u"panel-no-model"_s);

        QVERIFY(click(modelButton));
        QTRY_VERIFY_WITH_TIMEOUT(library.liveProgress() > 0.3, 20000);
        QVERIFY(library.progressSummary().startsWith(u"음성 인식 모델 내려받는 중"_s));
        QTRY_COMPARE(find(panel, u"notice"_s)->property("text").toString(),
                     library.progressSummary());
        QVERIFY(find(panel, u"cancelModelButton"_s)->isVisible());
        shoot(panel, u"panel-downloading"_s);

        QQuickWindow* settings = scene.settings();
        QVERIFY(settings);
        QQuickItem* live = find(settings, u"modelRow-ko-KR"_s);
        QTRY_VERIFY(stateOf(live).startsWith(u"내려받는 중"_s));
        QVERIFY(find(live, u"modelProgress"_s)->isVisible());
        shoot(settings, u"models-downloading"_s);

        // The panel's button fetched both models; each is cancelled on its own row.
        QVERIFY(click(find(live, u"cancelModel"_s)));
        QTRY_VERIFY(stateOf(live).contains(u"취소"_s));
        QQuickItem* second = find(settings, u"modelRow-ko-KR-offline"_s);
        QVERIFY(click(find(second, u"cancelModel"_s)));
        QTRY_VERIFY(!library.busy());
        QVERIFY(stateOf(second).contains(u"취소"_s));
        QVERIFY(!QFileInfo::exists(data + u"/wordlark/models/ko-KR"_s));
        QVERIFY(library.progressSummary().isEmpty());
        shoot(settings, u"models-cancelled"_s);
        settings->close();
    }

    // A download the server refuses (404) is said in the panel as a warning, with a button
    // that tries again; the tray's line says it too. The compact panel carries the download.
    void aFailedDownloadIsShownInThePanel()
    {
        const QString data = path(u"failing-data"_s);
        Scene scene(services(u"404"_s, data), true);
        ModelLibrary& library = scene.library;
        ModelDriver& driver = scene.driver;
        QQuickWindow* panel = scene.panel();
        QVERIFY(panel);
        QTRY_VERIFY(library.liveModelMissing());
        QQuickItem* status = find(panel, u"status"_s);
        QQuickItem* notice = find(panel, u"notice"_s);
        QQuickItem* noticeRow = find(panel, u"noticeRow"_s);
        QQuickItem* editor = find(panel, u"editor"_s);
        QVERIFY(status && notice && noticeRow && editor);
        // What to do, not a shortcut that does nothing.
        QVERIFY(!status->property("line").toString().contains(u"시작합니다"_s));
        QVERIFY(status->property("line").toString().contains(u"내려받아"_s));
        QVERIFY(editor->property("placeholderText").toString().contains(u"모델 내려받기"_s));
        QVERIFY(!find(noticeRow, u"warningIcon"_s)->isVisible());
        QCOMPARE(notice->property("color").value<QColor>().rgba(),
                 Theme::colours(false, false).secondary.rgba());

        QStringList& heard = listen(panel);
        QQuickItem* modelButton = find(panel, u"modelButton"_s);
        QVERIFY(click(modelButton));
        QTRY_VERIFY_WITH_TIMEOUT(library.liveFailed(), 20000);
        // Said to a screen reader too.
        QTRY_VERIFY(heard.contains(library.liveFailureSummary()));
        QTRY_VERIFY(!library.busy());
        QCOMPARE(notice->property("text").toString(), library.liveFailureSummary());
        // The tray's tooltip line says it too.
        QCOMPARE(library.trayLine(), library.liveFailureSummary());
        QVERIFY2(notice->property("text").toString().contains(u"서버에서 찾지 못했습니다"_s),
                 qPrintable(notice->property("text").toString()));
        QVERIFY(!notice->property("text").toString().contains(u"HTTP"_s));
        QVERIFY(find(noticeRow, u"warningIcon"_s)->isVisible());
        QCOMPARE(notice->property("color").value<QColor>().rgba(),
                 Theme::colours(false, false).warning.rgba());
        QVERIFY(modelButton->isVisible());
        QCOMPARE(modelButton->property("text").toString(), u"다시 시도"_s);
        QVERIFY(status->property("line").toString().contains(u"못했습니다"_s));
        shoot(panel, u"panel-download-failed"_s);
        // The shortcut without a model says why it cannot start, beside the button.
        driver.setStartFailure(int(TranscriberFailure::onDeviceUnsupported));
        driver.start();
        QCOMPARE(driver.model()->noticeCause(), AppModel::NoticeCause::ModelMissing);
        QVERIFY(notice->property("text").toString().contains(u"시작할 수 없습니다"_s));
        QVERIFY(find(noticeRow, u"warningIcon"_s)->isVisible());
        shoot(panel, u"panel-no-model-shortcut"_s);

        // The settings window says the same, in full and as a warning.
        QQuickWindow* settings = scene.settings();
        QVERIFY(settings);
        QQuickItem* live = find(settings, u"modelRow-ko-KR"_s);
        QTRY_VERIFY(stateOf(live).contains(u"서버에서 찾지 못했습니다"_s));
        QVERIFY(!stateOf(live).contains(u"그대로"_s));
        QVERIFY(find(live, u"warningIcon"_s)->isVisible());
        QCOMPARE(find(live, u"downloadModel"_s)->property("text").toString(), u"다시 시도"_s);
        shoot(settings, u"models-download-failed"_s);
        settings->close();

        setCompact(driver, true);
        QQuickItem* compactStatus = find(panel, u"compactStatus"_s);
        QTRY_VERIFY(compactStatus->isVisible());
        QCOMPARE(compactStatus->property("line").toString(),
                 u"음성 인식 모델을 내려받지 못했습니다"_s);
        QVERIFY(find(panel, u"compactModelButton"_s)->isVisible());
        QVERIFY(!find(panel, u"compactSpeakButton"_s)->isVisible());
        shoot(panel, u"panel-compact-download-failed"_s);
        panel->close();
    }

    // While the download runs, the compact panel shows how far it is, a press says the
    // download still runs, and once the model is installed no notice about it is left.
    void aPressDuringTheDownloadSaysSoAndGoesWithIt()
    {
        const QString data = path(u"compact-data"_s);
        Scene scene(services(u"slow"_s, data), true, true);
        ModelLibrary& library = scene.library;
        ModelDriver& driver = scene.driver;
        QQuickWindow* panel = scene.panel();
        QVERIFY(panel);
        QTRY_VERIFY(library.liveModelMissing());
        shoot(panel, u"panel-compact-no-model"_s);
        QVERIFY(click(find(panel, u"compactModelButton"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(library.liveProgress() > 0.3, 20000);
        QQuickItem* compactStatus = find(panel, u"compactStatus"_s);
        QTRY_COMPARE(compactStatus->property("line").toString(), library.progressSummary());
        QVERIFY(find(panel, u"compactCancelModelButton"_s)->isVisible());
        QCOMPARE(library.trayLine(), library.progressSummary());
        shoot(panel, u"panel-compact-downloading"_s);

        QStringList& heard = listen(panel);
        driver.setStartFailure(int(TranscriberFailure::onDeviceUnsupported));
        driver.start();
        QCOMPARE(driver.model()->noticeCause(), AppModel::NoticeCause::ModelDownloading);
        QVERIFY2(driver.model()->noticeText().contains(library.liveProgressText()),
                 qPrintable(driver.model()->noticeText()));
        QCOMPARE(driver.model()->noticeKind(), AppModel::NoticeKind::Tip);
        // The notice follows the progress, but is said once.
        for (const QString& step : {u"60% (1 KB / 2 KB)"_s, u"70% (1 KB / 2 KB)"_s}) {
            driver.model()->setSpeechModelState(true, step);
            QVERIFY(driver.model()->noticeText().contains(step));
        }
        QTest::qWait(300);
        QCOMPARE(heard.filter(u"아직 내려받고 있습니다"_s).size(), 1);
        // The full panel shows the download's own line meanwhile.
        setCompact(driver, false);
        QQuickItem* notice = find(panel, u"notice"_s);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->property("text").toString().contains(u"내려받고 있습니다"_s));
        shoot(panel, u"panel-press-during-download"_s);

        // Cancelled and installed from the archive instead: the notice is gone.
        library.cancelAll();
        QTRY_VERIFY(!library.busy());
        QVERIFY(!driver.model()->hasNotice());
        library.installFromFile(
            path(u"served/sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!library.liveModelMissing() && !library.busy(), 60000);
        QVERIFY(!driver.model()->hasNotice());
        QTRY_VERIFY(find(panel, u"speakButton"_s)->isVisible());
        QVERIFY(!notice->isVisible());
        panel->close();
    }
};

QTEST_MAIN(ModelSectionTest)
#include "tst_modelsection.moc"
