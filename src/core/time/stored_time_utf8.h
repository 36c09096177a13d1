#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include <optional>

// parseStoredTimeText for UTF-8 bytes as SQLite gives them. The two forms this program writes
// ("yyyy-MM-ddTHH:mm:ss.zzz", with three more digits of microseconds or without) are read
// directly, without a regular expression or a QString, since a list of recordings holds hundreds
// of thousands of them; every other text goes to parseStoredTimeText.
std::optional<QDateTime> parseStoredTimeUtf8(QByteArrayView utf8);
