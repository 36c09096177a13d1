import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A labelled drop-down over a fixed list of texts. It shows the stored choice and reports only a
// choice the user made; a stored value the list does not offer shows no selection, or
// `unlistedText` when that is given.
ColumnLayout {
    id: dropdown

    property string label
    property var texts: []
    property int selectedIndex: -1
    property string unlistedText

    signal chosen(int index)

    spacing: 6

    Label {
        Layout.fillWidth: true
        text: dropdown.label
        font.pixelSize: 13
        opacity: 0.75
        elide: Text.ElideRight
    }

    FilledComboBox {
        id: box
        objectName: dropdown.objectName + ".box"
        Layout.fillWidth: true
        model: dropdown.texts
        currentIndex: dropdown.selectedIndex
        displayText: currentIndex < 0 && dropdown.unlistedText !== "" ? dropdown.unlistedText
                                                                      : currentText
        delegate: ItemDelegate {
            required property int index
            required property string modelData
            width: box.width
            highlighted: box.highlightedIndex === index
            contentItem: Label {
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        // A new list makes the box pick its first item by itself; the stored value decides.
        onCountChanged: Qt.callLater(box.showStored)
        function showStored() {
            currentIndex = Qt.binding(() => dropdown.selectedIndex)
        }
        onActivated: (index) => {
            if (index >= 0)
                dropdown.chosen(index)
            // A pick sets the index itself; the stored value decides what is shown.
            currentIndex = Qt.binding(() => dropdown.selectedIndex)
        }
    }
}
