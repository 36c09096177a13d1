#pragma once

#include <QString>

// Which installer the program fetches and opens: the macOS disk image or the Linux package. The
// manifest carries one set of columns for each.
enum class UpdatePlatform { MacOS, Linux };

// The platform this build runs on.
UpdatePlatform currentUpdatePlatform();

// The ending of the manifest's platform columns: "_macos" or "_linux".
QString manifestColumnSuffix(UpdatePlatform platform);
// What follows the version in the installer's file name.
QString installerFileNameSuffix(UpdatePlatform platform);
// The ending the download address's path must have: ".dmg" or ".deb".
QString installerExtension(UpdatePlatform platform);
// The platform's name as the messages show it.
QString platformDisplayName(UpdatePlatform platform);
// The program that hands a verified installer to the system.
QString installerOpenerProgram(UpdatePlatform platform);
