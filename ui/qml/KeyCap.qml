import QtQuick
import Wordlark

// A shortcut's name on a small key-shaped plate, placed after a button's label.
Rectangle {
    id: cap
    property string text: ""
    // Sits on a solid coloured button: a light tint instead of a dark one.
    property bool onFill: false
    // The content colour of the button it sits in.
    property color textColor: Theme.primary

    implicitWidth: Math.max(Math.round(20 * Theme.fontScale), label.implicitWidth + 10)
    implicitHeight: Math.round(17 * Theme.fontScale)
    radius: 5
    color: onFill ? Qt.rgba(1, 1, 1, 0.24) : Theme.primaryAt(0.1)

    Text {
        id: label
        anchors.centerIn: parent
        text: cap.text
        color: cap.textColor
        font.pixelSize: Math.round(11 * Theme.fontScale)
        font.weight: Font.DemiBold
    }
}
