import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// The word dictionary: counts, category filter and search, a row to add an entry, the
// filtered list and what the dictionary does. It keeps only what is being typed and how the
// list is filtered; the entries live in the model.
ColumnLayout {
    id: section
    required property AppModel model
    property color warningColor: Theme.warning
    property color groupColor: Theme.primaryAt(0.04)

    property string spoken: ""
    property string written: ""
    property string category: ""
    // Whether the category stays in its field for the next entry (shown beside a category).
    property bool keepCategory: true
    readonly property string emptyWrittenText: "바꿔 쓸 글자를 비워 두면 이렇게 말한 부분을 받아쓴 글에서 지웁니다."
    readonly property alias list: entries
    // The settings window's Announcer, for outcomes away from the focused control.
    property Announcer announcer: null
    readonly property string duplicateText: "이미 등록한 표현입니다. 아래 목록에서 고칠 수 있습니다."

    readonly property string rejection: {
        entries.revision
        return entries.rejection(spoken)
    }
    readonly property bool filtered: entries.effectiveFilter !== undefined
                                     && entries.effectiveFilter !== null
    spacing: 6

    DictionaryListModel {
        id: entries
        model: section.model
    }

    // Large files take a while: imported on a worker, reported when done.
    DictionaryImporter {
        id: importer
        model: section.model
        onFinished: (ok, text) => section.showTransfer({ ok: ok, text: text })
    }

    // What the last import or export did.
    property string transferText: ""
    property bool transferFailed: false
    function showTransfer(answer) {
        if (answer.text === "")
            return
        transferText = answer.text
        transferFailed = !answer.ok
        if (announcer)
            announcer.say(answer.text)
    }
    // Said once as the words typed become a duplicate, while the keyboard is in the field.
    onRejectionChanged: {
        if (rejection === "duplicate" && announcer)
            announcer.say(duplicateText)
    }

    function filterLabel(filter) {
        if (filter === undefined || filter === null)
            return "모든 분류"
        return filter === "" ? "분류 없음" : filter
    }

    function add() {
        const rejection = entries.rejection(spoken)
        if (rejection === "duplicate") {
            // Show the entry that is already there.
            entries.query = spoken
            entries.categoryFilter = null
            return
        }
        if (!entries.add(spoken, written, category))
            return
        spoken = ""
        written = ""
        entries.query = ""
        const filter = entries.categoryFilter
        if (filter !== undefined && filter !== null && filter !== entries.categoryName(category))
            entries.categoryFilter = null
        if (!keepCategory)
            category = ""
        spokenField.forceActiveFocus()
    }

    // Header
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: "단어 사전"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.pixelSize: Math.round(13 * Theme.fontScale)
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Text {
            objectName: "count"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: entries.totalCount > 0
            text: entries.countText
            font.pixelSize: Math.round(11 * Theme.fontScale)
            color: Theme.secondary
        }
        Item { Layout.fillWidth: true }
        C.Button {
            id: picker
            objectName: "categoryPicker"
            visible: entries.categories.length > 0
            flat: true
            focusPolicy: Qt.TabFocus
            implicitHeight: Math.round(24 * Theme.fontScale)
            font.pixelSize: Math.round(12 * Theme.fontScale)
            leftPadding: 8
            rightPadding: 8
            // Room below for the label's whole line (14 px at 12 px), at any font size.
            topPadding: 6
            bottomPadding: 4
            contentItem: RowLayout {
                spacing: 4
                Text {
                    text: section.filterLabel(entries.effectiveFilter)
                    font: picker.font
                    color: Theme.primary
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
                color: Theme.primaryAt(picker.down ? 0.12 : 0.06)
                FocusRing {
                    shown: picker.visualFocus
                }
            }
            // Its label is drawn by hand, so the button is named here.
            Accessible.name: "분류: " + section.filterLabel(entries.effectiveFilter)
            Accessible.description: "목록에 보일 분류 고르기"
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: filterMenu.popup(picker, 0, picker.height)
            CategoryMenu {
                id: filterMenu
                objectName: "filterMenu"
                offersAll: true
                categories: entries.categories
                onChosen: value => entries.categoryFilter = value
            }
        }
        Rectangle {
            objectName: "searchBox"
            implicitWidth: Math.round(150 * Theme.fontScale)
            implicitHeight: Math.round(24 * Theme.fontScale)
            radius: 6
            color: Theme.primaryAt(0.06)
            FocusRing {
                shown: searchField.activeFocus
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                spacing: 4
                SymbolIcon {
                    Accessible.ignored: true
                    name: "magnifyingglass"
                    color: Theme.secondary
                    Layout.preferredWidth: Math.round(12 * Theme.fontScale)
                    Layout.preferredHeight: Math.round(12 * Theme.fontScale)
                }
                C.TextField {
                    id: searchField
                    objectName: "searchField"
                    Accessible.name: "단어 검색"
                    Accessible.searchEdit: true
                    Layout.fillWidth: true
                    background: null
                    padding: 0
                    font.pixelSize: Math.round(12 * Theme.fontScale)
                    color: Theme.primary
                    placeholderText: "검색"
                    placeholderTextColor: Theme.tertiary
                    selectByMouse: true
                    text: entries.query
                    onTextEdited: entries.query = text
                }
                C.AbstractButton {
                    id: clearSearch
                    objectName: "clearSearch"
                    visible: entries.query !== ""
                    focusPolicy: Qt.TabFocus
                    Layout.preferredWidth: Math.round(12 * Theme.fontScale)
                    Layout.preferredHeight: Math.round(12 * Theme.fontScale)
                    Accessible.name: "검색어 지우기"
                    contentItem: SymbolIcon {
                        Accessible.ignored: true
                        name: "xmark.circle.fill"
                        color: Theme.secondary
                    }
                    background: Item {
                        FocusRing {
                            shown: clearSearch.visualFocus
                            outset: 2
                        }
                    }
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: {
                        // The button goes with the query: the keyboard stays in the search.
                        if (activeFocus)
                            searchField.forceActiveFocus(Qt.TabFocusReason)
                        entries.query = ""
                    }
                    HelpTrigger {
                        target: clearSearch
                        hovered: clearSearch.hovered
                        text: "검색어 지우기"
                    }
                }
            }
        }
    }

    // Content: the add row, the duplicate line and the list, in one group.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 20
        radius: 8
        color: section.groupColor
        border.color: Theme.primaryAt(0.08)

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    // The two forms share the room equally whatever their length, so that
                    // neither squeezes the other.
                    FormTextField {
                        id: spokenField
                        objectName: "spokenInput"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        placeholderText: "깃랩"
                        Accessible.name: "말하는 표현"
                        Accessible.description: "예: 깃랩"
                        text: section.spoken
                        selectByMouse: true
                        onTextEdited: section.spoken = text
                        onAccepted: writtenField.forceActiveFocus()
                    }
                    SymbolIcon {
                        Accessible.ignored: true
                        name: "arrow.right"
                        color: Theme.secondary
                        Layout.preferredWidth: Math.round(12 * Theme.fontScale)
                        Layout.preferredHeight: Math.round(12 * Theme.fontScale)
                    }
                    FormTextField {
                        id: writtenField
                        objectName: "writtenInput"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        placeholderText: "GitLab"
                        Accessible.name: "바꿔 쓸 글자"
                        Accessible.description: "예: GitLab"
                        text: section.written
                        selectByMouse: true
                        onTextEdited: section.written = text
                        onAccepted: section.add()
                    }
                    FormTextField {
                        id: categoryField
                        objectName: "categoryInput"
                        Layout.preferredWidth: Math.round(84 * Theme.fontScale)
                        placeholderText: "분류 (선택)"
                        Accessible.name: "분류"
                        Accessible.description: "선택. 단어를 묶어서 보기 위한 것이며 비워 두어도 됩니다."
                        text: section.category
                        selectByMouse: true
                        onTextEdited: section.category = text
                        onAccepted: section.add()
                    }
                    C.AbstractButton {
                        id: categoryMenuButton
                        objectName: "categoryMenuButton"
                        visible: entries.categories.length > 0
                        focusPolicy: Qt.TabFocus
                        Layout.preferredWidth: Math.round(14 * Theme.fontScale)
                        Layout.preferredHeight: Math.round(14 * Theme.fontScale)
                        Accessible.name: "쓰던 분류에서 고르기"
                        contentItem: SymbolIcon {
                            Accessible.ignored: true
                            name: "chevron.down"
                            color: Theme.secondary
                        }
                        background: Item {
                            FocusRing {
                                shown: categoryMenuButton.visualFocus
                                outset: 2
                            }
                        }
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: categoryMenu.popup(categoryMenuButton, 0, categoryMenuButton.height)
                        HelpTrigger {
                            target: categoryMenuButton
                            hovered: categoryMenuButton.hovered
                            text: "쓰던 분류에서 고르기"
                        }
                        CategoryMenu {
                            id: categoryMenu
                            categories: entries.categories
                            onChosen: value => section.category = value
                        }
                    }
                    FormButton {
                        objectName: "addButton"
                        text: "추가"
                        Accessible.description: "단어 사전에 추가"
                        enabled: section.rejection === ""
                        onClicked: section.add()
                    }
                }
                Text {
                    objectName: "duplicateLine"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: section.rejection === "duplicate"
                    text: section.duplicateText
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    color: section.warningColor
                }
                // An empty written form is allowed: say what it does before it is added.
                Text {
                    objectName: "emptyWrittenLine"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    visible: section.rejection === "" && section.written.trim() === ""
                    text: section.emptyWrittenText
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                C.CheckBox {
                    id: keepCategoryBox
                    objectName: "keepCategory"
                    visible: section.category.trim() !== ""
                    checked: section.keepCategory
                    onToggled: section.keepCategory = checked
                    text: "추가한 뒤에도 이 분류를 그대로 두기"
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: checked
                    focusPolicy: Qt.TabFocus
                    padding: 0
                    spacing: 6
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    Keys.onReturnPressed: { toggle(); toggled() }
                    Keys.onEnterPressed: { toggle(); toggled() }
                    indicator: Rectangle {
                        x: keepCategoryBox.leftPadding
                        y: (keepCategoryBox.height - height) / 2
                        implicitWidth: Math.round(13 * Theme.fontScale)
                        implicitHeight: implicitWidth
                        radius: 3
                        color: keepCategoryBox.checked ? Theme.accent : "transparent"
                        border.width: keepCategoryBox.checked ? 0 : 1
                        border.color: Theme.primaryAt(0.35)
                        SymbolIcon {
                            Accessible.ignored: true
                            anchors.centerIn: parent
                            width: parent.width - 3
                            height: width
                            visible: keepCategoryBox.checked
                            name: "checkmark"
                            color: Theme.onFill
                        }
                        FocusRing {
                            shown: keepCategoryBox.visualFocus
                        }
                    }
                    contentItem: Text {
                        leftPadding: keepCategoryBox.indicator.width + keepCategoryBox.spacing
                        text: keepCategoryBox.text
                        font: keepCategoryBox.font
                        color: Theme.secondary
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            ListView {
                id: listView
                objectName: "entryList"
                Accessible.role: Accessible.List
                Accessible.name: "등록한 단어"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.round(216 * Theme.fontScale)
                clip: true
                model: entries
                reuseItems: true
                // Up, Down, Page Up and Down, Home and End on the current row.
                keyNavigationEnabled: true
                // A list filled or filtered anew has no current row: the first one is.
                onCountChanged: {
                    if (count > 0 && (currentIndex < 0 || currentIndex >= count))
                        currentIndex = currentIndex < 0 ? 0 : count - 1
                }
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
                // Another filter hands the rows on screen other entries: start from the top,
                // and take the keyboard from a row's field, which would now hold another entry.
                // From the keyboard, the entry that takes the removed one's place is next.
                function remove(id) {
                    const at = currentIndex
                    const focused = activeFocus
                    entries.remove(id)
                    currentIndex = Math.min(at, count - 1)
                    if (focused && currentItem)
                        currentItem.forceActiveFocus(Qt.TabFocusReason)
                }
                function showNewFilter() {
                    if (activeFocus)
                        searchField.forceActiveFocus()
                    positionViewAtBeginning()
                }
                Connections {
                    target: entries
                    function onQueryChanged() { listView.showNewFilter() }
                    function onCategoryFilterChanged() { listView.showNewFilter() }
                }
                delegate: DictionaryRow {
                    width: listView.width - 10
                    warningColor: section.warningColor
                    onEdited: (index, field, value) => entries.edit(index, field, value)
                    onDeleteRequested: id => listView.remove(id)
                    onMoveEditing: (delta, field) => {
                        const to = listView.currentIndex + delta
                        if (to < 0 || to >= listView.count)
                            return
                        listView.currentIndex = to
                        listView.currentItem.editField(field)
                    }
                }
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                        currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
                        event.accepted = true
                    }
                }

                Text {
                    objectName: "emptyText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    visible: entries.filteredCount === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: entries.totalCount === 0
                          ? "아직 등록한 단어가 없습니다.\n위 칸에 입력하고 추가를 누르세요."
                          : "조건에 맞는 단어가 없습니다."
                    font.pixelSize: Math.round(12 * Theme.fontScale)
                    color: Theme.tertiary
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "transferReport"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: section.transferText
            color: section.transferFailed ? section.warningColor : Theme.secondary
            font.pixelSize: Math.round(11 * Theme.fontScale)
            wrapMode: Text.Wrap
            // A long list of skipped lines must not push the window past the screen.
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        FormButton {
            objectName: "importButton"
            text: importer.busy ? "가져오는 중…" : "가져오기…"
            font.pixelSize: Math.round(12 * Theme.fontScale)
            implicitHeight: Math.round(24 * Theme.fontScale)
            enabled: !importer.busy
            onClicked: importer.startWithDialog()
        }
        FormButton {
            objectName: "exportButton"
            text: "내보내기…"
            font.pixelSize: Math.round(12 * Theme.fontScale)
            implicitHeight: Math.round(24 * Theme.fontScale)
            enabled: entries.totalCount > 0
            onClicked: section.showTransfer(entries.exportWithDialog())
        }
    }

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        text: "왼쪽 표현처럼 말하면 오른쪽 글자로 바꿔 씁니다. 띄어쓰기와 영문 대소문자는 구분하지 않습니다. 분류는 단어를 묶어서 보기 위한 것이며 비워 두어도 됩니다. 목록의 글자를 눌러서 바로 고칠 수 있습니다."
        font.pixelSize: Math.round(11 * Theme.fontScale)
        color: Theme.secondary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
