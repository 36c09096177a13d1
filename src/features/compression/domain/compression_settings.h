/*
 * Declares the user's compression choices. Each enum is paired with a name array, and a patch type
 * changes only the fields it sets.
 */
#pragma once

#include "core/json/json.h"

#include <array>
#include <cstdint>
#include <optional>

enum class CompressionResolution { automatic, p1080, p720, p480 };
// Array positions must follow the enumerator order; "auto" is the stored name of automatic.
inline constexpr std::array<const char*, 4> kCompressionResolutionNames{"auto", "p1080", "p720",
                                                                        "p480"};

enum class CompressionPreset { ultrafast, fast, medium, veryslow };
// These strings go straight to ffmpeg's -preset, indexed by the enumerator's value, so reordering
// either list changes the preset used.
inline constexpr std::array<const char*, 4> kCompressionPresetNames{"ultrafast", "fast", "medium",
                                                                    "veryslow"};

enum class CompressionHardware { software, nvidia, intel, videoToolbox };
inline constexpr std::array<const char*, 4> kCompressionHardwareNames{"software", "nvidia", "intel",
                                                                      "videoToolbox"};

// Forward-declared so that copyWith can take it before its definition.
struct CompressionSettingsPatch;

struct CompressionSettings {
    std::int64_t targetSizeMb = 25;
    CompressionResolution resolution = CompressionResolution::automatic;
    CompressionPreset preset = CompressionPreset::medium;
    std::int64_t audioBitrateKbps = 96;
    bool removeAudio = false;
    CompressionHardware hardware = CompressionHardware::software;

    // As ScaleSettings::fromJson.
    static CompressionSettings fromJson(const Json& json, QStringList* unreadMembers = nullptr,
                                        const QString& path = {});
    Json toJson() const;
    CompressionSettings copyWith(const CompressionSettingsPatch& patch) const;
};

// A member that is set replaces that setting in copyWith, and an empty one keeps it.
struct CompressionSettingsPatch {
    std::optional<std::int64_t> targetSizeMb;
    std::optional<CompressionResolution> resolution;
    std::optional<CompressionPreset> preset;
    std::optional<std::int64_t> audioBitrateKbps;
    std::optional<bool> removeAudio;
    std::optional<CompressionHardware> hardware;
};
