// Measures of the settings window's dictionary editor with a large dictionary, run by
// run-settings-benchmarks.sh on an X server. The model keeps its settings in a real
// preferences folder, as the program does, so saving costs what it costs on disk.
//
//   settings_benchmarks search [N] [ENTRIES]   one character typed into the search box →
//                                              the list's next frame, median of N (50)
//   settings_benchmarks edit [N] [ENTRIES]     one character typed into an entry's field:
//                                              main-thread time of the keystroke (save and
//                                              matcher rebuild included), median of N (50),
//                                              and the time until the edit is on disk
//   settings_benchmarks save [N] [ENTRIES]     one edit's save by the saver's store, encoding
//                                              alone and with the atomic write, for 1,000,
//                                              10,000 and 50,000 entries (or ENTRIES)
#include "AppModel.h"
#include "FilePreferencesStore.h"
#include "SettingsStore.h"
#include "SettingsWindow.h"
#include "TestMainLoop.h"
#include "UiTestSupport.h"
#include "WindowCoordinator.h"
#include "WordDictionary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// List delegates are visual children only, which findChild does not see.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The value below which `share` of the values lie (0.5: the median).
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, qsizetype(share * double(values.size())))];
}

double median(const QList<double>& values)
{
    return percentile(values, 0.5);
}

double p95(const QList<double>& values)
{
    return percentile(values, 0.95);
}

// Spoken forms like "단어 0042 가나": numbers make the search box's filter meaningful, the
// syllables make the matcher's work Korean.
DictionaryEntries largeDictionary(int count)
{
    static const QStringList syllables = {u"가"_s, u"나"_s, u"다"_s, u"라"_s, u"마"_s,
                                          u"바"_s, u"사"_s, u"아"_s, u"자"_s, u"차"_s};
    static const QStringList categories = {QString(), u"개발"_s, u"회의"_s, u"이름"_s};
    DictionaryEntries entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString spoken =
            u"단어 "_s + number + u' ' + syllables[i % 10] + syllables[(i / 10) % 10];
        entries.append(
            {QUuid::createUuid(), spoken, u"Word"_s + number, categories[i % categories.size()]});
    }
    return entries;
}

struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<FilePreferencesStore> preferences;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<WindowCoordinator> windows;
    SettingsWindow* window = nullptr;

    explicit Fixture(int entries)
    {
        preferences = std::make_unique<FilePreferencesStore>(folder.path());
        AppSettings settings;
        settings.dictionary = largeDictionary(entries);
        SettingsStore(*preferences).save(settings);
        model = std::make_unique<AppModel>(SettingsStore(*preferences), HistoryStore(*preferences),
                                           std::make_unique<UiTestSupport::FakeHotkeys>(),
                                           std::make_unique<UiTestSupport::FakeTranscriber>(),
                                           std::make_unique<UiTestSupport::FakeClipboard>());
        model->enableBackgroundWork(); // as the program runs it
        windows = std::make_unique<WindowCoordinator>(*model, *preferences,
                                                      std::make_shared<TestMainLoop>(), 2.0);
        windows->showSettings();
        window = static_cast<SettingsWindow*>(windows->settingsWindow());
        (void)QTest::qWaitForWindowExposed(window);
        QTest::qWait(300);
    }

    template <typename T = QQuickItem> T* item(const QString& name) const
    {
        return window->rootObject()->findChild<T*>(name);
    }

    // Milliseconds from `clock`'s start to the next frame on screen, -1 when none came. The
    // wait is a plain event loop, as the program's: QTest::qWaitFor sleeps 10 ms between its
    // passes, which would hold back a frame that is ready sooner.
    double untilNextFrame(const QElapsedTimer& clock) const
    {
        double at = -1;
        QEventLoop loop;
        const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            at = clock.nsecsElapsed() / 1e6;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit); // -1 tells of a missed frame
        loop.exec();
        QObject::disconnect(c);
        return at;
    }

    // Delivers one key press and release as the window system would, without running the
    // event loop in between: the time this takes is the keystroke's main-thread time.
    void type(char c) const
    {
        const Qt::Key key =
            c >= 'a' && c <= 'z' ? Qt::Key(Qt::Key_A + (c - 'a')) : Qt::Key(Qt::Key_0 + (c - '0'));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QLatin1Char(c)));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QLatin1Char(c)));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }

    void focus(QQuickItem* field) const
    {
        field->forceActiveFocus();
        QTest::qWait(50);
    }
};

