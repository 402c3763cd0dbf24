import QtQuick
import QtTest
import Wordlark

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: viewComponent
        DictationView {}
    }

    TestCase {
        id: tc
        name: "DictationView"
        when: windowShown

        function makeView() {
            const model = driver.reset()
            return createTemporaryObject(viewComponent, root, {model: model})
        }
        function child(view, name) {
            const item = findChild(view, name)
            verify(item, "no item " + name)
            return item
        }
        function shown(view, name) {
            const item = child(view, name)
            return item.visible
        }
        function enterPhase(phase, withText) {
            if (phase === "starting") {
                driver.beginStarting()
            } else if (phase === "listening") {
                driver.start()
                if (withText)
                    driver.partial("안녕하세요")
            } else if (phase === "finishing") {
                driver.start()
                if (withText)
                    driver.partial("안녕하세요")
                driver.stop()
            } else if (withText) {
                driver.dictate("안녕하세요")
            }
        }

        function test_titles_data() {
            return [
                {tag: "idle", phase: "idle", history: false, text: false,
                 title: "받아쓰기", subtitle: "F5를 눌러 시작합니다"},
                {tag: "idle with text", phase: "idle", history: false, text: true,
                 title: "받아쓰기", subtitle: "글을 눌러서 바로 고칠 수 있습니다"},
                {tag: "idle history", phase: "idle", history: true, text: true,
                 title: "보관함", subtitle: "항목을 누르면 클립보드에 복사합니다"},
                {tag: "starting", phase: "starting", history: false, text: false,
                 title: "준비하는 중…", subtitle: "마이크를 열고 있습니다"},
                {tag: "listening", phase: "listening", history: false, text: true,
                 title: "듣는 중…", subtitle: "다 말했으면 F5 또는 끝내기를 누르세요"},
                {tag: "finishing", phase: "finishing", history: false, text: true,
                 title: "정리하는 중…", subtitle: "남은 말을 글자로 바꾸고 있습니다"},
            ]
        }
        function test_titles(data) {
            const view = makeView()
            enterPhase(data.phase, data.text)
            view.model.showingHistory = data.history
            compare(view.title(view.phase, view.historyMode), data.title)
            compare(view.subtitle(view.phase, view.historyMode, view.textPresent, view.hk),
                    data.subtitle)
            const title = findChild(child(view, "fullLayout"), "title")
            compare(title.text, data.title)
            compare(findChild(child(view, "fullLayout"), "line").text, data.subtitle)
        }

        // The particle after the shortcut follows how its last key is read: 엠 takes 을.
        function test_shortcutParticle_data() {
            return [
                {tag: "Ctrl+Alt+M", keyCode: 46, modifiers: 6, particle: "을"},
                {tag: "Ctrl+Alt+L", keyCode: 37, modifiers: 6, particle: "을"},
                {tag: "Ctrl+Alt+D", keyCode: 2, modifiers: 6, particle: "를"},
                {tag: "Ctrl+Alt+Space", keyCode: 49, modifiers: 6, particle: "를"},
                {tag: "F5", keyCode: 96, modifiers: 0, particle: "를"},
                {tag: "F10", keyCode: 109, modifiers: 0, particle: "을"},
                {tag: "F3", keyCode: 99, modifiers: 0, particle: "을"},
            ]
        }
        function test_shortcutParticle(data) {
            const view = makeView()
            view.trayAvailable = false
            driver.setShortcut(data.keyCode, data.modifiers)
            compare(view.hk, data.tag)
            compare(findChild(child(view, "fullLayout"), "line").text,
                    data.tag + data.particle + " 눌러 시작합니다")
            compare(child(view, "hideButton").help,
                    "숨기기: " + data.tag + data.particle
                    + " 누르거나 Wordlark를 다시 실행하면 다시 열 수 있습니다")
        }

        // While listening, the live words (not yet final) are drawn dimmed and underlined
        // after the finished sentences; a screen reader reads the plain text; once idle, the
        // result is the plain editable text again.
        function test_liveWordsAreMarkedProvisional() {
            const view = makeView()
            driver.start()
            const plain = findChild(child(view, "transcript"), "transcriptText") || null
            const marked = child(view, "markedTranscript")
            driver.partial("아직 말하는 중")
            verify(marked.visible)
            compare(marked.text, "<font color=\"" + Theme.provisional + "\"><u>아직 말하는 중</u></font>")

            driver.partialWithSettled("첫 문장입니다. <둘> & 셋.", "넷  다섯")
            compare(view.model.text, "첫 문장입니다. <둘> & 셋. 넷  다섯")
            compare(view.model.settledLength, "첫 문장입니다. <둘> & 셋.".length)
            verify(marked.visible)
            compare(marked.text, "첫 문장입니다. &lt;둘&gt; &amp; 셋. <font color=\""
                    + Theme.provisional + "\"><u>넷&nbsp; 다섯</u></font>")

            // Everything final: drawn as final text.
            driver.partialWithSettled("첫 문장입니다.", "")
            verify(!marked.visible)

            driver.partialWithSettled("첫 문장입니다.", "둘째")
            verify(marked.visible)
            driver.stop()
            verify(marked.visible) // finishing: still waiting for the last sentence
            driver.finish("첫 문장입니다. 둘째.")
            verify(!child(view, "transcript").visible)
            verify(child(view, "editor").visible)
            compare(child(view, "editor").text, "첫 문장입니다. 둘째.")
        }

        // The compact row underlines the live words too, on its one line.
        function test_compactLineMarksLiveWords() {
            const view = makeView()
            view.settings.compactPanel = true
            driver.start()
            const line = findChild(child(view, "compactLayout"), "line")
            driver.partialWithSettled("첫째 줄입니다.\n둘째 줄.", "셋째")
            compare(line.textFormat, Text.StyledText)
            compare(line.text, "첫째 줄입니다. 둘째 줄. <font color=\"" + Theme.secondary
                    + "\"><u>셋째</u></font>")
            compare(child(view, "compactStatus").Accessible.description,
                    "첫째 줄입니다. 둘째 줄. 셋째")
            driver.partialWithSettled("첫째 줄입니다.\n둘째 줄.", "")
            compare(line.textFormat, Text.PlainText)
            compare(line.text, "첫째 줄입니다. 둘째 줄.")
            driver.stop()
            driver.finish("첫째 줄입니다.\n둘째 줄. 셋째.")
            compare(line.textFormat, Text.PlainText)
            compare(line.text, "첫째 줄입니다. 둘째 줄. 셋째.")
        }

        // The plain transcript under the marked copy is what a screen reader gets; it is not
        // drawn while the copy shows, and the two are laid out alike.
        function test_markedCopyMatchesThePlainText() {
            const view = makeView()
            driver.start()
            driver.partialWithSettled("가나다라마바사 아자차카타파하. 가나다라마바사 아자차카타파하.",
                                      "가나다라마바사 아자차카타파하 가나다라마바사 아자차카타파하")
            const marked = child(view, "markedTranscript")
            const flick = child(view, "transcript")
            let plain = null
            for (let i = 0; i < flick.contentItem.children.length; ++i) {
                const item = flick.contentItem.children[i]
                if (item !== marked && item.text === view.model.text)
                    plain = item
            }
            verify(plain !== null)
            compare(plain.color, Qt.rgba(0, 0, 0, 0))
            verify(marked.visible)
            tryCompare(marked, "lineCount", plain.lineCount)
            compare(marked.height, plain.height)
            compare(marked.width, plain.width)
        }

        function test_historyModeNeedsIdle() {
            const view = makeView()
            view.model.showingHistory = true
            verify(view.historyMode)
            driver.beginStarting()
            // Starting a dictation leaves the history in the model and on screen.
            verify(!view.historyMode)
            compare(view.title(view.phase, view.historyMode), "준비하는 중…")
        }

        function test_shortcutFollowsSettings() {
            const view = makeView()
            driver.setShortcut(2, 4 | 2) // D with Control and Option
            compare(view.hk, "Ctrl+Alt+D")
            compare(view.subtitle(view.phase, false, false, view.hk), "Ctrl+Alt+D를 눌러 시작합니다")
            compare(child(view, "speakButton").keyCapText, "Ctrl+Alt+D")
        }

        // The panel names the key the user can really press.
        function test_shortcutFollowsTheDesktop_data() {
            return [
                {tag: "the desktop's own key", route: AppModel.DesktopService, trigger: "Ctrl+Shift+D",
                 hk: "Ctrl+Shift+D", idle: "Ctrl+Shift+D를 눌러 시작합니다",
                 listening: "다 말했으면 Ctrl+Shift+D 또는 끝내기를 누르세요"},
                {tag: "the desktop has not answered", route: AppModel.DesktopService, trigger: "",
                 hk: "F5", idle: "F5를 눌러 시작합니다", listening: "다 말했으면 F5 또는 끝내기를 누르세요"},
                {tag: "no global shortcut on this desktop", route: AppModel.Unavailable, trigger: "",
                 hk: "", idle: "말하기를 눌러 시작합니다", listening: "다 말했으면 끝내기를 누르세요"},
            ]
        }
        function test_shortcutFollowsTheDesktop(data) {
            const view = makeView()
            driver.setHotkeyRoute(data.route, data.trigger, data.route !== AppModel.Unavailable)
            compare(view.hk, data.hk)
            compare(view.subtitle(view.phase, false, false, view.hk), data.idle)
            compare(child(view, "speakButton").keyCapText, data.hk)
            compare(view.subtitle(AppModel.Listening, false, true, view.hk), data.listening)
        }

        // Said while listening: the chosen microphone is missing and the default one records.
        // Nothing is said while starting, and a new dictation starts without it.
        function test_noticeWhileListening() {
            const view = makeView()
            const notice = child(view, "notice")
            const message = "선택한 마이크가 연결되어 있지 않아 시스템 기본 마이크로 받아씁니다: 책상 마이크"
            driver.beginStarting()
            driver.inputFallback(message)
            compare(view.model.notice, message)
            verify(!notice.visible, "not while starting")
            driver.grant()
            verify(notice.visible)
            compare(notice.text, message)
            verify(child(view, "finishButton").visible)
            driver.stop()
            verify(notice.visible, "still while finishing")
            driver.finish("")
            driver.start()
            verify(!notice.visible)
        }

        function test_footerButtons_data() {
            return [
                {tag: "idle empty", phase: "idle", text: false,
                 visible: ["speakButton"], enabled: ["speakButton"]},
                {tag: "idle text", phase: "idle", text: true,
                 visible: ["againButton", "copyButton"], enabled: ["againButton", "copyButton"]},
                {tag: "starting", phase: "starting", text: false,
                 visible: ["speakButton"], enabled: []},
                {tag: "listening", phase: "listening", text: true,
                 visible: ["finishButton"], enabled: ["finishButton"]},
                {tag: "finishing", phase: "finishing", text: true,
                 visible: ["againButton", "copyButton"], enabled: []},
            ]
        }
        function test_footerButtons(data) {
            const view = makeView()
            enterPhase(data.phase, data.text)
            const all = ["finishButton", "againButton", "copyButton", "speakButton"]
            for (const name of all) {
                const button = child(view, name)
                compare(button.visible, data.visible.indexOf(name) >= 0, name + " visible")
                if (button.visible)
                    compare(button.enabled, data.enabled.indexOf(name) >= 0, name + " enabled")
            }
            // The history button works only while idle; the window buttons always.
            compare(child(view, "historyButton").enabled, data.phase === "idle")
            verify(child(view, "settingsButton").enabled)
            verify(child(view, "layoutButton").enabled)
            verify(child(view, "hideButton").enabled)
        }

        function test_compactButtons_data() {
            return [
                {tag: "idle empty", phase: "idle", text: false, visible: ["compactSpeakButton"]},
                {tag: "idle text", phase: "idle", text: true,
                 visible: ["compactCopyButton", "compactSpeakButton"]},
                {tag: "listening", phase: "listening", text: true,
                 visible: ["compactFinishButton"]},
            ]
        }
        function test_compactButtons(data) {
            const view = makeView()
            view.settings.compactPanel = true
            enterPhase(data.phase, data.text)
            compare(view.width, 400)
            compare(view.height, 58)
            verify(!child(view, "fullLayout").visible)
            for (const name of ["compactFinishButton", "compactCopyButton", "compactSpeakButton"])
                compare(child(view, name).visible, data.visible.indexOf(name) >= 0, name)
            const speak = child(view, "compactSpeakButton")
            if (speak.visible)
                compare(speak.help, (data.text ? "다시 말하기 " : "말하기 ") + "F5")
        }

        function test_compactLine() {
            const view = makeView()
            view.settings.compactPanel = true
            driver.start()
            driver.partial("첫째 줄\n둘째 줄\n셋째")
            const line = findChild(child(view, "compactLayout"), "line")
            compare(child(view, "compactStatus").line, "첫째 줄 둘째 줄 셋째")
            // Drawn as live words, all of it not final yet.
            compare(line.text, "<font color=\"" + Theme.secondary + "\"><u>첫째 줄 둘째 줄 셋째</u></font>")
            // During a dictation the newest words stay visible.
            compare(line.elide, Text.ElideLeft)
            driver.stop()
            driver.finish("")
            compare(line.text, "F5를 눌러 시작합니다")
            compare(line.elide, Text.ElideRight)
        }

        function test_compactKeepsHistoryTitle() {
            const view = makeView()
            view.model.showingHistory = true
            view.settings.compactPanel = true
            compare(findChild(child(view, "compactLayout"), "title").text, "보관함")
            compare(findChild(child(view, "compactLayout"), "line").text,
                    "항목을 누르면 클립보드에 복사합니다")
        }

        // Every message the view's announcer gives a screen reader, in order.
        function listen(view) {
            const announcer = child(view, "announcer")
            const heard = []
            announcer.visibleChanged.connect(() => {
                if (announcer.visible)
                    heard.push(announcer.message)
            })
            return heard
        }

        // A dictation is said as it starts and with its result; a copy and a notice that comes
        // later are said too, each once, also when the same words come again.
        function test_announcements() {
            const view = makeView()
            const heard = listen(view)
            driver.beginStarting()
            driver.grant()
            driver.partial("안녕")
            driver.stop()
            driver.finish("안녕하세요")
            tryCompare(heard, "length", 2)
            compare(heard, ["듣는 중", "받아쓴 글: 안녕하세요"])

            view.model.copy()
            tryCompare(heard, "length", 3)
            compare(heard[2], "클립보드에 복사했습니다.")
            child(view, "copyButton").clicked()
            tryCompare(heard, "length", 4)
            compare(heard[3], "클립보드에 복사했습니다.")

            driver.start()
            driver.stop()
            driver.finish("")
            tryCompare(heard, "length", 6)
            compare(heard.slice(4), ["듣는 중", "인식된 내용이 없습니다."])
            wait(50)
            compare(heard.length, 6)
        }

        function test_justCopiedClearedByText() {
            const view = makeView()
            driver.dictate("결과 문장")
            const copy = child(view, "copyButton")
            mouseClick(copy)
            verify(view.justCopied)
            compare(copy.text, "복사됨")
            compare(copy.symbol, "checkmark")
            compare(driver.clipboardText, "결과 문장")
            view.model.text = "결과 문장!"
            verify(!view.justCopied)
            compare(copy.text, "복사")
        }

        function test_justCopiedClearedByPhase() {
            const view = makeView()
            driver.dictate("결과 문장")
            view.copyText()
            verify(view.justCopied)
            driver.beginStarting()
            verify(!view.justCopied)
        }

        function test_compactCopyMark() {
            const view = makeView()
            view.settings.compactPanel = true
            driver.dictate("짧은 결과")
            const copy = child(view, "compactCopyButton")
            mouseClick(copy)
            compare(copy.symbol, "checkmark")
            compare(driver.clipboardText, "짧은 결과")
        }

        function test_noticeOnlyWhenIdleAndFull() {
            const view = makeView()
            driver.start()
            driver.stop()
            driver.finish("   ")
            const notice = child(view, "notice")
            verify(notice.visible)
            compare(notice.text, "인식된 내용이 없습니다.")
            driver.beginStarting()
            verify(!notice.visible)
        }

        // A failure looks like the settings window's warnings (sign and warning colour), a tip
        // does not; where the user can act on it, the remedy is a click away.
        function test_failuresLookLikeWarnings_data() {
            return [
                {tag: "no microphone, sound settings present", failure: 4, program: true,
                 warning: true, button: true},
                {tag: "no microphone, no sound settings", failure: 4, program: false,
                 warning: true, button: false},
                {tag: "permission refused", failure: 0, program: true, warning: true,
                 button: false},
                {tag: "nothing recognised", failure: -1, program: true, warning: false,
                 button: false},
            ]
        }
        function test_failuresLookLikeWarnings(data) {
            const view = makeView()
            view.soundSettings.searchPath = [data.program ? soundBin.path : "/nonexistent"]
            if (data.failure === 0) {
                driver.setStartFailure(0)
                driver.start()
            } else if (data.failure > 0) {
                driver.setStartFailure(data.failure)
                driver.start()
            } else {
                driver.start()
                driver.stop()
                driver.finish("  ")
            }
            compare(view.phase, AppModel.Idle)
            const notice = child(view, "notice")
            verify(notice.visible)
            compare(view.model.noticeKind === AppModel.Failure, data.warning)
            compare(child(child(view, "noticeRow"), "warningIcon").visible, data.warning)
            compare(String(notice.color) === String(Theme.warning), data.warning)
            compare(String(notice.color) === String(Theme.secondary), !data.warning)
            compare(shown(view, "soundSettingsButton"), data.button)
            if (data.button) {
                mouseClick(child(view, "soundSettingsButton"))
                tryVerify(() => soundBin.opened(), 5000)
            }
            // Gone with the notice.
            driver.setStartFailure(-1)
            driver.beginStarting()
            verify(!shown(view, "soundSettingsButton"))
        }

        // Settings that did not reach the disk stay in the footer after the notice that first
        // said so is gone, until a later save succeeds.
        function test_storageProblemStaysInTheFooter() {
            const view = createTemporaryObject(viewComponent, root, {model: blockedStorage.model()})
            const notice = child(view, "notice")
            verify(!notice.visible)
            blockedStorage.block()
            view.settings.autoCopy = true
            tryVerify(() => view.model.storageProblem !== "")
            tryVerify(() => notice.visible)
            verify(notice.text.indexOf(blockedStorage.path()) >= 0)
            view.model.text = "고친 결과" // an edit clears the model's notice
            verify(!view.model.hasNotice)
            verify(notice.visible)
            verify(notice.text.indexOf(blockedStorage.path()) >= 0)
            blockedStorage.unblock()
            view.settings.autoCopy = false
            tryVerify(() => !notice.visible)
        }

        function test_editorWritesModel() {
            const view = makeView()
            driver.dictate("고칠 문장")
            const editor = child(view, "editor")
            verify(editor.visible)
            compare(editor.text, "고칠 문장")
            editor.insert(editor.length, "!")
            compare(view.model.text, "고칠 문장!")
            // Read-only with the placeholder once a dictation starts.
            driver.beginStarting()
            verify(!editor.parent.parent.visible || !editor.visible)
            verify(child(view, "transcript").visible)
        }

        function test_editorContextMenu() {
            const view = makeView()
            driver.dictate("고칠 문장")
            const editor = child(view, "editor")
            mouseClick(editor, 30, 20, Qt.RightButton)
            const menu = findChild(editor, "editorMenu")
            tryCompare(menu, "visible", true)
            const titles = []
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item.text !== undefined && item.text !== "")
                    titles.push(item.text)
            }
            compare(titles, ["실행 취소", "오려두기", "복사하기", "붙여넣기", "모두 선택"])
            menu.close()
            editor.selectAll()
            compare(editor.selectedText, "고칠 문장")
        }

        function test_transcriptFollowsNewestText() {
            const view = makeView()
            driver.start()
            let text = ""
            for (let i = 0; i < 20; ++i) {
                text += "문장 " + i + "번째입니다.\n"
                driver.partial(text)
            }
            const transcript = child(view, "transcript")
            verify(transcript.contentHeight > transcript.height)
            tryCompare(transcript, "contentY", transcript.contentHeight - transcript.height)
        }

        function test_clearNeedsTwoPresses() {
            const view = makeView()
            driver.dictate("하나")
            driver.dictate("둘")
            view.model.showingHistory = true
            const clear = child(view, "clearButton")
            verify(clear.enabled)
            compare(clear.text, "모두 지우기")
            mouseClick(clear)
            verify(view.confirmingClear)
            compare(clear.text, "정말 모두 지우기")
            compare(view.history.count, 2)
            mouseClick(clear)
            compare(view.history.count, 0)
            verify(!view.confirmingClear)
            verify(!clear.enabled)
            verify(child(view, "historyEmpty").visible)
        }

        function test_leavingHistoryDisarmsClear() {
            const view = makeView()
            driver.dictate("하나")
            view.model.showingHistory = true
            view.pressClear()
            verify(view.confirmingClear)
            mouseClick(child(view, "historyButton"))
            verify(!view.model.showingHistory)
            verify(!view.confirmingClear)
            view.model.showingHistory = true
            compare(child(view, "clearButton").text, "모두 지우기")
        }

        function test_copiedEntryFeedback() {
            const view = makeView()
            driver.dictate("첫 번째")
            driver.dictate("다음 결과")
            view.model.showingHistory = true
            const list = child(view, "historyList")
            tryCompare(list, "count", 2)
            const note = child(view, "historyNote")
            compare(note.text, "최근 50건까지 이 컴퓨터에 보관합니다.")
            tryVerify(() => list.itemAtIndex(1) !== null)
            const row = list.itemAtIndex(1)
            compare(row.text, "첫 번째")
            compare(findChild(row, "entryText").text, "첫 번째")
            verify(findChild(row, "entryDate").text !== "")
            // A click soon after an earlier test's, at the same place, would be a double click.
            wait(Qt.styleHints.mouseDoubleClickInterval + 20)
            mouseClick(findChild(row, "copyButton"))
            compare(driver.clipboardText, "첫 번째")
            verify(row.copied)
            verify(!list.itemAtIndex(0).copied)
            compare(note.text, "클립보드에 복사했습니다.")
            const mark = findChild(row, "copyMark")
            compare(mark.name, "checkmark")
            compare(mark.opacity, 1)
            // Leaving the history forgets which entry was copied.
            view.model.showingHistory = false
            view.model.showingHistory = true
            compare(view.copiedEntry, "")
        }

        // Copying an older saved dictation, then going back, shows the newest result without
        // "copied": the clipboard holds the older one. The marks follow what was copied last,
        // also when that was done from elsewhere (the tray menu).
        function test_copiedFeedbackBelongsToItsText() {
            const view = makeView()
            driver.dictate("첫 번째")
            driver.dictate("다음 결과")
            const copy = child(view, "copyButton")
            const notice = child(view, "notice")
            copy.clicked()
            compare(driver.clipboardText, "다음 결과")
            compare(copy.text, "복사됨")
            verify(notice.visible)
            compare(notice.text, "클립보드에 복사했습니다.")

            view.model.showingHistory = true
            const list = child(view, "historyList")
            tryCompare(list, "count", 2)
            tryVerify(() => list.itemAtIndex(1) !== null)
            const older = list.itemAtIndex(1)
            compare(older.text, "첫 번째")
            findChild(older, "copyButton").clicked()
            compare(driver.clipboardText, "첫 번째")
            verify(older.copied)
            compare(child(view, "historyNote").text, "클립보드에 복사했습니다.")

            view.model.showingHistory = false
            compare(view.model.text, "다음 결과")
            verify(!notice.visible)
            verify(!view.justCopied)
            compare(copy.text, "복사")
            compare(copy.symbol, "doc.on.doc")

            // The shown result copied again: its marks come back.
            copy.clicked()
            verify(notice.visible)
            compare(copy.text, "복사됨")

            // In the list, the mark goes to the entry copied last, wherever it was copied.
            view.model.showingHistory = true
            tryVerify(() => list.itemAtIndex(1) !== null)
            findChild(list.itemAtIndex(1), "copyButton").clicked()
            const olderId = view.copiedEntry
            findChild(list.itemAtIndex(0), "copyButton").clicked()
            verify(list.itemAtIndex(0).copied)
            view.model.copyHistory(olderId)
            compare(driver.clipboardText, "첫 번째")
            verify(!list.itemAtIndex(0).copied)
            compare(view.copiedEntry, "")
            compare(child(view, "historyNote").text, "최근 50건까지 이 컴퓨터에 보관합니다.")
        }

        function test_historyRowDeleteAndHover() {
            const view = makeView()
            driver.dictate("지울 것")
            driver.dictate("남길 것")
            view.model.showingHistory = true
            const list = child(view, "historyList")
            tryCompare(list, "count", 2)
            tryVerify(() => list.itemAtIndex(1) !== null)
            const row = list.itemAtIndex(1)
            const mark = findChild(row, "copyMark")
            compare(mark.opacity, 0)
            // The pointer may still rest where an earlier test left it, and a move to the same
            // place is no move: it moves until the row sees it.
            let step = 0
            tryVerify(() => {
                mouseMove(row, 20 + (step++ % 2), row.height / 2)
                return row.hovering
            })
            compare(mark.opacity, 1)
            mouseClick(findChild(row, "deleteButton"))
            compare(list.count, 1)
            compare(list.itemAtIndex(0).text, "남길 것")
            compare(driver.clipboardText, "", "deleting does not copy")
        }

        function test_layoutButtonSwitchesLayout() {
            const view = makeView()
            mouseClick(child(view, "layoutButton"))
            verify(view.settings.compactPanel)
            compare(view.height, 58)
            mouseClick(child(view, "compactLayoutButton"))
            verify(!view.settings.compactPanel)
            compare(view.height, 216)
        }

        // A larger desktop font (15 pt, half as large again as the 10 pt the panel was drawn
        // for) makes the panel and everything in it grow: no text is cut short or runs out of
        // its button or row, in either layout.
        function test_largerFont_data() {
            return [
                {tag: "empty", compact: false, state: "idle"},
                {tag: "result", compact: false, state: "result"},
                {tag: "listening", compact: false, state: "listening"},
                {tag: "history", compact: false, state: "history"},
                {tag: "compact empty", compact: true, state: "idle"},
                {tag: "compact result", compact: true, state: "result"},
                {tag: "compact listening", compact: true, state: "listening"},
            ]
        }
        function test_largerFont(data) {
            const view = makeView()
            view.settings.compactPanel = data.compact
            if (data.state === "result") {
                driver.dictate(data.compact ? "짧은 결과 문장입니다." : "회의록을 정리해서 팀 채널에 올려 주세요.")
            } else if (data.state === "listening") {
                driver.start()
                driver.partial("안녕하세요")
            } else if (data.state === "history") {
                driver.dictate("오늘 회의는 세 시에 시작합니다.")
                driver.dictate("장보기 목록: 우유, 달걀")
                view.model.showingHistory = true
            }
            const width = data.compact ? 400 : 480, height = data.compact ? 58 : 216
            compare(view.width, width)
            compare(view.height, height)
            waitForRendering(view)
            compare(fonts.settledClippedTexts(view), [])

            fonts.setPointSize(15)
            compare(Theme.fontScale, 1.5)
            compare(view.width, width * 1.5)
            compare(view.height, height * 1.5)
            // The title's 14 px as 21.
            compare(findChild(child(view, data.compact ? "compactStatus" : "status"), "title")
                    .font.pixelSize, 21)
            waitForRendering(view)
            compare(fonts.settledClippedTexts(view), [])
        }
        function cleanup() {
            fonts.restore()
        }

        function test_hideAndSettingsRequests() {
            const view = makeView()
            const hideSpy = createTemporaryObject(spyComponent, tc, {target: view, signalName: "hide"})
            const settingsSpy = createTemporaryObject(spyComponent, tc,
                                                      {target: view, signalName: "openSettings"})
            mouseClick(child(view, "hideButton"))
            mouseClick(child(view, "settingsButton"))
            compare(hideSpy.count, 1)
            compare(settingsSpy.count, 1)
            compare(child(view, "hideButton").help, view.hideHelp)
        }

        // What the keyboard is on: a control's object name, a history row by its text.
        function focusName() {
            const item = root.Window.activeFocusItem
            if (!item)
                return ""
            return item.objectName === "copyButton" && item.text === "" ? item.Accessible.name
                                                                        : item.objectName
        }
        function tabs(count, modifiers) {
            const names = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab, modifiers || Qt.NoModifier)
                names.push(focusName())
            }
            return names
        }

        // Once the panel has the keyboard, Tab goes through its controls in reading order
        // (out of the transcript too) and Return presses them; the ring shows where it is.
        function test_tabOrderAndReturn() {
            const view = makeView()
            driver.dictate("안녕하세요")
            view.forceActiveFocus()
            compare(tabs(8), ["historyButton", "settingsButton", "layoutButton", "hideButton",
                              "editor", "againButton", "copyButton", "historyButton"])
            compare(tabs(2, Qt.ShiftModifier), ["copyButton", "againButton"])
            keyClick(Qt.Key_Tab)
            compare(focusName(), "copyButton")
            verify(findChild(root.Window.activeFocusItem, "focusRing").visible)
            keyClick(Qt.Key_Return)
            verify(view.justCopied)
            compare(driver.clipboardText, "안녕하세요")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            verify(view.model.showingHistory)
        }

        // The saved dictations: the list is one stop, the arrows move, Return copies, Delete
        // removes the entry and stays in the list, and the clear button asks twice.
        function test_historyByKeyboard() {
            const view = makeView()
            driver.dictate("셋째")
            driver.dictate("둘째")
            driver.dictate("첫째")
            view.model.showingHistory = true
            const list = child(view, "historyList")
            tryCompare(list, "count", 3)
            waitForRendering(list)
            view.forceActiveFocus()
            const newest = list.itemAtIndex(0).text
            compare(tabs(8), ["historyButton", "settingsButton", "layoutButton", "hideButton",
                              newest, "deleteButton", "clearButton", "historyButton"])
            compare(tabs(3, Qt.ShiftModifier), ["clearButton", "deleteButton", newest])
            verify(findChild(list.currentItem, "focusRing").visible)
            keyClick(Qt.Key_Down)
            compare(focusName(), "둘째")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(focusName(), "셋째")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            compare(driver.clipboardText, "둘째")
            verify(list.currentItem.copied)
            keyClick(Qt.Key_Delete)
            tryCompare(list, "count", 2)
            compare(focusName(), "셋째")
            keyClick(Qt.Key_Tab)
            compare(focusName(), "deleteButton")
            keyClick(Qt.Key_Space)
            tryCompare(list, "count", 1)
            compare(focusName(), "첫째")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(focusName(), "clearButton")
            keyClick(Qt.Key_Return)
            verify(view.confirmingClear)
            keyClick(Qt.Key_Space)
            compare(view.history.count, 0)
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }
    }
}
