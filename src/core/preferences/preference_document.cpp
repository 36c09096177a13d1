/*
 * Turns the preference file's bytes into a map of text and integer values, and turns such a map
 * back into an indented JSON object; parsing either returns every member or returns nothing.
 */
#include "core/preferences/preference_document.h"

#include "core/json/json.h"

std::optional<QMap<QString, PreferenceValue>> parsePreferenceDocument(QByteArrayView bytes) {
    Json document;
    try {
        document = Json::parse(bytes.data(), bytes.data() + bytes.size());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object()) {
        return std::nullopt;
    }
    QMap<QString, PreferenceValue> values;
    for (const auto& [key, value] : document.items()) {
        if (value.is_string()) {
            values.insert(fromStd(key), fromStd(value.get<std::string>()));
        } else if (value.is_number_integer()) {
            values.insert(fromStd(key), value.get<qint64>());
        } else {
            // Any other kind of value (float, bool, null, array, object) rejects the whole file:
            // {"a":1,"b":true} gives nothing, not just "a".
            return std::nullopt;
        }
    }
    return values;
}

QByteArray preferenceDocument(const QMap<QString, PreferenceValue>& values) {
    Json document = Json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        std::visit(
            [&](const auto& value) {
                // The variant holds either a QString, which is converted to std::string for Json,
                // or a qint64, which Json takes as it is.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>) {
                    document[toStd(it.key())] = toStd(value);
                } else {
                    document[toStd(it.key())] = value;
                }
            },
            it.value());
    }
    return QByteArray::fromStdString(document.dump(2));
}
