/*
 * Supplies two test doubles for the sync screen's tests. FakeDrive answers every Google Drive call
 * from its public fields. A call can first wait at a Gate. It then rethrows a set exception_ptr or
 * succeeds, updating counters and an in-memory map from file id to uuid. SyncLogRepository
 * forwards each call to the scripted repository and appends one text line after each sync write
 * completes, so a test can compare the order of writes. It can hold progress writes per fraction
 * and make reads, progress writes or markUploaded fail. Tests set these fields before the code
 * under test calls the overrides.
 */
#pragma once

// Test doubles of the sync screen's tests: a Drive client that answers from memory and holds its
// calls at gates, and a repository that logs every sync write and can fail or hold some.

#include "core/errors/app_error.h"
#include "features/recordings/data/recording_repository.h"
#include "features/sync/data/google_drive_service.h"

#include "support/gate.h"
#include "support/scripted_recording_repository.h"

#include <QSet>

#include <QStringList>
#include <functional>

#include <map>
#include <memory>
#include <vector>

// Waits at the gate when there is one.
inline QCoro::Task<> waitAt(std::shared_ptr<Gate> gate) {
    // A null gate means no hold: the coroutine returns with nothing awaited.
    if (gate) {
        // The gate pointer is a by-value coroutine parameter, so it lives in the frame and keeps
        // the gate alive even if the caller resets its own field while the wait is pending.
        auto wait = gate->wait();
        co_await std::move(wait);
    }
}

// Each override reads the public fields below. A set failure pointer makes the call rethrow it,
// and a set gate holds the call until the test opens it.
class FakeDrive : public GoogleDriveService {
public:
    // A signed-in account at 40 of 100 used, which the screen shows as 40.0% used unless a test
    // changes these fields first.
    FakeDrive() {
        account.accountKey = QStringLiteral("packing.station_01@example.com");
        account.displayName = QStringLiteral("Packing Station");
        account.storageUsage = 40;
        account.storageLimit = 100;
        account.trashUsage = 0;
    }

    // restoreSession
    bool keptSessionWorks = false;
    // Rethrown once restoreGate is passed. Otherwise keptSessionWorks decides both the result and
    // whether the fake counts as signed in.
    std::exception_ptr restoreFailure;
    std::shared_ptr<Gate> restoreGate;
    // signIn
    std::exception_ptr signInFailure;
    std::shared_ptr<Gate> signInGate;
    // currentAccountInfo
    GoogleDriveAccountInfo account;
    std::exception_ptr accountFailure;
    std::shared_ptr<Gate> accountGate;
    // Raised before the gate, so it also counts reads still held or failing.
    int accountReads = 0;
    // signOut
    std::exception_ptr signOutFailure;
    // Raised before signOutFailure is checked, so a failed sign-out is counted too.
    int signOuts = 0;
    // uploadRecording: the fractions reported, a gate after the first, failures by uuid
    std::vector<double> fractions{0.25, 0.5, 1.0};
    // Called with the fraction just before onProgress, so a test can act at an exact point of the
    // upload.
    std::function<void(double)> beforeReport;
    // Awaited after each report.
    std::function<QCoro::Task<>()> afterReport;
    // Awaited once, after the first fraction and its afterReport, so the first progress is visible
    // while the upload is held.
    std::shared_ptr<Gate> uploadGate;
    // Looked up by recording uuid after all fractions are reported, so a failing upload still
    // produces every progress report before it throws.
    std::map<QString, std::exception_ptr> uploadFailures;
    QStringList uploadedUuids;
    // One "shop/station" entry per call, added before any report or gate.
    QStringList uploadShopStation;
    // Raised on entry and lowered once all fractions are reported, before a listed failure is
    // thrown. mostUploadsAtOnce keeps the highest value seen, which shows how many uploads
    // overlapped.
    int uploadsRunning = 0;
    int mostUploadsAtOnce = 0;
    // deleteDriveFile
    std::exception_ptr deleteFailure;
    // Only deletions that got past deleteFailure are listed.
    QStringList deletedIds;
    // What lies in Drive: file id -> uuid
    std::map<QString, QString> driveFiles;

    bool isSignedIn() const override { return signedIn_; }
    // Drops the session without touching signOuts.
    void close() override { signedIn_ = false; }

