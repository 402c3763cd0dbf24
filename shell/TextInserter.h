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
// What the clipboard and the primary selection held before comes back once the target has
// fetched the text (or after a time limit), unless the user asked for the text to stay or
// something else took the selection meanwhile.
class TextInserter final : public TextInserting {
public:
    enum class Route { KeyEvents, DesktopService };

    static QString noTargetMessage();
    static QString noKeyEventsMessage();
    static QString noClipboardMessage();
    static QString desktopRefusesMessage();
    static QString desktopFailedMessage(const QString& detail);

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
    // A target that never asks (it ignored the key) does not keep the user's clipboard away.
    static constexpr int restoreTimeoutMs = 3000;
    static constexpr std::chrono::milliseconds snapshotBudget{1000};

private:
    struct Saved {
        DesktopInsertion::SelectionContents clipboard;
        DesktopInsertion::SelectionContents primary;
    };
    struct Pending {
        QString text;
        bool keepOnClipboard = false;
        Done done;
    };

    void snapshotThenPaste(Pending pending);
    void paste(Pending pending, Saved saved);
    void waitForModifiersThenSend(Pending pending, int waited);
    void sendThroughPortal(Pending pending);
    void putOnSelections(const QString& text);
    void putOnClipboardOnly(const QString& text);
    void expectRequests(bool keepOnClipboard);
    void restore();
    void finish(Done& done, const std::optional<QString>& failure);

    std::unique_ptr<RemoteDesktopPortal> m_portal;
    DesktopInsertion::SelectionRequestWatch m_requests;
    // What the selections held before our text, while it is waiting to come back.
    std::optional<Saved> m_saved;
    bool m_restoreClipboard = false;
    const QMimeData* m_ourClipboard = nullptr;
    const QMimeData* m_ourPrimary = nullptr;
    bool m_awaitingRequests = false;
    QTimer m_restoreTimer;
    quint64 m_generation = 0;
    bool m_toldDesktopRefuses = false;
    // Deferred calls are bound to this object, so none runs after the inserter is gone.
    QObject m_context;
};
