// Renders the real settings window in its states, in the light and the dark palette, as PNG
// files for a person to look at. Run by scripts/screenshots.
#include "HotkeyRecorder.h"
#include "InterfaceFont.h"
#include "SettingsWindow.h"
#include "SpeechNotices.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QQuickItem>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <functional>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

namespace {

struct Shot {
    const char* name;
    std::function<void(ModelDriver&, SettingsWindow&)> prepare;
};

QQuickItem* section(SettingsWindow& w)
{
    return w.rootObject()->findChild<QQuickItem*>(u"dictionary"_s);
}

void addEntries(AppModel& model)
{
    // Added in reverse: the list shows the last one first.
    model.addDictionaryEntry(u"김 부장"_s, u"김부장"_s, QString());
    model.addDictionaryEntry(u"쿠버네티스"_s, u"Kubernetes"_s, u"개발"_s);
    model.addDictionaryEntry(u"회의록"_s, u"회의록"_s, u"회의"_s);
    model.addDictionaryEntry(u"깃랩"_s, u"GitLab"_s, u"개발"_s);
}

void addShadowed(AppModel& model)
{
    AppSettings s = model.settings();
    s.dictionary.append({QUuid::createUuid(), u"깃 랩"_s, u"Gitlab"_s, u"개발"_s});
    model.setSettings(s);
}

// Presses Tab until the keyboard is on `name`: an object name, a switch's row, or "entry" for a
// row of the dictionary list.
void tabTo(SettingsWindow& w, const QString& name)
{
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(&w, Qt::Key_Tab);
        const QQuickItem* item = w.activeFocusItem();
        if (!item)
            continue;
        const QString at = item->objectName() == u"switch"_s && item->parentItem()
                               ? item->parentItem()->objectName()
                           : item->property("entryId").isValid() ? u"entry"_s
                                                                 : item->objectName();
        if (at == name)
            return;
    }
}

