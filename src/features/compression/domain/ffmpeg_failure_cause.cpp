/*
 * Picks the failure cause out of ffmpeg's level-tagged log output. It keeps the last three error,
 * fatal or panic lines, with each level tag removed and any "[context @ address]" prefix kept. If
 * no line carries a tag at all, it falls back to the last non-blank line.
 */
#include "features/compression/domain/ffmpeg_failure_cause.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qsizetype kMostCauseLines = 3;

// "[error] text" or "[mp4 @ 0x55d0c0] [error] text": the context stays, the level goes.
const QRegularExpression& levelTag() {
    // Built once. Group 1 is the optional context prefix and group 2 is the level, so "[mp4 @
    // 0x55d0c0] [error] text" becomes "[mp4 @ 0x55d0c0] text".
    static const QRegularExpression tag(QStringLiteral(
        R"(^((?:\[[^\]]* @ [^\]]*\] )?)\[(trace|debug|verbose|info|warning|error|fatal|panic)\] )"));
    return tag;
}

bool isErrorLevel(const QString& level) {
    return level == QStringLiteral("error") || level == QStringLiteral("fatal") ||
           level == QStringLiteral("panic");
}

} // namespace

QString ffmpegFailureCause(const QString& errorOutput) {
    const QStringList lines = errorOutput.split(u'\n', Qt::SkipEmptyParts);
    QStringList errors;
    // Set by any tagged line, even at info level, so tagged output with no errors returns empty
    // instead of falling back.
    bool tagged = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const QRegularExpressionMatch match = levelTag().match(line);
        if (!match.hasMatch()) {
            continue;
        }
        tagged = true;
        if (!isErrorLevel(match.captured(2))) {
            continue;
        }
        QString text = (match.captured(1) + line.mid(match.capturedEnd())).trimmed();
        // "Error initializing output stream 0:0 --" ends with a dangling dash pair.
        if (text.endsWith(QStringLiteral("--"))) {
            text = text.chopped(2).trimmed();
        }
        if (!text.isEmpty()) {
            errors << text;
        }
    }
    if (tagged) {
        // Five errors give mid(2), which is the last three.
        return errors.mid(std::max<qsizetype>(0, errors.size() - kMostCauseLines)).join(u'\n');
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        // Trimming can leave a whitespace-only line empty, so such lines are skipped.
        if (!line.isEmpty()) {
            return line;
        }
    }
    return {};
}
