#include "core/json/json.h"

#include "core/errors/app_error.h"

#include <limits>

QString dumpCompact(const Json& value) {
    return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parseJson(const QString& text) {
    try {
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
