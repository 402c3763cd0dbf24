import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// A labelled switch with an optional description under its title.
RowLayout {
    id: row
    property string title
    property string description
    // A longer explanation in a tip behind a help button beside the switch, or none.
    property string help: ""
    property string helpName: ""
    property alias checked: toggle.checked
    signal toggled(bool on)
    function flip() {
        toggle.toggle()
        toggle.toggled()
    }
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: row.title
            font.pixelSize: Math.round(13 * Theme.fontScale)
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            visible: row.description !== ""
            text: row.description
            font.pixelSize: Math.round(11 * Theme.fontScale)
            color: Theme.secondary
            wrapMode: Text.Wrap
        }
    }
    IconButtonStyle {
        id: helpButton
        objectName: "helpButton"
        visible: row.help !== ""
        Layout.alignment: Qt.AlignVCenter
        symbol: "questionmark.circle"
        help: row.help
        Accessible.name: row.helpName
        Accessible.description: row.help
        Accessible.ignored: !visible
        // The pointer rests on it for the tip; a click or the keyboard shows it at once.
        onClicked: HelpTip.show(helpButton, row.help)
        onActiveFocusChanged: if (!activeFocus) HelpTip.hide()
    }
    C.Switch {
        id: toggle
        objectName: "switch"
        // The row's texts belong to the switch: a screen reader sees only the switch.
        Accessible.name: row.title
        Accessible.description: row.description
        Accessible.checkable: true
        Accessible.checked: checked
        // Qt 6.4 would flip `checked` alone, behind the setting's back: toggle as a click does.
        Accessible.onToggleAction: row.flip()
        Accessible.onPressAction: row.flip()
        Layout.alignment: Qt.AlignVCenter
        onToggled: row.toggled(checked)
        // Space toggles by itself; Return does too, as on the desktop's own switches.
        Keys.onReturnPressed: row.flip()
        Keys.onEnterPressed: row.flip()
        indicator: Rectangle {
            implicitWidth: Math.round(36 * Theme.fontScale)
            implicitHeight: Math.round(20 * Theme.fontScale)
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            color: toggle.checked ? Theme.accent : Theme.primaryAt(0.16)
            // Outside the track: a border in the accent would vanish on a switch that is on.
            FocusRing {
                shown: toggle.visualFocus
                radius: height / 2
            }
            Rectangle {
                width: parent.height - 4
                height: width
                radius: width / 2
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: Theme.onFill
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
    }
}
