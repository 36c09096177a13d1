#pragma once

#include <QString>

#include <optional>

inline const QString kOverlayLogoRelativePath =
    QStringLiteral("assets/branding/vantoro_logo_overlay.png");

// The overlay logo burned into the sidebar: first among the assets installed beside the program,
// then relative to the working directory. Nothing when neither exists (the burn goes without it).
std::optional<QString> resolveOverlayLogoPath(const QString& executableDirectory,
                                              const QString& workingDirectory);

// The same for the running program.
std::optional<QString> resolveOverlayLogoPath();
