import QtQuick
import QtQuick.Layouts
import Wordlark

// The panel's compact layout: one line of status and text, and the buttons that matter now.
RowLayout {
    objectName: "compactLayout"
    // The panel this bar shows: its state, texts and actions.
    required property Item panel

    spacing: 8

    StatusBlock {
        objectName: "compactStatus"
        Layout.fillWidth: true
        Accessible.role: Accessible.StatusBar
        Accessible.name: panel.statusName(panel.phase, panel.model.showingHistory && panel.idle,
                                         panel.noticeShown)
        Accessible.description: line
        Accessible.ignored: !panel.compact
        phase: panel.phase
        meter: panel.compact ? panel.model.meter : null
        title: panel.title(panel.phase, panel.model.showingHistory && panel.idle)
        // Without a model the line carries the download: what to do, its progress, or why
        // it failed.
        line: panel.needsModel && panel.idle && !panel.textPresent
              ? (panel.modelBusy ? panel.modelLine
                                : panel.modelSubtitle(false, panel.modelFailed))
              : panel.compactLine(panel.phase, panel.model.showingHistory && panel.idle,
                                 panel.model.text, panel.hk)
        // The live words underlined, as in the full layout (the line is dim already).
        lineMarkup: panel.textPresent
                    && panel.model.text.substring(panel.model.settledLength).trim() !== ""
                    ? panel.markedTranscript(line, panel.model.settledLength, Theme.secondary) : ""
    }
    RoundButtonStyle {
        objectName: "compactFinishButton"
        visible: panel.phase === AppModel.Listening
        symbol: "stop.fill"
        fill: Theme.recording
        help: ("끝내기 " + panel.hk).trim()
        onClicked: panel.model.toggle()
    }
    RoundButtonStyle {
        objectName: "compactCopyButton"
        visible: panel.phase !== AppModel.Listening && panel.textPresent
        enabled: panel.idle
        symbol: panel.justCopied ? "checkmark" : "doc.on.doc"
        fill: Theme.accent
        help: "복사"
        onClicked: panel.copyText()
    }
    RoundButtonStyle {
        objectName: "compactModelButton"
        visible: panel.needsModel && !panel.modelBusy
        symbol: "arrow.down.circle"
        fill: Theme.accent
        help: panel.modelFailed ? "다시 시도" : "모델 내려받기"
        onClicked: panel.models.downloadMissing()
    }
    RoundButtonStyle {
        objectName: "compactCancelModelButton"
        visible: panel.needsModel && panel.modelBusy
        symbol: "xmark.circle.fill"
        fill: "transparent"
        help: "내려받기 취소"
        onClicked: panel.models.cancelAll()
    }
    RoundButtonStyle {
        objectName: "compactSpeakButton"
        visible: panel.phase !== AppModel.Listening && !panel.needsModel
        enabled: panel.idle
        symbol: "mic.fill"
        fill: panel.textPresent ? "transparent" : Theme.accent
        help: ((panel.textPresent ? "다시 말하기 " : "말하기 ") + panel.hk).trim()
        onClicked: panel.model.toggle()
    }
    Row {
        spacing: 2
        IconButtonStyle {
            objectName: "compactLayoutButton"
            symbol: "arrow.up.left.and.arrow.down.right"
            help: "크게 보기"
            onClicked: panel.toggleLayout()
        }
        IconButtonStyle {
            objectName: "compactHideButton"
            symbol: "minus"
            help: panel.hideHelp
            Accessible.name: "숨기기"
            Accessible.description: panel.hideHelp
            onClicked: panel.hide()
        }
    }
}
