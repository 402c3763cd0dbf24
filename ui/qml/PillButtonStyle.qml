import QtQuick
import QtQuick.Templates as T
import Wordlark

// A capsule button: icon and text, optionally a key cap; solid with white content when it
// has a fill, otherwise a faint neutral capsule.
T.AbstractButton {
    id: control
    property color fill: "transparent"
    readonly property bool filled: fill.a > 0
    property string symbol: ""
    property string keyCapText: ""
    property string help: ""
    readonly property color contentColor: filled ? Theme.onFill : Theme.primary

    readonly property real iconSize: Math.round(14 * Theme.fontScale)
    // The content's width from its parts rather than from the Row, which settles only when it
    // is next laid out: a layout that reads the width meanwhile (the font has just grown) would
    // keep the old one.
    readonly property real contentWidth: (symbol !== "" ? iconSize + 5 : 0) + label.implicitWidth
                                         + (keyCapText !== "" ? 6 + keyCap.implicitWidth : 0)

    implicitHeight: Math.round(30 * Theme.fontScale)
    implicitWidth: contentWidth + 24
    hoverEnabled: true
    // The key cap is read out after the label, as it is seen.
    Accessible.name: text
    Accessible.description: keyCapText !== "" ? "단축키 " + keyCapText : help
    // Qt 6.4 gives a screen reader's press no default for buttons: click as the pointer would.
    Accessible.onPressAction: if (enabled) clicked()
    // Space clicks by itself; Return does too, as on the desktop's own buttons.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    opacity: enabled ? 1 : 0.4
    scale: pressed ? 0.97 : 1
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    background: Rectangle {
        radius: height / 2
        color: control.filled ? control.fill : Theme.primaryAt(0.09)
        opacity: control.pressed ? 0.8 : 1
        Behavior on opacity {
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }

    contentItem: Item {
        implicitWidth: control.contentWidth
        implicitHeight: Math.round(30 * Theme.fontScale)
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                SymbolIcon {
                    Accessible.ignored: true
                    anchors.verticalCenter: parent.verticalCenter
                    visible: control.symbol !== ""
                    width: control.iconSize
                    height: control.iconSize
                    name: control.symbol
                    color: control.contentColor
                }
                Text {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    text: control.text
                    color: control.contentColor
                    font.pixelSize: Math.round(13 * Theme.fontScale)
                    font.weight: Font.DemiBold
                }
            }
            KeyCap {
                id: keyCap
                anchors.verticalCenter: parent.verticalCenter
                visible: control.keyCapText !== ""
                text: control.keyCapText
                onFill: control.filled
                textColor: control.contentColor
            }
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
