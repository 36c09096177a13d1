#pragma once

#include <QString>
#include <QStringList>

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

// Members that may be null. Written: none (and a real that is not finite) is null. Read: missing
// or null gives none; a value of any other type than the wanted one fails with FormatError.
Json nullable(const std::optional<QString>& text);
Json nullable(const std::optional<std::int64_t>& value);
Json nullable(const std::optional<double>& value);
std::optional<QString> readOptionalText(const Json& object, const char* key);
std::optional<std::int64_t> readOptionalInteger(const Json& object, const char* key);
std::optional<double> readOptionalReal(const Json& object, const char* key);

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

// Reads the members of one stored record. Strict (no list given), a member of the wrong type fails
// the whole read with FormatError. Field by field (a list given), such a member takes its fallback
// and its path ("cameraFps", "scaleSettings.baudRate") is added to the list, so one bad value
// costs that value alone.
class MemberReader {
public:
    explicit MemberReader(const Json& object, QStringList* unread = nullptr, QString path = {});

    QString text(const char* key, const QString& fallback) const;
    std::int64_t integer(const char* key, std::int64_t fallback) const;
    bool boolean(const char* key, bool fallback) const;
    double real(const char* key, double fallback) const;
    // A list of texts; missing or null gives the fallback.
    QStringList textList(const char* key, const QStringList& fallback) const;
    // Never fails (readEnum); field by field, a value that names no enumeration value is noted.
    template <class E, std::size_t N>
    E enumeration(const char* key, const std::array<const char*, N>& names, E fallback) const {
        const E value = readEnum(object_, key, names, fallback);
        if (unread_ && value == fallback) {
            const auto it = object_.find(key);
            if (it != object_.end() && !it->is_null() &&
                !(it->is_string() && it->template get_ref<const std::string&>() ==
                                         names[static_cast<std::size_t>(fallback)])) {
                unread_->append(pathOf(key));
            }
        }
        return value;
    }
    // A nested record: null when missing or null, the object itself, or (not an object) a
    // failure when strict and null, noted, field by field.
    const Json& record(const char* key) const;

    QStringList* unread() const { return unread_; }
    QString pathOf(const char* key) const;

private:
    const Json& object_;
    QStringList* unread_;
    QString path_;
};
