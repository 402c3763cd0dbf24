import QtQuick
import QtQuick.Controls.Basic as C
import Wordlark

// The panel's saved dictations: newest first, each to copy or delete, from the mouse or the
// keyboard.
Rectangle {
    objectName: "historyArea"
    // The panel this list belongs to: its model, its saved dictations, its copy feedback.
    required property Item panel

    // The keyboard starts at the newest entry each time the list is shown.
    function startAtNewest() {
        historyList.startAtNewest()
    }

    radius: 12
    color: Theme.primaryAt(0.05)

    ListView {
        id: historyList
        objectName: "historyList"
        Accessible.role: Accessible.List
        Accessible.name: "보관한 받아쓰기"
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        spacing: 2
        model: panel.history
        boundsBehavior: Flickable.StopAtBounds
        // Up, Down, Page Up and Down on the current row; Tab enters and leaves there.
        keyNavigationEnabled: true
        onCountChanged: {
            if (count > 0 && (currentIndex < 0 || currentIndex >= count))
                currentIndex = currentIndex < 0 ? 0 : count - 1
        }
        function startAtNewest() {
            if (count > 0 && !activeFocus)
                currentIndex = 0
        }
        // From the keyboard, the entry that takes the removed one's place is next.
        function remove(id) {
            const at = currentIndex
            const focused = activeFocus
            panel.model.deleteHistory(id)
            currentIndex = Math.min(at, count - 1)
            if (focused && currentItem)
                currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
        C.ScrollBar.vertical: PanelScrollBar {
            needed: historyList.contentHeight > historyList.height
        }
        delegate: HistoryRow {
            // The row's roles: entryId, text, preview, date, relativeDate.
            required property var model
            // Leaves room for the scroll bar when there is one.
            width: ListView.view.width
                   - (historyList.contentHeight > historyList.height ? 10 : 0)
            text: model.text
            relativeDate: model.relativeDate
            copied: panel.copiedEntry === model.entryId
            onCopyRequested: panel.copyEntry(model.entryId)
            onDeleteRequested: historyList.remove(model.entryId)
        }
    }
    Text {
        objectName: "historyEmpty"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.centerIn: parent
        visible: panel.history.count === 0
        text: "아직 보관한 받아쓰기가 없습니다."
        color: Theme.tertiary
        font.pixelSize: Math.round(13 * Theme.fontScale)
    }
}
