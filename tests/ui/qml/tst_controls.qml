import QtQuick
import QtTest
import Wordlark

Item {
    id: root
    width: 300
    height: 200

    Component { id: pill; PillButtonStyle { text: "말하기"; symbol: "mic.fill" } }
    Component { id: round; RoundButtonStyle { symbol: "mic.fill" } }
    Component { id: icon; IconButtonStyle { symbol: "minus" } }
    Component { id: keyCap; KeyCap {} }
    Component { id: badge; StatusBadge {} }

    TestCase {
        name: "Controls"
        when: windowShown

        function test_themeColours() {
            compare(Theme.accent, Qt.rgba(0.36, 0.37, 0.93, 1))
            compare(Theme.recording, Qt.rgba(0.93, 0.26, 0.27, 1))
        }

        function test_pillFill() {
            const plain = createTemporaryObject(pill, root)
            verify(!plain.filled)
            compare(plain.contentColor, Theme.primary)
            compare(plain.height, 30)
            compare(plain.background.color, Theme.primaryAt(0.09))
            const filled = createTemporaryObject(pill, root, {fill: Theme.accent})
            verify(filled.filled)
            compare(filled.contentColor, Qt.color("white"))
            compare(filled.background.color, Theme.accent)
        }

        function test_pillDisabled() {
            const p = createTemporaryObject(pill, root, {enabled: false, keyCapText: "F5"})
            compare(p.opacity, 0.4)
            let clicks = 0
            p.clicked.connect(() => ++clicks)
            mouseClick(p)
            compare(clicks, 0)
        }

        function test_pillPressed() {
            const p = createTemporaryObject(pill, root, {fill: Theme.accent})
            mousePress(p)
            tryCompare(p, "scale", 0.97)
            tryCompare(p.background, "opacity", 0.8)
            mouseRelease(p)
            tryCompare(p, "scale", 1)
            tryCompare(p.background, "opacity", 1)
        }

        function test_roundButton() {
            const r = createTemporaryObject(round, root, {fill: Theme.recording})
            compare(r.width, 30)
            compare(r.height, 30)
            mousePress(r)
            compare(r.background.opacity, 0.8)
            compare(r.scale, 1)
            mouseRelease(r)
            r.enabled = false
            compare(r.opacity, 0.4)
        }

        function test_iconButtonHover() {
            const b = createTemporaryObject(icon, root, {x: 100, y: 100})
            compare(b.width, 26)
            compare(b.background.color.a, 0)
            mouseMove(b, 13, 13)
            tryCompare(b, "hovering", true)
            fuzzyCompare(b.background.color.a, 0.09, 0.01)
            mousePress(b)
            fuzzyCompare(b.background.color.a, 0.16, 0.01)
            mouseRelease(b)
            mouseMove(root, 1, 1)
            tryCompare(b, "hovering", false)
        }

        function test_keyCapWidth() {
            const small = createTemporaryObject(keyCap, root, {text: "F"})
            compare(small.width, 20)
            compare(small.height, 17)
            const wide = createTemporaryObject(keyCap, root, {text: "Ctrl+Alt+Shift+D"})
            verify(wide.width > 20)
            compare(createTemporaryObject(keyCap, root, {onFill: true}).color,
                    Qt.rgba(1, 1, 1, 0.24))
        }

        function test_levelBars() {
            const b = createTemporaryObject(badge, root, {phase: AppModel.Listening})
            compare(b.barHeight(0, 0), 4)
            compare(b.barHeight(0, 3), 4)
            compare(b.barHeight(1, 1), 18)
            fuzzyCompare(b.barHeight(1, 0), 11.7, 0.001)
            fuzzyCompare(b.barHeight(1, 2), 14.5, 0.001)
            fuzzyCompare(b.barHeight(1, 3), 10.3, 0.001)
            verify(findChild(b, "levelBars").visible)
            b.phase = AppModel.Idle
            verify(!findChild(b, "levelBars").visible)
        }

        // The bars on screen ease towards the heights of the new level, all four together.
        function test_levelBarsFollowTheMeter() {
            const model = driver.reset()
            const b = createTemporaryObject(badge, root, {phase: AppModel.Listening,
                                                          meter: model.meter})
            const row = findChild(b, "levelBars")
            const bars = []
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].width === 3)
                    bars.push(row.children[i])
            compare(bars.length, 4)
            for (const bar of bars)
                compare(bar.height, 4)
            model.meter.level = 1
            verify(bars[1].height < 18) // animated, not jumped
            tryCompare(bars[1], "height", 18)
            for (let i = 0; i < 4; ++i)
                fuzzyCompare(bars[i].height, b.barHeight(1, i), 0.001)
            model.meter.level = 0.5
            tryCompare(bars[0], "height", b.barHeight(0.5, 0))
            for (let i = 0; i < 4; ++i)
                fuzzyCompare(bars[i].height, b.barHeight(0.5, i), 0.001)
        }
    }
}
