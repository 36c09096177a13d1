#include "features/compression/domain/compression_settings.h"

#include "core/errors/app_error.h"

namespace {} // namespace

CompressionSettings CompressionSettings::fromJson(const Json& json) {
    const CompressionSettings defaults;
    if (json.is_null()) {
        return defaults;
    }
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("CompressionSettings must be an object"));
    }
    CompressionSettings s;
    s.targetSizeMb = readInteger(json, "targetSizeMb", defaults.targetSizeMb);
    s.resolution = readEnum(json, "resolution", kCompressionResolutionNames, defaults.resolution);
    s.preset = readEnum(json, "preset", kCompressionPresetNames, defaults.preset);
    s.audioBitrateKbps = readInteger(json, "audioBitrateKbps", defaults.audioBitrateKbps);
    s.removeAudio = readBool(json, "removeAudio", defaults.removeAudio);
    s.hardware = readEnum(json, "hardware", kCompressionHardwareNames, defaults.hardware);
    return s;
}

Json CompressionSettings::toJson() const {
    Json json = Json::object();
    json["targetSizeMb"] = targetSizeMb;
    json["resolution"] = enumName(resolution, kCompressionResolutionNames);
    json["preset"] = enumName(preset, kCompressionPresetNames);
    json["audioBitrateKbps"] = audioBitrateKbps;
    json["removeAudio"] = removeAudio;
    json["hardware"] = enumName(hardware, kCompressionHardwareNames);
    return json;
}

CompressionSettings CompressionSettings::copyWith(const CompressionSettingsPatch& patch) const {
    CompressionSettings s;
    s.targetSizeMb = patch.targetSizeMb.value_or(targetSizeMb);
    s.resolution = patch.resolution.value_or(resolution);
    s.preset = patch.preset.value_or(preset);
    s.audioBitrateKbps = patch.audioBitrateKbps.value_or(audioBitrateKbps);
    s.removeAudio = patch.removeAudio.value_or(removeAudio);
    s.hardware = patch.hardware.value_or(hardware);
    return s;
}
