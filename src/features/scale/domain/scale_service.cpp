/*
 * Each method copies its argument into a lambda that invokeMethod queues on the stream's thread,
 * where the signal is emitted later.
 */
#include "features/scale/domain/scale_service.h"

void ScaleReadingStream::addReading(const ScaleReading& reading) {
    QMetaObject::invokeMethod(
        this, [this, reading] { emit readingReceived(reading); }, Qt::QueuedConnection);
}

void ScaleReadingStream::addError(const QString& errorText) {
    QMetaObject::invokeMethod(
        this, [this, errorText] { emit errorOccurred(errorText); }, Qt::QueuedConnection);
}
