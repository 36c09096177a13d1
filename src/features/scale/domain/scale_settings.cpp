/*
 * Reads, writes and patches ScaleSettings. fromJson starts from a default-built object and lets
 * MemberReader take each member, with the matching default as fallback. toJson writes every field,
 * with enums as names from the same arrays, so its output reads back unchanged. copyWith overlays
 * the patch's given fields on a copy.
 */
#include "features/scale/domain/scale_settings.h"

#include "core/errors/app_error.h"

QString scaleWeightUnitName(ScaleWeightUnit unit) {
    return QString::fromLatin1(enumName(unit, kScaleWeightUnitNames));
}

ScaleSettings ScaleSettings::fromJson(const Json& json, QStringList* unreadMembers,
                                      const QString& path) {
    const ScaleSettings defaults;
    // Null is not an error: the defaults come back and nothing is noted in unreadMembers.
    if (json.is_null()) {
        return defaults;
    }
    // Any other non-object, such as a number or a list, throws whether or not unreadMembers is
    // given.
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("ScaleSettings must be an object"));
    }
    // r notes each failed member under path, as "scaleSettings.baudRate".
    const MemberReader r(json, unreadMembers, path);
    ScaleSettings s;
    s.enabled = r.boolean("enabled", defaults.enabled);
    s.connectionType =
        r.enumeration("connectionType", kScaleConnectionTypeNames, defaults.connectionType);
    s.portName = r.text("portName", defaults.portName);
    // The integers are taken as stored, with no range check; a baudRate of 0 stays 0.
    s.baudRate = r.integer("baudRate", defaults.baudRate);
    s.dataBits = r.integer("dataBits", defaults.dataBits);
    s.stopBits = r.integer("stopBits", defaults.stopBits);
    s.unit = r.enumeration("unit", kScaleWeightUnitNames, defaults.unit);
    s.decimalPlaces = r.integer("decimalPlaces", defaults.decimalPlaces);
    s.simulatedWeight = r.real("simulatedWeight", defaults.simulatedWeight);
    return s;
}

Json ScaleSettings::toJson() const {
    Json json = Json::object();
    json["enabled"] = enabled;
    json["connectionType"] = enumName(connectionType, kScaleConnectionTypeNames);
    json["portName"] = toStd(portName);
    json["baudRate"] = baudRate;
    json["dataBits"] = dataBits;
    json["stopBits"] = stopBits;
    json["unit"] = enumName(unit, kScaleWeightUnitNames);
    json["decimalPlaces"] = decimalPlaces;
    json["simulatedWeight"] = simulatedWeight;
    return json;
}

ScaleSettings ScaleSettings::copyWith(const ScaleSettingsPatch& patch) const {
    ScaleSettings s = *this;
    s.enabled = patch.enabled.value_or(enabled);
    s.connectionType = patch.connectionType.value_or(connectionType);
    s.portName = patch.portName.value_or(portName);
    s.baudRate = patch.baudRate.value_or(baudRate);
    s.unit = patch.unit.value_or(unit);
    s.decimalPlaces = patch.decimalPlaces.value_or(decimalPlaces);
    s.simulatedWeight = patch.simulatedWeight.value_or(simulatedWeight);
    return s;
}
