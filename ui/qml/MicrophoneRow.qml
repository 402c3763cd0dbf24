import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// Which microphone dictation records from: the sound server's default, or one of its sources
// by name, listed as devices come and go.
RowLayout {
    id: row
    required property AppModel model
    property color warningColor: Theme.warning
    readonly property alias microphones: microphones
    readonly property alias menu: menu
    readonly property alias button: button
    spacing: 12

    MicrophoneListModel {
        id: microphones
        model: row.model
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.minimumWidth: Math.round(150 * Theme.fontScale)
        spacing: 2
        Text {
            text: "마이크"
            font.pixelSize: Math.round(13 * Theme.fontScale)
            color: Theme.primary
        }
        Text {
            objectName: "microphoneDescription"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: microphones.chosenMissing
                  ? "선택한 마이크가 연결되어 있지 않아 지금은 시스템 기본 마이크로 받아씁니다."
                  : "시스템 기본값은 데스크톱의 소리 설정에서 고른 입력을 따릅니다."
            font.pixelSize: Math.round(11 * Theme.fontScale)
            color: microphones.chosenMissing ? row.warningColor : Theme.secondary
            wrapMode: Text.Wrap
        }
    }
    C.Button {
        id: button
        objectName: "microphoneButton"
        flat: true
        focusPolicy: Qt.StrongFocus
        Layout.preferredWidth: Math.round(210 * Theme.fontScale)
        Layout.alignment: Qt.AlignVCenter
        implicitHeight: Math.round(26 * Theme.fontScale)
        font.pixelSize: Math.round(13 * Theme.fontScale)
        leftPadding: 10
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        contentItem: RowLayout {
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: microphones.currentLabel
                font: button.font
                color: Theme.primary
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            SymbolIcon {
                Accessible.ignored: true
                name: "chevron.down"
                color: Theme.secondary
                Layout.preferredWidth: Math.round(9 * Theme.fontScale)
                Layout.preferredHeight: Math.round(9 * Theme.fontScale)
            }
        }
        background: Rectangle {
            radius: 6
            color: Theme.primaryAt(button.down ? 0.18 : button.hovered ? 0.12 : 0.08)
            FocusRing {
                shown: button.visualFocus
            }
        }
        // Its label is drawn by hand, so the button is named here.
        Accessible.name: "마이크: " + microphones.currentLabel
        Accessible.description: "받아쓰기에 쓸 마이크 고르기"
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        // Right-aligned with the button, so that a wider menu stays inside the window.
        onClicked: menu.popup(button, button.width - menu.width, button.height)

        C.Menu {
            id: menu
            objectName: "microphoneMenu"
            width: Math.max(button.width, Math.round(330 * Theme.fontScale))
            // Items put in while the menu was closed are laid out only when asked to.
            onAboutToShow: contentItem.forceLayout()
            padding: 4
            background: Rectangle {
                implicitWidth: menu.width
                radius: 6
                color: Theme.windowBackground
                border.color: Theme.primaryAt(0.16)
            }
            Instantiator {
                model: microphones
                delegate: C.MenuItem {
                    id: item
                    required property int index
                    required property string label
                    text: label
                    checkable: true
                    checked: index === microphones.currentIndex
                    font.pixelSize: Math.round(13 * Theme.fontScale)
                    implicitHeight: Math.round(28 * Theme.fontScale)
                    leftPadding: Math.round(26 * Theme.fontScale)
                    rightPadding: 8
                    indicator: SymbolIcon {
                        Accessible.ignored: true
                        x: Math.round(8 * Theme.fontScale)
                        y: (item.height - height) / 2
                        width: Math.round(11 * Theme.fontScale)
                        height: width
                        visible: item.checked
                        name: "checkmark"
                        color: item.highlighted ? Theme.onFill : Theme.primary
                    }
                    contentItem: Text {
                        text: item.text
                        font: item.font
                        color: item.highlighted ? Theme.onFill : Theme.primary
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 4
                        color: item.highlighted ? Theme.accent : "transparent"
                    }
                    Accessible.onPressAction: if (enabled) triggered()
                    onTriggered: microphones.choose(index)
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
