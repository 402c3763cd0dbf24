import QtQuick
import QtQuick.Templates as T
import Wordlark

// A 30-point circular button (at the base font size) holding one icon.
T.AbstractButton {
    id: control
    property color fill: "transparent"
    readonly property bool filled: fill.a > 0
    property string symbol: ""
    property string help: ""
    readonly property color contentColor: filled ? Theme.onFill : Theme.primary

    implicitWidth: Math.round(30 * Theme.fontScale)
    implicitHeight: Math.round(30 * Theme.fontScale)
    hoverEnabled: true
    // The tooltip names the button to a screen reader too.
    Accessible.name: help
    // Qt 6.4 gives a screen reader's press no default for buttons: click as the pointer would.
    Accessible.onPressAction: if (enabled) clicked()
    // Space clicks by itself; Return does too, as on the desktop's own buttons.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    opacity: enabled ? 1 : 0.4

    background: Rectangle {
        radius: width / 2
        color: control.filled ? control.fill : Theme.primaryAt(0.09)
        opacity: control.pressed ? 0.8 : 1
    }
    contentItem: Item {
        SymbolIcon {
            Accessible.ignored: true
            anchors.centerIn: parent
            width: Math.round(14 * Theme.fontScale)
            height: Math.round(14 * Theme.fontScale)
            name: control.symbol
            color: control.contentColor
        }
    }

    FocusRing {
        shown: control.visualFocus
        radius: height / 2
        // Clear of a filled button, whose colour is the ring's own.
        outset: control.filled ? 5 : 3
    }

    HelpTrigger { target: control; text: control.help; hovered: control.hovered }
}
