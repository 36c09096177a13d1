#pragma once

#include <QString>

// The shop's settings given when the program was built (see the README). They live in one source
// that the build generates, so that they never stand on a compiler's command line.

// The password of the first "admin" account.
QString builtInInitialAdminPassword();
// The Google OAuth client of the shop; empty when the build names none.
QString builtInGoogleClientId();
QString builtInGoogleClientSecret();
// The keychain service under which the Google token is kept.
QString builtInKeychainService();
// The address of the published update manifest; empty when the build names none.
QString builtInUpdateManifestUrl();
