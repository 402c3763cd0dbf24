import QtQuick
import QtQuick.Controls.Basic
import Wordlark

// The usual editing commands for a text field's context menu.
Menu {
    id: menu
    // The field the commands act on; it may go away while the menu is closed.
    required property Item editor
    font.pixelSize: Math.round(13 * Theme.fontScale)

    // Closing hands the keyboard back to the window as a whole; give it to the field again,
    // unless a click outside the menu has given it to something else meanwhile.
    onClosed: {
        if (editor === null)
            return
        const focused = editor.Window.activeFocusItem
        if (focused === null || focused === editor.Window.contentItem)
            editor.forceActiveFocus()
    }

    // Qt 6.4 gives a screen reader's press on a menu item no default: trigger it as a click does
    // (the menu closes on the signal too).
    MenuItem {
        text: "실행 취소"
        Accessible.onPressAction: if (enabled) triggered()
        enabled: menu.editor !== null && menu.editor.canUndo
        onTriggered: menu.editor.undo()
    }
    MenuSeparator {}
    MenuItem {
        text: "오려두기"
        Accessible.onPressAction: if (enabled) triggered()
        enabled: menu.editor !== null && !menu.editor.readOnly && menu.editor.selectedText !== ""
        onTriggered: menu.editor.cut()
    }
    MenuItem {
        text: "복사하기"
        Accessible.onPressAction: if (enabled) triggered()
        enabled: menu.editor !== null && menu.editor.selectedText !== ""
        onTriggered: menu.editor.copy()
    }
    MenuItem {
        text: "붙여넣기"
        Accessible.onPressAction: if (enabled) triggered()
        enabled: menu.editor !== null && !menu.editor.readOnly && menu.editor.canPaste
        onTriggered: menu.editor.paste()
    }
    MenuItem {
        text: "모두 선택"
        Accessible.onPressAction: if (enabled) triggered()
        enabled: menu.editor !== null && menu.editor.length > 0
        onTriggered: menu.editor.selectAll()
    }
}
