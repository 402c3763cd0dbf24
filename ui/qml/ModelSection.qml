import QtQuick
import QtQuick.Layouts
import Wordlark

// "음성 인식 모델": each model the program can install, its state, and what can be done with it.
Column {
    id: section
    // The catalog's models; null until the program gives them.
    property ModelLibrary library: null
    // The settings window's Announcer: a download or an installation that ended is said.
    property Announcer announcer: null
    property color groupColor
    property color warningColor
    spacing: 8

    Text {
        text: "음성 인식 모델"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font.pixelSize: Math.round(13 * Theme.fontScale)
        font.weight: Font.DemiBold
        color: Theme.primary
    }
    Rectangle {
        width: parent.width
        height: rows.height + 20
        radius: 8
        color: section.groupColor
        border.color: Theme.primaryAt(0.08)

        Column {
            id: rows
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 10

            Repeater {
                model: section.library
                delegate: Column {
                    id: row
                    objectName: "modelRow-" + modelId
                    required property string modelId
                    required property string title
                    required property string stateText
                    required property string detail
                    required property double progress
                    required property bool busy
                    required property bool installed
                    required property bool damaged
                    required property bool failed
                    required property bool cancelled
                    required property bool removable
                    required property bool checking
                    required property int index
                    property bool confirmingRemoval: false
                    width: rows.width
                    spacing: 4
                    // A download, an installation or a check that ended is said when it
                    // changed the model's state (a check that finds it intact is not): the
                    // state at rest before it began, noted once all of a change's roles are in.
                    readonly property bool working: busy || checking
                    property string restingState: ""
                    property string startedFrom: ""
                    Component.onCompleted: if (!working) restingState = stateText
                    onStateTextChanged: Qt.callLater(() => { if (!row.working) row.restingState = row.stateText })
                    onWorkingChanged: {
                        if (working && startedFrom === "")
                            startedFrom = restingState
                        else if (!working)
                            Qt.callLater(() => row.sayState())
                    }
                    function sayState() {
                        // An installation goes straight on to checking what it installed.
                        if (working)
                            return
                        if (section.announcer && startedFrom !== "" && stateText !== startedFrom)
                            section.announcer.say(title + ": " + stateText)
                        startedFrom = ""
                    }

                    Rectangle {
                        visible: row.index > 0
                        width: parent.width
                        height: 1
                        color: Theme.primaryAt(0.08)
                    }
                    RowLayout {
                        width: parent.width
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: row.title
                                font.pixelSize: Math.round(13 * Theme.fontScale)
                                color: Theme.primary
                            }
                            // A failure or damage as a warning, as the panel shows it.
                            WarningText {
                                labelName: "modelState"
                                Layout.fillWidth: true
                                text: row.stateText
                                warning: row.failed || row.damaged
                                color: warning ? section.warningColor : Theme.secondary
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: text !== "" && !row.busy
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: row.detail
                                font.pixelSize: Math.round(11 * Theme.fontScale)
                                color: Theme.tertiary
                                wrapMode: Text.Wrap
                            }
                        }
                        FormButton {
                            objectName: "downloadModel"
                            visible: !row.busy && (!row.installed || row.damaged)
                            text: row.failed ? "다시 시도" : "내려받기"
                            Accessible.description: row.title
                            onClicked: section.library.download(row.modelId)
                        }
                        FormButton {
                            objectName: "cancelModel"
                            visible: row.busy
                            text: "취소"
                            Accessible.description: row.title
                            onClicked: section.library.cancel(row.modelId)
                        }
                        FormButton {
                            objectName: "checkModel"
                            visible: !row.busy && row.installed && !row.confirmingRemoval
                            // Reads every installed file again against its checksum.
                            text: "파일 검사"
                            Accessible.description: row.title + ": 설치된 파일이 손상되지 않았는지 검사합니다"
                            onClicked: section.library.checkAgain(row.modelId)
                        }
                        FormButton {
                            id: removeButton
                            objectName: "removeModel"
                            visible: !row.busy && row.removable && !row.confirmingRemoval
                            text: "삭제"
                            Accessible.description: row.title
                            onClicked: {
                                row.confirmingRemoval = true
                                // The button goes away: the keyboard moves on to the question.
                                if (activeFocus)
                                    confirmRemove.forceActiveFocus(Qt.TabFocusReason)
                            }
                        }
                    }
                    // Rounded bar of the download's share; shown only while the size is known.
                    Rectangle {
                        objectName: "modelProgress"
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: row.title
                        Accessible.description: Math.round(Math.max(0, row.progress) * 100) + "%"
                        visible: row.progress >= 0
                        width: parent.width
                        height: 4
                        radius: 2
                        color: Theme.primaryAt(0.1)
                        Rectangle {
                            width: parent.width * Math.max(0, row.progress)
                            height: parent.height
                            radius: 2
                            color: Theme.accent
                        }
                    }
                    RowLayout {
                        objectName: "confirmRemoval"
                        visible: row.confirmingRemoval
                        width: parent.width
                        spacing: 8
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.fillWidth: true
                            text: "이 모델을 삭제할까요? 다시 쓰려면 내려받아야 합니다."
                            font.pixelSize: Math.round(11 * Theme.fontScale)
                            color: section.warningColor
                            wrapMode: Text.Wrap
                        }
                        FormButton {
                            id: confirmRemove
                            objectName: "confirmRemove"
                            text: "삭제"
                            Accessible.description: row.title
                            onClicked: {
                                row.confirmingRemoval = false
                                section.library.remove(row.modelId)
                            }
                        }
                        FormButton {
                            objectName: "keepModel"
                            text: "취소"
                            Accessible.description: row.title
                            onClicked: {
                                row.confirmingRemoval = false
                                if (activeFocus)
                                    removeButton.forceActiveFocus(Qt.TabFocusReason)
                            }
                        }
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.primaryAt(0.08)
            }
            RowLayout {
                width: parent.width
                spacing: 8
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: section.library && section.library.catalogError !== ""
                          ? section.library.catalogError
                          : "인터넷이 없는 컴퓨터에서는 다른 곳에서 받은 모델 압축 파일로 설치할 수 있습니다."
                    font.pixelSize: Math.round(11 * Theme.fontScale)
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                FormButton {
                    objectName: "installFromFile"
                    text: "파일에서 설치…"
                    onClicked: {
                        const path = picker.openArchive()
                        if (path !== "")
                            section.library.installFromFile(path)
                    }
                    ModelArchivePicker {
                        id: picker
                    }
                }
            }
        }
    }
}
