/*
 * Turns errno values into Thai-led texts and reads errno values back out of text. thaiName gives
 * the Thai part and systemWords the C library's own words. errorNumbersByText builds, on first
 * use, a reverse table from the English and local texts of numbers 1 to kLastErrorNumber, and
 * withSystemErrorName and systemErrorNumbersIn look texts up in it. fileSystemProblemOf alone maps
 * a number to a FileSystemProblem; systemFileError and fileSystemProblemIn both go through it.
 */
#include "core/errors/system_error_text.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>

namespace {

// The errors a packing station meets: files and folders, disks, the scale's serial port and the
// programs it starts. Others get a general name.
QString thaiName(int errorNumber) {
    // Some numbers share one name (ENXIO and ENODEV, ENFILE and EMFILE, EHOSTUNREACH and
    // ENETUNREACH); any number not listed, unknown ones included, falls to the general name in
    // default.
    switch (errorNumber) {
    case EPERM:
        return QStringLiteral("ระบบไม่อนุญาตให้ทำรายการนี้");
    case ENOENT:
        return QStringLiteral("ไม่พบไฟล์ โฟลเดอร์ หรืออุปกรณ์");
    case EIO:
        return QStringLiteral("รับส่งข้อมูลกับอุปกรณ์ไม่ได้ อุปกรณ์อาจถูกถอดออก");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("ไม่พบอุปกรณ์ อุปกรณ์อาจถูกถอดออก");
    case E2BIG:
        return QStringLiteral("ข้อมูลที่ส่งให้โปรแกรมยาวเกินไป");
    case ENOEXEC:
        return QStringLiteral("ไฟล์นี้ไม่ใช่โปรแกรมที่เครื่องนี้เปิดได้");
    case EBADF:
        return QStringLiteral("ไฟล์หรืออุปกรณ์ถูกปิดไปแล้ว");
    case EAGAIN:
        return QStringLiteral("ระบบยังไม่พร้อม กรุณาลองอีกครั้ง");
    case ENOMEM:
        return QStringLiteral("หน่วยความจำไม่พอ");
    case EACCES:
        return QStringLiteral("ไม่มีสิทธิ์เข้าถึง");
    case EBUSY:
        return QStringLiteral("อุปกรณ์หรือไฟล์กำลังถูกใช้งานอยู่");
    case EEXIST:
        return QStringLiteral("มีไฟล์หรือโฟลเดอร์ชื่อนี้อยู่แล้ว");
    case EXDEV:
        return QStringLiteral("ย้ายข้ามดิสก์โดยตรงไม่ได้");
    case ENOTDIR:
        return QStringLiteral("ส่วนหนึ่งของตำแหน่งนี้ไม่ใช่โฟลเดอร์");
    case EISDIR:
        return QStringLiteral("ตำแหน่งนี้เป็นโฟลเดอร์ ไม่ใช่ไฟล์");
    case EINVAL:
        return QStringLiteral("ค่าที่ส่งให้ระบบไม่ถูกต้อง");
    case ENFILE:
    case EMFILE:
        return QStringLiteral("เปิดไฟล์พร้อมกันมากเกินไป");
    case ENOTTY:
        return QStringLiteral("อุปกรณ์นี้ไม่รองรับการตั้งค่าแบบพอร์ตอนุกรม");
    case ETXTBSY:
        return QStringLiteral("ไฟล์โปรแกรมกำลังถูกใช้งานอยู่");
    case EFBIG:
        return QStringLiteral("ไฟล์ใหญ่เกินกว่าที่ดิสก์รองรับ");
    case ENOSPC:
        return QStringLiteral("พื้นที่ดิสก์เต็ม");
    case ESPIPE:
        return QStringLiteral("อุปกรณ์นี้เลื่อนตำแหน่งอ่านไม่ได้");
    case EROFS:
        return QStringLiteral("ดิสก์นี้อ่านได้อย่างเดียว");
    case EMLINK:
        return QStringLiteral("มีลิงก์ไปยังไฟล์นี้มากเกินไป");
    case EPIPE:
        return QStringLiteral("อีกฝั่งของการเชื่อมต่อปิดไปแล้ว");
    case ENAMETOOLONG:
        return QStringLiteral("ชื่อไฟล์หรือตำแหน่งยาวเกินไป");
    case ENOTEMPTY:
        return QStringLiteral("โฟลเดอร์ยังมีไฟล์อยู่");
    case ELOOP:
        return QStringLiteral("ตำแหน่งนี้มีลิงก์วนซ้ำกัน");
    case EOPNOTSUPP:
        return QStringLiteral("ระบบไม่รองรับการทำงานนี้");
    case ETIMEDOUT:
        return QStringLiteral("หมดเวลารอการตอบกลับ");
    case ECONNREFUSED:
        return QStringLiteral("ปลายทางไม่รับการเชื่อมต่อ");
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("ติดต่อปลายทางไม่ได้ กรุณาตรวจสอบอินเทอร์เน็ต");
    case EDQUOT:
        return QStringLiteral("พื้นที่ดิสก์ของผู้ใช้นี้เต็มตามโควตา");
    case EINTR:
        return QStringLiteral("การทำงานถูกขัดจังหวะ");
    default:
        return QStringLiteral("ระบบปฏิบัติการแจ้งข้อผิดพลาด");
    }
}

// glibc's texts of every errno value, in this process's language and untranslated, read once.
constexpr int kLastErrorNumber = 134;

// The text comes in the locale's encoding, hence fromLocal8Bit; the 256 bytes are the room offered
// in case the text is built in the buffer.
QString systemWords(int errorNumber) {
    char buffer[256];
    // The GNU form: it returns the text, which may or may not be the buffer.
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

const QHash<QString, int>& errorNumbersByText() {
    // Built once, with thread-safe initialisation of the static local. Each number is entered
    // under its English text, when strerrordesc_np knows one, and under its local text. Where the
    // two are equal, the second insert rewrites the same entry. Because insert replaces, a text
    // shared by two numbers maps to the higher number.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> numbers;
        for (int number = 1; number <= kLastErrorNumber; ++number) {
            if (const char* english = strerrordesc_np(number)) {
                numbers.insert(QString::fromUtf8(english), number);
            }
            numbers.insert(systemWords(number), number);
        }
        return numbers;
    }();
    return table;
}

} // namespace

