import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Wordlark

// The floating panel's content: the dictation's status, the live or finished transcript, the
// controls and the saved dictations, in a full and a compact layout. It keeps only three
// pieces of feedback state; everything else is read from the application model.
Item {
    id: view
    required property AppModel model
    // Whether a tray icon brings the hidden panel back; the window coordinator knows.
    property bool trayAvailable: true
    // Whether a compositing manager shows what lies behind the transparent corners; without
    // one the panel is drawn opaque and the window is cut to the rounded outline.
    property bool composited: true
    // The installable speech models, or null.
    property ModelLibrary models: null
    // No live recognition model yet: the panel offers to download it.
    readonly property bool needsModel: models !== null && models.liveModelMissing
                                       && phase !== AppModel.Listening
    readonly property bool modelBusy: models !== null && models.busy
    // The model's last download failed; its button tries again.
    readonly property bool modelFailed: needsModel && !modelBusy && models.liveFailed
    // The header's second line while there is no model: what to do, or how it is going.
    function modelSubtitle(busy, failed) {
        if (busy)
            return "음성 인식 모델을 내려받고 있습니다"
        return failed ? "음성 인식 모델을 내려받지 못했습니다" : "먼저 음성 인식 모델을 내려받아 주세요"
    }
    function modelPlaceholder(busy, failed) {
        if (busy)
            return "모델을 다 받으면 말하기를 눌러 받아쓸 수 있습니다."
        return failed ? "'다시 시도'를 누르면 모델을 다시 내려받습니다."
                      : "'모델 내려받기'를 누르면 음성 인식 모델을 내려받습니다."
    }
    // A press of the shortcut without a model, said in the panel beside its download button.
    readonly property string modelMissingNotice: "음성 인식 모델이 없어 받아쓰기를 시작할 수 없습니다. '"
                                                 + (modelFailed ? "다시 시도" : "모델 내려받기") + "'를 눌러 주세요."
    // The line about the model: the download's progress, why it failed, or that it is needed.
    readonly property string modelLine: !needsModel ? ""
                                        : modelBusy ? models.progressSummary
                                        : modelFailed ? models.liveFailureSummary
                                        : "받아쓰려면 한국어 음성 인식 모델이 필요합니다."
    // Whether the notice on screen is a failure, drawn as a warning.
    readonly property bool noticeFailure: {
        if (needsModel && !model.hasNotice)
            return modelFailed
        if (model.hasNotice)
            return model.noticeKind === AppModel.Failure
        return model.storageProblem !== ""
    }
    readonly property SoundSettings soundSettings: SoundSettings {}
    signal openSettings()
    signal hide()
    // A press on the backdrop, where the panel can be dragged.
    signal backgroundPressed()

    property bool justCopied: false
    property string copiedEntry: ""
    // The text of the saved dictation copied last: its mark goes once something else is copied.
    property string copiedEntryText: ""
    property bool confirmingClear: false

    readonly property SettingsAdapter settings: SettingsAdapter { model: view.model }
    readonly property HistoryListModel history: HistoryListModel { model: view.model }

    readonly property int phase: model.phase
    readonly property bool compact: settings.compactPanel
    readonly property bool historyMode: model.showingHistory && phase === AppModel.Idle
    readonly property bool textPresent: model.text !== ""
    readonly property bool idle: phase === AppModel.Idle
    // When the footer has room for the notice: not while a dictation is being started.
    readonly property bool noticeTime: idle || phase === AppModel.Listening || phase === AppModel.Finishing
    // The key that starts and ends a dictation as the user can press it: the one the desktop
    // reports when it assigned the shortcut, none where the desktop takes no shortcut from us
    // (the user's own binding of the toggle command is unknown here).
    readonly property string hk: shortcutShown(model.hotkeyRoute, model.hotkeyTrigger, settings.shortcutText)

    // The hide button's help: where the hidden panel comes back from.
    readonly property string hideHelp: hideHelpText(trayAvailable, hk)

    function hideHelpText(tray, hk) {
        if (tray)
            return "숨기기: 트레이의 마이크 아이콘에서 다시 열 수 있습니다"
        if (hk === "")
            return "숨기기: Wordlark를 다시 실행하면 다시 열 수 있습니다"
        return "숨기기: " + KoreanText.withObject(hk) + " 누르거나 Wordlark를 다시 실행하면 다시 열 수 있습니다"
    }
    function shortcutShown(route, trigger, stored) {
        if (route === AppModel.Unavailable)
            return ""
        return route === AppModel.DesktopService && trigger !== "" ? trigger : stored
    }

    function title(phase, historyMode) {
        switch (phase) {
        case AppModel.Starting: return "준비하는 중…"
        case AppModel.Listening: return "듣는 중…"
        case AppModel.Finishing: return "정리하는 중…"
        }
        return historyMode ? "보관함" : "받아쓰기"
    }
    function subtitle(phase, historyMode, textPresent, hk) {
        switch (phase) {
        case AppModel.Listening:
            return hk === "" ? "다 말했으면 끝내기를 누르세요" : "다 말했으면 " + hk + " 또는 끝내기를 누르세요"
        case AppModel.Finishing: return "남은 말을 글자로 바꾸고 있습니다"
        // No permission prompt on Linux: starting is the sound server opening the microphone.
        case AppModel.Starting: return "마이크를 열고 있습니다"
        }
        if (historyMode)
            return "항목을 누르면 클립보드에 복사합니다"
        if (textPresent)
            return "글을 눌러서 바로 고칠 수 있습니다"
        return (hk === "" ? "말하기를" : KoreanText.withObject(hk)) + " 눌러 시작합니다"
    }
    // The texts that depend on state, in every state, for making their glyphs ready before
    // the first show (the panel reads the other texts off its items).
    function fixedTexts() {
        const texts = []
        for (const p of [AppModel.Idle, AppModel.Starting, AppModel.Listening, AppModel.Finishing])
            texts.push(title(p, false), subtitle(p, false, false, hk), subtitle(p, false, true, hk))
        for (const busy of [false, true])
            for (const failed of [false, true])
                texts.push(modelSubtitle(busy, failed), modelPlaceholder(busy, failed))
        texts.push(modelMissingNotice, "다시 시도", "소리 설정 열기")
        texts.push(title(AppModel.Idle, true), subtitle(AppModel.Idle, true, false, hk),
                   historyNote(false), historyNote(true), copyLabel(false), copyLabel(true),
                   clearLabel(false), clearLabel(true))
        return texts
    }
    // The compact row's second line: the transcript on one line, or the subtitle.
    function compactLine(phase, historyMode, text, hk) {
        if (text !== "")
            return text.replace(/\n/g, " ")
        return subtitle(phase, historyMode, false, hk)
    }
    // The footer's buttons, left to right, for a phase and whether text is present.
    function footerButtons(phase, textPresent) {
        if (phase === AppModel.Listening)
            return ["finish"]
        return textPresent ? ["again", "copy"] : ["speak"]
    }
    function compactButtons(phase, textPresent) {
        if (phase === AppModel.Listening)
            return ["finish"]
        return textPresent ? ["copy", "speak"] : ["speak"]
    }
    function copyLabel(copied) {
        return copied ? "복사됨" : "복사"
    }
    function clearLabel(confirming) {
        return confirming ? "정말 모두 지우기" : "모두 지우기"
    }
    // What a screen reader hears of the status line: the phase's title, then the notice on
    // screen (a copy, an error, the missing model); it changes whenever either does.
    function statusName(phase, historyMode, notice) {
        const heading = title(phase, historyMode).replace(/…$/, "")
        return notice === "" ? heading : heading + ". " + notice
    }
    readonly property string noticeShown: {
        if (historyMode)
            return copiedEntry !== "" ? historyNote(true) : ""
        if (needsModel && model.hasNotice)
            return model.noticeCause === AppModel.ModelMissing ? modelMissingNotice : model.notice
        if (needsModel)
            return modelLine
        if (!noticeTime)
            return ""
        return model.hasNotice ? model.notice : model.storageProblem
    }
    // The transcript as styled text: its first `settled` characters as they are, the rest
    // (the live words) in the colour of provisional text and underlined.
    function markedTranscript(text, settled, colour) {
        const escaped = (t) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                                .replace(/ (?= )/g, "&nbsp;").replace(/\n/g, "<br>")
        const live = text.substring(settled)
        const lead = live.length - live.replace(/^\s+/, "").length
        return escaped(text.substring(0, settled) + live.substring(0, lead))
               + "<font color=\"" + colour + "\"><u>" + escaped(live.substring(lead)) + "</u></font>"
    }
    function historyNote(copied) {
        return copied ? "클립보드에 복사했습니다."
                      : "최근 " + history.limit + "건까지 이 컴퓨터에 보관합니다."
    }

    function copyText() {
        model.copy()
        justCopied = true
        announcer.say(historyNote(true))
    }
    function copyEntry(id) {
        model.copyHistory(id)
        copiedEntry = id
        copiedEntryText = model.copiedText
        announcer.say(historyNote(true))
    }
    function pressClear() {
        if (confirmingClear)
            model.clearHistory()
        confirmingClear = !confirmingClear
    }
    function toggleLayout() {
        settings.compactPanel = !settings.compactPanel
    }

    onPhaseChanged: justCopied = false
    onHistoryModeChanged: {
        copiedEntry = ""
        confirmingClear = false
        if (historyMode) {
            history.refreshDates()
            // The keyboard starts at the newest entry each time, once the list is laid out.
            Qt.callLater(historyArea.startAtNewest)
        }
    }
    Connections {
        target: view.model
        function onTextChanged() { view.justCopied = false }
        // "Copied" marks are about what the clipboard holds: a copy of another text (a saved
        // dictation, from here or the tray menu) takes them off.
        function onCopiedTextChanged() {
            if (view.model.copiedText !== view.model.text)
                view.justCopied = false
            if (view.model.copiedText !== view.copiedEntryText)
                view.copiedEntry = ""
        }
    }
    DictationAnnouncer {
        id: announcer
        objectName: "announcer"
        view: view
    }

    // Drawn for a 10-point desktop font; a larger one makes the panel and its text grow.
    implicitWidth: Math.round((compact ? 400 : 480) * Theme.fontScale)
    implicitHeight: Math.round((compact ? 58 : 216) * Theme.fontScale)
    width: implicitWidth
    height: implicitHeight

    // Without a compositor, the pixels outside the rounded outline are opaque too: the
    // window's shape hides them, or shows them as square corners where it cannot.
    Rectangle {
        anchors.fill: parent
        visible: !view.composited
        color: backdrop.color
    }
    Rectangle {
        id: backdrop
        anchors.fill: parent
        radius: 18
        color: view.composited ? Theme.backdrop
                               : Qt.rgba(Theme.backdrop.r, Theme.backdrop.g, Theme.backdrop.b, 1)
        border.width: 1
        border.color: Theme.primaryAt(0.1)
    }
    MouseArea {
        anchors.fill: parent
        onPressed: view.backgroundPressed()
    }

    // Full layout
    ColumnLayout {
        objectName: "fullLayout"
        visible: !view.compact
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            StatusBlock {
                objectName: "status"
                Layout.fillWidth: true
                // The one status element of the layout on screen.
                Accessible.role: Accessible.StatusBar
                Accessible.name: view.statusName(view.phase, view.historyMode, view.noticeShown)
                Accessible.description: line
                Accessible.ignored: view.compact
                phase: view.phase
                // Only the layout on screen follows the level.
                meter: view.compact ? null : view.model.meter
                title: view.title(view.phase, view.historyMode)
                line: view.needsModel && view.idle && !view.historyMode
                      ? view.modelSubtitle(view.modelBusy, view.modelFailed)
                      : view.subtitle(view.phase, view.historyMode, view.textPresent, view.hk)
            }
            Row {
                spacing: 2
                IconButtonStyle {
                    objectName: "historyButton"
                    symbol: view.historyMode ? "chevron.backward" : "clock.arrow.circlepath"
                    help: view.historyMode ? "받아쓰기로 돌아가기" : "보관한 받아쓰기"
                    enabled: view.idle
                    opacity: enabled ? 1 : 0.4
                    onClicked: view.model.showingHistory = !view.model.showingHistory
                }
                IconButtonStyle {
                    objectName: "settingsButton"
                    symbol: "gearshape"
                    help: "설정"
                    onClicked: view.openSettings()
                }
                IconButtonStyle {
                    objectName: "layoutButton"
                    symbol: "arrow.down.right.and.arrow.up.left"
                    help: "작게 보기"
                    onClicked: view.toggleLayout()
                }
                IconButtonStyle {
                    objectName: "hideButton"
                    symbol: "minus"
                    help: view.hideHelp
                    Accessible.name: "숨기기"
                    Accessible.description: view.hideHelp
                    onClicked: view.hide()
                }
            }
        }

        // Transcript: editable while idle, read-only and following the newest words otherwise.
        Rectangle {
            objectName: "transcriptArea"
            visible: !view.historyMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: Theme.primaryAt(0.05)

            C.ScrollView {
                id: editorScroll
                visible: view.idle
                anchors.fill: parent
                clip: true
                C.ScrollBar.vertical: PanelScrollBar {
                    parent: editorScroll
                    x: editorScroll.mirrored ? 0 : editorScroll.width - width
                    y: editorScroll.topPadding
                    height: editorScroll.availableHeight
                    needed: editor.implicitHeight > editorScroll.height
                }
                C.TextArea {
                    id: editor
                    objectName: "editor"
                    Accessible.name: "받아쓴 글"
                    Accessible.description: "글을 눌러서 바로 고칠 수 있습니다"
                    text: view.model.text
                    onTextChanged: if (text !== view.model.text) view.model.text = text
                    placeholderText: view.needsModel ? view.modelPlaceholder(view.modelBusy, view.modelFailed)
                                                     : "말하기를 누른 뒤 말하면 여기에 받아 적습니다."
                    placeholderTextColor: Theme.tertiary
                    color: Theme.primary
                    selectionColor: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
                    selectedTextColor: Theme.primary
                    font.pixelSize: Math.round(15 * Theme.fontScale)
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    // Tab goes on to the buttons rather than typing a tab into the text.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    padding: 12
                    leftPadding: 12
                    rightPadding: 12
                    background: null

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (point) => editorMenu.popup(point.position.x, point.position.y)
                    }
                    EditorMenu {
                        id: editorMenu
                        objectName: "editorMenu"
                        editor: editor
                    }
                }
            }

            Flickable {
                id: transcript
                objectName: "transcript"
                visible: !view.idle
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: transcriptText.implicitHeight + 24
                boundsBehavior: Flickable.StopAtBounds
                // Shown whenever there is more text than room.
                C.ScrollBar.vertical: PanelScrollBar {
                    needed: transcript.contentHeight > transcript.height
                }
                function showNewest() {
                    contentY = Math.max(0, contentHeight - height)
                }
                onContentHeightChanged: showNewest()
                onHeightChanged: showNewest()

                // Read-only while a dictation runs, but the same text field to a screen reader.
                Text {
                    id: transcriptText
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "받아쓴 글"
                    Accessible.readOnly: true
                    Accessible.multiLine: true
                    x: 12
                    y: 12
                    width: transcript.width - 24
                    // The words the recognizer may still change are dimmed and underlined, as
                    // text being composed is, by the styled copy laid over this text, which
                    // a screen reader keeps reading as plain text.
                    readonly property bool marked: view.textPresent
                        && view.model.text.substring(view.model.settledLength).trim() !== ""
                    text: view.textPresent ? view.model.text : "말하는 내용이 여기에 표시됩니다."
                    color: marked ? "transparent" : view.textPresent ? Theme.primary : Theme.tertiary
                    font.pixelSize: Math.round(15 * Theme.fontScale)
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "markedTranscript"
                    Accessible.ignored: true
                    visible: transcriptText.marked
                    x: transcriptText.x
                    y: transcriptText.y
                    width: transcriptText.width
                    textFormat: Text.StyledText
                    text: visible ? view.markedTranscript(view.model.text, view.model.settledLength,
                                                          Theme.provisional) : ""
                    color: Theme.primary
                    font: transcriptText.font
                    wrapMode: Text.Wrap
                }
            }
        }

        // Saved dictations.
        HistoryList {
            id: historyArea
            panel: view
            visible: view.historyMode
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        // Footer of the transcript.
        RowLayout {
            objectName: "footer"
            visible: !view.historyMode
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(30 * Theme.fontScale)
            spacing: 8
            // The model's notice; when there is none, settings or history that are not on disk
            // stay in view (a notice such as "copied" would otherwise hide that for good).
            // A failure is drawn as the settings window draws its warnings.
            WarningText {
                objectName: "noticeRow"
                labelName: "notice"
                Layout.fillWidth: true
                // Also while listening: what is said then is about this dictation (the chosen
                // microphone is missing and the default one records).
                visible: ((view.model.hasNotice || view.model.storageProblem !== "") && view.noticeTime)
                         || view.needsModel
                warning: view.noticeFailure
                text: view.noticeShown
                maximumLineCount: 2
            }
            PillButtonStyle {
                objectName: "soundSettingsButton"
                visible: view.idle && !view.needsModel && view.model.hasNotice
                         && view.model.noticeCause === AppModel.NoMicrophone
                         && view.soundSettings.available
                text: "소리 설정 열기"
                onClicked: view.soundSettings.open()
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
                visible: !((view.model.hasNotice || view.model.storageProblem !== "") && view.noticeTime)
                         && !view.needsModel
            }
            PillButtonStyle {
                objectName: "modelButton"
                visible: view.needsModel && !view.models.busy
                text: view.modelFailed ? "다시 시도" : "모델 내려받기"
                symbol: "arrow.down.circle"
                fill: Theme.accent
                onClicked: view.models.downloadMissing()
            }
            PillButtonStyle {
                objectName: "cancelModelButton"
                visible: view.needsModel && view.models.busy
                text: "취소"
                onClicked: view.models.cancelAll()
            }
            PillButtonStyle {
                objectName: "finishButton"
                visible: view.phase === AppModel.Listening
                text: "끝내기"
                symbol: "stop.fill"
                keyCapText: view.hk
                fill: Theme.recording
                onClicked: view.model.toggle()
            }
            PillButtonStyle {
                objectName: "againButton"
                visible: view.phase !== AppModel.Listening && view.textPresent
                enabled: view.idle
                text: "다시 말하기"
                symbol: "mic.fill"
                keyCapText: view.hk
                onClicked: view.model.toggle()
            }
            PillButtonStyle {
                objectName: "copyButton"
                visible: view.phase !== AppModel.Listening && view.textPresent
                enabled: view.idle
                text: view.copyLabel(view.justCopied)
                symbol: view.justCopied ? "checkmark" : "doc.on.doc"
                fill: Theme.accent
                onClicked: view.copyText()
            }
            PillButtonStyle {
                objectName: "speakButton"
                visible: view.phase !== AppModel.Listening && !view.textPresent && !view.needsModel
                enabled: view.idle
                text: "말하기"
                symbol: "mic.fill"
                keyCapText: view.hk
                fill: Theme.accent
                onClicked: view.model.toggle()
            }
        }

        // Footer of the saved dictations.
        RowLayout {
            objectName: "historyFooter"
            visible: view.historyMode
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(30 * Theme.fontScale)
            spacing: 8
            Text {
                objectName: "historyNote"
                Layout.fillWidth: true
                text: view.historyNote(view.copiedEntry !== "")
                color: Theme.secondary
                font.pixelSize: Math.round(11 * Theme.fontScale)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            PillButtonStyle {
                objectName: "clearButton"
                Layout.leftMargin: 8
                enabled: view.history.count > 0
                text: view.clearLabel(view.confirmingClear)
                symbol: "trash"
                fill: view.confirmingClear ? Theme.recording : "transparent"
                onClicked: view.pressClear()
            }
        }
    }

    // Compact layout
    CompactDictationBar {
        panel: view
        visible: view.compact
        anchors.fill: parent
        anchors.margins: 12
    }
}
