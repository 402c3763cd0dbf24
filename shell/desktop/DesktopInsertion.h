#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The window system's part of inserting text at the user's cursor; the build picks the
// implementation (X11 through xcb and XTEST). Everything here runs on the main thread and costs
// a few round trips to the X server, except readSelections(), which waits for another program
// and runs on a worker thread.
namespace DesktopInsertion {

// The top-level window that has the keyboard.
struct Target {
    quint32 window = 0;
    // The class part of its WM_CLASS ("XTerm", "Gedit").
    QByteArray windowClass;
    // One of this program's own windows (or inside one).
    bool ours = false;
};

// Where the keyboard goes now; nothing when no application window has it (or no X display).
std::optional<Target> focusedWindow();

// Whether two windows belong to the same program (X client): a program asks for a selection
// from a window of its own, which need not be the one that has the keyboard.
bool sameClient(quint32 window, quint32 other);

// Whether any modifier key (Shift, Control, Alt, Super, …) is held down at the moment.
bool modifiersHeld();

// Presses and releases Shift+Insert as if typed, for whichever window has the keyboard.
// Modifiers still held are released first so that they cannot turn it into another key. False
// when the server cannot take synthetic keys (no XTEST) or the keyboard map lacks the keys.
bool sendPasteKey();

// One selection's contents as its owner offers them: (target name, bytes) pairs, such as
// ("UTF8_STRING", …) or ("image/png", …). `owned` is false when nobody held the selection;
// `complete` is false when something it offered could not be read (too large, or its owner did
// not answer in time), so that giving these contents back would lose the rest.
struct SelectionContents {
    bool owned = false;
    bool complete = true;
    QList<std::pair<QByteArray, QByteArray>> formats;
};

// Reads each of `selections` ("CLIPBOARD", "PRIMARY") from its owner over one connection of its
// own, giving up on formats that do not arrive within `budget` per selection. Call on a worker
// thread: the owner may be slow, and may be this very program.
QList<SelectionContents> readSelections(const QList<QByteArray>& selections,
                                        std::chrono::milliseconds budget);

// Sees the selection requests other programs send to this program's selections, so that the
// caller knows when a target has fetched a pasted text. Installed on the application's own X
// connection; reports every request for the contents of "CLIPBOARD" or "PRIMARY" (not for the
// list of formats) with the name of the selection and the window that asked.
class SelectionRequestWatch {
public:
    SelectionRequestWatch();
    ~SelectionRequestWatch();
    SelectionRequestWatch(const SelectionRequestWatch&) = delete;
    SelectionRequestWatch& operator=(const SelectionRequestWatch&) = delete;

    std::function<void(const QByteArray& selection, quint32 requestor)> onRequest;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace DesktopInsertion
