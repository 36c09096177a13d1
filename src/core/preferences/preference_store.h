#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// The small persistent values of the application: the settings record, the user list and the
// remembered sign-in. Reads are served from memory; writes complete once the value is stored and
// are stored in the order they were made.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> readText(const QString& key) const = 0;
    // Fails with FormatError when the key holds a value that is not an integer.
    virtual std::optional<qint64> readInteger(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;

    virtual QCoro::Task<> writeText(QString key, QString value) = 0;
    virtual QCoro::Task<> writeInteger(QString key, qint64 value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // Keeps the store's file as it is now beside it, under a dated name that carries `label`,
    // readable by its owner only, once any write already made has landed; gives the copy's path.
    // A copy with the same content already kept beside is given instead of a new one.
    virtual QCoro::Task<QString> keepCopy(QString label) = 0;
};
