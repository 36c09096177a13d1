#pragma once

#include "core/state/state_notifier.h"
#include "features/scale/domain/scale_service.h"
#include "features/scale/domain/scale_state.h"

#include <QCoroTask>
#include <QMetaObject>

#include <functional>
#include <memory>

// Holds the scale's state for the whole application: the settings tab connects and disconnects,
// the record screen and the recording controller read. Failures never reach the screens as
// exceptions; they show in ScaleState::error.
class ScaleController : public StateNotifier<ScaleState> {
    Q_OBJECT
public:
    using SettingsSource = std::function<ScaleSettings()>;
    using PortLister = std::function<QStringList()>;

    // Reads the serial ports; when the scale is enabled, connects right after (not awaited).
    ScaleController(std::shared_ptr<ScaleService> service, SettingsSource currentSettings,
                    PortLister listPorts, QObject* parent = nullptr);
    ~ScaleController() override;

    // (Re)connects with the current scale settings and follows the readings.
    QCoro::Task<> connect();
    // Stops following and closes the connection; the last reading and error stay.
    QCoro::Task<> disconnect();
    // Reads the list of serial ports again and clears a shown error.
    void refreshPorts();

    // For the container's disposal: stops following and closes the connection without waiting.
    void dispose();

private:
    void follow(ScaleReadingStream* stream);
    void stopFollowing();
    void onReading(const ScaleReading& reading);
    void onError(const QString& errorText);

    std::shared_ptr<ScaleService> service_;
    SettingsSource currentSettings_;
    PortLister listPorts_;
    QMetaObject::Connection readingSubscription_;
    QMetaObject::Connection errorSubscription_;
};