// Opens the microphone menu once the sound server's sources are listed (the screenshot tools
// load a few virtual ones when they have a sound server).
void openMicrophones(SettingsWindow& w)
{
    auto* row = w.rootObject()->findChild<QQuickItem*>(u"microphoneRow"_s);
    QObject* list = row->property("microphones").value<QObject*>();
    for (int i = 0; i < 30 && list->property("count").toInt() < 3; ++i)
        QTest::qWait(100);
    auto* button = w.rootObject()->findChild<QQuickItem*>(u"microphoneButton"_s);
    QMetaObject::invokeMethod(button, "clicked");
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

    const QList<Shot> shots = {
        {"default", [](ModelDriver&, SettingsWindow&) {}},
        {"recording", [](ModelDriver&, SettingsWindow& w) { w.recorder()->start(); }},
        {"rejected",
         [](ModelDriver&, SettingsWindow& w) {
             w.recorder()->start();
             w.recorder()->handle(0, {});
         }},
        {"warning",
         [](ModelDriver& d, SettingsWindow&) {
             d.setShortcut(0, 4);
             d.model()->setHotkeyRegistered(false);
         }},
        {"wayland-command",
         [](ModelDriver& d, SettingsWindow&) {
             d.setHotkeyRoute(int(AppModel::HotkeyRoute::Unavailable), QString(), false);
         }},
        {"wayland-portal",
         [](ModelDriver& d, SettingsWindow&) {
             d.setShortcut(40, 4 | 2);
             d.setHotkeyRoute(int(AppModel::HotkeyRoute::DesktopService), u"Ctrl+Alt+K"_s, true);
         }},
        {"second-pass-notice",
         [](ModelDriver& d, SettingsWindow&) {
             d.setSecondPassNotice(SpeechNotices::secondPassNotice(std::nullopt));
         }},
        {"entries",
         [](ModelDriver& d, SettingsWindow&) {
             d.setShortcut(0, 4 | 8);
             addEntries(*d.model());
             addShadowed(*d.model());
         }},
        {"filtered",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             section(w)->property("list").value<QObject*>()->setProperty("categoryFilter",
                                                                         u"개발"_s);
         }},
        {"duplicate",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             section(w)->setProperty("spoken", u"Git Lab"_s);
             section(w)->setProperty("spoken", u"깃 랩"_s);
             section(w)->setProperty("written", u"GitLab"_s);
         }},
        {"import-report",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             const QVariantMap answer{
                 {u"ok"_s, true},
                 {u"text"_s, u"2개를 추가했습니다. 2개는 건너뛰었습니다: 3행: 이미 있는 표현, "
                             u"5행: 말하는 표현이 비어 있음"_s}};
             QMetaObject::invokeMethod(section(w), "showTransfer",
                                       Q_ARG(QVariant, QVariant(answer)));
         }},
        // Where the keyboard is: the ring on a switch that is on, and on a row of the list.
        {"keyboard-switch",
         [](ModelDriver& d, SettingsWindow& w) {
             AppSettings s = d.model()->settings();
             s.autoCopy = true;
             d.model()->setSettings(s);
             tabTo(w, u"autoCopyRow"_s);
         }},
        {"keyboard-entry",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             tabTo(w, u"entry"_s);
             QTest::keyClick(&w, Qt::Key_Down);
         }},
        {"keyboard-field",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             tabTo(w, u"spokenInput"_s);
         }},
        {"microphone-list", [](ModelDriver&, SettingsWindow& w) { openMicrophones(w); }},
        {"microphone-missing",
         [](ModelDriver& d, SettingsWindow& w) {
             d.setMicrophone(u"alsa_input.usb-Logitech_H390-00.analog-stereo"_s,
                             u"Logitech H390 헤드셋"_s);
             openMicrophones(w);
         }},
        // Long forms keep both fields as wide as ever; an empty written form is explained; a
        // category typed in the add row offers to stay.
        {"long-spoken",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             d.model()->addDictionaryEntry(u"음"_s, QString(), QString());
             d.model()->addDictionaryEntry(u"쿠버네티스 클러스터 오토스케일러 설정 파일"_s,
                                           u"cluster-autoscaler.yaml"_s, u"개발"_s);
             section(w)->setProperty("spoken",
                                     u"아주 긴 말하는 표현을 입력해도 옆 칸은 그대로입니다"_s);
             section(w)->setProperty("category", u"개발"_s);
             // The dictionary in view, also when a large font makes the form scroll.
             QObject* scroller = w.rootObject()->findChild<QObject*>(u"scroller"_s);
             QTest::qWait(100);
             scroller->setProperty("contentY",
                                   std::max(0.0, scroller->property("contentHeight").toDouble() -
                                                     scroller->property("height").toDouble()));
         }},
        // The commands behind the spoken-punctuation switch, as its help button shows them.
        {"punctuation-help",
         [](ModelDriver&, SettingsWindow& w) {
             tabTo(w, u"helpButton"_s);
             QTest::keyClick(&w, Qt::Key_Space);
         }},
        {"no-match",
         [](ModelDriver& d, SettingsWindow& w) {
             addEntries(*d.model());
             section(w)->property("list").value<QObject*>()->setProperty("query", u"도커"_s);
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
            windows.showSettings();
            auto* window = static_cast<SettingsWindow*>(windows.settingsWindow());
            if (!QTest::qWaitForWindowExposed(window))
                ++failures;
            shot.prepare(driver, *window);
            QTest::qWait(400);
            QImage image = window->grabWindow();
            // A tip is a window of its own: take the screen under the window and the tip.
            QRect tips;
            for (const QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->inherits("QTipLabel"))
                    tips |= widget->frameGeometry();
            if (!tips.isEmpty())
                image = window->screen()
                            ->grabWindow(0, 0, 0, -1, -1)
                            .copy(window->geometry() | tips)
                            .toImage();
            const QString path =
                out + u"/settings-"_s + QLatin1String(shot.name) + suffix + u".png"_s;
            if (!image.save(path))
                ++failures;
            window->close();
        }
    }
    return failures == 0 ? 0 : 1;
}
