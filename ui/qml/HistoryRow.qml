import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wordlark

// One saved dictation: two lines of its text and when it was made. A click copies it; the
// copy mark shows under the pointer or after a copy. With the keyboard the current row is the
// list's one stop: the arrows move between rows, Space or Return copies, Delete removes.
FocusScope {
    id: row
    property string text: ""
    property string relativeDate: ""
    property bool copied: false
    readonly property bool hovering: hover.hovered
    signal copyRequested()
    signal deleteRequested()
    // Tab reaches the list's current row only, its copy and its delete button.
    readonly property bool current: ListView.isCurrentItem
    readonly property bool keyboardOn: copyButton.activeFocus

    Keys.onDeletePressed: row.deleteRequested()

    implicitHeight: content.implicitHeight + 10

    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.hovering || row.keyboardOn ? Theme.primaryAt(0.06) : "transparent"
        // Drawn inside: the list clips what lies outside its rows.
        FocusRing {
            shown: row.keyboardOn
            outset: 0
            radius: 8
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 2
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 4

        T.AbstractButton {
            id: copyButton
            objectName: "copyButton"
            Layout.fillWidth: true
            implicitHeight: lines.implicitHeight
            hoverEnabled: true
            // The row's keyboard goes here first; a click copies without taking it.
            focus: true
            focusPolicy: row.current || activeFocus ? Qt.TabFocus : Qt.NoFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            // The entry's own text names it; what a press does and when it was made follow.
            Accessible.name: row.text
            Accessible.description: (row.copied ? "복사됨" : "누르면 복사") + ", " + row.relativeDate
            Accessible.onPressAction: clicked()
            onClicked: row.copyRequested()
            background: Item {}
            contentItem: RowLayout {
                spacing: 8
                ColumnLayout {
                    id: lines
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "entryText"
                        Layout.fillWidth: true
                        text: row.text
                        color: Theme.primary
                        font.pixelSize: Math.round(13 * Theme.fontScale)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        objectName: "entryDate"
                        Layout.fillWidth: true
                        text: row.relativeDate
                        color: Theme.secondary
                        font.pixelSize: Math.round(11 * Theme.fontScale)
                    }
                }
                SymbolIcon {
                    objectName: "copyMark"
                    Accessible.ignored: true
                    Layout.leftMargin: 4
                    Layout.preferredWidth: Math.round(13 * Theme.fontScale)
                    Layout.preferredHeight: Math.round(13 * Theme.fontScale)
                    name: row.copied ? "checkmark" : "doc.on.doc"
                    color: row.copied ? Theme.accent : Theme.secondary
                    opacity: row.copied || row.hovering || row.keyboardOn ? 1 : 0
                }
            }
            HelpTrigger { target: copyButton; text: "복사"; hovered: copyButton.hovered }
        }

        IconButtonStyle {
            objectName: "deleteButton"
            symbol: "trash"
            help: "지우기"
            focusPolicy: row.current || activeFocus ? Qt.TabFocus : Qt.NoFocus
            Accessible.description: row.text
            onClicked: row.deleteRequested()
        }
    }
}
