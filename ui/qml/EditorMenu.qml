import QtQuick
import QtQuick.Controls.Basic
import Wordlark

// The usual editing commands for a text field's context menu.
Menu {
    id: menu
    required property Item editor
    font.pixelSize: 13

    MenuItem {
        text: "실행 취소"
        enabled: menu.editor.canUndo
        onTriggered: menu.editor.undo()
    }
    MenuSeparator {}
    MenuItem {
        text: "오려두기"
        enabled: !menu.editor.readOnly && menu.editor.selectedText !== ""
        onTriggered: menu.editor.cut()
    }
    MenuItem {
        text: "복사하기"
        enabled: menu.editor.selectedText !== ""
        onTriggered: menu.editor.copy()
    }
    MenuItem {
        text: "붙여넣기"
        enabled: !menu.editor.readOnly && menu.editor.canPaste
        onTriggered: menu.editor.paste()
    }
    MenuItem {
        text: "모두 선택"
        enabled: menu.editor.length > 0
        onTriggered: menu.editor.selectAll()
    }
}
