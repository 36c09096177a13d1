#include "features/scale/domain/scale_settings.h"

#include "core/errors/app_error.h"

QString scaleWeightUnitName(ScaleWeightUnit unit) {
    return QString::fromLatin1(enumName(unit, kScaleWeightUnitNames));
}

ScaleSettings ScaleSettings::fromJson(const Json& json) {
    const ScaleSettings defaults;
    if (json.is_null()) {
        return defaults;
    }
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("ScaleSettings must be an object"));
    }
    ScaleSettings s;
    s.enabled = readBool(json, "enabled", defaults.enabled);
    s.connectionType =
        readEnum(json, "connectionType", kScaleConnectionTypeNames, defaults.connectionType);
    s.portName = readText(json, "portName", defaults.portName);
    s.baudRate = readInteger(json, "baudRate", defaults.baudRate);
    s.dataBits = readInteger(json, "dataBits", defaults.dataBits);
    s.stopBits = readInteger(json, "stopBits", defaults.stopBits);
    s.unit = readEnum(json, "unit", kScaleWeightUnitNames, defaults.unit);
    s.decimalPlaces = readInteger(json, "decimalPlaces", defaults.decimalPlaces);
    s.simulatedWeight = readReal(json, "simulatedWeight", defaults.simulatedWeight);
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
