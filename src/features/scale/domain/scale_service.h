#pragma once

#include "features/scale/domain/scale_reading.h"
#include "features/scale/domain/scale_settings.h"

#include <QCoroTask>
#include <QObject>

// The one output of a scale connection: every reading and every failure of every connection the
// service makes. Listeners get them in a later turn of the event loop, never inside the producer's
// own call, and only while they are still connected then.
class ScaleReadingStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void addReading(const ScaleReading& reading);
    // The text form of the failure, as errorText gives it.
    void addError(const QString& errorText);

signals:
    void readingReceived(const ScaleReading& reading);
    void errorOccurred(const QString& errorText);
};

// A connection to the weighing scale.
class ScaleService {
public:
    virtual ~ScaleService() = default;

    // Gives the output at once; the connection is made afterwards and its failures arrive on the
    // output. Every call gives the same output, so a listener that stays also hears later
    // connections. The output lives as long as the service.
    virtual ScaleReadingStream* connect(ScaleSettings settings) = 0;
    // Completes when the port is closed or the simulator stopped.
    virtual QCoro::Task<> disconnect() = 0;
};
