#pragma once

#include <QString>

#include <chrono>

// One weight sample of a recording: the time since the camera started recording and the weight as
// the scale reading formats it ("1.234 kg").
struct WeightTimelineSample {
    std::chrono::microseconds offset{0};
    QString weightText;

    bool operator==(const WeightTimelineSample&) const = default;
};
