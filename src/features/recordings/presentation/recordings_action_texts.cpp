/*
 * Builds the Thai notices that the recordings screen shows when an action fails. openFailureText
 * puts together a sentence about the missing program, what happened to the clipboard, the path and
 * the opener's own words. actionFailureText rethrows a stored exception so that its type can be
 * told apart. For a file failure it strips the kind prefix and the path suffix and then names the
 * path in Thai; every other failure goes to errorText. deleteFailureText puts the file name in
 * front of that text.
 */
#include "features/recordings/presentation/recordings_action_texts.h"

#include "core/errors/app_error.h"

QString openFailureText(OpenedItem item, const QString& path, PathCopied copied,
                        const QString& openerWords) {
    QString text;
    switch (item) {
    case OpenedItem::video:
        text = QStringLiteral("เปิดวิดีโอไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดวิดีโอได้ ");
        // For video and folder, the second half depends on copied. The sharedFolder case ignores
        // copied and always says that the path was copied for sharing.
        text += copied == PathCopied::yes ? QStringLiteral("คัดลอกตำแหน่งไฟล์ไว้ในคลิปบอร์ดแล้ว: ")
                                          : QStringLiteral("ตำแหน่งไฟล์: ");
        break;
    case OpenedItem::folder:
        text = QStringLiteral("เปิดโฟลเดอร์ไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดโฟลเดอร์ได้ ");
        text += copied == PathCopied::yes ? QStringLiteral("คัดลอกตำแหน่งโฟลเดอร์ไว้ในคลิปบอร์ดแล้ว: ")
                                          : QStringLiteral("ตำแหน่งโฟลเดอร์: ");
        break;
    case OpenedItem::sharedFolder:
        text = QStringLiteral("เปิดโฟลเดอร์ไม่ได้ เพราะไม่มีโปรแกรมในเครื่องนี้ที่เปิดโฟลเดอร์ได้ "
                              "คัดลอกตำแหน่งไฟล์ไว้ในคลิปบอร์ดสำหรับแชร์แล้ว: ");
        break;
    }
    text += path;
    // The "not copied" note is added only for video and folder, so a sharedFolder text never
    // carries it, whatever copied says.
    if (copied == PathCopied::no && item != OpenedItem::sharedFolder) {
        text += QStringLiteral(" (ไม่ได้คัดลอกไว้ในคลิปบอร์ด เพราะไม่มีสิทธิ์คัดลอกตำแหน่งไฟล์)");
    }
    // Opener words that are empty or only whitespace add nothing. Otherwise the trimmed words
    // close the text in parentheses, e.g. " (no handler)".
    if (!openerWords.trimmed().isEmpty()) {
        text += QStringLiteral(" (") + openerWords.trimmed() + QLatin1Char(')');
    }
    return text;
}

QString actionFailureText(const std::exception_ptr& failure) {
    try {
        // Rethrowing is the only way to find the stored exception's type here. The failure must
        // not be null, because std::rethrow_exception on a null pointer is undefined behaviour.
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        // The error's own text is "FileSystemException: <what the shop reads>[, path = '<path>']";
        // what the shop reads may be a Thai text put in place of the message.
        const QString kind = QStringLiteral("FileSystemException: ");
        // For the path "/v/a.mp4" this builds ", path = '/v/a.mp4'", the exact suffix that is
        // matched at the end of the display text.
        const QString pathPart = QStringLiteral(", path = '%1'").arg(error.path());
        QString cause = error.displayText();
        if (cause.startsWith(kind)) {
            cause.remove(0, kind.size());
        }
        // The suffix is chopped only when there is a path, so an error without a path keeps its
        // text whole.
        if (!error.path().isEmpty() && cause.endsWith(pathPart)) {
            cause.chop(pathPart.size());
        }
        if (error.path().isEmpty()) {
            return cause;
        }
        // A cause "X" with the path "/v/a.mp4" reads "X ที่ /v/a.mp4".
        return cause + QStringLiteral(" ที่ ") + error.path();
    } catch (...) {
        return errorText(failure);
    }
}

QString deleteFailureText(const QString& fileName, const std::exception_ptr& failure) {
    return QStringLiteral("ลบไฟล์ %1 ไม่สำเร็จ: ").arg(fileName) + actionFailureText(failure);
}
