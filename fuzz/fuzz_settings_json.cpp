// Feeds arbitrary bytes to the reader of the stored settings, as the settings repository reads
// them: UTF-8 text, parsed as JSON, read into AppSettings. A refusal must be a FormatError; what
// is read must write out and read back to itself. Crashes, hangs and memory errors are the
// sanitizers' to find.

#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "features/settings/domain/app_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    AppSettings settings;
    try {
        settings = AppSettings::fromJson(parseJson(text));
    } catch (const FormatError&) {
        return 0;
    }
    const QString written = dumpCompact(settings.toJson());
    const AppSettings again = AppSettings::fromJson(parseJson(written));
    require(dumpCompact(again.toJson()) == written);
    return 0;
}
