/*
 * Compares version texts part by part. Each text is split at dots into at most four signed whole
 * numbers, with missing parts padded with 0. The first pair of parts that differs decides the
 * result.
 */
#include "features/update/domain/update_check_result.h"

#include <QList>
#include <QStringView>

namespace {

// For example "1.2.3.4.5" stops after 4, and "1.2" becomes 1, 2, 0, 0, so compareVersions("1.2",
// "1.2.0") gives 0.
constexpr int kComparedParts = 4;

// An optional sign and decimal digits, nothing else (no blanks); anything else, an overflow
// included, counts as 0.
qint64 versionPart(QStringView part) {
    qsizetype digitsFrom = 0;
    if (!part.isEmpty() && (part.front() == u'+' || part.front() == u'-')) {
        digitsFrom = 1;
    }
    // A lone sign, or an empty part such as the one between two adjacent dots, gives 0.
    if (digitsFrom == part.size()) {
        return 0;
    }
    for (qsizetype i = digitsFrom; i < part.size(); ++i) {
        if (part[i] < u'0' || part[i] > u'9') {
            return 0;
        }
    }
    bool ok = false;
    // The digits were checked above, so toLongLong fails only on a value beyond qint64's range,
    // which also counts as 0.
    const qint64 value = part.toLongLong(&ok);
    return ok ? value : 0;
}

QList<qint64> versionParts(const QString& version) {
    QList<qint64> parts;
    for (const auto part : QStringView(version).split(u'.')) {
        parts.append(versionPart(part));
        if (parts.size() == kComparedParts) {
            break;
        }
    }
    while (parts.size() < kComparedParts) {
        parts.append(0);
    }
    return parts;
}

} // namespace

int UpdateCheckResult::compareVersions(const QString& a, const QString& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (int i = 0; i < kComparedParts; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}
