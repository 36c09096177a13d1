#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

using PreferenceValue = std::variant<QString, qint64>;

// The text of the preference file: one JSON object whose members are texts or integers. Anything
// else gives nothing, since a file read in part would lose what it did not read at the next write.
std::optional<QMap<QString, PreferenceValue>> parsePreferenceDocument(QByteArrayView bytes);
// The file's text for these values.
QByteArray preferenceDocument(const QMap<QString, PreferenceValue>& values);
