// Feeds arbitrary bytes to the reader of the preference file, where the remembered sign-in is
// kept, and reads the remembered sign-in's keys from what it gives. A file that is not one object
// of texts and integers is refused as a whole; what is read writes out and reads back to the same
// values.

#include "core/preferences/preference_document.h"
#include "features/auth/presentation/auth_controller.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto values = parsePreferenceDocument(QByteArrayView(data, qsizetype(size)));
    if (!values) {
        return 0;
    }
    const auto again = parsePreferenceDocument(preferenceDocument(*values));
    require(again && *again == *values);

    // The sign-in controller takes the remembered sign-in only when each key holds its kind.
    const auto username = values->value(QString::fromLatin1(kRememberedUsernameKey));
    const auto hash = values->value(QString::fromLatin1(kRememberedUserHashKey));
    const auto until = values->value(QString::fromLatin1(kRememberedUntilKey));
    if (const auto* text = std::get_if<QString>(&username)) {
        require(text->toUtf8().size() <= qsizetype(size));
    }
    if (const auto* text = std::get_if<QString>(&hash)) {
        require(text->toUtf8().size() <= qsizetype(size));
    }
    if (const auto* number = std::get_if<qint64>(&until)) {
        require(preferenceDocument(*values).contains(QByteArray::number(*number)));
    }
    return 0;
}
