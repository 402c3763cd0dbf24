import QtQuick
import Wordlark

// The panel's announcements: a dictation starting, its result with what was done with it (the
// copy, or why nothing was recognised), and notices that come later (a refused insert).
Announcer {
    id: announcer
    // The panel's DictationView.
    required property Item view

    // A dictation is under way: its end is said with its result.
    property bool dictating: false
    // The result is about to be said; notices set along with it are part of it.
    property bool resultPending: false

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
            const model = announcer.view.model
            // A notice that follows a download's progress is said once, not at every step.
            const following = model.hasNotice && model.noticeCause === AppModel.ModelDownloading
            const again = following && announcer.followingDownload
            announcer.followingDownload = following
            if (!announcer.resultPending && model.hasNotice && !again)
                announcer.say(model.notice)
        }
        // A saved dictation copied from the tray menu changes no notice, but is a copy too.
        function onCopiedTextChanged() {
            if (!announcer.resultPending)
                announcer.say(announcer.view.historyNote(true))
        }
    }
    property bool followingDownload: false
    // A model download that failed is said where it was started from the panel too.
    property bool modelFailed: view.models !== null && view.models.liveFailed
    onModelFailedChanged: {
        if (modelFailed)
            say(view.models.liveFailureSummary)
    }
}
