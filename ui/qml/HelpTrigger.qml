import QtQuick
import Wordlark

// Shows `text` as a tooltip after the pointer rested on `target` for a moment.
Timer {
    id: trigger
    required property Item target
    property string text: ""
    property bool hovered: false
    interval: 700
    running: hovered && text !== ""
    onTriggered: HelpTip.show(target, text)
    onHoveredChanged: if (!hovered) HelpTip.hide()
}
