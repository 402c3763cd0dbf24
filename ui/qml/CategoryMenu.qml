import QtQuick
import QtQuick.Controls.Basic as C

// The categories in use to choose from: optionally "모든 분류" first, then every category,
// a divider and "분류 없음". `chosen` gives null for all categories, "" for none.
C.Menu {
    id: menu
    property var categories: []
    property bool offersAll: false
    signal chosen(var value)

    C.MenuItem {
        text: "모든 분류"
        visible: menu.offersAll
        height: visible ? implicitHeight : 0
        onTriggered: menu.chosen(null)
    }
    Instantiator {
        model: menu.categories
        delegate: C.MenuItem {
            required property string modelData
            text: modelData
            onTriggered: menu.chosen(modelData)
        }
        onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
    C.MenuSeparator {}
    C.MenuItem {
        text: "분류 없음"
        onTriggered: menu.chosen("")
    }
}
