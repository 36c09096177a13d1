/*
 * Turns a stored compression failure into the text a recording's card shows. It rethrows the
 * exception to learn its type: a full disk gets its own text, with the folder when the error names
 * a path, and a process error gets its message. Anything else gets the program's general text from
 * errorText.
 */
#include "features/compression/presentation/compression_failure_text.h"

#include "core/errors/app_error.h"
#include "core/process/process_error.h"

#include <QFileInfo>

QString compressionFailureText(const std::exception_ptr& failure) {
    // A null pointer means no failure; rethrowing a null exception_ptr is undefined, so it returns
    // the empty text first.
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        if (error.problem() == FileSystemProblem::noSpace && error.path().isEmpty()) {
            return QStringLiteral("พื้นที่ดิสก์เต็ม กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่");
        }
        if (error.problem() == FileSystemProblem::noSpace) {
            const QFileInfo place(error.path());
            // The error's path may be the folder itself or a file in it. For a file, absolutePath
            // gives the folder that holds it: /data/clips/a.mp4 gives /data/clips.
            const QString folder = place.isDir() ? place.filePath() : place.absolutePath();
            return QStringLiteral("พื้นที่ดิสก์เต็ม: เขียนไฟล์ลงโฟลเดอร์ %1 ไม่ได้ "
                                  "กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่")
                .arg(folder);
        }
    } catch (const ProcessError& error) {
        // The command line is for the log; the card has room for the cause.
        if (!error.message().isEmpty()) {
            return error.message();
        }
    } catch (...) {
    }
    // Reached by every other exception type, by a FileSystemError of any other problem and by a
    // ProcessError with an empty message.
    return errorText(failure);
}
