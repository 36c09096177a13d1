#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The texts of numbers and names on the sync screen.
namespace SyncFormat {

// "-" for none; B, KB, MB, GB and TB by powers of 1024 (1536 gives "1.5 KB").
QString bytes(std::optional<std::int64_t> count);
// A readable name from an e-mail address or account key ("packing.station_01" gives
// "Packing Station 01").
QString nameFromEmail(const QString& text);
// "ไม่ทราบพื้นที่ที่ใช้", the usage alone, or usage " / " limit.
QString storageSummary(std::optional<std::int64_t> usage, std::optional<std::int64_t> limit);
// "กำลังอ่านพื้นที่..." for none, else the share used with one decimal and "% USED".
QString storagePercent(std::optional<double> fraction);

enum class StorageLevel { Normal = 0, Warning, Full };
StorageLevel storageLevel(std::optional<double> fraction);

} // namespace SyncFormat
