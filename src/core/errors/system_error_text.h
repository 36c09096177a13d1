#pragma once

#include <QString>

// The shop reads Thai: an operating-system error is named in Thai, with the system's own words
// after it in parentheses for whoever has to look it up.

// The Thai name of an errno value followed by the system's text, for example
// "ไม่พบไฟล์ โฟลเดอร์ หรืออุปกรณ์ (No such file or directory)".
QString systemErrorText(int errorNumber);

// A message that is exactly the system's text of an errno value (as strerror words it, in this
// process's language or in English) gets its Thai name in front; any other text is returned as it
// is, so this can be applied to every failure's message.
QString withSystemErrorName(const QString& message);
