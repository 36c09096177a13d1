#include "core/preferences/json_file_preference_store.h"

#include "core/errors/app_error.h"
#include "core/json/json.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

namespace {

using Values = QMap<QString, JsonFilePreferenceStore::Value>;

QString unreadable(const QString& why) {
    return QStringLiteral("อ่านไฟล์การตั้งค่าไม่สำเร็จ (%1)").arg(why);
}

Values readStoreFile(const QString& filePath) {
    const QFileInfo info(filePath);
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    if (!info.isFile()) {
        throw FileSystemError(unreadable(QStringLiteral("not a regular file")), filePath);
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(unreadable(file.errorString()), filePath);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(unreadable(file.errorString()), filePath);
    }
    std::optional<Values> values = parsePreferenceDocument(bytes);
    if (!values) {
        throw FileSystemError(unreadable(QStringLiteral("the file is damaged")), filePath);
    }
    return std::move(*values);
}

void writeStoreFile(const QString& filePath, const Values& values) {
    const QByteArray bytes = preferenceDocument(values);
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
        throw FileSystemError(QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ (cannot create the folder)"),
                              filePath);
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw FileSystemError(QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ (%1)").arg(file.errorString()),
                              filePath);
    }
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
    values_.insert(key, value);
    return persist();
}

QCoro::Task<> JsonFilePreferenceStore::writeInteger(QString key, qint64 value) {
    values_.insert(key, value);
    return persist();
}

QCoro::Task<> JsonFilePreferenceStore::remove(QString key) {
    values_.remove(key);
    return persist();
}

QCoro::Task<> JsonFilePreferenceStore::persist() {
    // The snapshot is taken now, so the file always follows the latest state in call order.
    co_await QtConcurrent::run(writer_.get(), writeStoreFile, filePath_, values_);
}
