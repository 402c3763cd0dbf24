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

    function barHeight(level, i) {
        return level * 14 * weights[i] + 4
    }

    width: 34
    height: 34

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: badge.listening ? Theme.recording
                               : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: badge.phase === AppModel.Idle
        width: 16
        height: 16
        name: "mic.fill"
        color: Theme.accent
    }
    Spinner {
        anchors.centerIn: parent
        visible: badge.phase === AppModel.Starting || badge.phase === AppModel.Finishing
        color: Theme.accent
    }
    Row {
        objectName: "levelBars"
        anchors.centerIn: parent
        visible: badge.listening
        spacing: 2.5
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                radius: 1.5
                color: "white"
                height: badge.barHeight(badge.level, index)
                Behavior on height {
                    NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
