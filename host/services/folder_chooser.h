#pragma once

#include <vantoro/host_services.h>

#include <QString>
#include <QTranslator>

#include <memory>

class QFileDialog;

namespace vantoro {

// The chooser of the recordings folder: Qt's own file dialog asked for one folder, in the
// program's light or dark look. Debian's Qt has no Thai translation, so its texts are given here.
std::unique_ptr<QFileDialog> makeFolderDialog(const QString& confirmTitle,
                                              DialogTheme theme = DialogTheme::light);

// Shows the chooser and waits; the chosen folder, or an empty text when the user cancels.
QString chooseFolder(const QString& confirmTitle, DialogTheme theme);

// Thai for the texts of Qt's file dialog that are not labels one can set: its buttons' tips, its
// list's headers and menu, the sidebar and its questions. Other texts pass untranslated.
class FileDialogThaiTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }
};

} // namespace vantoro
