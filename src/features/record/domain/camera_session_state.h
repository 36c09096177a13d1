#pragma once

#include "features/record/domain/camera_device.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The camera session: the cameras found, the chosen one and whether it is open with a live
// preview.
struct CameraSessionState {
    QList<CameraDevice> devices;
    std::optional<QString> selectedDeviceId;
    bool isActive = false;
};

// What the session publishes: loading, data or failure. Loading and failure still carry the last
// data when there was one; that last data is the session's current value.
struct CameraSessionValue {
    enum class Kind { loading = 1, data, failure };

    Kind kind = Kind::loading;
    std::optional<CameraSessionState> data;
    std::exception_ptr error;

    bool isLoading() const { return kind == Kind::loading; }
    bool hasError() const { return kind == Kind::failure; }
    bool isActive() const { return data && data->isActive; }
};
