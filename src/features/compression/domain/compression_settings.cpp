/*
 * Reads compression settings from JSON, writes them back, and derives changed copies. Enums are
 * stored by their names from the shared arrays, so toJson output reads back through fromJson
 * unchanged.
 */
#include "features/compression/domain/compression_settings.h"

#include "core/errors/app_error.h"

CompressionSettings CompressionSettings::fromJson(const Json& json, QStringList* unreadMembers,
                                                  const QString& path) {
    const CompressionSettings defaults;
    // A null value means nothing was saved, so every field takes its default.
    if (json.is_null()) {
        return defaults;
    }
    // Any other non-object value is malformed and throws FormatError instead of being ignored.
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("CompressionSettings must be an object"));
    }
    const MemberReader r(json, unreadMembers, path);
    CompressionSettings s;
    // Each member that is absent falls back to the matching default from the CompressionSettings
    // built above.
    s.targetSizeMb = r.integer("targetSizeMb", defaults.targetSizeMb);
    s.resolution = r.enumeration("resolution", kCompressionResolutionNames, defaults.resolution);
    s.preset = r.enumeration("preset", kCompressionPresetNames, defaults.preset);
    s.audioBitrateKbps = r.integer("audioBitrateKbps", defaults.audioBitrateKbps);
    s.removeAudio = r.boolean("removeAudio", defaults.removeAudio);
    s.hardware = r.enumeration("hardware", kCompressionHardwareNames, defaults.hardware);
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

// Builds a new value and leaves this one unchanged; each unset patch member keeps the current
// field.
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
