#pragma once

#include <QString>

inline constexpr auto kBundleIdentifier = "app.vantoro.station";

// The application's own support folder: the generic data location plus the bundle identifier.
QString applicationSupportDirectory();
// The application's own temporary folder: the cache location plus the bundle identifier.
QString applicationTemporaryDirectory();
// Where the preference store keeps its file.
QString preferencesFilePath();
