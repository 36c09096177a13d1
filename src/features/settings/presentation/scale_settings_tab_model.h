#pragma once

#include "app/container_bound_model.h"
#include "features/scale/domain/scale_settings.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <optional>

class AppContainer;
class ScaleController;
class SettingsController;
struct ScaleState;

// The scale tab's rules: what each control shows, which changes only store the settings and which
// also reconnect the one scale of the application, and the live display's texts. It keeps nothing
// of its own; the settings controller and the scale controller hold it all.
class ScaleSettingsTabModel : public ContainerBoundModel {
    Q_OBJECT
    QML_ELEMENT

    // The application's container; the tab hands it over from AppContext.
    Q_PROPERTY(QObject* container READ container WRITE setContainer NOTIFY containerChanged)

    Q_PROPERTY(bool scaleEnabled READ scaleEnabled NOTIFY changed)
    Q_PROPERTY(bool serial READ serial NOTIFY changed)
    Q_PROPERTY(QStringList availablePorts READ availablePorts NOTIFY changed)
    // -1 when the stored port is not among the available ones.
    Q_PROPERTY(int portIndex READ portIndex NOTIFY changed)
    // The stored port while the system does not list it (unplugged, renamed), so the field still
    // names it; empty when it is listed or none is stored.
    Q_PROPERTY(QString unlistedPortText READ unlistedPortText NOTIFY changed)
    Q_PROPERTY(QStringList baudRateTexts READ baudRateTexts CONSTANT)
    Q_PROPERTY(int baudRateIndex READ baudRateIndex NOTIFY changed)
    Q_PROPERTY(QStringList unitTexts READ unitTexts CONSTANT)
    Q_PROPERTY(int unitIndex READ unitIndex NOTIFY changed)
    Q_PROPERTY(QStringList decimalPlacesTexts READ decimalPlacesTexts CONSTANT)
    Q_PROPERTY(int decimalPlacesIndex READ decimalPlacesIndex NOTIFY changed)
    // The simulated weight as its field starts: the shortest form with at least one decimal.
    Q_PROPERTY(QString simulatedWeightText READ simulatedWeightText NOTIFY changed)

    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString weightText READ weightText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Why the last change was not stored (a line setting outside what the scale line can take);
    // empty after a change that was stored.
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY changed)

public:
    // Whether a stored change also connects the scale again (when it is enabled).
    enum class Reconnect { No, Yes };

    static constexpr std::array<std::int64_t, 8> kBaudRates{1200,  2400,  4800,  9600,
                                                            19200, 38400, 57600, 115200};
    static constexpr std::int64_t kMaxChoosableDecimalPlaces = 3;

    explicit ScaleSettingsTabModel(QObject* parent = nullptr);
    ~ScaleSettingsTabModel() override;

    // Tests and the tab: the controllers to work with.
    void attach(SettingsController* settings, ScaleController* scale);

    bool scaleEnabled() const;
    bool serial() const;
    QStringList availablePorts() const;
    int portIndex() const;
    QString unlistedPortText() const;
    QStringList baudRateTexts() const;
    int baudRateIndex() const;
    QStringList unitTexts() const;
    int unitIndex() const;
    QStringList decimalPlacesTexts() const;
    int decimalPlacesIndex() const;
    QString simulatedWeightText() const;
    bool connecting() const;
    QString weightText() const;
    QString statusText() const;
    QString errorText() const;
    QString refusalText() const { return refusalText_; }

    // The switch: stores, then connects or disconnects.
    Q_INVOKABLE void setScaleEnabled(bool enabled);
    // "serial" or "simulator": stores and reconnects an enabled scale.
    Q_INVOKABLE void chooseConnectionType(const QString& typeName);
    // Each of these only stores; the scale takes them at its next connect.
    Q_INVOKABLE void choosePort(const QString& portName);
    Q_INVOKABLE void chooseBaudRate(qint64 baudRate);
    Q_INVOKABLE void chooseUnit(const QString& unitName);
    Q_INVOKABLE void chooseDecimalPlaces(qint64 decimalPlaces);
    // Every edit of the simulated-weight field: a finite number is stored and reconnects an
    // enabled scale; any other text is left alone.
    Q_INVOKABLE void editSimulatedWeight(const QString& text);
    // The test button: connects with the stored settings, enabled or not.
    Q_INVOKABLE void testConnection();
    Q_INVOKABLE void refreshPorts();

    // The parts of the tab that follow from the values alone.
    static QString placeholderWeight(std::int64_t decimalPlaces, ScaleWeightUnit unit);
    static QString statusLine(const ScaleState& state);
    // The simulated weight typed in, when it is a finite decimal number.
    static std::optional<double> parseSimulatedWeight(const QString& text);
    static QString shortestDecimal(double value);

signals:
    void changed();
    // A change was stored and, where it asks for one, the scale's connect or disconnect called.
    void changeApplied();
    // A save failed and the stored settings came back: fields that keep their own text take them.
    void storedValuesRestored();

private:
    void bind(AppContainer& container) override;
    ScaleSettings shown() const;
    void save(ScaleSettingsPatch patch, Reconnect reconnect);
    void refuse(const QString& why);
    // The switch stores, then connects (on) or disconnects (off); the others connect again only
    // when asked and the scale is enabled.
    enum class Change { Switch, Other };
    static QCoro::Task<> saveTask(QPointer<ScaleSettingsTabModel> self,
                                  QPointer<SettingsController> settings,
                                  QPointer<ScaleController> scale, ScaleSettings next,
                                  Change change, Reconnect reconnect);

    QPointer<SettingsController> settings_;
    QPointer<ScaleController> scale_;
    QString refusalText_;
};
