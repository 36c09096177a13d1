#include "features/update/domain/update_manifest.h"

#include "core/errors/app_error.h"

#include <QList>
#include <QStringList>

namespace {

bool isBlank(const QStringList& row) {
    for (const auto& field : row) {
        if (!field.trimmed().isEmpty()) {
            return false;
        }
    }
    return true;
}

// Comma-separated fields, the double quote as the quote character (a doubled one inside stands
// for one; commas and line breaks inside are part of the field), rows ending in CR, LF or CR LF.
// An unterminated quote takes the rest of the text into its field. Only the first `wanted`
// non-blank rows are read: the rest of a long text is never looked at.
QList<QStringList> readNonBlankRows(const QString& text, qsizetype wanted) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;

    auto endField = [&] {
        row.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        if (!isBlank(row)) {
            rows.append(row);
        }
        row.clear();
    };

    for (qsizetype i = 0; i < text.size() && rows.size() < wanted; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            endRow();
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    if (rows.size() < wanted && (fieldStarted || !field.isEmpty() || !row.isEmpty())) {
        endRow();
    }
    return rows;
}

QString trimmedValue(const UpdateManifest& manifest, const QString& key) {
    return manifest.value(key).trimmed();
}

QString withFallback(const UpdateManifest& manifest, const QString& key, const QString& fallback) {
    const auto value = trimmedValue(manifest, key);
    return value.isEmpty() ? trimmedValue(manifest, fallback) : value;
}

} // namespace

UpdateManifest parseUpdateManifest(const QString& text) {
    // The keys and their values; every later row is ignored.
    const QList<QStringList> kept = readNonBlankRows(text, 2);
    if (kept.size() < 2) {
        throw FormatError(QStringLiteral("ไม่พบข้อมูลเวอร์ชัน"));
    }
    const auto& keys = kept[0];
    const auto& values = kept[1];
    UpdateManifest manifest;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QString key = keys[i];
        const auto byteOrderMark = key.indexOf(QChar(0xFEFF));
        if (byteOrderMark >= 0) {
            key.remove(byteOrderMark, 1);
        }
        manifest.insert(key.trimmed(), i < values.size() ? values[i].trimmed() : QString());
    }
    return manifest;
}

UpdateManifest selectUpdatePlatformData(const UpdateManifest& manifest, UpdatePlatform platform) {
    const auto suffix = manifestColumnSuffix(platform);
    UpdateManifest selected;
    selected.insert(QStringLiteral("latest_version"),
                    withFallback(manifest, QStringLiteral("latest_version") + suffix,
                                 QStringLiteral("latest_version")));
    selected.insert(QStringLiteral("download_url"),
                    trimmedValue(manifest, QStringLiteral("download_url") + suffix));
    selected.insert(QStringLiteral("sha256"),
                    trimmedValue(manifest, QStringLiteral("sha256") + suffix));
    selected.insert(QStringLiteral("release_notes"),
                    withFallback(manifest, QStringLiteral("release_notes") + suffix,
                                 QStringLiteral("release_notes")));
    return selected;
}
