import QtQuick
import Wordlark

// Tells a screen reader something that happened away from the control it is on: a dictation
// starting or ending while the user types elsewhere, an import's outcome, a refused shortcut.
// Qt 6.4 has no announcement event, and screen readers speak a changed name only for the object
// with the focus; a notification that appears is read wherever the focus is. So each message
// is this notification appearing again under a new name.
Item {
    id: announcer

    // The message last said; empty until the first.
    property string message: ""
    // Messages of one turn of the event loop, said together.
    property var pending: []

    width: 0
    height: 0
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: message

    function say(text) {
        if (text === "" || pending.indexOf(text) >= 0)
            return
        pending.push(text)
        if (pending.length === 1)
            Qt.callLater(flush)
    }
    // Parts run on as sentences: a part that does not end a sentence gets a full stop.
    function joined(parts) {
        let text = ""
        for (const part of parts) {
            if (text !== "")
                text += /[.?!…]$/.test(text) ? " " : ". "
            text += part
        }
        return text
    }
    function flush() {
        const text = joined(pending)
        pending = []
        if (text === "")
            return
        // Hidden first, so that the same words said twice are heard twice.
        visible = false
        message = text
        visible = true
    }
}
