#pragma once

#include "DesktopInsertion.h"
#include "TextInserting.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QMimeData;
class RemoteDesktopPortal;

// Inserts a result by pasting it: the text goes on the clipboard and the primary selection,
// then Shift+Insert goes to the window that has the keyboard — one key that pastes the
// clipboard in Qt, GTK, browsers and office programs and the primary selection in terminals,
// and that no input method turns into Hangul. Typing the text key by key would not survive
// Korean input methods. In an X11 session the key is sent through XTEST; in a Wayland session,
// where XTEST reaches only X11 programs, through the desktop's remote-desktop portal, and where
// the desktop has none the text stays on the clipboard for the user to paste.
//
// What is pasted never holds a line break or a control character: a terminal would take a line
// break as Return and run what was dictated so far. The history and, with auto-copy, the
// clipboard keep the result as it is.
//
// The keys go only to the window that had the keyboard when the result arrived: if another one
// has it by the time they would be sent, nothing is inserted.
//
// What the clipboard and the primary selection held before comes back once the target itself
// has fetched the text (or after a time limit long enough for a slow target), unless the user
// asked for the text to stay or something else took the selection meanwhile. Contents that
// could not be copied first are never replaced: the result is then not inserted.
class TextInserter final : public TextInserting {
public:
    enum class Route { KeyEvents, DesktopService };

    static QString noTargetMessage();
    static QString noKeyEventsMessage();
    static QString noClipboardMessage();
    static QString desktopRefusesMessage();
    static QString desktopFailedMessage(const QString& detail);
    static QString targetChangedMessage();
    static QString clipboardNotKeptMessage();
    static QString desktopAskedMessage();

    // The text as it is pasted: each line break (and a tab) becomes a space, other control
    // characters are left out.
    static QString forPasting(const QString& text);

    // Decides by the session this process runs in; the portal is asked on the session bus.
    TextInserter();
    // Always through the portal, asked on `portalBus`.
    explicit TextInserter(const QDBusConnection& portalBus);
    ~TextInserter() override;

    TextInserter(const TextInserter&) = delete;
    TextInserter& operator=(const TextInserter&) = delete;

    void insert(const QString& text, bool keepOnClipboard, Done done) override;

    Route route() const { return m_portal ? Route::DesktopService : Route::KeyEvents; }

    // How long modifiers still held from the shortcut may delay the paste key. Long enough for
    // any hand: a synthetic release of a key held on the real keyboard does not always take
    // (the server keeps it down while that keyboard holds it).
    static constexpr int modifierWaitMs = 2000;
    // After the target asked for the text: room for its further requests before restoring.
    static constexpr int restoreGraceMs = 150;
    // A target that never asks (it ignored the key) does not keep the user's clipboard away;
    // through the desktop's portal, where the asking program cannot be told apart from a
    // clipboard history, this is when the contents come back.
    static constexpr int restoreTimeoutMs = 3000;
    static constexpr std::chrono::milliseconds snapshotBudget{1000};
    // Setting up the desktop's remote-desktop session took this long: the desktop asked the
    // user, whose answer moved the keyboard, so no keys are sent this time.
    static constexpr int desktopAskedMs = 1000;

private:
    struct Saved {
        DesktopInsertion::SelectionContents clipboard;
        DesktopInsertion::SelectionContents primary;
    };
    struct Pending {
        QString text;   // the result as it is
        QString pasted; // what the target gets
        bool keepOnClipboard = false;
        Done done;
        // The window that had the keyboard when the result arrived (X11).
        std::optional<quint32> target;
    };

    void snapshotThenPaste(Pending pending);
    void paste(Pending pending, Saved saved);
    void waitForModifiersThenSend(Pending pending, int waited);
    void sendThroughPortal(Pending pending);
    void putOnSelections(const QString& text);
    void putOnClipboardOnly(const QString& text);
    void expectRequests(const Pending& pending);
    void restore();
    void finish(Done& done, const std::optional<QString>& failure);

    std::unique_ptr<RemoteDesktopPortal> m_portal;
    DesktopInsertion::SelectionRequestWatch m_requests;
    // What the selections held before our text, while it is waiting to come back.
    std::optional<Saved> m_saved;
    bool m_restoreClipboard = false;
    // What the clipboard holds once the paste is done, instead of the earlier contents.
    std::optional<QString> m_keepText;
    // Only this program's requests mean the target fetched the text; none: only the time limit.
    std::optional<quint32> m_requestsFrom;
    const QMimeData* m_ourClipboard = nullptr;
    const QMimeData* m_ourPrimary = nullptr;
    bool m_awaitingRequests = false;
    QTimer m_restoreTimer;
    quint64 m_generation = 0;
    bool m_toldDesktopRefuses = false;
    // Deferred calls are bound to this object, so none runs after the inserter is gone.
    QObject m_context;
};
