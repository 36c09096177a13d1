// Feeds arbitrary bytes to the reader of the stored settings, as the settings repository reads
// them: UTF-8 text, parsed as JSON, read into AppSettings field by field. Only text that is not a
// JSON object may be refused, with a FormatError; what is read must write out and read back to
// itself. Crashes, hangs and memory errors are the sanitizers' to find.

#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "features/settings/domain/app_settings.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzzInputText(data, size);
    Json json;
    try {
        json = parseJson(text);
    } catch (const FormatError&) {
        return 0;
    }
    if (!json.is_object()) {
        return 0;
    }
    // An object is never refused as a whole: what cannot be read is noted and takes its default.
    QStringList unread;
    const AppSettings settings = AppSettings::fromJson(json, &unread);
    const QString written = dumpCompact(settings.toJson());
    const AppSettings again = AppSettings::fromJson(parseJson(written));
    require(dumpCompact(again.toJson()) == written);
    return 0;
}
