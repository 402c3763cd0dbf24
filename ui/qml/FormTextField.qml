import QtQuick
import QtQuick.Controls.Basic as C
import Wordlark

// A text field with a rounded border in the settings window, in the desktop's light or dark
// colours.
C.TextField {
    id: field
    font.pixelSize: Math.round(13 * Theme.fontScale)
    color: Theme.primary
    placeholderTextColor: Theme.tertiary
    selectionColor: Theme.accent
    selectedTextColor: "white"
    selectByMouse: true
    implicitHeight: Math.round(26 * Theme.fontScale)
    leftPadding: 7
    rightPadding: 7
    topPadding: 3
    bottomPadding: 3
    verticalAlignment: TextInput.AlignVCenter
    Accessible.name: placeholderText
    background: Rectangle {
        radius: 6
        color: Theme.dark ? Qt.rgba(0, 0, 0, 0.25) : "white"
        border.width: 1
        border.color: field.activeFocus ? Theme.accent : Theme.primaryAt(0.16)
        FocusRing {
            shown: field.activeFocus
            outset: 2
        }
    }
}
