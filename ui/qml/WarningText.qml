import QtQuick
import QtQuick.Layouts
import Wordlark

// How both windows show a failure or something that needs the user: a warning sign and the
// text in the warning colour (at least 4.5:1 on every palette). Tips and confirmations stay
// plain secondary text.
RowLayout {
    id: root
    property string text
    // False: the same line as a plain tip (secondary colour, no sign), for a place that shows
    // either.
    property bool warning: true
    property color color: warning ? Theme.warning : Theme.secondary
    property string labelName: ""
    property int pixelSize: Math.round(11 * Theme.fontScale)
    property int maximumLineCount: 100
    // The Text, for reading its lines and what it shows.
    readonly property alias label: label
    spacing: 6

    SymbolIcon {
        objectName: "warningIcon"
        visible: root.warning
        Accessible.ignored: true
        name: "exclamationmark.triangle.fill"
        color: root.color
        Layout.preferredWidth: Math.round(root.pixelSize * 12 / 11)
        Layout.preferredHeight: Math.round(root.pixelSize * 12 / 11)
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
    }
    Text {
        id: label
        objectName: root.labelName
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        text: root.text
        font.pixelSize: root.pixelSize
        color: root.color
        wrapMode: Text.Wrap
        maximumLineCount: root.maximumLineCount
        elide: Text.ElideRight
    }
}
