#pragma once

#include "core/preferences/preference_document.h"
#include "core/preferences/preference_store.h"

#include <QHash>
#include <QMap>
#include <QThreadPool>

#include <memory>
#include <optional>

// The preference store as one JSON object in a file. Every write replaces the file atomically
// (write, flush, rename), so a crash or a full disk never leaves a half-written store. A file that
// cannot be read fails the open and is left as it is: starting empty would drop the user list and
// bring back the built-in administrator. A value whose write failed is not kept in memory either.
class JsonFilePreferenceStore : public PreferenceStore,
                                public std::enable_shared_from_this<JsonFilePreferenceStore> {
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
    // "<name>.<label>-YYYYMMDD-HHMMSS.json" in the file's folder.
    QCoro::Task<QString> keepCopy(QString label) override;

    const QString& filePath() const { return filePath_; }

private:
    // Takes the change (none: removal) and writes the file; a write that fails puts the key's
    // earlier value back.
    QCoro::Task<> change(QString key, std::optional<Value> value);
    QCoro::Task<> persist();

    QString filePath_;
    QMap<QString, Value> values_;
    // Changes made per key, so a failed write knows whether a later one followed it.
    QHash<QString, quint64> changes_;
    // One thread: writes reach the disk in the order they were made.
    std::unique_ptr<QThreadPool> writer_;
};
