import QtQuick
import QtTest
import Wordlark

Item {
    id: root
    width: 520
    height: 760

    Component {
        id: viewComponent
        SettingsView {}
    }

    TestCase {
        id: tc
        name: "SettingsView"
        when: windowShown

        function makeView(entries) {
            const model = driver.reset()
            const view = createTemporaryObject(viewComponent, root, {model: model})
            for (const e of entries || [])
                model.addDictionaryEntry(e[0], e[1], e[2])
            return view
        }
        function child(view, name) {
            const item = findChild(view, name)
            verify(item, "no item " + name)
            return item
        }
        function section(view) { return child(view, "dictionary") }
        // Added in reverse, so the list shows them in the given order.
        function three() {
            return makeView([["김 부장", "김부장", ""], ["쿠버네티스", "Kubernetes", "개발"],
                             ["깃랩", "GitLab", "개발"]])
        }

        function type(text) {
            for (const c of text)
                keyClick(c)
        }
        // The list's rows in order.
        function rows(list) {
            const found = []
            const children = list.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].entryId !== undefined && children[i].visible)
                    found.push(children[i])
            }
            return found.sort((a, b) => a.index - b.index)
        }

        // What the keyboard is on: a control's object name, else its accessible name.
        function focusName() {
            const item = root.Window.activeFocusItem
            if (!item)
                return ""
            return item.objectName !== "" && item.objectName !== "switch" ? item.objectName
                                                                          : item.Accessible.name
        }
        function tabTo(name) {
            for (let i = 0; i < 40 && focusName() !== name; ++i)
                keyClick(Qt.Key_Tab)
            compare(focusName(), name)
        }
        function ringShown(item) {
            const ring = findChild(item, "focusRing")
            verify(ring, "no focus ring in " + item)
            return ring.visible
        }
        readonly property var readingOrder: [
            "recorderButton", "microphoneButton", "끝나면 바로 클립보드에 복사", "받아쓴 글을 입력 중인 곳에 바로 넣기",
            "단축키를 누르고 있는 동안만 듣기", "helpButton", "말로 문장 부호 넣기",
            "숫자는 아라비아 숫자로", "쓰지 않을 때 음성 인식 모델을 메모리에서 내리기",
            "categoryPicker", "searchField", "spokenInput",
            "writtenInput", "categoryInput", "categoryMenuButton", "깃랩 → GitLab",
            "importButton", "exportButton"]

        // Tab visits every control top to bottom, left to right, the list as one stop, and
        // around again; Shift+Tab the other way.
        function test_tabOrder() {
            const view = three()
            waitForRendering(view)
            view.forceActiveFocus()
            const forward = []
            for (let i = 0; i < readingOrder.length + 1; ++i) {
                keyClick(Qt.Key_Tab)
                forward.push(focusName())
            }
            compare(forward, readingOrder.concat([readingOrder[0]]))
            const backward = []
            for (let i = 0; i < readingOrder.length; ++i) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                backward.push(focusName())
            }
            compare(backward, readingOrder.slice().reverse())
        }

        // The ring is drawn for the keyboard, not for a click.
        function test_focusRings() {
            const view = three()
            waitForRendering(view)
            view.forceActiveFocus()
            for (const name of readingOrder) {
                tabTo(name)
                const item = root.Window.activeFocusItem
                verify(ringShown(item.objectName === "switch" ? item.indicator
                                 : item.objectName === "helpButton" ? item
                                 : item.background ? item.background
                                 : item.objectName === "searchField" ? child(view, "searchBox")
                                 : item), name)
            }
            const toggle = findChild(child(view, "autoCopyRow"), "switch")
            mouseClick(toggle)
            verify(toggle.activeFocus)
            verify(!ringShown(toggle.indicator))
        }

        function test_spaceAndReturnToggleASwitch_data() {
            return [{tag: "space", key: Qt.Key_Space}, {tag: "return", key: Qt.Key_Return}]
        }
        function test_spaceAndReturnToggleASwitch(data) {
            const view = makeView()
            view.forceActiveFocus()
            tabTo("단축키를 누르고 있는 동안만 듣기")
            keyClick(data.key)
            verify(view.settings.holdToTalk)
            keyClick(data.key)
            verify(!view.settings.holdToTalk)
            compare(focusName(), "단축키를 누르고 있는 동안만 듣기")
        }

        function test_returnPressesAButton() {
            const view = makeView()
            view.forceActiveFocus()
            tabTo("recorderButton")
            keyClick(Qt.Key_Return)
            verify(view.recorder.recording)
            view.recorder.stop()
        }

        // The category menu opens from the keyboard, chooses with the arrows and Return, and
        // Escape closes it with the keyboard back on its button.
        function test_categoryMenuByKeyboard() {
            const view = three()
            const s = section(view)
            view.forceActiveFocus()
            tabTo("categoryPicker")
            const menu = child(view, "filterMenu")
            keyClick(Qt.Key_Space)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible)
            // The keyboard comes back once the menu has closed.
            tryVerify(() => focusName() === "categoryPicker")
            tryVerify(() => ringShown(child(view, "categoryPicker").background))
            keyClick(Qt.Key_Return)
            tryVerify(() => menu.opened)
            // 모든 분류, 개발: the second item.
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => !menu.visible)
            compare(s.list.categoryFilter, "개발")
            tryVerify(() => focusName() === "categoryPicker")
            verify(ringShown(child(view, "categoryPicker").background))
        }

        // The arrows move through the entries, Return edits one (Tab across its fields, Escape
        // back), Delete removes the entry the keyboard is on and stays in the list.
        function test_dictionaryListByKeyboard() {
            const view = three()
            const s = section(view)
            const list = child(view, "entryList")
            waitForRendering(list)
            view.forceActiveFocus()
            tabTo("깃랩 → GitLab")
            verify(ringShown(root.Window.activeFocusItem))
            keyClick(Qt.Key_Down)
            compare(focusName(), "쿠버네티스 → Kubernetes")
            keyClick(Qt.Key_Down)
            compare(focusName(), "김 부장 → 김부장")
            keyClick(Qt.Key_Down)
            compare(focusName(), "김 부장 → 김부장")
            keyClick(Qt.Key_Home)
            compare(focusName(), "깃랩 → GitLab")
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Up)
            compare(focusName(), "쿠버네티스 → Kubernetes")
            verify(ringShown(root.Window.activeFocusItem))

            keyClick(Qt.Key_Return)
            compare(focusName(), "spokenField")
            keyClick(Qt.Key_Tab)
            compare(focusName(), "writtenField")
            keyClick(Qt.Key_End)
            type("!")
            compare(s.list.data(s.list.index(1, 0), DictionaryListModel.WrittenRole), "Kubernetes!")
            keyClick(Qt.Key_Up)
            compare(focusName(), "writtenField")
            compare(root.Window.activeFocusItem.text, "GitLab")
            keyClick(Qt.Key_Escape)
            compare(focusName(), "깃랩 → GitLab")
            keyClick(Qt.Key_Down)

            keyClick(Qt.Key_Delete)
            tryCompare(s.list, "totalCount", 2)
            compare(s.list.data(s.list.index(1, 0), DictionaryListModel.SpokenRole), "김 부장")
            tryCompare(tc, "focusedName", "김 부장 → 김부장")
            keyClick(Qt.Key_Delete)
            tryCompare(s.list, "totalCount", 1)
            tryCompare(tc, "focusedName", "깃랩 → GitLab")
            keyClick(Qt.Key_Tab)
            compare(focusName(), "importButton")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focusName(), "깃랩 → GitLab")
            // Tab from the last field goes on past the list, and the next visit starts on the row.
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            compare(focusName(), "categoryField")
            keyClick(Qt.Key_Tab)
            compare(focusName(), "importButton")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focusName(), "깃랩 → GitLab")
        }
        readonly property string focusedName: {
            const item = root.Window.activeFocusItem
            return item ? focusName() : ""
        }


        // Results without punctuation are explained here, not after every dictation.
        function test_secondPassNoticeFollowsTheRecognizer() {
            const view = makeView()
            const row = child(view, "secondPassNotice")
            verify(!row.visible)
            driver.setSecondPassNotice("두 번째 음성 인식 모델이 필요합니다.")
            verify(row.visible)
            verify(row.height > 0)
            compare(view.model.secondPassNotice, "두 번째 음성 인식 모델이 필요합니다.")
            driver.dictate("결과")
            verify(!view.model.hasNotice)
            driver.setSecondPassNotice("")
            verify(!row.visible)
        }

        // Settings that did not reach the disk: the window says which file and why, until a
        // later save succeeds.
        function test_storageProblemShownUntilSaved() {
            const view = createTemporaryObject(viewComponent, root, {model: blockedStorage.model()})
            const row = child(view, "storageProblem")
            verify(!row.visible)
            blockedStorage.block()
            view.settings.autoCopy = true
            tryVerify(() => row.visible)
            verify(view.model.storageProblem.indexOf(blockedStorage.path()) >= 0)
            blockedStorage.unblock()
            view.settings.autoCopy = false
            tryVerify(() => !row.visible)
        }

        function test_size() {
            const view = makeView()
            compare(view.implicitWidth, 500)
            verify(view.implicitHeight >= 360)
        }

        // A larger desktop font (15 pt, half as large again as the 10 pt the window was drawn
        // for) makes the window and everything in it grow: no text is cut short or runs out of
        // its row, button or field, whichever notice the shortcut row shows.
        function test_largerFont_data() {
            return [
                {tag: "function key hint", state: "hint"},
                {tag: "refused shortcut", state: "warning"},
                {tag: "no global shortcuts", state: "command"},
                {tag: "recording", state: "recording"},
                {tag: "entries", state: "entries"},
            ]
        }
        function test_largerFont(data) {
            const view = data.state === "entries" ? three() : makeView()
            if (data.state === "warning")
                driver.setHotkeyRoute(AppModel.KeyGrab, "", false)
            else if (data.state === "command")
                driver.setHotkeyRoute(AppModel.Unavailable, "", false)
            else if (data.state === "recording")
                view.recorder.start()
            compare(view.notice, data.state === "recording" || data.state === "entries"
                    ? "hint" : data.state)
            const height = view.implicitHeight
            compare(view.width, 500)
            waitForRendering(view)
            compare(fonts.settledClippedTexts(view), [])

            fonts.setPointSize(15)
            compare(view.width, 750)
            // Wider, its descriptions wrap into fewer lines; its rows still grow (once the
            // layouts have been polished: newer Qt does that with the next frame).
            tryVerify(() => view.implicitHeight > height, 5000,
                      view.implicitHeight + " from " + height)
            tryCompare(child(view, "recorderButton"), "height", 39)
            waitForRendering(view)
            compare(fonts.settledClippedTexts(view), [])
        }
        function cleanup() {
            fonts.restore()
        }

        function test_noticeRow_data() {
            const grab = AppModel.KeyGrab, desktop = AppModel.DesktopService
            const none = AppModel.Unavailable
            return [
                {tag: "default F5 shows the hint", key: 96, mods: 0, registered: true, route: grab, row: "hint"},
                {tag: "F8 alone", key: 100, mods: 0, registered: true, route: grab, row: "hint"},
                {tag: "Shift+F8", key: 100, mods: 8, registered: true, route: grab, row: ""},
                {tag: "Ctrl+A", key: 0, mods: 4, registered: true, route: grab, row: ""},
                {tag: "refused replaces the hint", key: 96, mods: 0, registered: false, route: grab, row: "warning"},
                {tag: "refused Ctrl+A", key: 0, mods: 4, registered: false, route: grab, row: "warning"},
                {tag: "the desktop's key", key: 0, mods: 4, registered: true, route: desktop,
                 trigger: "Ctrl+Shift+D", row: "desktop"},
                {tag: "desktop not answered yet", key: 96, mods: 0, registered: true, route: desktop, row: "hint"},
                {tag: "no global shortcuts here", key: 96, mods: 0, registered: false, route: none, row: "command"},
            ]
        }
        function test_noticeRow(data) {
            const view = makeView()
            driver.setShortcut(data.key, data.mods)
            driver.setHotkeyRoute(data.route, data.trigger || "", data.registered)
            compare(view.notice, data.row)
            compare(child(view, "warningRow").visible, data.row === "warning")
            compare(child(view, "functionKeyHint").visible, data.row === "hint")
            compare(child(view, "commandRow").visible, data.row === "command")
            compare(child(view, "desktopTrigger").visible, data.row === "desktop")
            if (data.row === "desktop")
                verify(child(view, "desktopTrigger").text.endsWith(data.trigger))
        }

        // What happens away from the control the keyboard is on is said: a refused shortcut, words
        // typed becoming ones already in the dictionary (each time they become so), an import's
        // outcome.
        function test_announcements() {
            const view = makeView([["gitlab", "GitLab", ""]])
            const announcer = child(view, "announcer")
            const heard = []
            announcer.visibleChanged.connect(() => {
                if (announcer.visible)
                    heard.push(announcer.message)
            })
            driver.setHotkeyRoute(AppModel.KeyGrab, "", false)
            tryCompare(heard, "length", 1)
            compare(heard[0], view.refusedText)

            child(view, "spokenInput").forceActiveFocus()
            type("Git Lab")
            tryCompare(heard, "length", 2)
            compare(heard[1], "이미 등록한 표현입니다. 아래 목록에서 고칠 수 있습니다.")
            type("s")
            wait(50)
            compare(heard.length, 2)
            keyClick(Qt.Key_Backspace)
            tryCompare(heard, "length", 3)
            compare(heard[2], heard[1])

            section(view).showTransfer({ok: false, text: "파일을 읽지 못했습니다."})
            tryCompare(heard, "length", 4)
            compare(heard[3], "파일을 읽지 못했습니다.")
        }

        function test_copyTheToggleCommand() {
            const view = makeView()
            view.toggleCommand = "'/opt/my apps/wordlark' --toggle"
            driver.setHotkeyRoute(AppModel.Unavailable, "", false)
            compare(child(view, "toggleCommand").text, "'/opt/my apps/wordlark' --toggle")
            const button = child(view, "copyCommand")
            mouseClick(button)
            compare(button.text, "복사됨")
            compare(driver.systemClipboardText(), "'/opt/my apps/wordlark' --toggle")
            tryCompare(button, "text", "복사", 3000)
        }

        function test_switches_data() {
            return [
                {tag: "auto-copy", row: "autoCopyRow", setting: "autoCopy"},
                {tag: "insert at the cursor", row: "insertAtCursorRow", setting: "insertAtCursor",
                 title: "받아쓴 글을 입력 중인 곳에 바로 넣기"},
                {tag: "hold to talk", row: "holdToTalkRow", setting: "holdToTalk",
                 title: "단축키를 누르고 있는 동안만 듣기"},
                {tag: "spoken punctuation", row: "spokenPunctuationRow", setting: "spokenPunctuation",
                 title: "말로 문장 부호 넣기", on: true,
                 description: "“마침표”, “쉼표”처럼 부호의 이름을 말하면 그 부호를 씁니다."},
                {tag: "numbers as digits", row: "numbersAsDigitsRow", setting: "numbersAsDigits",
                 title: "숫자는 아라비아 숫자로", on: true,
                 description: "“세 시 삼십 분”은 “3시 30분”으로, “삼만 오천 원”은 “35,000원”으로 씁니다. “한 번 해 봐”처럼 말로 쓰는 수는 그대로 둡니다."},
                // On unless the user turned it off.
                {tag: "release the models when idle", row: "releaseModelsRow",
                 setting: "releaseModelsWhenIdle", on: true,
                 title: "쓰지 않을 때 음성 인식 모델을 메모리에서 내리기"},
            ]
        }
        function test_switches(data) {
            const view = makeView()
            const row = child(view, data.row)
            if (data.title)
                compare(row.title, data.title)
            if (data.description)
                compare(row.description, data.description)
            const on = data.on === true
            const toggle = findChild(row, "switch")
            compare(toggle.checked, on)
            compare(view.settings[data.setting], on)
            mouseClick(toggle)
            compare(view.settings[data.setting], !on)
            view.settings[data.setting] = on
            compare(toggle.checked, on)
        }

        // The spoken-punctuation switch lists its commands in a tip: for the pointer, and for
        // the keyboard and a screen reader through its help button.
        function test_punctuationCommandsAreListed() {
            const view = makeView()
            const row = child(view, "spokenPunctuationRow")
            const help = findChild(row, "helpButton")
            verify(help && help.visible)
            compare(help.Accessible.name, "말로 넣을 수 있는 문장 부호")
            for (const command of ["마침표 → .", "쉼표 → ,", "물음표 → ?", "느낌표 → !",
                                   "줄 바꿈, 다음 줄", "새 문단, 다음 문단",
                                   "따옴표 열고 … 따옴표 닫고 → “ … ”",
                                   "괄호 열고 … 괄호 닫고 → ( … )", "말줄임표 → …",
                                   "콜론 → :", "물결표 → ~"])
                verify(help.Accessible.description.indexOf(command) >= 0, command)
            compare(help.help, help.Accessible.description)
            // Only this row has one.
            verify(!findChild(child(view, "numbersAsDigitsRow"), "helpButton").visible)
            verify(!findChild(child(view, "holdToTalkRow"), "helpButton").visible)
        }

        // Shorter than its form (a small screen, large text): the form scrolls, and a control
        // reached with the keyboard comes into view.
        function test_aShortWindowScrollsToTheFocusedControl() {
            const view = three()
            view.height = 400
            const scroller = child(view, "scroller")
            verify(scroller.interactive)
            compare(scroller.contentY, 0)
            const bottom = child(view, "exportButton")
            bottom.forceActiveFocus()
            tryVerify(() => scroller.contentY > 0)
            const y = bottom.mapToItem(scroller, 0, 0).y
            verify(y >= 0 && y + bottom.height <= scroller.height, "export button at " + y)
            const top = child(view, "recorderButton")
            top.forceActiveFocus()
            tryVerify(() => top.mapToItem(scroller, 0, 0).y >= 0)
            verify(scroller.contentY < 100)
            view.height = 2000
            verify(!scroller.interactive)
        }

        // A desktop keybinding running the toggle command reports no release: holding the key
        // cannot work there, and the row says so.
        function test_holdToTalkWithoutARelease() {
            const view = makeView()
            const row = child(view, "holdToTalkRow")
            compare(row.description, "단축키를 누르면 듣기 시작하고, 손을 떼면 받아쓰기를 끝냅니다.")
            driver.setHotkeyRoute(AppModel.Unavailable, "", false)
            compare(row.description, "이 데스크톱에서는 단축키를 놓는 순간을 알 수 없어 적용되지 않습니다. 위 명령은 누를 때마다 받아쓰기를 켜고 끕니다.")
            driver.setHotkeyRoute(AppModel.DesktopService, "Super+F9", true)
            compare(row.description, "단축키를 누르면 듣기 시작하고, 손을 떼면 받아쓰기를 끝냅니다.")
        }

        function test_emptyDictionary() {
            const view = makeView()
            verify(!child(view, "count").visible)
            verify(!child(view, "categoryPicker").visible)
            verify(!child(view, "categoryMenuButton").visible)
            const empty = child(view, "emptyText")
            verify(empty.visible)
            compare(empty.text, "아직 등록한 단어가 없습니다.\n위 칸에 입력하고 추가를 누르세요.")
        }

        function test_counts() {
            const view = three()
            const s = section(view)
            compare(child(view, "count").text, "3개")
            s.list.query = "GitLab"
            compare(child(view, "count").text, "3개 중 1개")
            // The search looks at the category as well.
            s.list.query = "개발"
            compare(child(view, "count").text, "3개 중 2개")
            s.list.query = ""
            s.list.categoryFilter = "개발"
            compare(child(view, "count").text, "3개 중 2개")
            verify(child(view, "categoryPicker").visible)
            s.list.query = "없는"
            compare(child(view, "emptyText").text, "조건에 맞는 단어가 없습니다.")
        }

        function test_noCategoryFilter() {
            const view = three()
            const s = section(view)
            s.list.categoryFilter = ""
            compare(s.filterLabel(s.list.effectiveFilter), "분류 없음")
            compare(s.list.filteredCount, 1)
            compare(child(view, "count").text, "3개 중 1개")
        }

        function test_vanishedCategoryCountsAsAll() {
            const view = three()
            const s = section(view)
            s.list.categoryFilter = "개발"
            s.list.edit(0, "category", "")
            s.list.edit(0, "category", "")
            compare(s.list.categories, [])
            compare(s.filterLabel(s.list.effectiveFilter), "모든 분류")
            compare(s.list.filteredCount, 3)
            verify(!child(view, "categoryPicker").visible)
        }

        function test_duplicateIgnoresSpacesAndCase() {
            const view = makeView([["gitlab", "GitLab", ""], ["도커", "Docker", ""]])
            const s = section(view)
            const spoken = child(view, "spokenInput")
            spoken.forceActiveFocus()
            type("Git Lab")
            compare(s.spoken, "Git Lab")
            verify(child(view, "duplicateLine").visible)
            verify(!child(view, "addButton").enabled)
            // Return moves to the written field; Return there searches for the entry.
            keyClick(Qt.Key_Return)
            verify(child(view, "writtenInput").activeFocus)
            keyClick(Qt.Key_Return)
            compare(s.list.query, "Git Lab")
            compare(child(view, "searchField").text, "Git Lab")
            compare(s.list.filteredCount, 1)
            compare(s.list.totalCount, 2)
            compare(s.spoken, "Git Lab")
        }

        function test_emptySpokenDisablesAdd() {
            const view = makeView()
            verify(!child(view, "addButton").enabled)
            section(view).add()
            compare(section(view).list.totalCount, 0)
        }

        function test_addingAndTheFilter_data() {
            return [
                {tag: "other category resets", filter: "회의", category: "개발", after: undefined},
                {tag: "same category keeps", filter: "개발", category: "개발", after: "개발"},
                {tag: "no category filter, added without", filter: "", category: " ", after: ""},
                {tag: "all stays all", filter: undefined, category: "개발", after: undefined},
            ]
        }
        function test_addingAndTheFilter(data) {
            const view = makeView([["회의록", "회의록", "회의"], ["깃랩", "GitLab", "개발"]])
            const s = section(view)
            s.list.categoryFilter = data.filter
            s.list.query = "깃"
            s.spoken = "도커"
            s.written = "Docker"
            s.category = data.category
            s.add()
            compare(s.list.totalCount, 3)
            compare(s.spoken, "")
            compare(s.written, "")
            compare(s.list.query, "")
            compare(s.category, data.category, "the category stays for the next entry")
            compare(s.list.categoryFilter, data.after)
            verify(child(view, "spokenInput").activeFocus)
            // The new entry is listed.
            compare(s.list.data(s.list.index(0, 0), DictionaryListModel.SpokenRole), "도커")
        }

        function test_shadowWarningGoesWithTheEarlierEntry() {
            const view = makeView([["gitlab", "깃랩", ""], ["도커", "GitLab", ""]])
            const s = section(view)
            // Edited in the list, the first entry takes the second's key: the second is shadowed.
            s.list.edit(0, "spoken", "Git Lab")
            const list = child(view, "entryList")
            tryVerify(() => rows(list).length === 2)
            const shown = rows(list)
            verify(!findChild(shown[0], "shadowWarning").visible)
            verify(findChild(shown[1], "shadowWarning").visible)
            s.list.remove(shown[0].entryId)
            tryCompare(s.list, "totalCount", 1)
            tryVerify(() => rows(list).length === 1)
            const left = rows(list)
            verify(!findChild(left[0], "shadowWarning").visible)
        }

        function test_deleteIsFaintUntilHover() {
            const view = makeView([["깃랩", "GitLab", ""]])
            const list = child(view, "entryList")
            waitForRendering(list)
            const row = rows(list)[0]
            const button = findChild(row, "deleteButton")
            mouseMove(view, 0, 0)
            compare(button.opacity, 0.35)
            mouseMove(row, row.width / 2, row.height / 2)
            tryCompare(button, "opacity", 1)
            mouseMove(view, 0, 0)
            tryCompare(button, "opacity", 0.35)
            mouseClick(button)
            tryCompare(section(view).list, "totalCount", 0)
        }

        // However long what is typed, the spoken and the written form keep their widths: the
        // same in the add row as in every row of the list.
        function test_longSpokenFormKeepsFieldWidths() {
            const view = makeView([["짧은 말", "Short", ""], ["깃랩", "GitLab", ""]])
            const s = section(view)
            const spoken = child(view, "spokenInput")
            const written = child(view, "writtenInput")
            waitForRendering(view)
            const before = [spoken.width, written.width]
            verify(before[1] > 80, "room for the written form: " + before[1])
            fuzzyCompare(before[0], before[1], 1)
            mouseClick(spoken)
            type("a spoken form typed long enough to run far past the end of its field")
            compare(s.spoken.length > 40, true)
            waitForRendering(view)
            compare(spoken.width, before[0])
            compare(written.width, before[1])

            s.list.edit(0, "spoken", "목록에서도 아주 길게 고친 말하는 표현이 옆 칸을 밀어내면 안 됩니다")
            const list = child(view, "entryList")
            waitForRendering(list)
            const shown = rows(list)
            compare(shown.length, 2)
            const fields = shown.map(r => [findChild(r, "spokenField").width,
                                           findChild(r, "writtenField").width])
            compare(fields[0][0], fields[1][0])
            compare(fields[0][1], fields[1][1])
            verify(fields[0][1] > 60, "room for the written form in the list: " + fields[0][1])
            // Not being edited, the long one shows its beginning.
            compare(findChild(shown[0], "spokenField").cursorPosition, 0)
        }

        // The category stays for the next entry only while the box beside it says so.
        function test_keepCategoryChoice_data() {
            return [{tag: "kept", keep: true, after: "개발"},
                    {tag: "cleared", keep: false, after: ""}]
        }
        function test_keepCategoryChoice(data) {
            const view = makeView()
            const s = section(view)
            const box = child(view, "keepCategory")
            verify(!box.visible, "nothing to keep without a category")
            mouseClick(child(view, "categoryInput"))
            s.category = "개발" // as typed: Qt Quick Test types Latin letters only
            verify(box.visible)
            verify(box.checked)
            if (!data.keep) {
                mouseClick(box)
                verify(!box.checked)
                verify(!s.keepCategory)
            }
            s.spoken = "도커"
            s.written = "Docker"
            s.add()
            compare(s.list.totalCount, 1)
            compare(s.list.data(s.list.index(0, 0), DictionaryListModel.CategoryRole), "개발")
            compare(s.category, data.after)
            compare(child(view, "categoryInput").text, data.after)
            compare(box.visible, data.keep)
        }

        // An empty written form removes what was said: the add row says so before adding, and
        // the entry's row says so in its field and to a screen reader.
        function test_emptyWrittenFormIsExplained() {
            const view = makeView()
            const s = section(view)
            const line = child(view, "emptyWrittenLine")
            verify(!line.visible, "nothing typed yet")
            s.spoken = "음"
            verify(line.visible)
            compare(line.text, "바꿔 쓸 글자를 비워 두면 이렇게 말한 부분을 받아쓴 글에서 지웁니다.")
            s.written = "  "
            verify(line.visible, "blank is trimmed to empty when added")
            s.written = "흠"
            verify(!line.visible)
            s.written = ""
            s.add()
            compare(s.list.totalCount, 1)
            verify(!line.visible)
            const list = child(view, "entryList")
            waitForRendering(list)
            const row = rows(list)[0]
            const field = findChild(row, "writtenField")
            compare(field.text, "")
            compare(field.placeholderText, "(말하면 지움)")
            compare(row.Accessible.description,
                    "바꿔 쓸 글자가 비어 있어서 이렇게 말한 부분은 받아쓴 글에서 지워집니다")
            s.list.edit(0, "written", "흠")
            tryCompare(row.Accessible, "description", "")
        }

        // The microphone row: the system default first and chosen, the server's sources in the
        // menu; a chosen device that is not connected is shown so, in the warning colour.
        function test_microphoneRow() {
            const view = makeView()
            const row = child(view, "microphoneRow")
            const button = child(view, "microphoneButton")
            compare(row.microphones.currentLabel, "시스템 기본값")
            compare(button.Accessible.name, "마이크: 시스템 기본값")
            mouseClick(button)
            tryCompare(row.menu, "opened", true)
            verify(row.menu.count >= 1)
            compare(row.menu.itemAt(0).text, "시스템 기본값")
            verify(row.menu.itemAt(0).checked)
            keyClick(Qt.Key_Escape)
            tryCompare(row.menu, "visible", false)

            driver.setMicrophone("alsa_input.usb-wordlark-nowhere", "책상 마이크")
            tryCompare(row.microphones, "currentLabel", "책상 마이크 (연결되지 않음)", 10000)
            const description = child(view, "microphoneDescription")
            compare(description.text, "선택한 마이크가 연결되어 있지 않아 지금은 시스템 기본 마이크로 받아씁니다.")
            compare(String(description.color), String(view.warningColor)) // as drawn, 8 bits a channel
            mouseClick(button)
            tryCompare(row.menu, "opened", true)
            const last = row.menu.itemAt(row.menu.count - 1)
            compare(last.text, "책상 마이크 (연결되지 않음)")
            verify(last.checked)
            mouseClick(row.menu.itemAt(0))
            compare(driver.microphoneSource(), "")
            compare(row.microphones.currentLabel, "시스템 기본값")
        }

        function test_rowEditsSaveAtOnce() {
            const view = makeView([["깃랩", "GitLab", ""]])
            const list = child(view, "entryList")
            waitForRendering(list)
            const row = rows(list)[0]
            const written = findChild(row, "writtenField")
            mouseClick(written)
            keyClick(Qt.Key_End)
            type("!")
            compare(section(view).list.data(section(view).list.index(0, 0),
                                            DictionaryListModel.WrittenRole), "GitLab!")
            verify(written.activeFocus, "the field keeps its focus while typing")
        }
    }
}
