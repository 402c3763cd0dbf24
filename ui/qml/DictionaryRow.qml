import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// One entry of the dictionary list, edited in place: every change is written and saved at once.
Item {
    id: row
    required property int index
    required property string entryId
    required property string spoken
    required property string written
    required property string category
    required property bool shadowed
    property color warningColor: Theme.warning
    // Writes one field as typed.
    signal edited(int index, string field, string value)
    signal deleteRequested(string entryId)

    readonly property bool hovering: hover.hovered
    implicitHeight: 27
    height: 27
    readonly property string shadowText: "같은 표현이 위에 이미 있어서 이 항목은 적용되지 않습니다"

    // One entry as a screen reader lists it: its fields and its delete button follow.
    Accessible.role: Accessible.ListItem
    Accessible.name: row.spoken + " → " + row.written
    Accessible.description: row.shadowed ? shadowText : ""

    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: row.hovering ? Theme.primaryAt(0.05) : "transparent"
    }

    component PlainField: C.TextField {
        background: null
        padding: 0
        leftPadding: 0
        rightPadding: 0
        font.pixelSize: 13
        color: Theme.primary
        selectByMouse: true
        verticalAlignment: TextInput.AlignVCenter
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        PlainField {
            objectName: "spokenField"
            Accessible.name: "말하는 표현"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: row.spoken
            onTextEdited: row.edited(row.index, "spoken", text)
        }
        SymbolIcon {
            Accessible.ignored: true
            name: "arrow.right"
            color: Theme.tertiary
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
        }
        PlainField {
            objectName: "writtenField"
            Accessible.name: "바꿔 쓸 글자"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: row.written
            onTextEdited: row.edited(row.index, "written", text)
        }
        PlainField {
            objectName: "categoryField"
            Accessible.name: "분류"
            Layout.preferredWidth: 76
            text: row.category
            placeholderText: "분류"
            placeholderTextColor: Theme.tertiary
            font.pixelSize: 11
            color: Theme.secondary
            onTextEdited: row.edited(row.index, "category", text)
        }
        // The slot stays when empty, so that the columns of all rows line up.
        Item {
            Layout.preferredWidth: 13
            Layout.preferredHeight: 13
            SymbolIcon {
                id: warning
                objectName: "shadowWarning"
                Accessible.role: Accessible.Graphic
                Accessible.name: row.shadowText
                Accessible.ignored: !row.shadowed
                anchors.fill: parent
                visible: row.shadowed
                name: "exclamationmark.triangle.fill"
                color: row.warningColor
                HoverHandler { id: warningHover }
                HelpTrigger {
                    target: warning
                    hovered: warningHover.hovered
                    text: row.shadowText
                }
            }
        }
        C.AbstractButton {
            id: deleteButton
            objectName: "deleteButton"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            opacity: row.hovering ? 1 : Theme.faintOpacity
            focusPolicy: Qt.NoFocus
            Accessible.name: "삭제"
            Accessible.description: row.spoken + " → " + row.written
            contentItem: SymbolIcon {
                Accessible.ignored: true
                name: "minus.circle"
                color: Theme.primary
            }
            background: null
            Accessible.onPressAction: clicked()
            onClicked: row.deleteRequested(row.entryId)
            HelpTrigger {
                target: deleteButton
                hovered: deleteButton.hovered
                text: "삭제"
            }
        }
    }
}
