#pragma once

#include <QString>
#include <QStringList>

// What the start-up's read of the stored settings could not take over.
struct SettingsReadProblem {
    // Nothing of the record could be read (not JSON, not an object): every field has its default.
    bool wholeRecord = false;
    // The members that could not be read, by path ("cameraFps", "scaleSettings.baudRate"); each
    // took its default, every other field kept its stored value.
    QStringList resetFields;
    // The stored file as it was, kept beside it; empty when no copy could be made.
    QString keptCopyPath;

    bool any() const { return wholeRecord || !resetFields.isEmpty(); }
};

// The notice for the packer: which settings went back to their defaults and where the file as it
// was is kept. Empty when nothing was lost.
QString settingsReadNotice(const SettingsReadProblem& problem);
// The name a settings member has on the settings screen, with its key: "อัตราภาพ (cameraFps)".
QString settingsFieldLabel(const QString& path);
