#pragma once

#include "app/container_bound_model.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class SettingsController;
struct CompressionSettings;

// The compression tab's rules: the values each drop-down offers, the one shown for the stored
// settings (none for a value the list does not offer), and the whole settings stored again on
// every change, which the next compression batch reads.
class CompressionSettingsTabModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* container READ container WRITE setContainer NOTIFY containerChanged)

    Q_PROPERTY(QStringList targetSizeTexts READ targetSizeTexts CONSTANT)
    Q_PROPERTY(QStringList resolutionTexts READ resolutionTexts CONSTANT)
    Q_PROPERTY(QStringList presetTexts READ presetTexts CONSTANT)
    Q_PROPERTY(QStringList hardwareTexts READ hardwareTexts CONSTANT)
    Q_PROPERTY(QStringList audioBitrateTexts READ audioBitrateTexts CONSTANT)
    Q_PROPERTY(int targetSizeIndex READ targetSizeIndex NOTIFY changed)
    Q_PROPERTY(int resolutionIndex READ resolutionIndex NOTIFY changed)
    Q_PROPERTY(int presetIndex READ presetIndex NOTIFY changed)
    Q_PROPERTY(int hardwareIndex READ hardwareIndex NOTIFY changed)
    Q_PROPERTY(int audioBitrateIndex READ audioBitrateIndex NOTIFY changed)
    Q_PROPERTY(bool removeAudio READ removeAudio NOTIFY changed)

public:
    enum class Field { TargetSize, Resolution, Preset, Hardware, AudioBitrate };
    Q_ENUM(Field)

    explicit CompressionSettingsTabModel(QObject* parent = nullptr);

    void attach(SettingsController* settings);

    QStringList targetSizeTexts() const;
    QStringList resolutionTexts() const;
    QStringList presetTexts() const;
    QStringList hardwareTexts() const;
    QStringList audioBitrateTexts() const;
    int targetSizeIndex() const;
    int resolutionIndex() const;
    int presetIndex() const;
    int hardwareIndex() const;
    int audioBitrateIndex() const;
    bool removeAudio() const;

    // A chosen item of a drop-down, by its place in the list; no item (-1) changes nothing.
    Q_INVOKABLE void choose(Field field, int index);
    Q_INVOKABLE void setRemoveAudio(bool removeAudio);

signals:
    void changed();

private:
    void bind(AppContainer& container) override;
    CompressionSettings shown() const;
    void save(const CompressionSettings& next);

    QPointer<SettingsController> settings_;
};
