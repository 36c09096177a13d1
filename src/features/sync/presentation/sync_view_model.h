#pragma once

#include "app/controls/day_picker_range.h"
#include "app/in_place_list_model.h"
#include "app/screen_view_model.h"
#include "features/auth/domain/app_permission.h"
#include "features/recordings/domain/recording.h"
#include "features/recordings/presentation/recording_list_view.h"
#include "features/sync/domain/sync_state.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class RecentRecordings;
class RecordingRepository;
class SyncController;
class SyncViewModel;
class SystemOpener;
struct AuthState;

// What the sync screen works with; the container gives the application's own.
struct SyncScreenDependencies {
    QPointer<SyncController> controller;
    QPointer<RecentRecordings> recordings;
    // The sign-in state: read again for every permission check.
    QObject* authNotifier = nullptr; // emits stateChanged()
    std::function<AuthState()> authState;
    std::shared_ptr<RecordingRepository> repository;
    // Opens links in the browser and puts text on the clipboard.
    std::shared_ptr<SystemOpener> opener;
    // The current local time (the date picker's limits).
    std::function<QDateTime()> clock;
};

// The cards of one list of the sync screen: the upload queue, or one page of the uploaded list.
class SyncCardModel : public InPlaceListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sync screen's view model")
public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        TrackingNumberRole,
        SyncStatusRole,
        StatusTextRole,
        ProgressRole,
        PercentTextRole,
        DetailsRole,
        HasLinkRole,
        SelectedRole,
    };

    explicit SyncCardModel(SyncViewModel* owner);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<Recording> rows);
    const std::vector<Recording>& rows() const { return rows_; }

private:
    SyncViewModel* owner_;
    std::vector<Recording> rows_;
};

// The state and actions of the sync screen: the account and its storage from the sync state, the
// upload queue with its date filter, the account's uploaded recordings with search, pages and
// selection, and every action with its permission.
class SyncViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The sync state
    Q_PROPERTY(bool restoring READ restoring NOTIFY syncChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY syncChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY syncChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY syncChanged)
    Q_PROPERTY(bool storageLoading READ storageLoading NOTIFY syncChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY syncChanged)
    Q_PROPERTY(QString accountText READ accountText NOTIFY syncChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY syncChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY syncChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY syncChanged)
    Q_PROPERTY(bool storageKnown READ storageKnown NOTIFY syncChanged)
    Q_PROPERTY(double storageFraction READ storageFraction NOTIFY syncChanged)
    Q_PROPERTY(QString storagePercentText READ storagePercentText NOTIFY syncChanged)
    Q_PROPERTY(int storageLevel READ storageLevel NOTIFY syncChanged)
    Q_PROPERTY(QString storageSummary READ storageSummary NOTIFY syncChanged)
    Q_PROPERTY(QString trashText READ trashText NOTIFY syncChanged)
    // Permissions
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY permissionsChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY permissionsChanged)
    Q_PROPERTY(bool canRemoveFromQueue READ canRemoveFromQueue NOTIFY permissionsChanged)
    Q_PROPERTY(bool canShareLink READ canShareLink NOTIFY permissionsChanged)
    Q_PROPERTY(bool canRemoteDelete READ canRemoteDelete NOTIFY permissionsChanged)
    // The lists
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY listChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY listChanged)
    Q_PROPERTY(int queueCount READ queueCount NOTIFY viewChanged)
    Q_PROPERTY(SyncCardModel* queue READ queue CONSTANT)
    Q_PROPERTY(QString dateText READ dateText NOTIFY viewChanged)
    Q_PROPERTY(bool hasDate READ hasDate NOTIFY viewChanged)
    Q_PROPERTY(SyncCardModel* uploaded READ uploaded CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY viewChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY viewChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY viewChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY viewChanged)
    Q_PROPERTY(int selectAllState READ selectAllState NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool anySelected READ anySelected NOTIFY selectionChanged)
    Q_PROPERTY(int earliestDayKey READ earliestDayKey CONSTANT)

