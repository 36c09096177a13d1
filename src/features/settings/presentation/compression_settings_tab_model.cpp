/*
 * Backs the compression tab: fixed option lists, the position of each stored value in them, and
 * saving an edited copy of the settings. attach ties the controller's stateChanged to changed, so
 * every getter is read again after each store. shown supplies the current settings, or defaults
 * when no controller is attached. choose and setRemoveAudio copy those settings with one field
 * replaced and pass them to save, which starts the controller's store without waiting for it.
 */
#include "features/settings/presentation/compression_settings_tab_model.h"

#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/compression/domain/compression_settings.h"
#include "features/settings/presentation/settings_controller.h"

#include <algorithm>
#include <array>

namespace {

// The offered values, in drop-down order; a stored value outside these lists shows as no selection
// (-1).
constexpr std::array<std::int64_t, 5> kTargetSizesMb{10, 25, 50, 100, 200};
constexpr std::array<std::int64_t, 3> kAudioBitratesKbps{64, 96, 128};

// Linear search that returns -1 when the value is absent; for example, a stored 30 MB gives -1 and
// 50 MB gives 2.
template <class Values, class Value>
int indexIn(const Values& values, const Value& value) {
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : int(it - values.begin());
}

template <class Values>
bool inside(const Values& values, int index) {
    // Rejects -1 (no item) and any position past the end before the value is used as an array
    // index or enum.
    return index >= 0 && std::size_t(index) < std::size(values);
}

// Example: 64 with " kbps" becomes "64 kbps".
QStringList numbersWith(const auto& values, const QString& suffix) {
    QStringList texts;
    for (const std::int64_t value : values) {
        texts.append(QString::number(value) + suffix);
    }
    return texts;
}

} // namespace

CompressionSettingsTabModel::CompressionSettingsTabModel(QObject* parent)
    : ContainerBoundModel(parent) {}

void CompressionSettingsTabModel::attach(SettingsController* settings) {
    // Disconnects the previous controller first, so its later state changes no longer reach this
    // tab.
    if (settings_) {
        QObject::disconnect(settings_, nullptr, this, nullptr);
    }
    settings_ = settings;
    // A null controller leaves the tab detached, and shown then returns defaults.
    if (settings) {
        QObject::connect(settings, &StateNotifierBase::stateChanged, this,
                         &CompressionSettingsTabModel::changed);
    }
    // Emitted even when the controller is the same, so the view reads every index again.
    emit changed();
}

void CompressionSettingsTabModel::bind(AppContainer& container) {
    attach(&container.settingsController());
}

CompressionSettings CompressionSettingsTabModel::shown() const {
    // settings_ is a QPointer, so a destroyed controller also falls back to defaults here.
    return settings_ ? settings_->state().compressionSettings : CompressionSettings{};
}

QStringList CompressionSettingsTabModel::targetSizeTexts() const {
    return numbersWith(kTargetSizesMb, QStringLiteral(" MB"));
}

QStringList CompressionSettingsTabModel::resolutionTexts() const {
    // resolutionIndex uses the stored enum value directly as the position, so this order must
    // follow the enum's order.
    return {QStringLiteral("Auto (แนะนำ)"), QStringLiteral("1080p"), QStringLiteral("720p"),
            QStringLiteral("480p")};
}

QStringList CompressionSettingsTabModel::presetTexts() const {
    QStringList texts;
    for (const char* name : kCompressionPresetNames) {
        texts.append(QString::fromLatin1(name));
    }
    return texts;
}

QStringList CompressionSettingsTabModel::hardwareTexts() const {
    return {QStringLiteral("CPU / Software"), QStringLiteral("NVIDIA NVENC"),
            QStringLiteral("Intel QSV"), QStringLiteral("VideoToolbox")};
}

QStringList CompressionSettingsTabModel::audioBitrateTexts() const {
    return numbersWith(kAudioBitratesKbps, QStringLiteral(" kbps"));
}

int CompressionSettingsTabModel::targetSizeIndex() const {
    return indexIn(kTargetSizesMb, shown().targetSizeMb);
}

int CompressionSettingsTabModel::resolutionIndex() const {
    // These three indices cast the enum straight to a position, with no lookup and no -1 case.
    return static_cast<int>(shown().resolution);
}

int CompressionSettingsTabModel::presetIndex() const {
    return static_cast<int>(shown().preset);
}

int CompressionSettingsTabModel::hardwareIndex() const {
    return static_cast<int>(shown().hardware);
}

int CompressionSettingsTabModel::audioBitrateIndex() const {
    return indexIn(kAudioBitratesKbps, shown().audioBitrateKbps);
}

bool CompressionSettingsTabModel::removeAudio() const {
    return shown().removeAudio;
}

void CompressionSettingsTabModel::choose(Field field, int index) {
    // The current settings are taken once, so only the chosen field differs in what is saved.
    const CompressionSettings current = shown();
    switch (field) {
    case Field::TargetSize:
        if (inside(kTargetSizesMb, index)) {
            save(current.copyWith({.targetSizeMb = kTargetSizesMb[std::size_t(index)]}));
        }
        break;
    case Field::Resolution:
        if (inside(kCompressionResolutionNames, index)) {
            save(current.copyWith({.resolution = static_cast<CompressionResolution>(index)}));
        }
        break;
    case Field::Preset:
        if (inside(kCompressionPresetNames, index)) {
            save(current.copyWith({.preset = static_cast<CompressionPreset>(index)}));
        }
        break;
    case Field::Hardware:
        if (inside(kCompressionHardwareNames, index)) {
            save(current.copyWith({.hardware = static_cast<CompressionHardware>(index)}));
        }
        break;
    case Field::AudioBitrate:
        if (inside(kAudioBitratesKbps, index)) {
            save(current.copyWith({.audioBitrateKbps = kAudioBitratesKbps[std::size_t(index)]}));
        }
        break;
    }
}

void CompressionSettingsTabModel::setRemoveAudio(bool removeAudio) {
    save(shown().copyWith({.removeAudio = removeAudio}));
}

void CompressionSettingsTabModel::save(const CompressionSettings& next) {
    // The controller publishes the new settings before it stores them, so the next batch reads
    // them at once; the tab does not wait for the file.
    if (settings_) {
        // The task is launched and not awaited; with no controller the change is dropped without
        // notice.
        launch(settings_->setCompressionSettings(next));
    }
}
