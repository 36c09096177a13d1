/*
 * Turns the scale settings held by the settings controller and the live state held by the scale
 * controller into the tab's texts and indexes, and turns the tab's choices into stored settings.
 * attach wires both controllers' stateChanged to changed, so every getter is recomputed from them
 * on each notification. Each choice checks its input and either refuses with a text or patches the
 * shown settings and launches saveTask. saveTask stores first, then connects or disconnects, then
 * reports changeApplied. The refusal text is the only value kept here.
 */
#include "features/settings/presentation/scale_settings_tab_model.h"

#include "core/async/launch.h"
#include "core/providers/app_container.h"
#include "features/scale/domain/scale_reading.h"
#include "features/scale/domain/scale_state.h"
#include "features/scale/presentation/scale_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// The most decimals a weight is ever printed with (as ScaleReading::format holds them).
constexpr std::int64_t kMaxPrintedDecimalPlaces = 20;

// chooseConnectionType compares against these, so the name at index 0 is the one taken as serial
// and the name at index 1 as simulator.
const QString kSerialTypeName = QString::fromLatin1(kScaleConnectionTypeNames[0]);
const QString kSimulatorTypeName = QString::fromLatin1(kScaleConnectionTypeNames[1]);

// Position of the value, or -1 when absent: for kBaudRates, 9600 gives 3 and 9601 gives -1. This
// serves both the baud rate index and the baud rate check.
template <class Values, class Value>
int indexIn(const Values& values, const Value& value) {
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : int(it - values.begin());
}

// Relies on the ScaleWeightUnit values being numbered in the order of kScaleWeightUnitNames. The
// match is exact and case-sensitive; an unknown name gives nullopt.
std::optional<ScaleWeightUnit> unitNamed(const QString& name) {
    for (std::size_t i = 0; i < kScaleWeightUnitNames.size(); ++i) {
        if (name == QLatin1String(kScaleWeightUnitNames[i])) {
            return static_cast<ScaleWeightUnit>(i);
        }
    }
    return std::nullopt;
}

} // namespace

ScaleSettingsTabModel::ScaleSettingsTabModel(QObject* parent)
    : ContainerBoundModel(parent) {}

ScaleSettingsTabModel::~ScaleSettingsTabModel() = default;

// Drops every connection from the old controllers to this model first, so a second attach does not
// deliver changed twice. Either pointer may be null; the getters then fall back to defaults. The
// final changed makes the view reread all properties.
void ScaleSettingsTabModel::attach(SettingsController* settings, ScaleController* scale) {
    if (settings_) {
        QObject::disconnect(settings_, nullptr, this, nullptr);
    }
    if (scale_) {
        QObject::disconnect(scale_, nullptr, this, nullptr);
    }
    settings_ = settings;
    scale_ = scale;
    if (settings) {
        QObject::connect(settings, &SettingsController::storedSettingsRestored, this,
                         &ScaleSettingsTabModel::storedValuesRestored);
    }
    for (QObject* source : {static_cast<QObject*>(settings), static_cast<QObject*>(scale)}) {
        if (source) {
            QObject::connect(static_cast<StateNotifierBase*>(source),
                             &StateNotifierBase::stateChanged, this,
                             &ScaleSettingsTabModel::changed);
        }
    }
    emit changed();
}

void ScaleSettingsTabModel::bind(AppContainer& container) {
    attach(&container.settingsController(), &container.scaleController());
}

// The published scale settings, or defaults while no settings controller is attached. Every save
// patches this, so a change builds on the latest published record.
ScaleSettings ScaleSettingsTabModel::shown() const {
    return settings_ ? settings_->state().scaleSettings : ScaleSettings{};
}

bool ScaleSettingsTabModel::scaleEnabled() const {
    return shown().enabled;
}

bool ScaleSettingsTabModel::serial() const {
    return shown().connectionType == ScaleConnectionType::serial;
}

QStringList ScaleSettingsTabModel::availablePorts() const {
    return scale_ ? scale_->state().availablePorts : QStringList{};
}

// -1 both when no port is stored and when the stored one is not listed: a stored "COM3" with ports
// {COM1, COM3} gives 1.
int ScaleSettingsTabModel::portIndex() const {
    const QString port = shown().portName;
    return port.isEmpty() ? -1 : int(availablePorts().indexOf(port));
}

QString ScaleSettingsTabModel::unlistedPortText() const {
    const QString port = shown().portName;
    if (port.isEmpty() || availablePorts().contains(port)) {
        return {};
    }
    return QStringLiteral("%1 (ไม่พบพอร์ตนี้ในเครื่อง)").arg(port);
}

