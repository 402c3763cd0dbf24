import QtQuick
import QtQuick.Layouts
import Wordlark

// The shortcut row's control: the current shortcut on a button that records a new one.
RowLayout {
    id: control
    required property HotkeyRecorder recorder
    property color warningColor: Theme.warning
    spacing: 8

    Text {
        objectName: "recorderStatus"
        visible: control.recorder.recording
        // Two short lines rather than squeezing the row's label.
        Layout.maximumWidth: Math.round(140 * Theme.fontScale)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignRight
        text: control.recorder.rejected !== "" ? control.recorder.rejected : "Esc를 누르면 취소됩니다"
        font.pixelSize: Math.round(11 * Theme.fontScale)
        color: control.recorder.rejected !== "" ? control.warningColor : Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    FormButton {
        id: button
        objectName: "recorderButton"
        focusPolicy: Qt.TabFocus
        text: control.recorder.recording ? "키를 누르세요…" : control.recorder.shortcutText
        font.pixelSize: Math.round(13 * Theme.fontScale)
        font.weight: Font.DemiBold
        implicitWidth: Math.max(Math.round(96 * Theme.fontScale), contentItem.implicitWidth + leftPadding + rightPadding)
        // What it waits for while recording, the shortcut it holds otherwise.
        Accessible.name: control.recorder.recording ? "단축키: 새 키를 누르세요"
                                                    : "단축키: " + control.recorder.shortcutText
        Accessible.description: !control.recorder.recording
                                ? "한 번 누르면 받아쓰기를 시작하고, 다시 누르면 끝냅니다. 바꾸려면 누르세요."
                                : control.recorder.rejected !== "" ? control.recorder.rejected
                                : "F1~F20 또는 Ctrl·Alt·Super 조합. Esc를 누르면 취소됩니다"
        onClicked: control.recorder.recording ? control.recorder.stop() : control.recorder.start()
    }
    // Leaving the screen ends a recording and gives the shortcut back.
    Component.onDestruction: recorder.stop()
}
