import QtQuick
import Wordlark

// The keyboard focus around a control: an accent ring just outside its parent, the same in the
// light and the dark palette. `shown` is the control's visualFocus for buttons and switches
// (a click does not draw it), activeFocus for text fields and list rows.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    // How far the ring stands out of its parent; 0 draws it on the parent's edge, for items in
    // a clipped list.
    property real outset: 3
    anchors.fill: parent
    anchors.margins: -outset
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    radius: 6 + outset
    z: 1
    Accessible.ignored: true
}
