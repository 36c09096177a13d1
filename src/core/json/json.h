#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>

// Stored JSON keeps member order, tells 30 from 30.0 and writes 1.0; QJsonDocument does none of
// these, so everything that is stored or written goes through nlohmann's ordered_json.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& text) {
    return text.toStdString();
}
inline QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Compact text (no white space between tokens), UTF-8 kept as it is.
QString dumpCompact(const Json& value);
// Parses text; fails with FormatError when it is not JSON.
Json parseJson(const QString& text);

// Readers of one member of an object. A missing member or null gives the fallback; a value of any
// other type than the wanted one fails with FormatError.
QString readText(const Json& object, const char* key, const QString& fallback);
std::int64_t readInteger(const Json& object, const char* key, std::int64_t fallback);
bool readBool(const Json& object, const char* key, bool fallback);
// Any number, integer or with a fraction.
double readReal(const Json& object, const char* key, double fallback);

// The stored name of an enumeration value.
template <class E, std::size_t N>
const char* enumName(E value, const std::array<const char*, N>& names) {
    return names[static_cast<std::size_t>(value)];
}

// An enumeration stored by name: the first value whose name equals the member is taken; anything
// else (unknown name, other type, null, missing) gives the fallback. Never fails.
template <class E, std::size_t N>
E readEnum(const Json& object, const char* key, const std::array<const char*, N>& names,
           E fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return fallback;
    }
    const auto& text = it->template get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i]) {
            return static_cast<E>(i);
        }
    }
    return fallback;
}
