/*
 * Wraps nlohmann's ordered_json with readers that turn wrong shapes into FormatError. The free
 * readers share member(), which treats null like a missing key, and wrongType(), which builds the
 * failure text. The readOptional forms check presence first and then delegate. MemberReader runs
 * the same free readers through readNoting, which either lets FormatError through (strict) or
 * records the member's dotted path and gives the fallback (field by field).
 */
#include "core/json/json.h"

#include "core/errors/app_error.h"

#include <cmath>
#include <limits>

QString dumpCompact(const Json& value) {
    // Indent -1 gives no line breaks, ensure_ascii false keeps non-ASCII characters as UTF-8, and
    // the replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
    return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parseJson(const QString& text) {
    try {
        // nlohmann's parse errors become FormatError carrying the library's message, so callers
        // catch one failure type.
        return Json::parse(toStd(text));
    } catch (const Json::exception& e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
}

namespace {

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* wanted, const Json& value) {
    // For example: "cameraFps must be an integer, not string".
    throw FormatError(QStringLiteral("%1 must be %2, not %3")
                          .arg(QString::fromUtf8(key), QString::fromUtf8(wanted),
                               QString::fromUtf8(value.type_name())));
}

} // namespace

QString readText(const Json& object, const char* key, const QString& fallback) {
    const Json* value = member(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        wrongType(key, "a string", *value);
    }
    return fromStd(value->get_ref<const std::string&>());
}

std::int64_t readInteger(const Json& object, const char* key, std::int64_t fallback) {
    const Json* value = member(object, key);
    if (!value) {
        return fallback;
    }
    // nlohmann stores a parsed non-negative integer as unsigned, so most positive values arrive
    // here. One above INT64_MAX, such as 9223372036854775808, fails instead of wrapping negative.
    // A value with a fraction, even 30.0, is no integer and fails below.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            wrongType(key, "a 64-bit integer", *value);
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (!value->is_number_integer()) {
        wrongType(key, "an integer", *value);
    }
    return value->get<std::int64_t>();
}

bool readBool(const Json& object, const char* key, bool fallback) {
    const Json* value = member(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongType(key, "a boolean", *value);
    }
    return value->get<bool>();
}

double readReal(const Json& object, const char* key, double fallback) {
    const Json* value = member(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_number()) {
        wrongType(key, "a number", *value);
    }
    return value->get<double>();
}

Json nullable(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json(nullptr);
}

Json nullable(const std::optional<std::int64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json nullable(const std::optional<double>& value) {
    // NaN and infinities have no JSON form, so they are written as null, the same as no value.
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

std::optional<QString> readOptionalText(const Json& object, const char* key) {
    if (!member(object, key)) {
        return std::nullopt;
    }
    // The member is present and not null here, so the fallback is never returned; a wrong type
    // still fails.
    return readText(object, key, QString());
}

std::optional<std::int64_t> readOptionalInteger(const Json& object, const char* key) {
    if (!member(object, key)) {
        return std::nullopt;
    }
    return readInteger(object, key, 0);
}

std::optional<double> readOptionalReal(const Json& object, const char* key) {
    if (!member(object, key)) {
        return std::nullopt;
    }
    return readReal(object, key, 0.0);
}

// Keeps a reference to object, so the object must outlive the reader; the const methods still
// append to unread.
MemberReader::MemberReader(const Json& object, QStringList* unread, QString path)
    : object_(object)
    , unread_(unread)
    , path_(std::move(path)) {}

QString MemberReader::pathOf(const char* key) const {
    const QString name = QString::fromUtf8(key);
    // In nested record "scaleSettings", member "baudRate" becomes "scaleSettings.baudRate"; at the
    // top the path is empty and the name stands alone.
    return path_.isEmpty() ? name : path_ + u'.' + name;
}

namespace {

template <class T, class Read>
T readNoting(const Json& object, const char* key, T fallback, QStringList* unread,
             const QString& path, Read read) {
    // Without a list, the reader's FormatError reaches the caller; any other exception passes
    // through in both cases.
    if (!unread) {
        return read(object, key, fallback);
    }
    try {
        return read(object, key, fallback);
    } catch (const FormatError&) {
        unread->append(path);
        return fallback;
    }
}

} // namespace

QString MemberReader::text(const char* key, const QString& fallback) const {
    return readNoting(object_, key, fallback, unread_, pathOf(key), readText);
}

std::int64_t MemberReader::integer(const char* key, std::int64_t fallback) const {
    return readNoting(object_, key, fallback, unread_, pathOf(key), readInteger);
}

bool MemberReader::boolean(const char* key, bool fallback) const {
    return readNoting(object_, key, fallback, unread_, pathOf(key), readBool);
}

double MemberReader::real(const char* key, double fallback) const {
    return readNoting(object_, key, fallback, unread_, pathOf(key), readReal);
}

QStringList MemberReader::textList(const char* key, const QStringList& fallback) const {
    const auto read = [](const Json& object, const char* member, const QStringList& otherwise) {
        const auto it = object.find(member);
        if (it == object.end() || it->is_null()) {
            return otherwise;
        }
        QStringList texts;
        if (it->is_array()) {
            // One item that is not a text fails the whole member, so field by field the whole
            // fallback list is returned, not the items read so far.
            for (const Json& item : *it) {
                if (!item.is_string()) {
                    wrongType(member, "a list of texts", *it);
                }
                texts << QString::fromStdString(item.get<std::string>());
            }
            return texts;
        }
        wrongType(member, "a list of texts", *it);
        return otherwise;
    };
    return readNoting(object_, key, fallback, unread_, pathOf(key), read);
}

const Json& MemberReader::record(const char* key) const {
    // none is a static null, so the returned reference stays valid; find on null finds nothing, so
    // readers over it give their fallbacks.
    static const Json none;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        return none;
    }
    if (it->is_object()) {
        return *it;
    }
    if (!unread_) {
        wrongType(key, "an object", *it);
    }
    unread_->append(pathOf(key));
    return none;
}