    QCoro::Task<> signIn() override {
        co_await waitAt(signInGate);
        if (signInFailure) {
            std::rethrow_exception(signInFailure);
        }
        signedIn_ = true;
    }
    QCoro::Task<bool> restoreSession() override {
        co_await waitAt(restoreGate);
        if (restoreFailure) {
            std::rethrow_exception(restoreFailure);
        }
        // A false kept session leaves the fake signed out and returns false, without throwing.
        signedIn_ = keptSessionWorks;
        co_return keptSessionWorks;
    }
    // As the real service: the session is dropped first, then the kept token is forgotten.
    QCoro::Task<> signOut() override {
        ++signOuts;
        signedIn_ = false;
        if (signOutFailure) {
            std::rethrow_exception(signOutFailure);
        }
        co_return;
    }
    QCoro::Task<GoogleDriveUploadResult> uploadRecording(Recording recording, QString shopName,
                                                         QString stationName,
                                                         ProgressCallback onProgress) override {
        ++uploadsRunning;
        mostUploadsAtOnce = std::max(mostUploadsAtOnce, uploadsRunning);
        uploadShopStation << shopName + QLatin1Char('/') + stationName;
        bool first = true;
        // Copied at the start so a change to fractions made while this upload is suspended does
        // not alter the reports it sends.
        const std::vector<double> reports = fractions;
        for (double fraction : reports) {
            if (beforeReport) {
                beforeReport(fraction);
            }
            onProgress(fraction);
            if (afterReport) {
                co_await afterReport();
            }
            // Only the first report is followed by the gate. Later fractions pass without waiting.
            if (first) {
                first = false;
                co_await waitAt(uploadGate);
            }
        }
        --uploadsRunning;
        const auto failure = uploadFailures.find(recording.uuid);
        if (failure != uploadFailures.end()) {
            std::rethrow_exception(failure->second);
        }
        uploadedUuids << recording.uuid;
        // The file id is "file-" plus the uuid, for example "file-p1" for uuid p1. This matches
        // the id add() in the screen tests stores for uploaded rows, so deletions of both kinds
        // find the same map entry.
        const QString id = QStringLiteral("file-") + recording.uuid;
        driveFiles[id] = recording.uuid;
        const QString link = QStringLiteral("https://drive.example.com/file/d/") + id;
        // The same link is returned as both the Drive URL and the share URL.
        co_return GoogleDriveUploadResult{id, link, link};
    }
    QCoro::Task<> deleteDriveFile(QString fileId) override {
        if (deleteFailure) {
            std::rethrow_exception(deleteFailure);
        }
        deletedIds << fileId;
        // Erasing an id the map lacks does nothing, but the id is still appended to deletedIds.
        driveFiles.erase(fileId);
        co_return;
    }
    QCoro::Task<GoogleDriveAccountInfo> currentAccountInfo() override {
        ++accountReads;
        co_await waitAt(accountGate);
        if (accountFailure) {
            std::rethrow_exception(accountFailure);
        }
        // Copied after the gate, so changes a test makes to account while the read is held appear
        // in the result.
        const auto info = account;
        co_return info;
    }

private:
    bool signedIn_ = false;
};

// Passes everything to a real repository and logs the sync writes in the order they reached it:
// "progress <uuid> <fraction>", "uploaded <uuid>", "failed <uuid>", "remote-deleted <uuid>".
class SyncLogRepository : public ScriptedRecordingRepository {
public:
    using ScriptedRecordingRepository::ScriptedRecordingRepository;

    // A line is appended only after the base write finishes, so a write that throws adds no line
    // and the log keeps the order in which writes actually landed.
    QStringList log;
    // Progress writes begun and not yet ended.
    int progressWritesRunning = 0;
    // Held before the progress write of this fraction.
    std::map<double, std::shared_ptr<Gate>> progressGates;
    // Thrown before the base write, so the row keeps its earlier upload state.
    std::exception_ptr markUploadedFailure;
    // Applied only to fractions above 0, so a progress write of 0 still goes through.
    std::exception_ptr progressFailure;
    // readGate and readFailure apply to getRecent only. Other reads pass straight to the base
    // repository.
    std::exception_ptr readFailure;
    std::shared_ptr<Gate> readGate;

    QCoro::Task<SharedRecordingList> getRecent(int limit) override {
        co_await waitAt(readGate);
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
        auto list = co_await ScriptedRecordingRepository::getRecent(limit);
        co_return list;
    }
    QCoro::Task<> updateUploadProgress(QString uuid, double progress) override {
        // Paired with the Running guard, which lowers the count on every exit from this coroutine,
        // including a throw or a destroyed suspended frame. progressWritesRunning therefore counts
        // writes that are in flight.
        ++progressWritesRunning;
        const Running running{progressWritesRunning};
        // The gate is found only for a fraction exactly equal to a key, such as 0.5 from the
        // default fractions.
        const auto gate = progressGates.find(progress);
        if (gate != progressGates.end()) {
            co_await waitAt(gate->second);
        }
        if (progressFailure && progress > 0) {
            std::rethrow_exception(progressFailure);
        }
        co_await ScriptedRecordingRepository::updateUploadProgress(uuid, progress);
        // QString::arg(double) prints the shortest form, for example 0.25 as "0.25" and 1.0 as
        // "1".
        log << QStringLiteral("progress %1 %2").arg(uuid).arg(progress);
    }
    QCoro::Task<> markUploaded(UploadedRecording upload) override {
        if (markUploadedFailure) {
            std::rethrow_exception(markUploadedFailure);
        }
        // The uuid is copied before upload is moved into the base call.
        const QString uuid = upload.uuid;
        co_await ScriptedRecordingRepository::markUploaded(std::move(upload));
        log << QStringLiteral("uploaded ") + uuid;
    }
    QCoro::Task<> markUploadFailed(QString uuid, QString error) override {
        co_await ScriptedRecordingRepository::markUploadFailed(uuid, error);
        log << QStringLiteral("failed ") + uuid;
    }
    QCoro::Task<> markRemoteDeleted(QString uuid) override {
        co_await ScriptedRecordingRepository::markRemoteDeleted(uuid);
        log << QStringLiteral("remote-deleted ") + uuid;
    }

private:
    // Holds a reference to the member counter, so destroying the guard in the coroutine frame
    // decrements the repository's own count.
    struct Running {
        int& count;
        ~Running() { --count; }
    };
};
