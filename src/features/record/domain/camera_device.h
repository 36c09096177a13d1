#pragma once

#include <QList>
#include <QString>

// A camera as the capture service lists it.
struct CameraDevice {
    QString id;
    QString name;

    friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};
