#pragma once

#include "app/controls/day_picker_range.h"
#include "app/in_place_list_model.h"
#include "app/screen_view_model.h"
#include "features/auth/domain/app_permission.h"
#include "features/recordings/domain/recording.h"
#include "features/recordings/presentation/recording_list_view.h"
#include "features/recordings/presentation/recordings_action_texts.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class AuthController;
class CompressionController;
class RecentRecordings;
class RecordingFileService;
class RecordingRepository;
class SystemOpener;
class RecordingsViewModel;
struct AuthState;

// What the recordings screen works with; the container gives the application's own.
struct RecordingsScreenDependencies {
    QPointer<RecentRecordings> recordings;
    QPointer<CompressionController> compression;
    // The sign-in state: read again for every permission check.
    QObject* authNotifier = nullptr; // emits stateChanged()
    std::function<AuthState()> authState;
    std::shared_ptr<RecordingFileService> files;
    std::shared_ptr<RecordingRepository> repository;
    std::shared_ptr<SystemOpener> clipboard;
    // The current local time (the date picker's limits).
    std::function<QDateTime()> clock;
};

// The recordings of the current page, one card each.
class RecordingsPageModel : public InPlaceListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the recordings screen's view model")
public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        TrackingNumberRole,
        DetailsRole,
        WeightRole,
        LocalPathRole,
        CompressedRole,
        SelectedRole,
        ReturnedRole,
        SyncStatusRole,
        // What hovering the sync-status button tells: a failed upload's reason.
        SyncTipRole,
        IsCompressedRole,
        JobStatusRole,
        JobProgressRole,
        JobTextRole,
        JobErrorRole,
    };

    explicit RecordingsPageModel(RecordingsViewModel* owner);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void replaceRows(std::vector<int> rows);

private:
    RecordingsViewModel* owner_;
};

// The state and actions of the recordings screen: the filters, the page, the selection and every
// action with its permission check. The list itself is the application's shared list; only the
// cards of one page reach the screen.
class RecordingsViewModel : public ScreenViewModel {
    Q_OBJECT
    friend class RecordingsPageModel;
    QML_ELEMENT
    Q_PROPERTY(RecordingsPageModel* page READ page CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY listChanged)
    Q_PROPERTY(bool partial READ partial NOTIFY listChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY listChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY viewChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY viewChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY viewChanged)
    Q_PROPERTY(QVariantList visiblePages READ visiblePages NOTIFY viewChanged)
    Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY viewChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    Q_PROPERTY(bool returnedOnly READ returnedOnly WRITE setReturnedOnly NOTIFY viewChanged)
    Q_PROPERTY(bool compressedOnly READ compressedOnly WRITE setCompressedOnly NOTIFY viewChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY viewChanged)
    Q_PROPERTY(QString selectedDateText READ selectedDateText NOTIFY viewChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allOnPageSelected READ allOnPageSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool anyCompressing READ anyCompressing NOTIFY jobsChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY permissionsChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY permissionsChanged)
    Q_PROPERTY(bool canCopyPath READ canCopyPath NOTIFY permissionsChanged)
    Q_PROPERTY(bool canQueueUpload READ canQueueUpload NOTIFY permissionsChanged)
    Q_PROPERTY(bool canCompress READ canCompress NOTIFY permissionsChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY permissionsChanged)
    Q_PROPERTY(bool canSelect READ canSelect NOTIFY permissionsChanged)
    Q_PROPERTY(QDate earliestDate READ earliestDate CONSTANT)
    Q_PROPERTY(int earliestDayKey READ earliestDayKey CONSTANT)

public:
    static constexpr int kDefaultPageSize = 50;

    explicit RecordingsViewModel(QObject* parent = nullptr);
    RecordingsViewModel(RecordingsScreenDependencies dependencies, QObject* parent = nullptr);
    ~RecordingsViewModel() override;

    void setDependencies(RecordingsScreenDependencies dependencies);

    RecordingsPageModel* page() const { return page_; }
    bool loading() const;
    QString loadError() const;
    // Only the newest recordings are known yet: the first page may be shown, but every count
    // (0 until then), the other pages and the filters wait for the whole list.
    bool partial() const { return partial_; }
    int totalCount() const;
    int filteredCount() const { return partial_ ? 0 : view_.passedCount(); }
    int pageCount() const;
    int currentPage() const;
    QVariantList visiblePages() const;
    int pageSize() const { return view_.pageSize(); }
    void setPageSize(int size);
    QString searchText() const { return view_.searchText(); }
    void setSearchText(const QString& text);
    bool returnedOnly() const { return returnedOnly_; }
    void setReturnedOnly(bool on);
    bool compressedOnly() const { return compressedOnly_; }
    void setCompressedOnly(bool on);
    QDate selectedDate() const { return selectedDate_; }
    QString selectedDateText() const;
    int selectedCount() const { return view_.selectedCount(); }
    bool allOnPageSelected() const;
    bool anyCompressing() const;
    bool canPlay() const { return has(AppPermission::recordingsPlay); }
    bool canShare() const { return has(AppPermission::recordingsShare); }
    bool canCopyPath() const { return has(AppPermission::recordingsCopyPath); }
    bool canQueueUpload() const { return has(AppPermission::recordingsQueueUpload); }
    bool canCompress() const { return has(AppPermission::recordingsCompress); }
    bool canDelete() const { return has(AppPermission::recordingsDelete); }
    // A selection serves only the actions on many recordings: without one of them it is not
    // offered.
    bool canSelect() const { return canDelete() || canCompress() || canQueueUpload(); }
    QDate earliestDate() const { return DayPickerRange::earliestDate(); }
    int earliestDayKey() const { return DayPickerRange::earliestDayKey; }
    // yyyymmdd of the picker's first day shown and of its last day.
    Q_INVOKABLE int pickerStartDayKey() const { return DayPickerRange::dayKey(pickerStartDate()); }
    Q_INVOKABLE int latestDayKey() const { return DayPickerRange::dayKey(latestDate()); }

