/*
 * Builds the folder chooser: a QFileDialog set to pick one directory, with the labels it lets one
 * set given Thai text directly and, in the dark theme, a palette of the program's dark colours.
 * Texts that Qt draws by itself go through FileDialogThaiTexts::translate, which looks them up in
 * a static table keyed by Qt's translation context and English source text once the translator is
 * installed in the application. A pair missing from the table yields an empty string, which
 * QTranslator treats as no translation, so Qt keeps its own text. chooseFolder builds a dialog,
 * runs it modally and returns the first selected path.
 */
#include "services/folder_chooser.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHash>
#include <QPalette>
#include <QPushButton>

namespace vantoro {

namespace {

// Shared by the window title and the table's "Find Directory" entry, so both show the same text.
const QString kChooserTitle = QStringLiteral("เลือกโฟลเดอร์");

// The table's key: Qt's context and source text as plain C strings, taken straight from the
// pointers Qt passes to translate.
struct Text {
    const char* context;
    const char* source;
};

// Compares characters, not pointers, so a key built from Qt's strings matches the table's literals
// even at other addresses.
bool operator==(const Text& left, const Text& right) {
    return qstrcmp(left.context, right.context) == 0 && qstrcmp(left.source, right.source) == 0;
}

// Hashes the same bytes that operator== compares, so equal keys always hash alike, as QHash
// requires; QByteArrayView of a char pointer stops at the terminating zero.
size_t qHash(const Text& text, size_t seed = 0) {
    return qHashMulti(seed, QByteArrayView(text.context), QByteArrayView(text.source));
}

// Built once on first use as a function-local static, then shared by every lookup. Where Qt uses
// one text for a button and another for its tip, both keys carry the same Thai.
const QHash<Text, QString>& thaiTexts() {
    static const QHash<Text, QString> texts{
        {{"QFileDialog", "Look in:"}, QStringLiteral("ค้นหาใน:")},
        {{"QFileDialog", "Directory:"}, QStringLiteral("โฟลเดอร์:")},
        {{"QFileDialog", "File &name:"}, QStringLiteral("ชื่อไฟล์:")},
        {{"QFileDialog", "Files of type:"}, QStringLiteral("ชนิดไฟล์:")},
        {{"QFileDialog", "Find Directory"}, kChooserTitle},
        {{"QFileDialog", "Directories"}, QStringLiteral("โฟลเดอร์")},
        {{"QFileDialog", "All Files (*)"}, QStringLiteral("ไฟล์ทั้งหมด (*)")},
        {{"QFileDialog", "&Choose"}, QStringLiteral("เลือก")},
        {{"QFileDialog", "&Open"}, QStringLiteral("เปิด")},
        {{"QFileDialog", "Open"}, QStringLiteral("เปิด")},
        {{"QFileDialog", "Cancel"}, QStringLiteral("ยกเลิก")},
        {{"QFileDialog", "Back"}, QStringLiteral("ย้อนกลับ")},
        {{"QFileDialog", "Go back"}, QStringLiteral("ย้อนกลับ")},
        {{"QFileDialog", "Forward"}, QStringLiteral("ไปข้างหน้า")},
        {{"QFileDialog", "Go forward"}, QStringLiteral("ไปข้างหน้า")},
        {{"QFileDialog", "Parent Directory"}, QStringLiteral("โฟลเดอร์ระดับบน")},
        {{"QFileDialog", "Go to the parent directory"}, QStringLiteral("ไปยังโฟลเดอร์ระดับบน")},
        {{"QFileDialog", "Create New Folder"}, QStringLiteral("สร้างโฟลเดอร์ใหม่")},
        {{"QFileDialog", "Create a New Folder"}, QStringLiteral("สร้างโฟลเดอร์ใหม่")},
        {{"QFileDialog", "List View"}, QStringLiteral("แสดงเป็นรายการ")},
        {{"QFileDialog", "Change to list view mode"}, QStringLiteral("แสดงเป็นรายการ")},
        {{"QFileDialog", "Detail View"}, QStringLiteral("แสดงรายละเอียด")},
        {{"QFileDialog", "Change to detail view mode"}, QStringLiteral("แสดงรายละเอียด")},
        {{"QFileDialog", "Sidebar"}, QStringLiteral("ตำแหน่งที่ใช้บ่อย")},
        {{"QFileDialog", "List of places and bookmarks"}, QStringLiteral("ตำแหน่งที่ใช้บ่อย")},
        {{"QFileDialog", "Recent Places"}, QStringLiteral("ตำแหน่งล่าสุด")},
        {{"QFileDialog", "&Rename"}, QStringLiteral("เปลี่ยนชื่อ")},
        {{"QFileDialog", "&Delete"}, QStringLiteral("ลบ")},
        {{"QFileDialog", "Show &hidden files"}, QStringLiteral("แสดงไฟล์ที่ซ่อนอยู่")},
        {{"QFileDialog", "&New Folder"}, QStringLiteral("โฟลเดอร์ใหม่")},
        {{"QFileDialog", "New Folder"}, QStringLiteral("โฟลเดอร์ใหม่")},
        {{"QFileDialog", "Show "}, QStringLiteral("แสดง ")},
        {{"QFileDialog", "Delete"}, QStringLiteral("ลบ")},
        {{"QFileDialog", "Are you sure you want to delete '%1'?"},
         QStringLiteral("ต้องการลบ '%1' ใช่หรือไม่")},
        {{"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?"},
         QStringLiteral("'%1' ถูกป้องกันการเขียน\nต้องการลบหรือไม่")},
        {{"QFileDialog", "Could not delete directory."}, QStringLiteral("ลบโฟลเดอร์ไม่สำเร็จ")},
        {{"QFileDialog",
          "%1\nDirectory not found.\nPlease verify the correct directory name was given."},
         QStringLiteral("%1\nไม่พบโฟลเดอร์นี้\nกรุณาตรวจสอบชื่อโฟลเดอร์")},
        {{"QFileSystemModel", "Name"}, QStringLiteral("ชื่อ")},
        {{"QFileSystemModel", "Size"}, QStringLiteral("ขนาด")},
        {{"QFileSystemModel", "Type"}, QStringLiteral("ชนิด")},
        {{"QFileSystemModel", "Kind"}, QStringLiteral("ชนิด")},
        {{"QFileSystemModel", "Date Modified"}, QStringLiteral("วันที่แก้ไข")},
        {{"QFileSystemModel", "My Computer"}, QStringLiteral("คอมพิวเตอร์")},
        {{"QFileSystemModel", "Computer"}, QStringLiteral("คอมพิวเตอร์")},
        {{"QAbstractFileIconProvider", "Folder"}, QStringLiteral("โฟลเดอร์")},
        {{"QAbstractFileIconProvider", "Drive"}, QStringLiteral("ไดรฟ์")},
        {{"QAbstractFileIconProvider", "File"}, QStringLiteral("ไฟล์")},
        {{"QAbstractFileIconProvider", "%1 File"}, QStringLiteral("ไฟล์ %1")},
        {{"QAbstractFileIconProvider", "Unknown"}, QStringLiteral("ไม่ทราบชนิด")},
        {{"QPlatformTheme", "Cancel"}, QStringLiteral("ยกเลิก")},
        {{"QPlatformTheme", "&Yes"}, QStringLiteral("ใช่")},
        {{"QPlatformTheme", "&No"}, QStringLiteral("ไม่ใช่")},
        {{"QPlatformTheme", "OK"}, QStringLiteral("ตกลง")},
    };
    return texts;
}

// The program's dark theme in the widgets' terms: its navy surface, field and line colours and
// its light primary, as the screens draw them.
QPalette darkPalette() {
    const QColor surface(0x0F, 0x17, 0x22);
    const QColor field(0x1C, 0x28, 0x38);
    const QColor line(0x2C, 0x3B, 0x52);
    const QColor text(0xE2, 0xE8, 0xF0);
    const QColor greyed(0x64, 0x74, 0x8B);
    const QColor primary(0xB2, 0xC5, 0xFF);
    // QPalette(button, window) derives every role from these two colours; each role is then set
    // explicitly, so none of the derived shades remain.
    QPalette palette(field, surface);
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, surface);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, field);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    // lighter(130) and darker(130) scale brightness by 1.3: surface's largest component 0x22 (34)
    // falls to about 26 for Dark.
    palette.setColor(QPalette::Light, line.lighter(130));
    palette.setColor(QPalette::Midlight, line);
    palette.setColor(QPalette::Mid, line);
    palette.setColor(QPalette::Dark, surface.darker(130));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, QColor(0x00, 0x2C, 0x71));
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::ToolTipBase, field);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, greyed);
    // setColor without a group sets every group, Disabled included, so disabled text would look
    // like enabled text; this loop overrides only the Disabled group.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, greyed);
    }
    return palette;
}

} // namespace

