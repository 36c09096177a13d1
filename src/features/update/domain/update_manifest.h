#pragma once

#include "features/update/domain/update_platform.h"

#include <QMap>
#include <QString>

using UpdateManifest = QMap<QString, QString>;

// Reads the manifest's CSV text: the first non-blank row holds the keys, the second the values.
// Fails with FormatError when there are not two such rows.
UpdateManifest parseUpdateManifest(const QString& text);

// The platform's values under the keys "latest_version", "download_url", "sha256" and
// "release_notes". Only the version and the notes fall back to the columns without a platform;
// the address and the digest never do.
UpdateManifest selectUpdatePlatformData(const UpdateManifest& manifest, UpdatePlatform platform);