    Q_INVOKABLE void setPage(int page);
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void selectDate(QDate day);
    // The same from QML, where a date crosses as a time in UTC.
    Q_INVOKABLE void selectDay(int year, int month, int day) {
        selectDate(QDate(year, month, day));
    }
    Q_INVOKABLE void clearDate();
    // The day the date picker opens at, and its last day (24 hours from now).
    Q_INVOKABLE QDate pickerStartDate() const;
    Q_INVOKABLE QDate latestDate() const;

    Q_INVOKABLE void setSelected(const QString& uuid, bool selected);
    Q_INVOKABLE void setAllOnPageSelected(bool selected);
    // The selected recordings of the whole list, in list order.
    Q_INVOKABLE QStringList selectedUuids() const;

    Q_INVOKABLE void play(const QString& uuid);
    Q_INVOKABLE void reveal(const QString& uuid);
    Q_INVOKABLE void share(const QString& uuid);
    Q_INVOKABLE void copyPath(const QString& uuid);
    // Permission check at action time; true when the confirmation may open.
    Q_INVOKABLE bool requestCompress(const QStringList& uuids);
    Q_INVOKABLE bool requestQueue(const QStringList& uuids);
    Q_INVOKABLE bool requestDelete(const QStringList& uuids);
    // What the compress confirmation lists: trackingNumber, fileLine, sizeLine.
    Q_INVOKABLE QVariantList compressEntries(const QStringList& uuids) const;
    Q_INVOKABLE void confirmCompress(const QStringList& uuids);
    Q_INVOKABLE void confirmQueue(const QStringList& uuids, bool compressFirst);
    Q_INVOKABLE void confirmDeleteOne(const QString& uuid);
    Q_INVOKABLE void confirmDeleteSelected(const QStringList& uuids);
    Q_INVOKABLE void cancelCompression();
    Q_INVOKABLE void reload();

    // For the page model.
    const Recording* recordingOnPage(int row) const;
    int rowsOnPage() const;
    QVariant pageData(const Recording& recording, int role) const;

signals:
    void listChanged();
    void viewChanged();
    void selectionChanged();
    void jobsChanged();
    void navigationRequested(const QString& location);
    // The page, its size or a filter changed (not a new reading of the list): the cards shown
    // are another set and start from the top.
    void newPageShown();

protected:
    void useContainer(AppContainer* app, SignIn signIn) override;

private:
    bool has(AppPermission permission) const;
    bool allowed(AppPermission permission);
    void followList();
    void followJobs();
    void refilter();
    void repage();
    std::vector<Recording> recordingsOf(const QStringList& uuids) const;
    const Recording* find(const QString& uuid) const;
    QString cardPath(const Recording& recording) const;

    static QCoro::Task<> runGuarded(QPointer<RecordingsViewModel> self,
                                    std::function<QCoro::Task<>()> action, QString successNotice);
    // As runGuarded, and when the desktop has no program to open the item, tells so and what is
    // on the clipboard.
    static QCoro::Task<> openGuarded(QPointer<RecordingsViewModel> self,
                                     std::function<QCoro::Task<>()> action, OpenedItem item,
                                     QString path, QString successNotice);
    static QCoro::Task<> queue(QPointer<RecordingsViewModel> self,
                               std::vector<Recording> recordings, bool compressFirst);
    static QCoro::Task<bool> deletePermanently(QPointer<RecordingsViewModel> self,
                                               Recording recording);
    static QCoro::Task<> deleteOne(QPointer<RecordingsViewModel> self, Recording recording);
    static QCoro::Task<> deleteMany(QPointer<RecordingsViewModel> self,
                                    std::vector<Recording> recordings);

    RecordingsScreenDependencies deps_;
    RecordingsPageModel* page_;

    // The whole list, or while `partial_` its newest rows.
    SharedRecordingList list_;
    bool partial_ = false;
    // The local day of each start, worked out once a day is chosen.
    std::vector<QDate> days_;
    mutable QHash<QString, int> indexByUuid_;
    mutable bool indexed_ = false;
    RecordingListView view_{kDefaultPageSize};
    std::vector<int> pageRows_;

    QDate selectedDate_;
    bool returnedOnly_ = false;
    bool compressedOnly_ = false;
};
