import QtQuick
import Wordlark

// The phase at a glance: a microphone when idle, a spinner while starting or finishing, and
// four level bars on red while listening. Only this item follows the level meter.
Item {
    id: badge
    property int phase: AppModel.Idle
    property LevelMeter meter: null
    readonly property var weights: [0.55, 1.0, 0.75, 0.45]
    readonly property real level: meter ? Math.max(0, Math.min(1, meter.level)) : 0
    readonly property bool listening: phase === AppModel.Listening
    // The level the bars show: eased from where it was towards each new level over 0.12 s
    // (ease-out), as an animation of each bar's height would, since the heights are linear in
    // it. It moves in steps of a 30 Hz timer rather than at every frame the window could draw:
    // levels arrive many times a second and keep an animation running throughout, and each
    // drawn frame costs about as much as the whole level update.
    property real shownLevel: 0
    property real easedFrom: 0
    property double easedSince: 0
    readonly property int easeMilliseconds: 120

    onLevelChanged: {
        if (!listening) {
            shownLevel = level
            return
        }
        easedFrom = shownLevel
        easedSince = Date.now()
        easer.start()
    }
    onListeningChanged: {
        easer.stop()
        shownLevel = level
    }
    Timer {
        id: easer
        interval: 33
        repeat: true
        onTriggered: {
            const p = Math.min(1, (Date.now() - badge.easedSince) / badge.easeMilliseconds)
            badge.shownLevel = badge.easedFrom + (badge.level - badge.easedFrom) * (1 - (1 - p) * (1 - p))
            if (p >= 1)
                stop()
        }
    }

    function barHeight(level, i) {
        return level * 14 * weights[i] + 4
    }

    width: Math.round(34 * Theme.fontScale)
    height: Math.round(34 * Theme.fontScale)
    // The status line next to it says the same in words.
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: badge.listening ? Theme.recording
                               : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: badge.phase === AppModel.Idle
        width: Math.round(16 * Theme.fontScale)
        height: Math.round(16 * Theme.fontScale)
        name: "mic.fill"
        color: Theme.accent
    }
    Spinner {
        anchors.centerIn: parent
        visible: badge.phase === AppModel.Starting || badge.phase === AppModel.Finishing
        color: Theme.accent
    }
    // Placed by hand rather than by a Row: a positioner lays out again while a frame is being
    // prepared, and each such late change costs one more frame at every level update.
    Item {
        objectName: "levelBars"
        anchors.centerIn: parent
        width: 4 * 3 + 3 * 2.5
        height: 18
        visible: badge.listening
        // Grows with the badge; drawn as shapes, it stays sharp.
        scale: Theme.fontScale
        Repeater {
            model: 4
            Rectangle {
                required property int index
                // Read once: the weights never change.
                readonly property real reach: 14 * badge.weights[index]
                x: index * 5.5
                y: (18 - height) / 2
                width: 3
                height: badge.shownLevel * reach + 4
                radius: 1.5
                color: Theme.onFill
            }
        }
    }
}
