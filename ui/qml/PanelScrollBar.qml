import QtQuick
import QtQuick.Controls.Basic as C

// The panel's scroll bar, shown whenever there is more to see than room (`needed`). Unlike the
// stock one its handle does not fade: a bar that comes and goes with the text would otherwise
// animate, and the panel redraw, while nothing is to be seen.
C.ScrollBar {
    id: bar
    property bool needed: false
    policy: needed ? C.ScrollBar.AlwaysOn : C.ScrollBar.AlwaysOff
    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 6 : 2
        implicitHeight: bar.interactive ? 6 : 2
        radius: width / 2
        color: bar.pressed ? bar.palette.dark : bar.palette.mid
        opacity: 0.75
    }
}
