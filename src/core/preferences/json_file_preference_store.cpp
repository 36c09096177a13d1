#include "core/preferences/json_file_preference_store.h"

#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/json/json.h"
#include "core/preferences/preference_write_error.h"
#include "core/storage/file_transfer.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Values = QMap<QString, JsonFilePreferenceStore::Value>;

// The store's errors reach the start-up's error view and the screens as they are: whole Thai
// sentences that name the file and say what to do.
QString unreadable(const QString& filePath, const QString& why) {
    return QStringLiteral("อ่านไฟล์การตั้งค่าไม่สำเร็จ: %1 (%2) "
                          "กรุณาตรวจสอบว่าไฟล์นี้เป็นไฟล์การตั้งค่าของ Vantoro และอ่านได้ "
                          "หากไฟล์เสียหาย ให้กู้คืนจากสำเนาสำรองหรือย้ายไฟล์นี้ออกไปเก็บไว้ "
                          "แล้วกด \"ลองใหม่\"")
        .arg(filePath, withSystemErrorName(why));
}

QString unwritable(const QString& filePath, const QString& why) {
    return QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ: เขียนไฟล์ %1 ไม่ได้ (%2) "
                          "กรุณาตรวจสอบว่าดิสก์ยังมีที่ว่างและโฟลเดอร์ของไฟล์นี้เขียนได้ "
                          "แล้วลองอีกครั้ง")
        .arg(filePath, why);
}

PreferenceWriteError writeFailure(const QString& filePath, const QString& why,
                                  FileSystemProblem problem = FileSystemProblem::other) {
    const QString reason = withSystemErrorName(why);
    return PreferenceWriteError(unwritable(filePath, reason), filePath, reason, problem);
}

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file written before the store kept it private is made so at the next open; a new text left
// half-written by a crash is dropped (the file itself is only ever replaced whole).
void tightenPermissions(const QString& filePath) {
    const QFileInfo info(filePath);
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);
    ::chmod(QFile::encodeName(filePath).constData(), 0600);
    const QString strayPrefix = info.fileName() + QStringLiteral(".new-");
    const QDir folder = info.absoluteDir();
    for (const QString& stray :
         folder.entryList({strayPrefix + u'*'}, QDir::Files | QDir::Hidden)) {
        QFile::remove(folder.filePath(stray));
    }
}

Values readStoreFile(const QString& filePath) {
    const QFileInfo info(filePath);
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    if (!info.isFile()) {
        throw FileSystemError(unreadable(filePath, QStringLiteral("ไม่ใช่ไฟล์ธรรมดา")), filePath);
    }
    tightenPermissions(filePath);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(unreadable(filePath, file.errorString()), filePath);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(unreadable(filePath, file.errorString()), filePath);
    }
    std::optional<Values> values = parsePreferenceDocument(bytes);
    if (!values) {
        throw FileSystemError(unreadable(filePath, QStringLiteral("เนื้อหาไฟล์เสียหาย")), filePath);
    }
    return std::move(*values);
}

// The file holds password hashes and the remembered sign-in: it is readable by its owner only,
// in a folder of the owner's only, also when an existing file is replaced. The new text goes to a
// file of its own first and takes the old one's name only once it is on the disk.
void writePrivately(const QString& filePath, const QByteArray& bytes) {
    const QString folder = QFileInfo(filePath).absolutePath();
    // Made as the day folders are, each new level's parent flushed after it.
    try {
        makeFoldersDurably(folder);
    } catch (const FileSystemError& error) {
        throw writeFailure(filePath, QStringLiteral("สร้างโฟลเดอร์ไม่ได้"), error.problem());
    }
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        const int error = errno;
        throw writeFailure(filePath, systemReason(), fileSystemProblemOf(error));
    }
    const QString temporary = filePath + QStringLiteral(".new-") + QString::number(::getpid());
    try {
        // Once the new file holds the name the change is saved: a folder that cannot be flushed
        // must not undo it.
        replaceFileDurably(filePath, temporary, bytes, FileAccess::ownerOnly,
                           FolderSync::bestEffort);
    } catch (const FileSystemError& error) {
        throw writeFailure(filePath, error.message(), error.problem());
    }
}

void writeStoreFile(const QString& filePath, const Values& values) {
    writePrivately(filePath, preferenceDocument(values));
}

