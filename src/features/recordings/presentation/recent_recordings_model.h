#pragma once

#include "features/recordings/domain/recording.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class RecentRecordings;

// The shared list of recent recordings as a list for QML: one row a recording, in the list's order,
// one role a field. It follows the list: every new list read replaces the rows.
class RecentRecordingsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made from the application's list of recent recordings")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        TrackingNumberRole,
        OrderNumberRole,
        FileNameRole,
        LocalPathRole,
        StartedAtRole,
        FinishedAtRole,
        DurationSecondsRole,
        FileSizeRole,
        Sha256Role,
        RecordingStatusRole,
        IsReturnedProductRole,
        SyncStatusRole,
        FpsRole,
        AudioEnabledRole,
        CameraIdRole,
        CameraNameRole,
        ResolutionWidthRole,
        ResolutionHeightRole,
        WeightValueRole,
        WeightUnitRole,
        WeightMeasuredAtRole,
        CompressedPathRole,
        CompressedSizeRole,
        CompressionStatusRole,
        CompressedAtRole,
        SyncProgressRole,
        SyncErrorRole,
        DriveFileIdRole,
        DriveUrlRole,
        ShareUrlRole,
        UploadedAtRole,
        GoogleAccountEmailRole,
    };
    Q_ENUM(Role)

    explicit RecentRecordingsModel(RecentRecordings* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const;
    QString errorText() const;
    int count() const { return rowCount(); }

    // The recording of a row; none outside the list.
    std::optional<Recording> recordingAt(int row) const;

signals:
    void stateChanged();

private:
    void follow();

    QPointer<RecentRecordings> source_;
    SharedRecordingList rows_;
};
