import QtQuick
import QtQuick.Templates as T
import Wordlark

// A bare 26-point icon button (at the base font size); a faint disc appears under the pointer
// and deepens when pressed.
T.AbstractButton {
    id: control
    property string symbol: ""
    property string help: ""
    readonly property bool hovering: hovered

    implicitWidth: Math.round(26 * Theme.fontScale)
    implicitHeight: Math.round(26 * Theme.fontScale)
    hoverEnabled: true
    // The tooltip names the button to a screen reader too.
    Accessible.name: help
    // Qt 6.4 gives a screen reader's press no default for buttons: click as the pointer would.
    Accessible.onPressAction: if (enabled) clicked()
    // Space clicks by itself; Return does too, as on the desktop's own buttons.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: width / 2
        color: Theme.primaryAt(control.pressed ? 0.16 : control.hovering ? 0.09 : 0)
    }
    contentItem: Item {
        SymbolIcon {
            Accessible.ignored: true
            anchors.centerIn: parent
            width: Math.round(14 * Theme.fontScale)
            height: Math.round(14 * Theme.fontScale)
            name: control.symbol
            color: Theme.secondary
        }
    }

    FocusRing {
        shown: control.visualFocus
        radius: height / 2
    }

    HelpTrigger { target: control; text: control.help; hovered: control.hovered }
}
