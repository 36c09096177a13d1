/*
 * Mirrors the shared list of recent recordings held by RecentRecordings as a flat QML list model,
 * one row per recording and one role per field. The model keeps its own pointer to the shared
 * list, and follow() swaps it for the source's current one on each stateChanged, resetting the
 * whole model. Fields that may be absent reach QML as an empty QVariant through the optional()
 * helper. The loading, errorText and count properties read the source's state directly and all
 * announce changes through the one stateChanged signal.
 */
#include "features/recordings/presentation/recent_recordings_model.h"
#include "features/recordings/domain/tracking_number_label.h"

#include "core/errors/app_error.h"
#include "features/recordings/data/recent_recordings.h"

namespace {

// Turns an absent value into an empty QVariant; std::int64_t values are stored as qint64 so the
// variant holds Qt's own 64-bit type whatever type the platform uses for std::int64_t.
template <class T, class Traits>
QVariant optional(const CompactOptional<T, Traits>& value) {
    if (!value) {
        return {};
    }
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return QVariant::fromValue<qint64>(*value);
    } else {
        return QVariant::fromValue(*value);
    }
}

} // namespace

// The current list is copied in at construction so the model has rows at once instead of waiting
// for the next state change.
RecentRecordingsModel::RecentRecordingsModel(RecentRecordings* source, QObject* parent)
    : QAbstractListModel(parent)
    , source_(source) {
    connect(source, &RecentRecordings::stateChanged, this, &RecentRecordingsModel::follow);
    rows_ = source->state().recordings;
}

void RecentRecordingsModel::follow() {
    // source_ is a QPointer, so it is null once the RecentRecordings object is destroyed; the rows
    // then stay as last seen.
    if (!source_) {
        return;
    }
    const SharedRecordingList next = source_->state().recordings;
    // Compares shared pointers, not contents: a new list read comes as a new list, so the same
    // pointer means the same rows and no reset is needed.
    if (next != rows_) {
        beginResetModel();
        rows_ = next;
        endResetModel();
    }
    // Emitted even when the rows did not change, since loading or the error may have.
    emit stateChanged();
}

int RecentRecordingsModel::rowCount(const QModelIndex& parent) const {
    // No list read yet (null pointer) gives 0 rows; a valid parent also gives 0 because the list
    // is flat.
    if (parent.isValid() || !rows_) {
        return 0;
    }
    return static_cast<int>(rows_->size());
}

std::optional<Recording> RecentRecordingsModel::recordingAt(int row) const {
    // Returns a copy of the recording, so it stays valid after a later reset replaces the rows.
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return (*rows_)[static_cast<std::size_t>(row)];
}

QVariant RecentRecordingsModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end gives an empty QVariant, so a stale index from a view
    // never reads outside the list.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Recording& r = (*rows_)[static_cast<std::size_t>(index.row())];
    switch (role) {
    case UuidRole:
        return r.uuid;
    case TrackingNumberRole:
    // Display text and the tracking number role both show an empty number as
    // kUnknownTrackingNumberText.
    case Qt::DisplayRole:
        return shownTrackingNumber(r.trackingNumber);
    case OrderNumberRole:
        return optional(r.orderNumber);
    case FileNameRole:
        return r.fileName;
    case LocalPathRole:
        return r.localPath;
    case StartedAtRole:
        return r.startedAt;
    case FinishedAtRole:
        return r.finishedAt;
    case DurationSecondsRole:
        return QVariant::fromValue<qint64>(r.durationSeconds);
    case FileSizeRole:
        return QVariant::fromValue<qint64>(r.fileSize);
    case Sha256Role:
        return r.sha256;
    case RecordingStatusRole:
        return r.recordingStatus;
    case IsReturnedProductRole:
        return r.isReturnedProduct;
    case SyncStatusRole:
        return r.syncStatus;
    case FpsRole:
        return QVariant::fromValue<qint64>(r.fps);
    case AudioEnabledRole:
        return r.audioEnabled;
    case CameraIdRole:
        return optional(r.cameraId);
    case CameraNameRole:
        return optional(r.cameraName);
    case ResolutionWidthRole:
        return optional(r.resolutionWidth);
    case ResolutionHeightRole:
        return optional(r.resolutionHeight);
    case WeightValueRole:
        return optional(r.weightValue);
    case WeightUnitRole:
        return optional(r.weightUnit);
    case WeightMeasuredAtRole:
        return optional(r.weightMeasuredAt);
    case CompressedPathRole:
        return optional(r.compressedPath);
    case CompressedSizeRole:
        return optional(r.compressedSize);
    case CompressionStatusRole:
        return r.compressionStatus;
    case CompressedAtRole:
        return optional(r.compressedAt);
    case SyncProgressRole:
        return optional(r.syncProgress);
    case SyncErrorRole:
        return optional(r.syncError);
    case DriveFileIdRole:
        return optional(r.driveFileId);
    case DriveUrlRole:
        return optional(r.driveUrl);
    case ShareUrlRole:
        return optional(r.shareUrl);
    case UploadedAtRole:
        return optional(r.uploadedAt);
    case GoogleAccountEmailRole:
        return optional(r.googleAccountEmail);
    default:
        return {};
    }
}

// These names are what QML delegates use to read each role; a Role with no entry here cannot be
// read by name from QML.
QHash<int, QByteArray> RecentRecordingsModel::roleNames() const {
    return {
        {UuidRole, "uuid"},
        {TrackingNumberRole, "trackingNumber"},
        {OrderNumberRole, "orderNumber"},
        {FileNameRole, "fileName"},
        {LocalPathRole, "localPath"},
        {StartedAtRole, "startedAt"},
        {FinishedAtRole, "finishedAt"},
        {DurationSecondsRole, "durationSeconds"},
        {FileSizeRole, "fileSize"},
        {Sha256Role, "sha256"},
        {RecordingStatusRole, "recordingStatus"},
        {IsReturnedProductRole, "isReturnedProduct"},
        {SyncStatusRole, "syncStatus"},
        {FpsRole, "fps"},
        {AudioEnabledRole, "audioEnabled"},
        {CameraIdRole, "cameraId"},
        {CameraNameRole, "cameraName"},
        {ResolutionWidthRole, "resolutionWidth"},
        {ResolutionHeightRole, "resolutionHeight"},
        {WeightValueRole, "weightValue"},
        {WeightUnitRole, "weightUnit"},
        {WeightMeasuredAtRole, "weightMeasuredAt"},
        {CompressedPathRole, "compressedPath"},
        {CompressedSizeRole, "compressedSize"},
        {CompressionStatusRole, "compressionStatus"},
        {CompressedAtRole, "compressedAt"},
        {SyncProgressRole, "syncProgress"},
        {SyncErrorRole, "syncError"},
        {DriveFileIdRole, "driveFileId"},
        {DriveUrlRole, "driveUrl"},
        {ShareUrlRole, "shareUrl"},
        {UploadedAtRole, "uploadedAt"},
        {GoogleAccountEmailRole, "googleAccountEmail"},
    };
}

bool RecentRecordingsModel::loading() const {
    // False when the source is gone.
    return source_ && source_->state().isLoading;
}

QString RecentRecordingsModel::errorText() const {
    if (!source_ || !source_->state().error) {
        return {};
    }
    // The leading :: reaches the free errorText function, which this member of the same name would
    // otherwise hide.
    return ::errorText(source_->state().error);
}
