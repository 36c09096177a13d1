#pragma once

#include "core/errors/app_error.h"

#include <QList>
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

// What a system error number means to a caller: a full disk (ENOSPC, EDQUOT), or anything else.
// Every failure that carries an errno is classified here, so a full disk is told as one wherever
// it strikes.
FileSystemProblem fileSystemProblemOf(int errorNumber);

// A file operation that failed with `errorNumber` on `path`: the system's words as the message
// (after `what` and ": ", when given) and the problem the number means.
FileSystemError systemFileError(int errorNumber, const QString& path, const QString& what = {});

// The error numbers whose system words another program's log gives after ": " (ffmpeg writes
// "av_interleaved_write_frame(): No space left on device"), each once, in the order they appear.
QList<int> systemErrorNumbersIn(const QString& log);

// The problem a program's log tells of: a full disk when any error it names means one.
FileSystemProblem fileSystemProblemIn(const QString& log);
