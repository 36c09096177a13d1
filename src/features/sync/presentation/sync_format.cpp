/*
 * Turns sync-screen numbers into text: byte counts scaled by powers of 1024, a display name built
 * from an e-mail's local part, storage usage and percent lines, and a three-step storage level.
 * Each function handles an absent value itself, returning a placeholder text or the Normal level
 * instead of failing.
 */
#include "features/sync/presentation/sync_format.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace SyncFormat {

QString bytes(std::optional<std::int64_t> count) {
    if (!count) {
        return QStringLiteral("-");
    }
    // The count becomes a double so that dividing gives fractions, and the thresholds compare
    // whole bytes; 1610612736 reaches gb and gives "1.50 GB".
    const double value = static_cast<double>(*count);
    constexpr double kb = 1024.0;
    constexpr double mb = kb * 1024.0;
    constexpr double gb = mb * 1024.0;
    constexpr double tb = gb * 1024.0;
    // Units are tried from largest to smallest so the first match wins; TB and GB keep two
    // decimals, MB and KB one.
    if (value >= tb) {
        return QString::number(value / tb, 'f', 2) + QStringLiteral(" TB");
    }
    if (value >= gb) {
        return QString::number(value / gb, 'f', 2) + QStringLiteral(" GB");
    }
    if (value >= mb) {
        return QString::number(value / mb, 'f', 1) + QStringLiteral(" MB");
    }
    if (value >= kb) {
        return QString::number(value / kb, 'f', 1) + QStringLiteral(" KB");
    }
    // Counts under 1024 print unscaled with no decimals (512 gives "512 B"); negative counts also
    // end here.
    return QString::number(*count) + QStringLiteral(" B");
}

QString nameFromEmail(const QString& text) {
    // Without an '@' the whole text is used, so an account key with no domain still gives a name.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const QString local = (at < 0 ? text : text.left(at)).trimmed();
    // "-" is what the screen shows for no account, so it gets the same fixed label as an empty
    // text.
    if (local.isEmpty() || local == QLatin1String("-")) {
        return QStringLiteral("Google Account");
    }
    static const QRegularExpression separators(QStringLiteral("[._-]+"));
    QStringList words;
    // Runs of '.', '_' and '-' split words, and SkipEmptyParts drops the empty pieces that
    // separators at the edges leave ("_a.b" gives "A B"); only each word's first letter is
    // upper-cased. An all-separator text such as "..." yields an empty name.
    for (const QString& piece : local.split(separators, Qt::SkipEmptyParts)) {
        words << piece.left(1).toUpper() + piece.mid(1);
    }
    return words.join(QLatin1Char(' '));
}

QString storageSummary(std::optional<std::int64_t> usage, std::optional<std::int64_t> limit) {
    if (!usage) {
        return QStringLiteral("ไม่ทราบพื้นที่ที่ใช้");
    }
    // A limit below 1 is treated as no limit, so only the usage is shown.
    if (!limit || *limit < 1) {
        return bytes(usage);
    }
    return bytes(usage) + QStringLiteral(" / ") + bytes(limit);
}

QString storagePercent(std::optional<double> fraction) {
    if (!fraction) {
        return QStringLiteral("กำลังอ่านพื้นที่...");
    }
    // Clamped so that usage over the limit shows "100.0% USED" and never more.
    const double percent = std::clamp(*fraction * 100.0, 0.0, 100.0);
    return QString::number(percent, 'f', 1) + QStringLiteral("% USED");
}

StorageLevel storageLevel(std::optional<double> fraction) {
    // 1.0 or above is Full and 0.85 or above is Warning, so 0.9 gives Warning; an unknown fraction
    // counts as Normal.
    if (fraction && *fraction >= 1.0) {
        return StorageLevel::Full;
    }
    if (fraction && *fraction >= 0.85) {
        return StorageLevel::Warning;
    }
    return StorageLevel::Normal;
}

} // namespace SyncFormat
