// Feeds arbitrary text to the update manifest reader and the version comparison: neither may
// crash, the reader's keys and values come out trimmed, and the comparison stays antisymmetric and
// reflexive.
#include "core/errors/app_error.h"
#include "features/update/domain/update_check_result.h"
#include "features/update/domain/update_manifest.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto manifest = parseUpdateManifest(text);
        for (auto it = manifest.constBegin(); it != manifest.constEnd(); ++it) {
            if (it.key() != it.key().trimmed() || it.value() != it.value().trimmed()) {
                std::abort();
            }
        }
        for (const auto platform : {UpdatePlatform::MacOS, UpdatePlatform::Linux}) {
            if (selectUpdatePlatformData(manifest, platform).size() != 4) {
                std::abort();
            }
        }
    } catch (const FormatError&) {
    }

    const auto middle = text.size() / 2;
    const auto a = text.left(middle);
    const auto b = text.mid(middle);
    const int forward = UpdateCheckResult::compareVersions(a, b);
    if (forward != -UpdateCheckResult::compareVersions(b, a) ||
        UpdateCheckResult::compareVersions(a, a) != 0 || forward < -1 || forward > 1) {
        std::abort();
    }
    return 0;
}
