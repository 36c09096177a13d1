#pragma once

#include <QString>

// A recording whose tracking number could not be read back (one filed from what its camera wrote
// after its record was lost) keeps an empty number wherever it is stored; the screens and the
// notices name it with this text instead.
inline const QString kUnknownTrackingNumberText = QStringLiteral("ไม่ทราบเลขพัสดุ");

// How a recording's tracking number is shown.
inline QString shownTrackingNumber(const QString& trackingNumber) {
    return trackingNumber.isEmpty() ? kUnknownTrackingNumberText : trackingNumber;
}
