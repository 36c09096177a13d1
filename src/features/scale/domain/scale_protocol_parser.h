#pragma once

#include "features/scale/domain/scale_reading.h"

#include <QString>

#include <optional>

// Turns one line of a scale into a reading. It knows no particular scale: it takes the last number
// of the line with the unit behind it, if any, and falls back to the configured unit.
class ScaleProtocolParser {
public:
    // None for a line without a number. A line counts as stable when it contains "ST" anywhere, in
    // any letter case. Never fails.
    std::optional<ScaleReading> parse(const QString& line, ScaleWeightUnit configuredUnit) const;
};
