#pragma once

#include "core/json/json.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

enum class ScaleConnectionType { serial, simulator };
inline constexpr std::array<const char*, 2> kScaleConnectionTypeNames{"serial", "simulator"};

// The name is also the unit printed after a weight.
enum class ScaleWeightUnit { kg, g, lb };
inline constexpr std::array<const char*, 3> kScaleWeightUnitNames{"kg", "g", "lb"};

QString scaleWeightUnitName(ScaleWeightUnit unit);

struct ScaleSettingsPatch;

struct ScaleSettings {
    bool enabled = false;
    ScaleConnectionType connectionType = ScaleConnectionType::serial;
    QString portName;
    std::int64_t baudRate = 9600;
    std::int64_t dataBits = 8;
    std::int64_t stopBits = 1;
    ScaleWeightUnit unit = ScaleWeightUnit::kg;
    std::int64_t decimalPlaces = 3;
    double simulatedWeight = 1.0;

    // A null or missing object gives the defaults; a member of the wrong type fails with
    // FormatError, or, given a list, takes its default and is noted there under `path`.
    static ScaleSettings fromJson(const Json& json, QStringList* unreadMembers = nullptr,
                                  const QString& path = {});
    Json toJson() const;
    // dataBits and stopBits are always carried over.
    ScaleSettings copyWith(const ScaleSettingsPatch& patch) const;
};

struct ScaleSettingsPatch {
    std::optional<bool> enabled;
    std::optional<ScaleConnectionType> connectionType;
    std::optional<QString> portName;
    std::optional<std::int64_t> baudRate;
    std::optional<ScaleWeightUnit> unit;
    std::optional<std::int64_t> decimalPlaces;
    std::optional<double> simulatedWeight;
};
