#pragma once

#include <QString>

#include <optional>

// Tracking numbers are 6 to 40 characters (UTF-16 code units) once trimmed.
struct TrackingNumberValidator {
    static constexpr qsizetype kMinimumLength = 6;
    static constexpr qsizetype kMaximumLength = 40;

    // The trimmed number when its length is allowed, else none.
    static std::optional<QString> normalize(const QString& text) {
        const QString trimmed = text.trimmed();
        if (trimmed.size() < kMinimumLength || trimmed.size() > kMaximumLength) {
            return std::nullopt;
        }
        return trimmed;
    }
};
