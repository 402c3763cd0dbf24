import QtQuick
import Wordlark

// Badge, title and one line of explanation. During a dictation the line is cut at its start,
// so that the newest words stay visible.
Row {
    id: block
    property int phase: AppModel.Idle
    property LevelMeter meter: null
    property string title: ""
    property string line: ""
    // The line as styled text (live words of a dictation marked), or empty to show `line`.
    property string lineMarkup: ""

    spacing: 10

    StatusBadge {
        id: badge
        anchors.verticalCenter: parent.verticalCenter
        phase: block.phase
        meter: block.meter
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, block.width - badge.width - block.spacing)
        spacing: 1
        Text {
            objectName: "title"
            width: parent.width
            text: block.title
            color: Theme.primary
            font.pixelSize: Math.round(14 * Theme.fontScale)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            objectName: "line"
            width: parent.width
            textFormat: block.lineMarkup !== "" ? Text.StyledText : Text.PlainText
            text: block.lineMarkup !== "" ? block.lineMarkup : block.line
            color: Theme.secondary
            font.pixelSize: Math.round(11 * Theme.fontScale)
            maximumLineCount: 1
            elide: block.phase === AppModel.Idle ? Text.ElideRight : Text.ElideLeft
        }
    }
}
