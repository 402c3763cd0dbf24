#pragma once

#include <QPalette>

#include "AppModel.h"
#include "FakeClipboard.h"
#include "FakeHotkeys.h"
#include "FakeTranscriber.h"
#include "MemoryPreferences.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QQuickItem;

// A real AppModel in view and window tests, on preferences in memory, a transcriber whose
// permission answer and results the test gives, and a clipboard that remembers.
namespace UiTestSupport {

using TestSupport::FakeClipboard;
using TestSupport::FakeHotkeys;
using TestSupport::FakeTranscriber;
using TestSupport::MemoryPreferences;

// Drives a real model through its phases the way the transcriber would.
class ModelDriver : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel* model READ model NOTIFY modelChanged)
    Q_PROPERTY(QString clipboardText READ clipboardText)
public:
    explicit ModelDriver(QObject* parent = nullptr);
    ~ModelDriver() override;

    AppModel* model() const { return m_model.get(); }
    QString clipboardText() const { return m_clipboard ? m_clipboard->text : QString(); }
    MemoryPreferences& preferences() { return *m_preferences; }

    // A fresh model on fresh preferences.
    Q_INVOKABLE AppModel* reset();
    // Idle → starting (permission question open).
    Q_INVOKABLE void beginStarting();
    // Starting → listening (permission granted, session started).
    Q_INVOKABLE void grant();
    // Idle → listening.
    Q_INVOKABLE void start();
    Q_INVOKABLE void partial(const QString& text);
    // A partial whose finished sentences are `settled`, followed by one space and `live`.
    Q_INVOKABLE void partialWithSettled(const QString& settled, const QString& live);
    Q_INVOKABLE void level(double value);
    // Listening → finishing.
    Q_INVOKABLE void stop();
    // The session's final text (from listening or finishing) → idle.
    Q_INVOKABLE void finish(const QString& text);
    // A whole dictation that ends with `text`.
    Q_INVOKABLE void dictate(const QString& text);
    // Why results come without punctuation, as the recognizer would say it; empty: none.
    Q_INVOKABLE void setSecondPassNotice(const QString& text);
    // Why the next starts fail (a TranscriberFailure), or -1: they succeed.
    Q_INVOKABLE void setStartFailure(int failure);
    Q_INVOKABLE void setShortcut(int keyCode, int modifiers);
    // The microphone in the settings, by the sound server's name; empty for the default.
    Q_INVOKABLE void setMicrophone(const QString& source, const QString& description);
    Q_INVOKABLE QString microphoneSource() const;
    // The recorder's report that the chosen microphone is missing and the default one records.
    Q_INVOKABLE void inputFallback(const QString& message);
    // How the shortcut reaches the program, as the desktop would report it; `route` is an
    // AppModel.HotkeyRoute.
    Q_INVOKABLE void setHotkeyRoute(int route, const QString& trigger, bool registered);
    // What the desktop's clipboard holds now.
    Q_INVOKABLE QString systemClipboardText() const;

Q_SIGNALS:
    void modelChanged();

private:
    std::unique_ptr<MemoryPreferences> m_preferences;
    FakeTranscriber* m_transcriber = nullptr;
    FakeClipboard* m_clipboard = nullptr;
    FakeHotkeys* m_hotkeys = nullptr;
    std::unique_ptr<AppModel> m_model;
};

// A dark desktop palette, for pictures of the views in dark mode.
QPalette darkPalette();

// The screenshot tools' command line: [FOLDER] [--font-points N]. A font size is made the
// application's, as a desktop's font setting would, and is named in the pictures' names.
struct ScreenshotArguments {
    QString folder;
    // "-15pt", or empty at the usual font.
    QString fontSuffix;
};
ScreenshotArguments screenshotArguments(const QStringList& arguments);

// The desktop's font size as the views see it, and whether their texts still fit.
class FontDriver : public QObject {
    Q_OBJECT
public:
    ~FontDriver() override;
    // The application font at `points`, as a desktop's font setting makes it.
    Q_INVOKABLE void setPointSize(double points);
    // The font from before the first setPointSize().
    Q_INVOKABLE void restore();
    // The visible texts under `root` that do not fit, one line each: cut short (elided, or
    // fewer lines than they have), wider than their own box, or reaching out of an item that
    // holds them (vertically only up to a scrolling area, whose content runs on). Empty when
    // everything fits.
    Q_INVOKABLE QStringList clippedTexts(QQuickItem* root) const;
    // The same, once the layout under `root` has settled: a new font or state is laid out over
    // several polishes and frames, and a look in between sees texts in boxes not yet grown.
    Q_INVOKABLE QStringList settledClippedTexts(QQuickItem* root) const;

private:
    std::optional<QFont> m_original;
};

// A model on real files whose settings cannot be written between block() and unblock(): a
// folder stands where the file goes.
class BlockedStorage : public QObject {
    Q_OBJECT
public:
    BlockedStorage();
    ~BlockedStorage() override;
    Q_INVOKABLE AppModel* model();
    Q_INVOKABLE QString path() const;
    Q_INVOKABLE void block();
    Q_INVOKABLE void unblock();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<AppModel> m_model;
};

} // namespace UiTestSupport
