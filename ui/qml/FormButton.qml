import QtQuick
import QtQuick.Controls.Basic as C
import Wordlark

// A push button in the settings window, in the desktop's light or dark colours.
C.Button {
    id: button
    font.pixelSize: Math.round(13 * Theme.fontScale)
    implicitHeight: Math.round(26 * Theme.fontScale)
    leftPadding: 12
    rightPadding: 12
    topPadding: 3
    bottomPadding: 3
    // Qt 6.4 gives a screen reader's press no default for buttons: click as the pointer would.
    Accessible.onPressAction: if (enabled) clicked()
    // Space clicks by itself; Return does too, as on the desktop's own buttons.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? Theme.primary : Theme.tertiary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: Theme.primaryAt(!button.enabled ? 0.04 : button.down ? 0.18 : button.hovered ? 0.12 : 0.08)
        FocusRing {
            shown: button.visualFocus
        }
    }
}
