import QtQuick
import Wordlark

// A small indeterminate progress indicator.
SymbolIcon {
    id: spinner
    property bool running: visible
    width: Math.round(16 * Theme.fontScale)
    height: Math.round(16 * Theme.fontScale)
    name: "spinner"
    Accessible.ignored: true
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: spinner.running
    }
}