QStringList ScaleSettingsTabModel::baudRateTexts() const {
    QStringList texts;
    for (const std::int64_t rate : kBaudRates) {
        texts.append(QString::number(rate) + QStringLiteral(" bps"));
    }
    return texts;
}

int ScaleSettingsTabModel::baudRateIndex() const {
    return indexIn(kBaudRates, shown().baudRate);
}

QStringList ScaleSettingsTabModel::unitTexts() const {
    QStringList texts;
    for (const char* name : kScaleWeightUnitNames) {
        texts.append(QString::fromLatin1(name));
    }
    return texts;
}

int ScaleSettingsTabModel::unitIndex() const {
    // The unit's enum value is its row in unitTexts, under the same order assumption as unitNamed.
    return static_cast<int>(shown().unit);
}

QStringList ScaleSettingsTabModel::decimalPlacesTexts() const {
    QStringList texts;
    for (std::int64_t places = 0; places <= kMaxChoosableDecimalPlaces; ++places) {
        texts.append(QString::number(places) + QStringLiteral(" ตำแหน่ง"));
    }
    return texts;
}

// A stored value outside 0..3, such as 5, gives -1 rather than a row past the four entries.
int ScaleSettingsTabModel::decimalPlacesIndex() const {
    const std::int64_t places = shown().decimalPlaces;
    return places >= 0 && places <= kMaxChoosableDecimalPlaces ? int(places) : -1;
}

QString ScaleSettingsTabModel::simulatedWeightText() const {
    return shortestDecimal(shown().simulatedWeight);
}

bool ScaleSettingsTabModel::connecting() const {
    return scale_ && scale_->state().connecting;
}

// A live reading is printed with the stored decimals; with no scale or no reading the placeholder
// takes its place.
QString ScaleSettingsTabModel::weightText() const {
    const ScaleSettings settings = shown();
    if (scale_ && scale_->state().reading) {
        return scale_->state().reading->format(settings.decimalPlaces);
    }
    return placeholderWeight(settings.decimalPlaces, settings.unit);
}

QString ScaleSettingsTabModel::statusText() const {
    return scale_ ? statusLine(scale_->state()) : statusLine(ScaleState{});
}

QString ScaleSettingsTabModel::errorText() const {
    return scale_ ? scale_->state().error.value_or(QString()) : QString();
}

// The number of zeros is clamped to 0..20: 2 decimals gives "--." plus two zeros, a space and the
// unit name; -1 gives no zeros.
QString ScaleSettingsTabModel::placeholderWeight(std::int64_t decimalPlaces, ScaleWeightUnit unit) {
    const auto zeros = std::clamp<std::int64_t>(decimalPlaces, 0, kMaxPrintedDecimalPlaces);
    return QStringLiteral("--.") + QString(qsizetype(zeros), QLatin1Char('0')) + QLatin1Char(' ') +
           scaleWeightUnitName(unit);
}

// A connection that has no reading yet counts as not stable and has no time appended.
QString ScaleSettingsTabModel::statusLine(const ScaleState& state) {
    if (!state.connected) {
        return QStringLiteral("ยังไม่ได้เชื่อมต่อ");
    }
    const bool stable = state.reading && state.reading->isStable;
    QString line = stable ? QStringLiteral("น้ำหนักคงที่") : QStringLiteral("กำลังอ่านค่า");
    if (state.reading) {
        line += QStringLiteral("  •  ") + state.reading->measuredTime();
    }
    return line;
}

