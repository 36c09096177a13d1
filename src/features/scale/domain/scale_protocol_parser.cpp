/*
 * Finds the last weight in one line from a scale and turns it into a ScaleReading. The shared
 * pattern scans the trimmed line, and only the final match is kept. That match's number is
 * normalized and read by parseNumber, and its unit goes through unitOf. The pattern is built once
 * and reused by every call.
 */
#include "features/scale/domain/scale_protocol_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Without Unicode properties \d and \s are ASCII only, as the scales send them.
const QRegularExpression& weightPattern() {
    // Group 1 is the signed number, where blanks may sit between sign and digits; group 2 is the
    // optional unit. Example: "ST,GS,+ 1,250kg" gives "+ 1,250" and "kg", which becomes 1.25 kg.
    static const QRegularExpression pattern(
        QStringLiteral(R"(([-+]?\s*\d+(?:[.,]\d+)?)\s*(kg|kgs|g|lb|lbs)?)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// These are the six characters the C locale counts as space, tested without consulting any locale.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads "[-+]?digits[.digits]" after blanks were removed and commas made points; white space at
// both ends is ignored, anywhere else (a tab after the sign) it fails. A number too large for a
// double is refused rather than read as infinity; one too small reads as zero.
std::optional<double> parseNumber(const QString& text) {
    // toStdString gives UTF-8; any byte outside the accepted ASCII forms makes the text fail
    // below.
    std::string number = text.toStdString();
    while (!number.empty() && isAsciiSpace(number.front())) {
        number.erase(number.begin());
    }
    while (!number.empty() && isAsciiSpace(number.back())) {
        number.pop_back();
    }
    bool negative = false;
    std::size_t start = 0;
    // The sign is taken off here and applied at the end, so "-0" gives -0.0 and "+" is accepted,
    // which from_chars alone would refuse.
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        start = 1;
    }
    // A digit must follow the sign at once, so ".5" and "-" fail, and so does "--5", which
    // from_chars would otherwise read after the first sign was removed.
    if (start >= number.size() || number[start] < '0' || number[start] > '9') {
        return std::nullopt;
    }
    const char* first = number.data() + start;
    const char* last = number.data() + number.size();
    double magnitude = 0.0;
    // Fixed format reads no exponent, so "1e5" stops after "1" and the end check below refuses it.
    const auto [end, error] = std::from_chars(first, last, magnitude, std::chars_format::fixed);
    if (end != last) {
        return std::nullopt;
    }
    // Out of range means overflow or underflow; a non-zero digit before the point marks overflow
    // and is refused, while "0.000…01" with hundreds of zeros underflows to 0.
    if (error == std::errc::result_out_of_range) {
        const std::string_view integerPart(
            first, static_cast<std::size_t>(std::find(first, last, '.') - first));
        if (integerPart.find_first_not_of('0') != std::string_view::npos) {
            return std::nullopt;
        }
        magnitude = 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(magnitude)) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

// Matching is case-insensitive, so "KG" and "Lbs" map; an empty capture (no unit after the number)
// gives configuredUnit.
ScaleWeightUnit unitOf(const QString& unitText, ScaleWeightUnit configuredUnit) {
    const QString unit = unitText.toLower();
    if (unit == QLatin1String("g")) {
        return ScaleWeightUnit::g;
    }
    if (unit == QLatin1String("lb") || unit == QLatin1String("lbs")) {
        return ScaleWeightUnit::lb;
    }
    if (unit == QLatin1String("kg") || unit == QLatin1String("kgs")) {
        return ScaleWeightUnit::kg;
    }
    return configuredUnit;
}

} // namespace

std::optional<ScaleReading> ScaleProtocolParser::parse(const QString& line,
                                                       ScaleWeightUnit configuredUnit) const {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QRegularExpressionMatch last;
    // Every match is walked and only the last kept, so in "N 2 12.5 kg" the weight 12.5 wins over
    // the earlier 2.
    auto matches = weightPattern().globalMatch(trimmed);
    while (matches.hasNext()) {
        last = matches.next();
    }
    // A line with no digit at all has no match and gives none.
    if (!last.hasMatch()) {
        return std::nullopt;
    }
    QString numberText = last.captured(1);
    // Drops the blanks the pattern allowed after the sign and turns a decimal comma into a point:
    // "+ 1,250" becomes "+1.250".
    numberText.remove(QLatin1Char(' '));
    numberText.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto value = parseNumber(numberText);
    if (!value) {
        return std::nullopt;
    }
    ScaleReading reading;
    reading.value = *value;
    reading.unit = unitOf(last.captured(2), configuredUnit);
    // The time is when the line was parsed, not a time sent by the scale.
    reading.measuredAt = QDateTime::currentDateTime();
    reading.isStable = trimmed.toUpper().contains(QLatin1String("ST"));
    return reading;
}