QString FileDialogThaiTexts::translate(const char* context, const char* sourceText,
                                       const char* /*disambiguation*/, int /*n*/) const {
    // An empty result means no translation, so Qt falls back to its own English text.
    if (!context || !sourceText) {
        return {};
    }
    // A miss returns an empty QString, the same as above; disambiguation and n are ignored, so
    // plural or disambiguated variants share one entry.
    return thaiTexts().value(Text{context, sourceText});
}

std::unique_ptr<QFileDialog> makeFolderDialog(const QString& confirmTitle, DialogTheme theme) {
    auto dialog = std::make_unique<QFileDialog>();
    // In the light theme the application's palette applies unchanged.
    if (theme == DialogTheme::dark) {
        dialog->setPalette(darkPalette());
    }
    // Directory mode with ShowDirsOnly lists only folders and accepts a folder as the selection.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowTitle(kChooserTitle);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("ค้นหาใน:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("โฟลเดอร์:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("ชนิดไฟล์:"));
    // The accept button shows the caller's confirmTitle rather than a fixed text.
    dialog->setLabelText(QFileDialog::Accept, confirmTitle);
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("ยกเลิก"));
    return dialog;
}

QString chooseFolder(const QString& confirmTitle, DialogTheme theme) {
    const std::unique_ptr<QFileDialog> dialog = makeFolderDialog(confirmTitle, theme);
    // exec blocks in a local event loop; a rejection and an acceptance with no selection both give
    // the empty text that callers read as cancelled.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return {};
    }
    // In Directory mode a single path is expected, so the first one is taken; the unique_ptr
    // deletes the dialog on return.
    return dialog->selectedFiles().constFirst();
}

} // namespace vantoro