QString systemErrorText(int errorNumber) {
    return thaiName(errorNumber) + QStringLiteral(" (") + systemWords(errorNumber) + u')';
}

QString withSystemErrorName(const QString& message) {
    // Only an exact match of the whole message counts: "No such file or directory" gets the Thai
    // name of ENOENT in front, but "open: No such file or directory" comes back unchanged.
    const auto found = errorNumbersByText().constFind(message);
    if (found == errorNumbersByText().cend()) {
        return message;
    }
    return thaiName(found.value()) + QStringLiteral(" (") + message + u')';
}

FileSystemProblem fileSystemProblemOf(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT ? FileSystemProblem::noSpace
                                                          : FileSystemProblem::other;
}

// For example, ENOSPC with what "Saving" gives, in an English locale, the message "Saving: No
// space left on device" and the problem noSpace; with what empty the message is the words alone.
FileSystemError systemFileError(int errorNumber, const QString& path, const QString& what) {
    const QString words = systemWords(errorNumber);
    return FileSystemError(what.isEmpty() ? words : what + QStringLiteral(": ") + words, path,
                           fileSystemProblemOf(errorNumber));
}

QList<int> systemErrorNumbersIn(const QString& log) {
    // Each known text is searched for once, as ": text", so only its first occurrence counts. In
    // "av_interleaved_write_frame(): No space left on device" the match is at index 28, giving
    // (28, ENOSPC). Sorting puts the numbers in order of position. A number found through both its
    // English and its local text is kept at the earlier position only.
    std::vector<std::pair<qsizetype, int>> found;
    const QHash<QString, int>& numbers = errorNumbersByText();
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        const qsizetype at = log.indexOf(QStringLiteral(": ") + it.key());
        if (at >= 0) {
            found.emplace_back(at, it.value());
        }
    }
    std::sort(found.begin(), found.end());
    QList<int> ordered;
    for (const auto& [at, number] : found) {
        if (!ordered.contains(number)) {
            ordered << number;
        }
    }
    return ordered;
}

// A log that names ENOSPC or EDQUOT anywhere, even among other errors, gives noSpace; a log with
// no recognised error gives other.
FileSystemProblem fileSystemProblemIn(const QString& log) {
    const QList<int> numbers = systemErrorNumbersIn(log);
    return std::any_of(
               numbers.cbegin(), numbers.cend(),
               [](int number) { return fileSystemProblemOf(number) == FileSystemProblem::noSpace; })
               ? FileSystemProblem::noSpace
               : FileSystemProblem::other;
}
