import QtQuick
import Wordlark

// Tells a screen reader what happens in the panel while the user's keyboard is in another
// window: a dictation starting, its result with what was done with it, a copy, a failure.
// Qt 6.4 has no announcement event, and screen readers speak a changed name only for the object
// with the focus; a notification that appears is read wherever the focus is. So each message
// is this notification appearing again under a new name.
Item {
    id: announcer
    // The panel's DictationView.
    required property Item view

    // The message last said; empty until the first.
    property string message: ""
    // Messages of one turn of the event loop, said together.
    property var pending: []
    // A dictation is under way: its end is said with its result.
    property bool dictating: false
    // The result is about to be said; notices set along with it are part of it.
    property bool resultPending: false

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
    function sayResult() {
        resultPending = false
        const model = view.model
        if (model.text !== "")
            say("받아쓴 글: " + model.text.replace(/\n+/g, " "))
        if (model.hasNotice)
            say(model.notice)
    }

    Connections {
        target: announcer.view
        function onPhaseChanged() {
            const phase = announcer.view.phase
            if (phase === AppModel.Listening) {
                announcer.dictating = true
                announcer.say(announcer.view.statusName(phase, false, ""))
            } else if (phase === AppModel.Idle && announcer.dictating) {
                announcer.dictating = false
                announcer.resultPending = true
                // The result, the history and the notices are all set once this turn ends.
                Qt.callLater(announcer.sayResult)
            }
        }
    }
    Connections {
        target: announcer.view.model
        // Failures, a refused insert, a copy: whenever they come, unless the result says them.
        function onNoticeChanged() {
            if (!announcer.resultPending && announcer.view.model.hasNotice)
                announcer.say(announcer.view.model.notice)
        }
    }
}
