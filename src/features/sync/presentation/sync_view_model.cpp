/*
 * Backs the Drive sync screen: shows the controller's SyncState as texts and flags, splits the
 * recent recordings into a queue of unsent recordings and a searchable, paged, selectable list of
 * the signed-in account's uploads, and starts the controller's actions. setDependencies connects
 * the controller's and the list's change signals to followSync and followList; both end in
 * rebuild, which sorts the rows, and then refilter and repage, which fill the two SyncCardModel
 * lists. Actions run as tasks through startAction, and outcomes the sync state does not show come
 * back as noticeRequested texts.
 */
#include "features/sync/presentation/sync_view_model.h"
#include "features/recordings/domain/tracking_number_label.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/providers/app_container.h"
#include "features/auth/domain/auth_state.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/recording_repository.h"
#include "features/recordings/data/system_opener.h"
#include "features/sync/presentation/sync_controller.h"
#include "features/sync/presentation/sync_format.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString kDot = QStringLiteral("  •  ");
const QString kFailedPrefix = QStringLiteral("ดำเนินการไม่สำเร็จ: ");

// StrictMode refuses loosely written URLs, and a valid https URL with no host is refused too.
bool isHttps(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cards

SyncCardModel::SyncCardModel(SyncViewModel* owner)
    : InPlaceListModel(owner)
    , owner_(owner) {}

// The list is flat: a valid parent would be asking for child rows, and there are none.
int SyncCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SyncCardModel::data(const QModelIndex& index, int role) const {
    // A row outside rows_ gives an empty QVariant instead of reading past the vector.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Recording& r = rows_[static_cast<std::size_t>(index.row())];
    // Missing progress counts as 0 for both progress roles.
    const double stored = r.syncProgress.value_or(0.0);
    switch (role) {
    case UuidRole:
        return r.uuid;
    case TrackingNumberRole:
        return shownTrackingNumber(r.trackingNumber);
    case SyncStatusRole:
        return r.syncStatus;
    case StatusTextRole:
        // A failed row shows its stored error, or a general text when that is missing or empty;
        // uploading rows and every other status get fixed texts.
        if (r.syncStatus == SyncStatusWords::failed) {
            return r.syncError && !r.syncError->isEmpty() ? *r.syncError
                                                          : QStringLiteral("อัปโหลดไม่สำเร็จ");
        }
        if (r.syncStatus == SyncStatusWords::uploading) {
            return QStringLiteral("กำลังอัปโหลด");
        }
        return QStringLiteral("รออัปโหลด");
    case ProgressRole:
        // Only an uploading row shows its progress bar; leftover progress on a pending or failed
        // row shows as 0.
        return r.syncStatus == SyncStatusWords::uploading ? stored : 0.0;
    case PercentTextRole:
        // Rounded to whole percent, so a stored 0.456 gives "46%"; unlike ProgressRole this reads
        // the stored value whatever the status.
        return QString::number(std::round(stored * 100.0), 'f', 0) + QLatin1Char('%');
    case DetailsRole: {
        // The upload time when known, else the time the recording finished.
        const QDateTime when = r.uploadedAt.value_or(r.finishedAt);
        QString text = when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        if (r.orderNumber && !r.orderNumber->isEmpty()) {
            text += kDot + *r.orderNumber;
        }
        return text;
    }
    case HasLinkRole:
        return !SyncViewModel::linkOf(r).isEmpty();
    case SelectedRole:
        // The selection is held by the owner's view, so each card asks it rather than keeping its
        // own flag.
        return owner_->isSelected(r.uuid);
    default:
        return {};
    }
}

QHash<int, QByteArray> SyncCardModel::roleNames() const {
    return {
        {UuidRole, "uuid"},
        {TrackingNumberRole, "trackingNumber"},
        {SyncStatusRole, "syncStatus"},
        {StatusTextRole, "statusText"},
        {ProgressRole, "progress"},
        {PercentTextRole, "percentText"},
        {DetailsRole, "details"},
        {HasLinkRole, "hasLink"},
        {SelectedRole, "selected"},
    };
}

void SyncCardModel::setRows(std::vector<Recording> rows) {
    // Read before the move, since rows is left empty once moved into rows_.
    const int after = static_cast<int>(rows.size());
    InPlaceListModel::replaceRows(after, [&] { rows_ = std::move(rows); });
}

// ---------------------------------------------------------------------------------------------
// The view model

SyncViewModel::SyncViewModel(QObject* parent)
    : ScreenViewModel(parent)
    , queue_(new SyncCardModel(this))
    , uploaded_(new SyncCardModel(this)) {}

// Delegates first so both card models exist before any signal is connected to them.
SyncViewModel::SyncViewModel(SyncScreenDependencies dependencies, QObject* parent)
    : SyncViewModel(parent) {
    setDependencies(std::move(dependencies));
}

SyncViewModel::~SyncViewModel() = default;

void SyncViewModel::useContainer(AppContainer* app, SignIn signIn) {
    // Every screen built this way shares the container's controller, list and repository; the
    // clock gives local time.
    setDependencies(SyncScreenDependencies{
        .controller = &app->syncController(),
        .recordings = &app->recentRecordings(),
        .authNotifier = signIn.notifier,
        .authState = std::move(signIn.state),
        .repository = app->recordingRepository(),
        .opener = app->systemOpener(),
        .clock = [] { return QDateTime::currentDateTime(); },
    });
}

void SyncViewModel::setDependencies(SyncScreenDependencies dependencies) {
    followAnew(dependencies.authNotifier);
    deps_ = std::move(dependencies);
    if (deps_.controller) {
        follow(connect(deps_.controller, &SyncController::stateChanged, this,
                       &SyncViewModel::followSync));
    }
    if (deps_.recordings) {
        follow(connect(deps_.recordings, &RecentRecordings::stateChanged, this,
                       &SyncViewModel::followList));
    }
    // Taken from the current state so that a session already signed in when the screen attaches is
    // not treated as a new sign-in that resets the view.
    wasSignedIn_ = signedIn();
    // Fills the lists at once instead of waiting for the first change signal.
    followList();
    emit syncChanged();
    emit permissionsChanged();
}

bool SyncViewModel::has(AppPermission permission) const {
    // Without an auth-state source every permission is refused.
    return deps_.authState && deps_.authState().has(permission);
}

// ---------------------------------------------------------------------------------------------
// The sync state

namespace {
// A static restoring state, so the reference syncState returns stays valid when there is no
// controller.
const SyncState& noState() {
    static const SyncState state = SyncState::restoringState();
    return state;
}
} // namespace

const SyncState& SyncViewModel::syncState() const {
    return deps_.controller ? deps_.controller->state() : noState();
}

bool SyncViewModel::restoring() const {
    return syncState().restoring;
}
bool SyncViewModel::signedIn() const {
    return syncState().signedIn;
}
bool SyncViewModel::signingIn() const {
    return syncState().signingIn;
}
bool SyncViewModel::uploading() const {
    return syncState().uploading;
}
bool SyncViewModel::storageLoading() const {
    return syncState().storageLoading;
}
QString SyncViewModel::errorText() const {
    return syncState().error.value_or(QString());
}
QString SyncViewModel::accountText() const {
    const auto& key = syncState().accountKey;
    // "-" marks no account; nameFromEmail turns it into its fixed label.
    return key ? *key : QStringLiteral("-");
}
QString SyncViewModel::nameText() const {
    const QString name = syncState().displayName.value_or(QString()).trimmed();
    // A blank display name falls back to one derived from the account key.
    return name.isEmpty() ? SyncFormat::nameFromEmail(accountText()) : name;
}
QString SyncViewModel::photoUrl() const {
    // A picture named by Google's reply is loaded only over https.
    const QString url = syncState().photoUrl.value_or(QString()).trimmed();
    return isHttps(url) ? url : QString();
}
QString SyncViewModel::avatarLetter() const {
    const QString name = nameText();
    // nameText can be empty (an account key of only separators), and then the avatar shows "G".
    return name.isEmpty() ? QStringLiteral("G") : name.left(1).toUpper();
}
bool SyncViewModel::storageKnown() const {
    return syncState().storageFraction().has_value();
}
double SyncViewModel::storageFraction() const {
    return syncState().storageFraction().value_or(0.0);
}
QString SyncViewModel::storagePercentText() const {
    return SyncFormat::storagePercent(syncState().storageFraction());
}
int SyncViewModel::storageLevel() const {
    return static_cast<int>(SyncFormat::storageLevel(syncState().storageFraction()));
}
QString SyncViewModel::storageSummary() const {
    return SyncFormat::storageSummary(syncState().storageUsage, syncState().storageLimit);
}
QString SyncViewModel::trashText() const {
    const auto trash = syncState().trashUsage;
    // No trash line when the amount is unknown, zero or negative.
    if (!trash || *trash <= 0) {
        return {};
    }
    return QStringLiteral("ถังขยะ ") + SyncFormat::bytes(trash);
}

void SyncViewModel::followSync() {
    const bool now = signedIn();
    // Only a change from signed out to signed in resets the view; updates while staying signed in,
    // such as a storage refresh, keep page, search and date.
    if (now && !wasSignedIn_) {
        // A new workspace starts on page 1 with no search, no date and no selection.
        view_.reset();
        date_ = QDate();
    }
    wasSignedIn_ = now;
    emit syncChanged();
    // The uploaded list depends on the account.
    rebuild();
}

// ---------------------------------------------------------------------------------------------
// The lists

bool SyncViewModel::listLoading() const {
    // True only until the first list arrives; later reloads keep the old rows on screen.
    return deps_.recordings && deps_.recordings->state().isLoading && !list_;
}

QString SyncViewModel::loadError() const {
    if (!deps_.recordings || !deps_.recordings->state().error) {
        return {};
    }
    return QStringLiteral("โหลดรายการไม่สำเร็จ: ") + ::errorText(deps_.recordings->state().error);
}

void SyncViewModel::followList() {
    // With no recordings source the list is a default value, which rebuild's check on list_ treats
    // as no rows.
    list_ = deps_.recordings ? deps_.recordings->state().recordings : SharedRecordingList{};
    rebuild();
    emit listChanged();
}

void SyncViewModel::rebuild() {
    std::vector<Recording> queued;
    accountUploads_.clear();
    queueCount_ = 0;
    const QString account =
        deps_.controller ? deps_.controller->state().accountKey.value_or(QString()) : QString();
    // Kept apart from account because both would be empty strings without an account, and uploads
    // with no e-mail would then match.
    const bool hasAccount = deps_.controller && deps_.controller->state().accountKey.has_value();
    if (list_) {
        for (const Recording& r : *list_) {
            // Pending, uploading and failed rows all count toward queueCount_, even those the date
            // filter hides, so the count covers the whole queue.
            if (r.syncStatus == SyncStatusWords::pending ||
                r.syncStatus == SyncStatusWords::uploading ||
                r.syncStatus == SyncStatusWords::failed) {
                ++queueCount_;
                // Only the queue is filtered here, by the day the recording finished; no date
                // keeps every queued row.
                if (!date_.isValid() || r.finishedAt.date() == date_) {
                    queued.push_back(r);
                }
            } else if (r.syncStatus == SyncStatusWords::uploaded && hasAccount &&
                       r.googleAccountEmail.value_or(QString()) == account) {
                accountUploads_.push_back(r);
            }
        }
    }
    queue_->setRows(std::move(queued));
    // The previous filter result refers to the old accountUploads_, so it is dropped before
    // filtering the new rows.
    view_.forgetResult();
    refilter();
}

void SyncViewModel::refilter() {
    view_.refilter(accountUploads_);
    repage();
}

void SyncViewModel::repage() {
    std::vector<Recording> page;
    // pageRows gives indices into accountUploads_, which is why refilter must have run on the
    // current vector first.
    for (int i : view_.pageRows()) {
        page.push_back(accountUploads_[static_cast<std::size_t>(i)]);
    }
    uploaded_->setRows(std::move(page));
    emit viewChanged();
    // The rows on the page changed, so the selected flags and counts shown may have changed too.
    emit selectionChanged();
}

QString SyncViewModel::dateText() const {
    return date_.isValid() ? date_.toString(QStringLiteral("dd/MM/yyyy"))
                           : QStringLiteral("ค้นหาจากวันที่");
}

void SyncViewModel::selectDay(int year, int month, int day) {
    // Impossible dates such as 31 February make an invalid QDate and are ignored, leaving the
    // filter as it was.
    const QDate chosen(year, month, day);
    if (!chosen.isValid()) {
        return;
    }
    date_ = chosen;
    rebuild();
    emit newPageShown();
}

void SyncViewModel::clearDate() {
    date_ = QDate();
    rebuild();
    emit newPageShown();
}

int SyncViewModel::pickerStartDayKey() const {
    return DayPickerRange::dayKey(DayPickerRange::startDate(date_, deps_.clock));
}

int SyncViewModel::latestDayKey() const {
    return DayPickerRange::dayKey(DayPickerRange::latestDate(deps_.clock));
}

void SyncViewModel::setSearchText(const QString& text) {
    // Only a search that actually changed refilters and jumps to a new page.
    if (view_.setSearchText(text)) {
        refilter();
        emit newPageShown();
    }
}

int SyncViewModel::pageCount() const {
    return view_.pageCount();
}

int SyncViewModel::currentPage() const {
    return view_.currentPage();
}

QString SyncViewModel::footerText() const {
    // 23 matches on page 2 of 3 read as totals 23, page 2/3.
    return QStringLiteral("ทั้งหมด %1 รายการ  •  หน้า %2/%3")
        .arg(filteredCount())
        .arg(currentPage())
        .arg(pageCount());
}

void SyncViewModel::setPage(int page) {
    view_.setStoredPage(page);
    repage();
    emit newPageShown();
}

void SyncViewModel::previousPage() {
    setPage(view_.previousPage());
}

void SyncViewModel::nextPage() {
    setPage(view_.nextPage());
}

int SyncViewModel::selectedCount() const {
    return view_.countSelected(accountUploads_, view_.passed());
}

int SyncViewModel::selectAllState() const {
    // 0 for none, 1 for some, 2 when every row that passed the filter is selected; 3 of 5 gives 1.
    const int count = selectedCount();
    if (count == 0) {
        return 0;
    }
    return count == static_cast<int>(view_.passed().size()) ? 2 : 1;
}

void SyncViewModel::setSelected(const QString& uuid, bool selected) {
    view_.setSelected(uuid, selected);
    uploaded_->refreshAll({SyncCardModel::SelectedRole});
    emit selectionChanged();
}

void SyncViewModel::toggleSelectAll() {
    // When all are selected the toggle clears them; otherwise it selects every row that passed the
    // filter, not only the current page.
    const bool clear = selectAllState() == 2;
    view_.setSelected(accountUploads_, view_.passed(), !clear);
    uploaded_->refreshAll({SyncCardModel::SelectedRole});
    emit selectionChanged();
}

QStringList SyncViewModel::selectedUuids() const {
    return view_.selectedUuids(accountUploads_);
}

const Recording* SyncViewModel::findUploaded(const QString& uuid) const {
    // Only this account's uploads are searched, so the delete and link actions cannot reach a
    // queued recording or another account's upload.
    for (const Recording& r : accountUploads_) {
        if (r.uuid == uuid) {
            return &r;
        }
    }
    return nullptr;
}

// Searches every row whatever its status; removeFromQueue checks the status itself.
const Recording* SyncViewModel::findQueued(const QString& uuid) const {
    if (!list_) {
        return nullptr;
    }
    for (const Recording& r : *list_) {
        if (r.uuid == uuid) {
            return &r;
        }
    }
    return nullptr;
}

QString SyncViewModel::linkOf(const Recording& recording) {
    // The share URL wins over the Drive URL; an empty result means no link.
    if (recording.shareUrl && !recording.shareUrl->isEmpty()) {
        return *recording.shareUrl;
    }
    return recording.driveUrl.value_or(QString());
}

// ---------------------------------------------------------------------------------------------
// Actions

// A failure that the sync state does not already show is not the screen's to report.
void SyncViewModel::startAction(QCoro::Task<> task) {
    // The empty handler drops the failure.
    ScreenViewModel::startAction(std::move(task), [](std::exception_ptr) {});
}

// The controller asks for the permission again and shows a refusal in the sync state.
void SyncViewModel::signIn() {
    // A second sign-in is not started while one is running.
    if (deps_.controller && !signingIn()) {
        startAction(deps_.controller->signIn());
    }
}

void SyncViewModel::signOut() {
    if (deps_.controller) {
        startAction(deps_.controller->signOut());
    }
}

void SyncViewModel::refresh() {
    // No new refresh while storage is still being read.
    if (deps_.controller && !storageLoading()) {
        startAction(deps_.controller->refreshAccountInfo());
    }
}

void SyncViewModel::uploadAll() {
    if (deps_.controller) {
        startAction(deps_.controller->uploadPending());
    }
}

void SyncViewModel::removeFromQueue(const QString& uuid) {
    const Recording* r = findQueued(uuid);
    // A row being uploaded cannot be taken out, and removal needs the queue-upload permission.
    if (!r || r->syncStatus == SyncStatusWords::uploading || !deps_.repository ||
        !has(AppPermission::recordingsQueueUpload)) {
        return;
    }
    // The task gets a QPointer and its own copies of the repository and list, so it can finish
    // after the screen is gone.
    startAction(removeQueued(this, deps_.repository, deps_.recordings, uuid));
}

QCoro::Task<> SyncViewModel::removeQueued(QPointer<SyncViewModel> self,
                                          std::shared_ptr<RecordingRepository> repository,
                                          QPointer<RecentRecordings> recordings, QString uuid) {
    std::exception_ptr failure;
    try {
        const QStringList uuids{uuid};
        // localOnly takes the row out of the queue, since rebuild queues only pending, uploading
        // and failed rows.
        co_await repository->updateSyncStatus(uuids, SyncStatusWords::localOnly);
    } catch (...) {
        failure = std::current_exception();
    }
    // Read again even when the screen was left meanwhile.
    if (recordings) {
        recordings->invalidate();
    }
    // The notice is only shown when the screen still exists.
    if (!self) {
        co_return;
    }
    emit self->noticeRequested(failure ? kFailedPrefix + ::errorText(failure)
                                       : QStringLiteral("นำรายการออกจากคิวแล้ว"));
}

bool SyncViewModel::requestDelete(const QStringList& uuids) {
    return !uuids.isEmpty() && has(AppPermission::syncRemoteDelete);
}

void SyncViewModel::confirmDelete(const QStringList& uuids) {
    std::vector<Recording> recordings;
    for (const QString& uuid : uuids) {
        if (const Recording* r = findUploaded(uuid)) {
            recordings.push_back(*r);
        }
    }
    if (recordings.empty() || !deps_.controller) {
        return;
    }
    startAction(deleteAll(this, deps_.controller, std::move(recordings)));
}

QCoro::Task<> SyncViewModel::deleteAll(QPointer<SyncViewModel> self,
                                       QPointer<SyncController> controller,
                                       std::vector<Recording> recordings) {
    // Recordings are removed one at a time in order; one failure does not stop the rest, but a
    // vanished controller ends the loop.
    for (const Recording& recording : recordings) {
        if (!controller) {
            break;
        }
        std::exception_ptr failure;
        try {
            // Both making and awaiting the task sit inside try, so a throw from either is caught
            // for this recording alone.
            auto removal = controller->deleteRemote(recording);
            co_await std::move(removal);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && self) {
            emit self->noticeRequested(QStringLiteral("ลบ ") +
                                       shownTrackingNumber(recording.trackingNumber) +
                                       QStringLiteral(" ไม่สำเร็จ: ") + ::errorText(failure));
        }
    }
    // The selection is cleared after the whole run, failures included.
    if (self) {
        self->view_.clearSelection();
        self->uploaded_->refreshAll({SyncCardModel::SelectedRole});
        emit self->selectionChanged();
    }
}

void SyncViewModel::openLink(const QString& uuid) {
    const Recording* r = findUploaded(uuid);
    if (!r || !deps_.opener) {
        return;
    }
    const QString link = linkOf(*r);
    // Links come from Google's replies: only https ones are handed to the desktop.
    if (!isHttps(link)) {
        return;
    }
    try {
        // A failure to open is shown as a notice instead of reaching the caller.
        deps_.opener->open(link);
    } catch (...) {
        emit noticeRequested(kFailedPrefix + ::errorText(std::current_exception()));
    }
}

void SyncViewModel::shareLink(const QString& uuid) {
    const Recording* r = findUploaded(uuid);
    // No link means nothing is copied and no notice appears.
    if (!r || !deps_.opener || linkOf(*r).isEmpty()) {
        return;
    }
    // This platform has no share sheet: the link is put on the clipboard to share.
    deps_.opener->copyToClipboard(linkOf(*r));
    emit noticeRequested(QStringLiteral("คัดลอกลิงก์ไว้สำหรับแชร์แล้ว"));
}

void SyncViewModel::copyLink(const QString& uuid) {
    const Recording* r = findUploaded(uuid);
    if (!r || !deps_.opener || linkOf(*r).isEmpty()) {
        return;
    }
    deps_.opener->copyToClipboard(linkOf(*r));
    emit noticeRequested(QStringLiteral("คัดลอกลิงก์แล้ว"));
}

void SyncViewModel::openBuyStorage() {
    bool opened = false;
    if (deps_.opener) {
        try {
            // A missing opener and a failed open both lead to the same single notice.
            deps_.opener->open(googleOneStorageUrl);
            opened = true;
        } catch (...) {
        }
    }
    if (!opened) {
        emit noticeRequested(QStringLiteral("ไม่สามารถเปิดหน้า Google One ได้"));
    }
}