QString copyFailed(const QString& filePath, const QString& why) {
    return QStringLiteral("เก็บสำเนาไฟล์การตั้งค่าไม่สำเร็จ: %1 (%2)")
        .arg(filePath, withSystemErrorName(why));
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates `path` for the bytes, never over an existing file or through a link; false when a file
// of that name exists already.
bool writeNewPrivateFile(const QString& path, const QByteArray& bytes) {
    try {
        return createFileDurably(path, bytes, FileAccess::ownerOnly);
    } catch (const FileSystemError& error) {
        throw FileSystemError(copyFailed(path, error.message()), path);
    }
}

// The file as it is on the disk (or, before its first write, the values it would hold), kept
// under a dated name beside it.
QString keepStoreCopy(const QString& filePath, const Values& values, const QString& label) {
    const QFileInfo info(filePath);
    const QByteArray bytes =
        info.isFile() ? bytesOf(filePath) : QByteArray(preferenceDocument(values));
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString prefix = stem + u'.' + label + u'-';
    const QDir folder = info.absoluteDir();
    // Each start that finds the same unreadable file would otherwise add a copy.
    for (const QString& kept : folder.entryList({prefix + QStringLiteral("*.json")},
                                                QDir::Files | QDir::Hidden, QDir::Name)) {
        if (bytesOf(folder.filePath(kept)) == bytes) {
            return folder.filePath(kept);
        }
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString name = prefix + stamp +
                             (attempt == 1 ? QString() : u'-' + QString::number(attempt)) +
                             QStringLiteral(".json");
        if (writeNewPrivateFile(folder.filePath(name), bytes)) {
            return folder.filePath(name);
        }
    }
    throw FileSystemError(copyFailed(filePath, QStringLiteral("มีสำเนาชื่อนี้อยู่แล้ว")), filePath);
}

} // namespace

QCoro::Task<std::shared_ptr<JsonFilePreferenceStore>>
JsonFilePreferenceStore::open(QString filePath) {
    Values values = co_await QtConcurrent::run(readStoreFile, filePath);
    co_return std::make_shared<JsonFilePreferenceStore>(filePath, std::move(values));
}

JsonFilePreferenceStore::JsonFilePreferenceStore(QString filePath, QMap<QString, Value> values)
    : filePath_(std::move(filePath))
    , values_(std::move(values))
    , writer_(std::make_unique<QThreadPool>()) {
    writer_->setMaxThreadCount(1);
}

JsonFilePreferenceStore::~JsonFilePreferenceStore() {
    writer_->waitForDone();
}

std::optional<QString> JsonFilePreferenceStore::readText(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.cend()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&*it)) {
        return *text;
    }
    throw FormatError(QStringLiteral("%1 does not hold a text").arg(key));
}

std::optional<qint64> JsonFilePreferenceStore::readInteger(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.cend()) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<qint64>(&*it)) {
        return *number;
    }
    throw FormatError(QStringLiteral("%1 does not hold an integer").arg(key));
}

bool JsonFilePreferenceStore::contains(const QString& key) const {
    return values_.contains(key);
}

QCoro::Task<> JsonFilePreferenceStore::writeText(QString key, QString value) {
    return change(std::move(key), Value(std::move(value)));
}

QCoro::Task<> JsonFilePreferenceStore::writeInteger(QString key, qint64 value) {
    return change(std::move(key), Value(value));
}

QCoro::Task<> JsonFilePreferenceStore::remove(QString key) {
    return change(std::move(key), std::nullopt);
}

QCoro::Task<> JsonFilePreferenceStore::change(QString key, std::optional<Value> value) {
    const std::weak_ptr<JsonFilePreferenceStore> self = weak_from_this();
    const auto found = values_.constFind(key);
    const std::optional<Value> previous =
        found == values_.cend() ? std::nullopt : std::optional<Value>(*found);
    if (value) {
        values_.insert(key, *value);
    } else {
        values_.remove(key);
    }
    const quint64 mine = ++changes_[key];
    std::exception_ptr failure;
    try {
        co_await persist();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // What the file does not hold is not served either, nor written later with another key's
    // change; a later change of this key has its own outcome.
    const auto store = self.lock();
    if (store && store->changes_.value(key) == mine) {
        if (previous) {
            store->values_.insert(key, *previous);
        } else {
            store->values_.remove(key);
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QString> JsonFilePreferenceStore::keepCopy(QString label) {
    // On the writer's thread, after the writes already made.
    co_return co_await QtConcurrent::run(writer_.get(), keepStoreCopy, filePath_, values_, label);
}

QCoro::Task<> JsonFilePreferenceStore::persist() {
    // The snapshot is taken now, so the file always follows the latest state in call order.
    co_await QtConcurrent::run(writer_.get(), writeStoreFile, filePath_, values_);
}
