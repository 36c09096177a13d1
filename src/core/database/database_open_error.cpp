/*
 * Turns any failure met while opening the database into a DatabaseOpenError carrying text for the
 * user and, where there is one, the SQLite code. databaseOpenError rethrows the captured exception
 * to sort it by type. An existing DatabaseOpenError passes through unchanged, and a SqliteError is
 * matched first on a full disk, then on its primary code. A FileSystemError names the folder, and
 * anything else falls back to errorText. damagedDatabaseNotMovedError builds the error for a
 * damaged file that could not be moved aside.
 */
#include "core/database/database_open_error.h"

#include "core/database/sqlite_error.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Appended to the end of most messages below; the generic fallbacks and the damaged-file message
// are built without it.
const QString kRetry = QStringLiteral(" แล้วกด \"ลองใหม่\"");

} // namespace

DatabaseOpenError databaseOpenError(const std::exception_ptr& failure,
                                    const QString& databasePath) {
    // Native separators show the path as the platform writes it, with backslashes on Windows.
    const QString file = QDir::toNativeSeparators(databasePath);
    try {
        // Rethrowing the stored exception_ptr inside try lets the typed catch clauses below pick
        // its kind.
        std::rethrow_exception(failure);
    } catch (const DatabaseOpenError& e) {
        // An error already converted, such as damagedDatabaseNotMovedError thrown from moveAside
        // within openConnection, stays as it is and is not wrapped again.
        return e;
    } catch (const SqliteError& e) {
        const int code = e.code();
        // This is tested before the switch, so a full disk reported with an input/output code gets
        // this message and not the SQLITE_IOERR one.
        if (e.diskFull()) {
            // SQLite words a write that found no space as an input/output failure as often as
            // a full disk: the system's error tells.
            const QString folder = QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath());
            // This message names the file's folder rather than the file itself.
            return DatabaseOpenError(QStringLiteral("พื้นที่ดิสก์เต็ม: เขียนฐานข้อมูลลงโฟลเดอร์ %1 ไม่ได้ "
                                                    "กรุณาลบหรือย้ายไฟล์ที่ไม่ใช้เพื่อเพิ่มพื้นที่")
                                             .arg(folder) +
                                         kRetry,
                                     code);
        }
        // Extended codes are on (openFile enables them), and the primary code sits in the low 8
        // bits. For example, SQLITE_IOERR_READ is 266 = 10 | (1 << 8), which masks to 10,
        // SQLITE_IOERR.
        switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DatabaseOpenError(QStringLiteral("ฐานข้อมูล %1 ถูกโปรแกรมอื่นใช้อยู่ กรุณาปิด Vantoro "
                                                    "ที่เปิดค้างไว้หรือโปรแกรมที่เปิดไฟล์นี้")
                                             .arg(file) +
                                         kRetry,
                                     code);
        // These four codes share one message about the user's rights over the file and its folder.
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return DatabaseOpenError(
                QStringLiteral("เขียนฐานข้อมูล %1 ไม่ได้ กรุณาตรวจสอบว่าผู้ใช้นี้อ่านและเขียน"
                               "ไฟล์นี้และโฟลเดอร์ของไฟล์ได้")
                        .arg(file) +
                    kRetry,
                code);
        case SQLITE_IOERR:
            return DatabaseOpenError(QStringLiteral("อ่านหรือเขียนฐานข้อมูล %1 ไม่ได้ ดิสก์อาจมีปัญหา "
                                                    "กรุณาตรวจสอบดิสก์")
                                             .arg(file) +
                                         kRetry,
                                     code);
        // SQLite's message is embedded, and the full code still goes with the error, so the exact
        // failure can be told apart.
        default:
            // An upgrade that failed, or what no advice fits: SQLite's words stay for whoever
            // is called to help.
            return DatabaseOpenError(QStringLiteral("เปิดฐานข้อมูล %1 ไม่สำเร็จ (%2) กรุณากด \"ลองใหม่\" "
                                                    "หากยังไม่สำเร็จ ให้แจ้งผู้ดูแลระบบพร้อมข้อความนี้")
                                         .arg(file, e.message()),
                                     code);
        }
    } catch (const FileSystemError& e) {
        // A FileSystemError with a path, such as the folder one from prepareFolder, names that
        // path; without one, the database file's folder is shown.
        const QString folder = QDir::toNativeSeparators(
            e.path().isEmpty() ? QFileInfo(databasePath).absolutePath() : e.path());
        // No SQLite code is passed here, since the failure did not come from SQLite.
        return DatabaseOpenError(
            QStringLiteral("สร้างโฟลเดอร์ฐานข้อมูล %1 ไม่ได้ กรุณาตรวจสอบว่าไม่มีไฟล์ชื่อเดียวกัน"
                           "ขวางอยู่ และผู้ใช้นี้เขียนโฟลเดอร์นั้นได้")
                .arg(folder) +
            kRetry);
    } catch (...) {
        // The exception's type is unknown here, so errorText supplies its wording and no code is
        // attached.
        return DatabaseOpenError(QStringLiteral("เปิดฐานข้อมูล %1 ไม่สำเร็จ (%2) กรุณากด "
                                                "\"ลองใหม่\" หากยังไม่สำเร็จ "
                                                "ให้แจ้งผู้ดูแลระบบพร้อมข้อความนี้")
                                     .arg(file, errorText(failure)));
    }
}

// moveAside calls this when a rename fails, after moving back what it had already moved; reason is
// strerror's text for that failure. SQLITE_CORRUPT is attached because the file was moved for
// damage in the first place.
DatabaseOpenError damagedDatabaseNotMovedError(const QString& databasePath, const QString& reason) {
    return DatabaseOpenError(
        QStringLiteral("ฐานข้อมูล %1 เสียหาย และย้ายออกไปไม่ได้ (%2) กรุณาย้ายไฟล์นี้ออกจาก"
                       "โฟลเดอร์เอง แล้วกด \"ลองใหม่\" โปรแกรมจะสร้างฐานข้อมูลใหม่ "
                       "และดึงรายการวิดีโอกลับมาจากโฟลเดอร์บันทึก")
            .arg(QDir::toNativeSeparators(databasePath), reason),
        SQLITE_CORRUPT);
}
