#pragma once

#include "features/scale/domain/scale_reading.h"

#include <QString>
#include <QStringList>

#include <optional>

struct ScaleStatePatch;

// What the scale controller publishes: the connection, the last reading, an error text and the
// serial ports of the system.
struct ScaleState {
    // True once a reading arrived; false again after an error, a disconnect or a new connect.
    bool connected = false;
    // A connect is under way and neither a reading nor an error has arrived since.
    bool connecting = false;
    // The last reading; kept until a newer one comes, never cleared.
    std::optional<ScaleReading> reading;
    std::optional<QString> error;
    QStringList availablePorts;

    // A given member replaces its field; clearError empties the error and wins over a given one.
    // Nothing can take the reading away.
    ScaleState copyWith(const ScaleStatePatch& patch) const;

    // The reading, while the scale that gave it is still connected: what lies on the scale now.
    // A reading kept from before an unplug, an error or a new connect weighs nothing any more,
    // however the screens keep showing it; a connected scale's reading counts however old (some
    // scales send only when the weight changes).
    std::optional<ScaleReading> liveReading() const;
};

struct ScaleStatePatch {
    std::optional<bool> connected;
    std::optional<bool> connecting;
    std::optional<ScaleReading> reading;
    std::optional<QString> error;
    std::optional<QStringList> availablePorts;
    bool clearError = false;
};