public:
    static constexpr int kPageSize = 50;
    static inline const QString googleOneStorageUrl =
        QStringLiteral("https://one.google.com/storage");

    explicit SyncViewModel(QObject* parent = nullptr);
    SyncViewModel(SyncScreenDependencies dependencies, QObject* parent = nullptr);
    ~SyncViewModel() override;

    void setDependencies(SyncScreenDependencies dependencies);

    bool restoring() const;
    bool signedIn() const;
    bool signingIn() const;
    bool uploading() const;
    bool storageLoading() const;
    QString errorText() const;
    QString accountText() const;
    QString nameText() const;
    QString photoUrl() const;
    QString avatarLetter() const;
    bool storageKnown() const;
    double storageFraction() const;
    QString storagePercentText() const;
    int storageLevel() const;
    QString storageSummary() const;
    QString trashText() const;

    bool canSignIn() const { return has(AppPermission::syncGoogleSignIn); }
    bool canUpload() const { return has(AppPermission::syncUpload); }
    bool canRemoveFromQueue() const { return has(AppPermission::recordingsQueueUpload); }
    bool canShareLink() const { return has(AppPermission::syncShareLink); }
    bool canRemoteDelete() const { return has(AppPermission::syncRemoteDelete); }

    bool listLoading() const;
    QString loadError() const;
    int queueCount() const { return queueCount_; }
    SyncCardModel* queue() const { return queue_; }
    QString dateText() const;
    bool hasDate() const { return date_.isValid(); }
    SyncCardModel* uploaded() const { return uploaded_; }
    QString searchText() const { return view_.searchText(); }
    void setSearchText(const QString& text);
    int currentPage() const;
    int pageCount() const;
    int filteredCount() const { return view_.passedCount(); }
    QString footerText() const;
    // 0 none, 1 some, 2 every filtered recording selected.
    int selectAllState() const;
    int selectedCount() const;
    bool anySelected() const { return view_.anySelected(); }
    bool isSelected(const QString& uuid) const { return view_.isSelected(uuid); }
    int earliestDayKey() const { return DayPickerRange::earliestDayKey; }

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void uploadAll();
    Q_INVOKABLE void removeFromQueue(const QString& uuid);

    Q_INVOKABLE void selectDay(int year, int month, int day);
    Q_INVOKABLE void clearDate();
    // yyyymmdd of the day the picker opens at (the chosen one, else today) and of its last day.
    Q_INVOKABLE int pickerStartDayKey() const;
    Q_INVOKABLE int latestDayKey() const;

    Q_INVOKABLE void setSelected(const QString& uuid, bool selected);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void setPage(int page);
    // Every uploaded recording of the account that is selected, hidden by the search or not.
    Q_INVOKABLE QStringList selectedUuids() const;
    // Permission check before the confirmation; false when it must not open.
    Q_INVOKABLE bool requestDelete(const QStringList& uuids);
    Q_INVOKABLE void confirmDelete(const QStringList& uuids);

    Q_INVOKABLE void openLink(const QString& uuid);
    Q_INVOKABLE void shareLink(const QString& uuid);
    Q_INVOKABLE void copyLink(const QString& uuid);
    Q_INVOKABLE void openBuyStorage();

    // The link of an uploaded card; empty when it has none.
    static QString linkOf(const Recording& recording);

signals:
    void syncChanged();
    void listChanged();
    void viewChanged();
    void selectionChanged();
    // The uploaded list's page or search, or the queue's date, changed (not a new reading of the
    // list): the cards shown are another set and start from the top.
    void newPageShown();

protected:
    // Makes the sync controller when it was not made yet.
    void useContainer(AppContainer* app, SignIn signIn) override;

private:
    bool has(AppPermission permission) const;
    const SyncState& syncState() const;
    void followSync();
    void followList();
    void rebuild();
    void refilter();
    void repage();
    void startAction(QCoro::Task<> task);
    const Recording* findUploaded(const QString& uuid) const;
    const Recording* findQueued(const QString& uuid) const;

    static QCoro::Task<> removeQueued(QPointer<SyncViewModel> self,
                                      std::shared_ptr<RecordingRepository> repository,
                                      QPointer<RecentRecordings> recordings, QString uuid);
    static QCoro::Task<> deleteAll(QPointer<SyncViewModel> self,
                                   QPointer<SyncController> controller,
                                   std::vector<Recording> recordings);

    SyncScreenDependencies deps_;
    SyncCardModel* queue_;
    SyncCardModel* uploaded_;

    SharedRecordingList list_;
    // The account's uploaded recordings, and those the search lets through.
    std::vector<Recording> accountUploads_;
    RecordingListView view_{kPageSize};
    int queueCount_ = 0;
    bool wasSignedIn_ = false;

    QDate date_;
};
