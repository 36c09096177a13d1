/*
 * The constructor makes a recordings folder and an outside folder in a QTemporaryDir, opens and
 * initializes the database at db.db there, and only then wraps it in a SqliteRecordingRepository.
 * fileVideo writes a video and its metadata file without a database row; addRecording adds the row
 * through the repository, and liveUuids reads the rows back through getRecent. RecordingOpener
 * stands in for the system opener and only remembers the paths and texts it was given.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/process/process_error.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/recordings/data/system_opener.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A recordings folder and a database in one temporary folder, with helpers that file videos in
// the dated layout and index them.
class RecordingsLibraryFixture {
public:
    // dir_ is declared before root_ and outside_, so the temporary folder exists when their paths
    // are formed; reordering the fields would break this.
    RecordingsLibraryFixture()
        : root_(dir_.filePath(QStringLiteral("recordings")))
        , outside_(dir_.filePath(QStringLiteral("outside"))) {
        QDir().mkpath(root_);
        QDir().mkpath(outside_);
        database_ = std::make_shared<AppDatabase>(nullptr, databasePath());
        // The schema must be in place before the repository is made over it, so the initialization
        // is awaited first.
        await(database_->initialize());
        repository_ = std::make_shared<SqliteRecordingRepository>(database_);
    }

    const QString& root() const { return root_; }
    const QString& outside() const { return outside_; }
    QString databasePath() const { return dir_.filePath(QStringLiteral("db.db")); }
    std::shared_ptr<SqliteRecordingRepository> repository() const { return repository_; }

    // root/yyyy/MM/dd/<tracking>/Vantoro_yyyyMMdd_HHmmss.mp4 with its metadata file, not indexed.
    Recording fileVideo(const QString& uuid, const QString& tracking, const QDateTime& finishedAt,
                        const QByteArray& content = QByteArray("video")) const {
        // Videos with the same tracking number finished on the same day share one folder; two
        // finished in the same second get the same name and the second overwrites the first.
        const QString folder =
            QDir(root_).filePath(finishedAt.toString(QStringLiteral("yyyy/MM/dd/")) + tracking);
        QDir().mkpath(folder);
        const QString name = QStringLiteral("Vantoro_") +
                             finishedAt.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                             QStringLiteral(".mp4");
        Recording r;
        r.uuid = uuid;
        r.trackingNumber = tracking;
        r.fileName = name;
        r.localPath = QDir(folder).filePath(name);
        r.finishedAt = finishedAt;
        // Started 10 s before the finish to match durationSeconds; fileSize is the content's
        // length, while sha256 is 64 'a' characters and not a hash of the content.
        r.startedAt = finishedAt.addSecs(-10);
        r.durationSeconds = 10;
        r.fileSize = content.size();
        r.sha256 = QString(64, QLatin1Char('a'));
        r.recordingStatus = QStringLiteral("completed");
        r.syncStatus = QStringLiteral("localOnly");
        write(r.localPath, content);
        // completeBaseName drops ".mp4", so the metadata file is
        // "Vantoro_yyyyMMdd_HHmmss.metadata.json" beside the video.
        write(QDir(folder).filePath(QFileInfo(name).completeBaseName() +
                                    QStringLiteral(".metadata.json")),
              "{}");
        return r;
    }

    // Files and indexes the video.
    Recording addRecording(const QString& uuid, const QString& tracking,
                           const QDateTime& finishedAt) const {
        Recording r = fileVideo(uuid, tracking, finishedAt);
        await(repository_->insert(r));
        return r;
    }

    static void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // On failure QVERIFY marks the test failed and returns from write only; the caller carries
        // on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The file's bytes; empty when it cannot be read.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The uuids of the rows not deleted.
    QStringList liveUuids() const {
        QStringList uuids;
        // The limit of one million covers every row a test makes; sorting makes the result
        // independent of the repository's order.
        const auto list = await(repository_->getRecent(1000000));
        for (const Recording& r : *list) {
            uuids << r.uuid;
        }
        uuids.sort();
        return uuids;
    }

private:
    QTemporaryDir dir_;
    QString root_;
    QString outside_;
    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<SqliteRecordingRepository> repository_;
};

// Records what would have been opened or copied; with `refusal` set, every awaited opening fails
// as a desktop without a fitting program answers.
class RecordingOpener : public SystemOpener {
public:
    QStringList opened;
    QStringList copied;
    std::optional<QString> refusal;
    void open(const QString& path) override { opened << path; }
    // With `refusal` set, the path is not recorded and ProcessError is thrown with the program
    // name, the path as its argument, the refusal text and exit code 3; open() records every path
    // whatever `refusal` holds.
    QCoro::Task<> openChecked(QString path) override {
        if (refusal) {
            throw ProcessError(QStringLiteral("xdg-open"), {path}, *refusal, 3);
        }
        opened << path;
        co_return;
    }
    void copyToClipboard(const QString& text) override { copied << text; }
};
