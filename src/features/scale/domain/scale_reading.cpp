#include "features/scale/domain/scale_reading.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr std::int64_t kMaxDecimalPlaces = 20;
// Every finite double has at most this many digits after the point, so printing this many gives
// its exact value; the largest one needs 309 digits before the point.
constexpr int kExactFractionDigits = 1074;
constexpr std::size_t kExactTextCapacity = 1 + 309 + 1 + kExactFractionDigits + 16;

// Adds one unit in the last place to a run of decimal digits; gives true when it carried out of the
// first digit (999 -> 000).
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '.') {
            continue;
        }
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

} // namespace

QString formatWeightValue(double value, std::int64_t decimalPlaces) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    }
    const auto decimals =
        static_cast<std::size_t>(std::clamp<std::int64_t>(decimalPlaces, 0, kMaxDecimalPlaces));

    // printf and std::to_chars with a short precision round exact ties to even; the exact expansion
    // lets the tie go away from zero: round up exactly when the first dropped digit is 5 or more.
    std::string exact(kExactTextCapacity, '\0');
    const auto result = std::to_chars(exact.data(), exact.data() + exact.size(), std::fabs(value),
                                      std::chars_format::fixed, kExactFractionDigits);
    exact.resize(static_cast<std::size_t>(result.ptr - exact.data()));

    const std::size_t point = exact.find('.');
    const std::size_t keep = decimals == 0 ? point : point + 1 + decimals;
    const bool roundUp = exact[point + 1 + decimals] >= '5';
    std::string digits = exact.substr(0, keep);
    if (roundUp && incrementDigits(digits)) {
        digits.insert(digits.begin(), '1');
    }
    if (std::signbit(value)) {
        digits.insert(digits.begin(), '-');
    }
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

QString ScaleReading::format(std::int64_t decimalPlaces) const {
    return formatWeightValue(value, decimalPlaces) + QLatin1Char(' ') +
           QLatin1String(kScaleWeightUnitNames[static_cast<std::size_t>(unit)]);
}

QString ScaleReading::measuredTime() const {
    return QLocale::c().toString(measuredAt, QStringLiteral("HH:mm:ss"));
}