// The C locale takes only '.' as the decimal point. Rejecting group separators makes "1,000" fail
// instead of reading as 1000. Surrounding spaces are trimmed.
std::optional<double> ScaleSettingsTabModel::parseSimulatedWeight(const QString& text) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    // "nan" and "inf" read as numbers, but no settings record can keep them.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// 2 prints as "2" and becomes "2.0"; 2.5 stays "2.5". A text in exponent form, nan and inf are
// left as they are.
QString ScaleSettingsTabModel::shortestDecimal(double value) {
    QString text = QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// Nothing is stored; changed makes refusalText show the reason.
void ScaleSettingsTabModel::refuse(const QString& why) {
    refusalText_ = why;
    emit changed();
}

// The refusal is cleared before storing, so a stored change empties it. The controllers go to the
// task as QPointers, so it can notice when they are destroyed.
void ScaleSettingsTabModel::save(ScaleSettingsPatch patch, Reconnect reconnect) {
    if (!settings_) {
        return;
    }
    refusalText_.clear();
    launch(saveTask(this, settings_, scale_, shown().copyWith(patch), Change::Other, reconnect));
}

// Static, holding only QPointers, so the coroutine can outlive the model.
QCoro::Task<> ScaleSettingsTabModel::saveTask(QPointer<ScaleSettingsTabModel> self,
                                              QPointer<SettingsController> settings,
                                              QPointer<ScaleController> scale, ScaleSettings next,
                                              Change change, Reconnect reconnect) {
    const bool enabled = next.enabled;
    // If the save throws (SettingsController::apply rethrows its failure), awaiting it ends this
    // task there, so no connect and no changeApplied follow.
    auto stored = settings->setScaleSettings(std::move(next));
    // The connection reads the settings just stored, so it waits for them.
    co_await std::move(stored);
    // The switch connects or disconnects whatever Reconnect says. Other changes connect only when
    // asked and the scale is enabled.
    if (scale && change == Change::Switch) {
        auto switched = enabled ? scale->connect() : scale->disconnect();
        co_await std::move(switched);
    } else if (scale && reconnect == Reconnect::Yes && enabled) {
        auto connecting = scale->connect();
        co_await std::move(connecting);
    }
    // The model may have been destroyed while the store or connect was awaited.
    if (self) {
        emit self->changeApplied();
    }
}

// Marked Switch, so the stored value also decides between connect and disconnect.
void ScaleSettingsTabModel::setScaleEnabled(bool enabled) {
    if (!settings_) {
        return;
    }
    refusalText_.clear();
    launch(saveTask(this, settings_, scale_, shown().copyWith({.enabled = enabled}), Change::Switch,
                    Reconnect::No));
}

// An empty name is ignored without a refusal.
void ScaleSettingsTabModel::chooseConnectionType(const QString& typeName) {
    if (typeName.isEmpty()) {
        return;
    }
    if (typeName == kSerialTypeName) {
        save({.connectionType = ScaleConnectionType::serial}, Reconnect::Yes);
    } else if (typeName == kSimulatorTypeName) {
        save({.connectionType = ScaleConnectionType::simulator}, Reconnect::Yes);
    } else {
        refuse(QStringLiteral("รูปแบบการเชื่อมต่อต้องเป็น Bluetooth / USB หรือ จำลอง"));
    }
}

// Only a port in the current list is stored; after an unplug the user has to refresh the ports
// first.
void ScaleSettingsTabModel::choosePort(const QString& portName) {
    if (portName.isEmpty()) {
        return;
    }
    if (!availablePorts().contains(portName)) {
        refuse(QStringLiteral("ไม่พบพอร์ตนี้ในรายการ กรุณากดค้นหาพอร์ตอีกครั้ง"));
        return;
    }
    save({.portName = portName}, Reconnect::No);
}

// Checked against kBaudRates; the refusal text lists the rates by hand, so it must follow any
// change to that array.
void ScaleSettingsTabModel::chooseBaudRate(qint64 baudRate) {
    if (indexIn(kBaudRates, std::int64_t(baudRate)) < 0) {
        refuse(QStringLiteral(
            "Baud rate ต้องเป็น 1200, 2400, 4800, 9600, 19200, 38400, 57600 หรือ 115200 bps"));
        return;
    }
    save({.baudRate = baudRate}, Reconnect::No);
}

void ScaleSettingsTabModel::chooseUnit(const QString& unitName) {
    if (unitName.isEmpty()) {
        return;
    }
    const auto unit = unitNamed(unitName);
    if (!unit) {
        refuse(QStringLiteral("หน่วยน้ำหนักต้องเป็น kg, g หรือ lb"));
        return;
    }
    save({.unit = *unit}, Reconnect::No);
}

// Accepts 0 to kMaxChoosableDecimalPlaces inclusive; the text names the bounds by hand.
void ScaleSettingsTabModel::chooseDecimalPlaces(qint64 decimalPlaces) {
    if (decimalPlaces < 0 || decimalPlaces > kMaxChoosableDecimalPlaces) {
        refuse(QStringLiteral("ตำแหน่งทศนิยมต้องอยู่ระหว่าง 0 ถึง 3 ตำแหน่ง"));
        return;
    }
    save({.decimalPlaces = decimalPlaces}, Reconnect::No);
}

// Unparsable or non-finite text is dropped silently and leaves any earlier refusal in place.
void ScaleSettingsTabModel::editSimulatedWeight(const QString& text) {
    const auto weight = parseSimulatedWeight(text);
    if (weight) {
        save({.simulatedWeight = *weight}, Reconnect::Yes);
    }
}

// No second connect is started while one is under way. Enabled is not checked, so a disabled scale
// can still be tested.
void ScaleSettingsTabModel::testConnection() {
    if (scale_ && !scale_->state().connecting) {
        launch(scale_->connect());
    }
}

void ScaleSettingsTabModel::refreshPorts() {
    if (scale_) {
        scale_->refreshPorts();
    }
}
