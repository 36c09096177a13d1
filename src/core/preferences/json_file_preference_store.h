#pragma once

#include "core/preferences/preference_document.h"
#include "core/preferences/preference_store.h"

#include <QMap>
#include <QThreadPool>

#include <memory>

// The preference store as one JSON object in a file. Every write replaces the file atomically
// (write, flush, rename), so a crash or a full disk never leaves a half-written store. A file that
// cannot be read fails the open and is left as it is: starting empty would drop the user list and
// bring back the built-in administrator.
class JsonFilePreferenceStore : public PreferenceStore {
public:
    using Value = PreferenceValue;

    static QCoro::Task<std::shared_ptr<JsonFilePreferenceStore>> open(QString filePath);

    explicit JsonFilePreferenceStore(QString filePath, QMap<QString, Value> values = {});
    ~JsonFilePreferenceStore() override;

    std::optional<QString> readText(const QString& key) const override;
    std::optional<qint64> readInteger(const QString& key) const override;
    bool contains(const QString& key) const override;

    QCoro::Task<> writeText(QString key, QString value) override;
    QCoro::Task<> writeInteger(QString key, qint64 value) override;
    QCoro::Task<> remove(QString key) override;

    const QString& filePath() const { return filePath_; }

private:
    QCoro::Task<> persist();

    QString filePath_;
    QMap<QString, Value> values_;
    // One thread: writes reach the disk in the order they were made.
    std::unique_ptr<QThreadPool> writer_;
};
