#pragma once

#include "features/scale/domain/scale_settings.h"

#include <QDateTime>
#include <QString>

// One weight as the scale (or the simulator) reported it. Units are never converted: a reading in
// grams stays in grams.
struct ScaleReading {
    double value = 0.0;
    ScaleWeightUnit unit = ScaleWeightUnit::kg;
    QDateTime measuredAt;
    bool isStable = false;

    // The value with exactly decimalPlaces digits after the point (none and no point for 0), a
    // blank and the unit, e.g. "1.250 kg". The digits come from the exact binary value, rounded to
    // the nearest with ties away from zero; decimalPlaces is held to 0..20.
    QString format(std::int64_t decimalPlaces) const;
    // measuredAt as "HH:mm:ss" (24-hour clock).
    QString measuredTime() const;
};

// The fixed-point text of a number as ScaleReading::format writes it, without the unit.
QString formatWeightValue(double value, std::int64_t decimalPlaces);
