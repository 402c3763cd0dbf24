import QtQuick
import QtQuick.Controls.Basic as C

// The categories in use to choose from: optionally "모든 분류" first, then every category,
// a divider and "분류 없음". `chosen` gives null for all categories, "" for none.
C.Menu {
    id: menu
    property var categories: []
    property bool offersAll: false
    signal chosen(var value)

    // Give the keyboard back to the button that opened the menu from the keyboard, with its
    // focus ring, unless a click outside has given it to something else. Qt 6.4 hands it to the
    // window as a whole on closing; later versions give it back to the button themselves, after
    // this signal and as to a popup's opener, which draws no ring: so this looks once they are
    // done.
    property bool openedFromKeyboard: false
    onAboutToShow: openedFromKeyboard = menu.parent !== null && menu.parent.activeFocus
    onClosed: if (openedFromKeyboard) Qt.callLater(giveBackTheKeyboard)
    function giveBackTheKeyboard() {
        const opener = menu.parent
        if (menu.visible || !opener || !opener.Window.window)
            return
        const focused = opener.Window.activeFocusItem
        if (focused === opener && !opener.visualFocus)
            opener.focus = false  // taken back below with a reason that shows the ring
        else if (focused !== null && focused !== opener.Window.contentItem)
            return
        opener.forceActiveFocus(Qt.TabFocusReason)
    }

    // Qt 6.4 gives a screen reader's press on a menu item no default: trigger it as a click does
    // (the menu closes on the signal too).
    C.MenuItem {
        text: "모든 분류"
        Accessible.onPressAction: if (enabled) triggered()
        visible: menu.offersAll
        height: visible ? implicitHeight : 0
        onTriggered: menu.chosen(null)
    }
    Instantiator {
        model: menu.categories
        delegate: C.MenuItem {
            required property string modelData
            text: modelData
            Accessible.onPressAction: if (enabled) triggered()
            onTriggered: menu.chosen(modelData)
        }
        onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
    C.MenuSeparator {}
    C.MenuItem {
        text: "분류 없음"
        Accessible.onPressAction: if (enabled) triggered()
        onTriggered: menu.chosen("")
    }
}