int search(int keystrokes, int entries)
{
    Fixture f(entries);
    QQuickItem* field = f.item(u"searchField"_s);
    QObject* list = f.item(u"dictionary"_s)->property("list").value<QObject*>();
    if (!field || !list) {
        std::fprintf(stderr, "search field or list not found\n");
        return 1;
    }
    f.focus(field);
    // Each keystroke types one digit after "단어 0" into an empty box: the list narrows from
    // everything to a tenth, as a person's first characters do.
    QList<double> handled;
    QList<double> times;
    int missed = 0;
    for (int i = 0; i < keystrokes; ++i) {
        field->setProperty("text", u"단어 0"_s);
        list->setProperty("query", u"단어 0"_s);
        QTest::qWait(60);
        const int before = list->property("filteredCount").toInt();
        QElapsedTimer clock;
        clock.start();
        f.type(char('0' + i % 10));
        handled.append(clock.nsecsElapsed() / 1e6);
        const double frame = f.untilNextFrame(clock);
        if (frame < 0 || list->property("filteredCount").toInt() == before)
            ++missed;
        else
            times.append(frame);
    }
    // The search itself, for the record.
    WordDictionary::SearchIndex index;
    index.update(f.model->settings().dictionary);
    QList<double> filtering;
    for (int i = 0; i < keystrokes; ++i) {
        QElapsedTimer t;
        t.start();
        (void)index.filter(u"단어 0"_s + QLatin1Char(char('0' + i % 10)), std::nullopt);
        filtering.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("search: %d entries, one character → list on screen, of %lld: median %.1f ms, "
                "p95 %.1f ms (goal <= 8 ms), of which handling the key median %.1f ms, p95 "
                "%.1f ms, and searching the dictionary median %.2f ms; missed %d\n",
                entries, qsizetype(times.size()), median(times), p95(times), median(handled),
                p95(handled), median(filtering), missed);
    return missed == 0 ? 0 : 1;
}

int edit(int keystrokes, int entries)
{
    Fixture f(entries);
    QQuickItem* listView = f.item(u"entryList"_s);
    QQuickItem* field = findItem(listView, u"writtenField"_s);
    if (!field) {
        std::fprintf(stderr, "no entry field found\n");
        return 1;
    }
    f.focus(field);
    const QString path = f.preferences->folder() + u'/' + SettingsStore::key;
    QList<double> keystroke;
    QList<double> onDisk;
    QList<double> frames;
    for (int i = 0; i < keystrokes; ++i) {
        const char c = char('a' + i % 26);
        QElapsedTimer clock;
        clock.start();
        f.type(c);
        keystroke.append(clock.nsecsElapsed() / 1e6);
        frames.append(f.untilNextFrame(clock));
        // The edit counts as kept once the stored document has it (the typed text only grows,
        // so finding it finds this keystroke's save).
        // Looked for every 2 ms: QTest::qWaitFor would look only every 10 ms.
        const QByteArray typed = field->property("text").toString().toUtf8();
        const auto kept = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(typed);
        };
        while (!kept() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::usleep(2000);
        }
        onDisk.append(clock.nsecsElapsed() / 1e6);
        QTest::qWait(20);
    }
    // What one save and rebuild costs by itself, for the record.
    QList<double> encode, write, rebuild;
    const AppSettings settings = f.model->settings();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray bytes = SettingsStore::encode(settings);
        encode.append(t.nsecsElapsed() / 1e6);
        t.restart();
        (void)f.preferences->setData(SettingsStore::key, bytes);
        write.append(t.nsecsElapsed() / 1e6);
        t.restart();
        const WordDictionary::Matcher matcher(settings.dictionary);
        rebuild.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("edit parts, median of 10: encoding the whole document %.1f ms, atomic write "
                "%.1f ms, matcher %.1f ms\n",
                median(encode), median(write), median(rebuild));
    std::printf("edit: %d entries, one character typed into an entry, of %d: main-thread time "
                "of the keystroke median %.1f ms, p95 %.1f ms (goal <= 16 ms); next frame "
                "median %.1f ms, p95 %.1f ms; on disk median %.1f ms, p95 %.1f ms\n",
                entries, keystrokes, median(keystroke), p95(keystroke), median(frames), p95(frames),
                median(onDisk), p95(onDisk));
    return 0;
}

// One edit's save as the saver thread does it, for each dictionary size: the store has saved
// the dictionary before, then one entry's text grows by a character and it saves again. Into
// memory (the encoding alone) and into a real preferences folder (encoding and atomic write).
int save(int edits, const QList<int>& sizes)
{
    for (const int entries : sizes) {
        AppSettings settings;
        settings.dictionary = largeDictionary(entries);
        TestSupport::MemoryPreferences memory;
        QTemporaryDir folder;
        FilePreferencesStore files(folder.path());
        SettingsStore inMemory(memory);
        SettingsStore onDisk(files);
        QElapsedTimer first;
        first.start();
        (void)inMemory.save(settings); // nothing kept yet: every entry is encoded
        const double firstSave = first.nsecsElapsed() / 1e6;
        (void)onDisk.save(settings);
        QList<double> encoded, written;
        for (int i = 0; i < edits; ++i) {
            DictionaryEntry& e = settings.dictionary[(i * 7919) % entries];
            e.written += QLatin1Char(char('a' + i % 26));
            QElapsedTimer t;
            t.start();
            (void)inMemory.save(settings);
            encoded.append(t.nsecsElapsed() / 1e6);
            t.restart();
            (void)onDisk.save(settings);
            written.append(t.nsecsElapsed() / 1e6);
        }
        if (memory.values.value(SettingsStore::key) != SettingsStore::encode(settings)) {
            std::fprintf(stderr, "the saved document differs from the settings' encoding\n");
            return 1;
        }
        std::printf("save: %d entries (%lld bytes), one edit saved, of %d: encoding median %.2f "
                    "ms, p95 %.2f ms; encoding and atomic write median %.2f ms, p95 %.2f ms; "
                    "the first save's encoding %.2f ms\n",
                    entries, memory.values.value(SettingsStore::key).size(), edits, median(encoded),
                    p95(encoded), median(written), p95(written), firstSave);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int n = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const int entries = argc > 3 ? std::max(1, atoi(argv[3])) : 10000;
    if (what == u"search"_s)
        return search(n, entries);
    if (what == u"edit"_s)
        return edit(n, entries);
    if (what == u"save"_s)
        return save(n, argc > 3 ? QList<int>{entries} : QList<int>{1000, 10000, 50000});
    std::fprintf(stderr, "usage: settings_benchmarks search|edit|save [N] [ENTRIES]\n");
    return 2;
}
