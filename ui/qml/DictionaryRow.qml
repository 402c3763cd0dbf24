import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// One entry of the dictionary list, edited in place: every change is written and saved at once.
// With the keyboard the row itself is the list's one stop: arrows move between rows, Return
// edits the fields (Tab between them, Escape back to the row), Delete removes the entry.
FocusScope {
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
    implicitHeight: Math.round(27 * Theme.fontScale)
    height: implicitHeight
    readonly property string shadowText: "같은 표현이 위에 이미 있어서 이 항목은 적용되지 않습니다"
    readonly property string removesText: "바꿔 쓸 글자가 비어 있어서 이렇게 말한 부분은 받아쓴 글에서 지워집니다"
    readonly property bool removes: row.written === ""

    // One entry as a screen reader lists it: its fields and its delete button follow.
    Accessible.role: Accessible.ListItem
    Accessible.name: row.spoken + " → " + row.written
    Accessible.description: row.shadowed ? shadowText : row.removes ? removesText : ""

    // Only the current row is a Tab stop, so that Tab enters and leaves the list in one step.
    activeFocusOnTab: ListView.isCurrentItem || activeFocus
    // The row itself, not one of its fields, has the keyboard.
    readonly property bool selected: activeFocus && Window.activeFocusItem === row

    // Edits `field` ("spokenField", "writtenField" or "categoryField") from the keyboard.
    function editField(field) {
        const item = field === "writtenField" ? writtenField
                   : field === "categoryField" ? categoryField : spokenField
        item.forceActiveFocus(Qt.TabFocusReason)
        item.selectAll()
    }
    // Back from a field to the row, for the arrows and Delete.
    function leaveFields() {
        for (const field of [spokenField, writtenField, categoryField])
            field.focus = false
        row.forceActiveFocus(Qt.TabFocusReason)
    }
    // The editing field moves to the same field of the row `delta` away, where there is one.
    signal moveEditing(int delta, string field)

    Keys.onDeletePressed: row.deleteRequested(row.entryId)
    // A field left for another control (a click, Tab) is not where the next visit starts; a
    // field left with its window keeps its place.
    onActiveFocusChanged: {
        if (!activeFocus && Window.active) {
            for (const field of [spokenField, writtenField, categoryField])
                field.focus = false
        }
    }
    // A field being edited makes its row the current one.
    function fieldFocused(field) {
        if (field.activeFocus && ListView.view)
            ListView.view.currentIndex = row.index
    }
    Keys.onReturnPressed: editField("spokenField")
    Keys.onEnterPressed: editField("spokenField")
    Keys.onSpacePressed: editField("spokenField")

    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: row.hovering || row.selected ? Theme.primaryAt(0.05) : "transparent"
        // Drawn inside: the list clips what lies outside its rows.
        FocusRing {
            shown: row.selected
            outset: 0
        }
    }

    component PlainField: C.TextField {
        id: plainField
        // Reached through the row (Return), not as Tab stops of their own.
        activeFocusOnTab: false
        background: Item {
            FocusRing {
                shown: plainField.activeFocus
                outset: 0
                anchors.leftMargin: -4
                anchors.rightMargin: -4
                radius: 4
            }
        }
        padding: 0
        leftPadding: 0
        rightPadding: 0
        font.pixelSize: Math.round(13 * Theme.fontScale)
        color: Theme.primary
        selectByMouse: true
        verticalAlignment: TextInput.AlignVCenter
        // A text longer than its field shows its beginning unless it is being edited.
        onTextChanged: if (!activeFocus) cursorPosition = 0
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        PlainField {
            id: spokenField
            objectName: "spokenField"
            KeyNavigation.tab: writtenField
            Keys.onBacktabPressed: row.leaveFields()
            Keys.onEscapePressed: row.leaveFields()
            Keys.onUpPressed: row.moveEditing(-1, objectName)
            Keys.onDownPressed: row.moveEditing(1, objectName)
            onActiveFocusChanged: row.fieldFocused(this)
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
            Layout.preferredWidth: Math.round(10 * Theme.fontScale)
            Layout.preferredHeight: Math.round(10 * Theme.fontScale)
        }
        PlainField {
            id: writtenField
            objectName: "writtenField"
            KeyNavigation.tab: categoryField
            KeyNavigation.backtab: spokenField
            Keys.onEscapePressed: row.leaveFields()
            Keys.onUpPressed: row.moveEditing(-1, objectName)
            Keys.onDownPressed: row.moveEditing(1, objectName)
            onActiveFocusChanged: row.fieldFocused(this)
            Accessible.name: "바꿔 쓸 글자"
            Accessible.description: row.removes ? row.removesText : ""
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: row.written
            // What an empty written form does, in the field itself.
            placeholderText: "(말하면 지움)"
            placeholderTextColor: Theme.tertiary
            onTextEdited: row.edited(row.index, "written", text)
            HoverHandler { id: writtenHover }
            HelpTrigger {
                target: writtenField
                hovered: writtenHover.hovered && row.removes
                text: row.removesText
            }
        }
        PlainField {
            id: categoryField
            objectName: "categoryField"
            KeyNavigation.backtab: writtenField
            // On past the list, as from the row itself.
            Keys.onTabPressed: {
                row.leaveFields()
                row.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onEscapePressed: row.leaveFields()
            Keys.onUpPressed: row.moveEditing(-1, objectName)
            Keys.onDownPressed: row.moveEditing(1, objectName)
            onActiveFocusChanged: row.fieldFocused(this)
            Accessible.name: "분류"
            Layout.preferredWidth: Math.round(76 * Theme.fontScale)
            text: row.category
            placeholderText: "분류"
            placeholderTextColor: Theme.tertiary
            font.pixelSize: Math.round(11 * Theme.fontScale)
            color: Theme.secondary
            onTextEdited: row.edited(row.index, "category", text)
        }
        // The slot stays when empty, so that the columns of all rows line up.
        Item {
            Layout.preferredWidth: Math.round(13 * Theme.fontScale)
            Layout.preferredHeight: Math.round(13 * Theme.fontScale)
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
            Layout.preferredWidth: Math.round(16 * Theme.fontScale)
            Layout.preferredHeight: Math.round(16 * Theme.fontScale)
            opacity: row.hovering || row.selected ? 1 : Theme.faintOpacity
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
