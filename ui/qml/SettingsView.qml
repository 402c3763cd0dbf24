import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// The settings window's content: the dictation section (shortcut, automatic copy, start at
// login) and the word dictionary. Everything is read from and written to the model.
Rectangle {
    id: view
    required property AppModel model
    // Start at login: an object with `enabled` and `error`, or none where it cannot be offered.
    property QtObject autostart: null
    // The installable speech models, or null where the program has none.
    property ModelLibrary models: null
    // The command a desktop keybinding runs to start and finish a dictation.
    property string toggleCommand: "wordlark --toggle"
    readonly property HotkeyRecorder recorder: hotkeyRecorder
    readonly property SettingsAdapter settings: SettingsAdapter { model: view.model }
    readonly property color warningColor: Theme.warning
    readonly property color groupColor: Theme.primaryAt(0.04)

    // Which row follows the shortcut: "command" when this desktop takes no global shortcut from
    // us (bind the toggle command there instead), "warning" when registering failed, "desktop"
    // when the desktop reports the key it assigned, "hint" for a bare function key, "" for none.
    function noticeRow(registered, functionKeyAlone, route, trigger) {
        if (route === AppModel.Unavailable)
            return "command"
        if (!registered)
            return "warning"
        if (route === AppModel.DesktopService && trigger !== "")
            return "desktop"
        return functionKeyAlone ? "hint" : ""
    }
    readonly property string notice: noticeRow(model.hotkeyRegistered, hotkeyRecorder.functionKeyAlone,
                                               model.hotkeyRoute, model.hotkeyTrigger)

    // Drawn for a 10-point desktop font; a larger one makes the window and its text grow.
    implicitWidth: Math.round(500 * Theme.fontScale)
    implicitHeight: Math.max(Math.round(360 * Theme.fontScale), form.height + 40)
    color: Theme.windowBackground

    HotkeyRecorder {
        id: hotkeyRecorder
        model: view.model
    }

    // What happens away from the control the keyboard is on: a refused shortcut, an import's
    // outcome, a download that ended.
    Announcer {
        id: announcer
        objectName: "announcer"
    }
    onNoticeChanged: {
        if (notice === "warning")
            announcer.say(refusedText)
    }
    // The commands the spoken-punctuation switch turns on, for its help tip.
    readonly property string punctuationCommands:
        "마침표 → .    쉼표 → ,    물음표 → ?    느낌표 → !\n" +
        "줄 바꿈, 다음 줄 → 줄을 바꿉니다\n" +
        "새 문단, 다음 문단 → 빈 줄을 넣습니다\n" +
        "따옴표 열고 … 따옴표 닫고 → “ … ”\n" +
        "괄호 열고 … 괄호 닫고 → ( … )\n" +
        "말줄임표 → …    콜론 → :    물결표 → ~\n" +
        "“마침표를”처럼 뒤에 조사가 붙으면 말한 대로 씁니다."
    readonly property string refusedText:
        "다른 앱이 이미 사용하고 있는 단축키여서 등록하지 못했습니다. 다른 조합을 지정해 주세요."

    // Taller than the screen leaves room for (a small screen, large text): the form scrolls,
    // and keyboard focus moving out of sight brings its control into view.
    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        interactive: contentHeight > height
        C.ScrollBar.vertical: PanelScrollBar { needed: scroller.interactive }

        function reveal(item) {
            if (!item || !scroller.interactive)
                return
            const top = item.mapToItem(scroller.contentItem, 0, 0).y
            if (top < scroller.contentY)
                scroller.contentY = Math.max(0, top - 8)
            else if (top + item.height > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                             top + item.height - scroller.height + 8)
        }
        Connections {
            target: view.Window
            function onActiveFocusItemChanged() { scroller.reveal(view.Window.activeFocusItem) }
        }
    }

    // Positioners rather than layouts: wrapped text gets its width before its height is read.
    Column {
        id: form
        parent: scroller.contentItem
        x: 20
        y: 20
        width: view.width - 40
        spacing: 8

        // Settings or history that are not on disk as shown here: which file, and why.
        Rectangle {
            objectName: "storageProblem"
            width: parent.width
            visible: view.model.storageProblem !== ""
            height: visible ? storageProblemText.implicitHeight + 16 : 0
            radius: 8
            color: "transparent"
            border.color: view.warningColor
            RowLayout {
                x: 10
                y: 8
                width: parent.width - 20
                spacing: 6
                SymbolIcon {
                    Accessible.ignored: true
                    name: "exclamationmark.triangle.fill"
                    color: view.warningColor
                    Layout.preferredWidth: Math.round(12 * Theme.fontScale)
                    Layout.preferredHeight: Math.round(12 * Theme.fontScale)
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                }
                Text {
                    id: storageProblemText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: view.model.storageProblem
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    color: view.warningColor
                    wrapMode: Text.Wrap
                }
            }
        }

        Text {
            text: "받아쓰기"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.pixelSize: Math.round(13 * Theme.fontScale)
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Rectangle {
            width: parent.width
            height: dictation.height + 20
            radius: 8
            color: view.groupColor
            border.color: Theme.primaryAt(0.08)

            Column {
                id: dictation
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 10

                RowLayout {
                    width: parent.width
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: Math.round(150 * Theme.fontScale)
                        spacing: 2
                        Text {
                            text: "단축키"
                            font.pixelSize: Math.round(13 * Theme.fontScale)
                            color: Theme.primary
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "한 번 누르면 받아쓰기를 시작하고, 다시 누르면 끝냅니다."
                            font.pixelSize: Math.round(11 * Theme.fontScale)
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                        }
                    }
                    HotkeyRecorderButton {
                        recorder: hotkeyRecorder
                        warningColor: view.warningColor
                    }
                }
                WarningText {
                    objectName: "warningRow"
                    width: parent.width
                    visible: view.notice === "warning"
                    text: view.refusedText
                    color: view.warningColor
                }
                Column {
                    objectName: "commandRow"
                    width: parent.width
                    visible: view.notice === "command"
                    spacing: 6
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        text: "이 데스크톱에서는 전역 단축키를 직접 등록할 수 없습니다. 데스크톱의 키보드 설정에서 아래 명령을 단축키로 지정해 주세요."
                        font.pixelSize: Math.round(11 * Theme.fontScale)
                        color: view.warningColor
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: commandText.implicitHeight + 10
                            radius: 5
                            color: Theme.primaryAt(0.06)
                            border.color: Theme.primaryAt(0.12)
                            TextEdit {
                                id: commandText
                                objectName: "toggleCommand"
                                Accessible.role: Accessible.EditableText
                                Accessible.name: "단축키로 지정할 명령"
                                Accessible.readOnly: true
                                x: 8
                                y: 5
                                width: parent.width - 16
                                text: view.toggleCommand
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: "monospace"
                                font.pixelSize: Math.round(11 * Theme.fontScale)
                                color: Theme.primary
                                selectionColor: Theme.accent
                            }
                        }
                        FormButton {
                            id: copyButton
                            objectName: "copyCommand"
                            Accessible.description: "단축키로 지정할 명령을 클립보드에 복사"
                            text: copied ? "복사됨" : "복사"
                            property bool copied: false
                            onClicked: {
                                commandText.selectAll()
                                commandText.copy()
                                commandText.deselect()
                                copied = true
                                copiedReset.restart()
                            }
                            Timer {
                                id: copiedReset
                                interval: 1500
                                onTriggered: copyButton.copied = false
                            }
                        }
                    }
                }
                Text {
                    objectName: "desktopTrigger"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    visible: view.notice === "desktop"
                    text: "데스크톱이 정한 키: " + view.model.hotkeyTrigger
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "functionKeyHint"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    visible: view.notice === "hint"
                    text: "노트북 키보드에서는 Fn 키와 함께 눌러야 할 수 있습니다. 키보드의 Fn Lock을 켜면 단독으로 동작합니다."
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                MicrophoneRow {
                    objectName: "microphoneRow"
                    width: parent.width
                    model: view.model
                    warningColor: view.warningColor
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                SwitchRow {
                    objectName: "autoCopyRow"
                    width: parent.width
                    title: "끝나면 바로 클립보드에 복사"
                    description: "받아쓰기를 끝내는 즉시 결과를 클립보드에 복사합니다. 바로 Ctrl+V로 붙여 넣을 수 있습니다."
                    checked: view.settings.autoCopy
                    onToggled: on => view.settings.autoCopy = on
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                SwitchRow {
                    objectName: "insertAtCursorRow"
                    width: parent.width
                    title: "받아쓴 글을 입력 중인 곳에 바로 넣기"
                    description: "받아쓰기가 끝나면 결과를 지금 키보드 입력을 받는 창의 커서 위치에 넣습니다. 클립보드에 있던 내용은 돌려놓습니다."
                    checked: view.settings.insertAtCursor
                    onToggled: on => view.settings.insertAtCursor = on
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                SwitchRow {
                    objectName: "holdToTalkRow"
                    width: parent.width
                    title: "단축키를 누르고 있는 동안만 듣기"
                    // A desktop keybinding that runs the toggle command reports no key release.
                    description: view.model.hotkeyRoute === AppModel.Unavailable
                                 ? "이 데스크톱에서는 단축키를 놓는 순간을 알 수 없어 적용되지 않습니다. 위 명령은 누를 때마다 받아쓰기를 켜고 끕니다."
                                 : "단축키를 누르면 듣기 시작하고, 손을 떼면 받아쓰기를 끝냅니다."
                    checked: view.settings.holdToTalk
                    onToggled: on => view.settings.holdToTalk = on
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                SwitchRow {
                    objectName: "spokenPunctuationRow"
                    width: parent.width
                    title: "말로 문장 부호 넣기"
                    description: "“마침표”, “쉼표”처럼 부호의 이름을 말하면 그 부호를 씁니다."
                    helpName: "말로 넣을 수 있는 문장 부호"
                    help: view.punctuationCommands
                    checked: view.settings.spokenPunctuation
                    onToggled: on => view.settings.spokenPunctuation = on
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                SwitchRow {
                    objectName: "numbersAsDigitsRow"
                    width: parent.width
                    title: "숫자는 아라비아 숫자로"
                    description: "“세 시 삼십 분”은 “3시 30분”으로, “삼만 오천 원”은 “35,000원”으로 씁니다. “한 번 해 봐”처럼 말로 쓰는 수는 그대로 둡니다."
                    checked: view.settings.numbersAsDigits
                    onToggled: on => view.settings.numbersAsDigits = on
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                }
                SwitchRow {
                    objectName: "releaseModelsRow"
                    width: parent.width
                    title: "쓰지 않을 때 음성 인식 모델을 메모리에서 내리기"
                    description: "10분 동안 받아쓰지 않으면 모델이 쓰던 메모리를 시스템에 돌려줍니다. 다음 받아쓰기는 바로 녹음하며, 모델을 다시 불러오는 동안 한 말도 받아씁니다."
                    checked: view.settings.releaseModelsWhenIdle
                    onToggled: on => view.settings.releaseModelsWhenIdle = on
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                    visible: view.autostart !== null
                }
                SwitchRow {
                    objectName: "autostartRow"
                    width: parent.width
                    visible: view.autostart !== null
                    title: "로그인할 때 자동으로 시작"
                    description: view.autostart && view.autostart.error !== "" ? view.autostart.error : ""
                    checked: view.autostart ? view.autostart.enabled : false
                    onToggled: on => {
                        view.autostart.enabled = on
                        // The file decides: show what is really there.
                        checked = Qt.binding(() => view.autostart ? view.autostart.enabled : false)
                    }
                }
                Rectangle {
                    width: parent.width
                    implicitHeight: 1
                    color: Theme.primaryAt(0.08)
                    visible: secondPassRow.visible
                }
                // Said here once rather than after every dictation: results still come, only
                // without punctuation and in spoken spelling.
                RowLayout {
                    id: secondPassRow
                    objectName: "secondPassNotice"
                    width: parent.width
                    // While the live model is missing too, the model section below says what
                    // to do for both.
                    visible: view.model.secondPassNotice !== ""
                             && !(view.models !== null && view.models.liveModelMissing)
                    spacing: 6
                    TextEdit {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: view.model.secondPassNotice
                        readOnly: true
                        selectByMouse: true
                        font.pixelSize: Math.round(11 * Theme.fontScale)
                        color: Theme.secondary
                        selectionColor: Theme.accent
                        wrapMode: TextEdit.Wrap
                    }
                }
            }
        }

        Item { width: 1; height: 6; visible: modelSection.visible }

        ModelSection {
            id: modelSection
            objectName: "models"
            width: parent.width
            visible: view.models !== null
            library: view.models
            announcer: announcer
            groupColor: view.groupColor
            warningColor: view.warningColor
        }

        Item { width: 1; height: 6 }

        DictionarySection {
            objectName: "dictionary"
            width: parent.width
            model: view.model
            announcer: announcer
            warningColor: view.warningColor
            groupColor: view.groupColor
        }
    }
}
