// Renders the real panel in every state, and the tray menu, in the light and the dark
// palette, as PNG files for a person to look at. Run by scripts/screenshots.
#include "DictationPanel.h"
#include "InterfaceFont.h"
#include "ModelInstaller.h"
#include "ModelLibrary.h"
#include "SpeechNotices.h"
#include "StatusMenu.h"
#include "TestMainLoop.h"
#include "TranscriberFailure.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPalette>
#include <QQuickItem>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

namespace {

// Shows the panel with the keyboard, as after a click, and presses Tab `count` times.
void pressTabs(WindowCoordinator& w, int count)
{
    w.showPanel();
    if (!QTest::qWaitForWindowExposed(w.panel()))
        qWarning("the panel was not shown");
    QTest::qWait(100);
    if (QQuickItem* view = w.panel()->rootObject())
        view->forceActiveFocus();
    for (int i = 0; i < count; ++i)
        QTest::keyClick(w.panel(), Qt::Key_Tab);
}

struct Shot {
    const char* name;
    std::function<void(ModelDriver&, WindowCoordinator&)> prepare;
};

void setCompact(AppModel& model, bool on)
{
    AppSettings s = model.settings();
    s.compactPanel = on;
    model.setSettings(s);
}

void fillHistory(ModelDriver& d)
{
    d.dictate(u"오늘 회의는 세 시에 시작합니다. 자료는 깃랩 위키에 올려 두었습니다."_s);
    d.dictate(u"장보기 목록: 우유, 달걀, 사과 다섯 개"_s);
    d.dictate(u"다음 주 월요일까지 보고서 초안을 보내 주세요.\n검토 후에 다시 연락드리겠습니다."_s);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    // One typeface for Latin and Hangul, as the program picks it.
    QApplication::setFont(InterfaceFont::chosen(QApplication::font()));
    // At a larger desktop font with --font-points N.
    const UiTestSupport::ScreenshotArguments arguments =
        UiTestSupport::screenshotArguments(QCoreApplication::arguments());
    const QString out = arguments.folder;
    QDir().mkpath(out);
    const QPalette light = QApplication::palette();

    QTemporaryDir soundBin;
    {
        QFile program(soundBin.filePath(u"pavucontrol"_s));
        if (program.open(QIODevice::WriteOnly)) {
            program.write("#!/bin/sh\n");
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // The shipped catalog with nothing installed: the panel's no-model state.
    QTemporaryDir modelData;
    ModelInstaller::Services modelServices = ModelInstaller::defaultServices();
    modelServices.modelsRoot = modelData.filePath(u"models"_s);
    modelServices.downloadFolder = modelData.filePath(u"downloads"_s);
    ModelLibrary noModels(std::make_unique<ModelInstaller>(modelServices),
                          [](const QString&) { return QStringList(); });
    const auto withoutModel = [&noModels](ModelDriver& d, WindowCoordinator& w) {
        noModels.keepInformed(*d.model());
        w.setModelLibrary(&noModels);
        for (int i = 0; i < 100 && !noModels.liveModelMissing(); ++i)
            QTest::qWait(20);
    };
    const QList<Shot> shots = {
        {"idle-empty", [](ModelDriver&, WindowCoordinator&) {}},
        {"starting", [](ModelDriver& d, WindowCoordinator&) { d.beginStarting(); }},
        {"listening",
         [](ModelDriver& d, WindowCoordinator&) {
             d.start();
             d.partial(u"안녕하세요, 오늘은 받아쓰기 창이 제대로 보이는지 확인하고 있습니다. "
                       u"말하는 동안 새 글자가 아래쪽에 계속 나타나야 합니다"_s);
             d.level(0.7);
         }},
        // Two sentences the second pass has read, and the live words after them.
        {"listening-provisional",
         [](ModelDriver& d, WindowCoordinator&) {
             d.start();
             d.partialWithSettled(u"안녕하세요. 오늘은 받아쓰기 창이 제대로 보이는지 확인하고 "
                                  u"있습니다."_s,
                                  u"말하는 동안 새 글자가 아래쪽에 계속 나타나야"_s);
             d.level(0.7);
         }},
        // A shortcut whose last key is read with a final consonant (엠): "…M을 눌러".
        {"idle-shortcut-consonant",
         [](ModelDriver& d, WindowCoordinator&) {
             d.setShortcut(46, HotkeyModifiers::Control | HotkeyModifiers::Option);
         }},
        // The chosen microphone is not connected: the default one records, and the panel says so.
        {"listening-fallback",
         [](ModelDriver& d, WindowCoordinator&) {
             d.start();
             d.inputFallback(SpeechNotices::inputFallbackNotice(u"Logitech H390 헤드셋"_s));
             d.partial(u"회의 내용을 정리하겠습니다"_s);
             d.level(0.5);
         }},
        {"finishing",
         [](ModelDriver& d, WindowCoordinator&) {
             d.start();
             d.partial(u"마지막 문장을 정리하는 중입니다"_s);
             d.stop();
         }},
        {"result-notice",
         [](ModelDriver& d, WindowCoordinator&) {
             d.dictate(u"회의록을 정리해서 팀 채널에 올려 주세요."_s);
             d.model()->copy();
         }},
        // The result copied, then an older saved dictation: the clipboard holds that one, so
        // the result has no "copied" under it.
        {"result-after-older-copy",
         [](ModelDriver& d, WindowCoordinator&) {
             d.dictate(u"어제 회의 내용을 정리한 글입니다."_s);
             d.dictate(u"회의록을 정리해서 팀 채널에 올려 주세요."_s);
             d.model()->copy();
             d.model()->copyHistory(d.model()->history().entries().at(1).id);
         }},
        {"no-result",
         [](ModelDriver& d, WindowCoordinator&) {
             d.start();
             d.stop();
             d.finish(QString());
         }},
        // A failure as a warning, with the desktop's sound settings a click away (a stand-in
        // program on the search path).
        {"no-microphone",
         [&soundBin](ModelDriver& d, WindowCoordinator& w) {
             if (QObject* sound =
                     w.panel()->rootObject()->property("soundSettings").value<QObject*>())
                 sound->setProperty("searchPath", QStringList{soundBin.path()});
             d.setStartFailure(int(TranscriberFailure::noMicrophone));
             d.start();
         }},
        {"no-model", withoutModel},
        // The shortcut pressed without a model: why it cannot start.
        {"no-model-shortcut",
         [&withoutModel](ModelDriver& d, WindowCoordinator& w) {
             withoutModel(d, w);
             d.setStartFailure(int(TranscriberFailure::onDeviceUnsupported));
             d.start();
         }},
        {"compact-no-model",
         [&withoutModel](ModelDriver& d, WindowCoordinator& w) {
             withoutModel(d, w);
             setCompact(*d.model(), true);
         }},
        {"history",
         [](ModelDriver& d, WindowCoordinator& w) {
             fillHistory(d);
             w.showHistory();
         }},
        {"history-empty", [](ModelDriver&, WindowCoordinator& w) { w.showHistory(); }},
        {"history-confirm",
         [](ModelDriver& d, WindowCoordinator& w) {
             fillHistory(d);
             w.showHistory();
             QMetaObject::invokeMethod(w.panel()->rootObject(), "pressClear");
         }},
        // Where the keyboard is once the panel has it: on the copy button, on a saved dictation.
        {"keyboard-copy",
         [](ModelDriver& d, WindowCoordinator& w) {
             d.dictate(u"회의록을 정리해서 팀 채널에 올려 주세요."_s);
             pressTabs(w, 7);
         }},
        {"keyboard-history",
         [](ModelDriver& d, WindowCoordinator& w) {
             fillHistory(d);
             w.showHistory();
             pressTabs(w, 5);
             QTest::keyClick(w.panel(), Qt::Key_Down);
         }},
        {"compact-idle", [](ModelDriver& d, WindowCoordinator&) { setCompact(*d.model(), true); }},
        {"compact-listening",
         [](ModelDriver& d, WindowCoordinator&) {
             setCompact(*d.model(), true);
             d.start();
             d.partial(u"첫째 줄입니다\n둘째 줄에서 말이 계속 이어지고 있습니다 마지막 단어"_s);
             d.level(0.5);
         }},
        {"compact-result",
         [](ModelDriver& d, WindowCoordinator&) {
             setCompact(*d.model(), true);
             d.dictate(u"짧은 결과 문장입니다."_s);
         }},
    };

    int failures = 0;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? UiTestSupport::darkPalette() : light);
        const QString suffix = arguments.fontSuffix + (dark ? u"-dark"_s : u"-light"_s);
        for (const Shot& shot : shots) {
            ModelDriver driver;
            auto loop = std::make_shared<TestMainLoop>();
            WindowCoordinator windows(*driver.model(), driver.preferences(), loop, 2.0);
            driver.model()->onStarted = [&] { windows.showPanel(); };
            driver.model()->onResultReady = [&] { windows.showPanel(); };
            windows.showPanel();
            shot.prepare(driver, windows);
            windows.showPanel();
            if (!QTest::qWaitForWindowExposed(windows.panel()))
                ++failures;
            // Let animations (level bars, pressed states) settle.
            QTest::qWait(400);
            const QImage image = windows.panel()->grabWindow();
            const QString path = out + u"/panel-"_s + QLatin1String(shot.name) + suffix + u".png"_s;
            if (!image.save(path))
                ++failures;
        }

        // The tray menu, opened as the tray would, with its history submenu.
        ModelDriver driver;
        fillHistory(driver);
        QMenu menu;
        StatusMenu::populate(menu, *driver.model(), {},
                             QApplication::palette().color(QPalette::WindowText));
        menu.popup(QPoint(700, 40));
        QTest::qWait(300);
        QMenu* history = menu.actions().at(2)->menu();
        menu.setActiveAction(menu.actions().at(2));
        history->popup(
            QPoint(700 + menu.width(), 40 + menu.actionGeometry(menu.actions().at(2)).y()));
        QTest::qWait(300);
        if (!menu.grab().save(out + u"/tray-menu"_s + suffix + u".png"_s))
            ++failures;
        if (!history->grab().save(out + u"/tray-history"_s + suffix + u".png"_s))
            ++failures;
        history->hide();
        menu.hide();
    }
    return failures == 0 ? 0 : 1;
}
