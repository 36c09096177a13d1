/*
 * Backs the recordings screen. It follows the shared recent-recordings list and the compression
 * jobs, filters and pages that list through view_, and shows the current page through
 * RecordingsPageModel, which reads its rows back from this view model through pageRows_. While
 * only the newest rows are held (partial_), only an unfiltered first page is shown, the total
 * reads 0 and there are no page buttons. Actions check permissions, look recordings up by uuid
 * through an index that is built lazily, and run as coroutines. These coroutines hold a QPointer,
 * so notices and navigation go out only while the view model still exists.
 */
#include "features/recordings/presentation/recordings_view_model.h"
#include "features/recordings/domain/tracking_number_label.h"

#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/process/process_error.h"
#include "core/providers/app_container.h"
#include "features/auth/domain/auth_state.h"
#include "features/compression/presentation/compression_controller.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/recording_file_service.h"
#include "features/recordings/data/recording_repository.h"
#include "features/recordings/data/system_opener.h"
#include "features/recordings/presentation/recordings_action_texts.h"
#include "features/recordings/presentation/recordings_format.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Shown by allowed() when the signed-in user lacks the permission an action needs.
const QString kRefused = QStringLiteral("คุณไม่มีสิทธิ์ใช้งานฟังก์ชันนี้");
// Put in front of any failure that runGuarded or openGuarded catch as a general exception.
const QString kFailedPrefix = QStringLiteral("ดำเนินการไม่สำเร็จ: ");
// Separator between the parts of a card's detail and job lines.
const QString kDot = QStringLiteral("  •  ");
const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

} // namespace

// ---------------------------------------------------------------------------------------------
// The page's cards

RecordingsPageModel::RecordingsPageModel(RecordingsViewModel* owner)
    : InPlaceListModel(owner)
    , owner_(owner) {}

// Only the root has rows. The count is the size of the owner's pageRows_, which changes only
// through replaceRows.
int RecordingsPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : owner_->rowsOnPage();
}

QVariant RecordingsPageModel::data(const QModelIndex& index, int role) const {
    // recordingOnPage checks the row against the page, so a row outside the page gives null and an
    // empty variant.
    const Recording* recording = owner_->recordingOnPage(index.row());
    if (!index.isValid() || !recording) {
        return {};
    }
    return owner_->pageData(*recording, role);
}

QHash<int, QByteArray> RecordingsPageModel::roleNames() const {
    return {
        {UuidRole, "uuid"},
        {TrackingNumberRole, "trackingNumber"},
        {DetailsRole, "details"},
        {WeightRole, "weight"},
        {LocalPathRole, "localPath"},
        {CompressedRole, "compressedLine"},
        {SelectedRole, "selected"},
        {ReturnedRole, "isReturnedProduct"},
        {SyncStatusRole, "syncStatus"},
        {SyncTipRole, "syncTip"},
        {IsCompressedRole, "isCompressed"},
        {JobStatusRole, "jobStatus"},
        {JobProgressRole, "jobProgress"},
        {JobTextRole, "jobText"},
        {JobErrorRole, "jobError"},
    };
}

// The count is read before rows is moved into pageRows_ inside the callback, since rows may be
// empty after the move.
void RecordingsPageModel::replaceRows(std::vector<int> rows) {
    const int after = static_cast<int>(rows.size());
    InPlaceListModel::replaceRows(after, [&] { owner_->pageRows_ = std::move(rows); });
}

// ---------------------------------------------------------------------------------------------
// The view model

RecordingsViewModel::RecordingsViewModel(QObject* parent)
    : ScreenViewModel(parent)
    , page_(new RecordingsPageModel(this)) {}

// Delegates first so that page_ exists before setDependencies runs followList and refilter, which
// write into it.
RecordingsViewModel::RecordingsViewModel(RecordingsScreenDependencies dependencies, QObject* parent)
    : RecordingsViewModel(parent) {
    setDependencies(std::move(dependencies));
}

RecordingsViewModel::~RecordingsViewModel() = default;

// Wires the live app objects. The clock reads the current local time and feeds the day picker's
// range.
void RecordingsViewModel::useContainer(AppContainer* app, SignIn signIn) {
    setDependencies(RecordingsScreenDependencies{
        .recordings = &app->recentRecordings(),
        .compression = &app->compressionController(),
        .authNotifier = signIn.notifier,
        .authState = std::move(signIn.state),
        .files = app->recordingFileService(),
        .repository = app->recordingRepository(),
        .clipboard = app->systemOpener(),
        .clock = [] { return QDateTime::currentDateTime(); },
    });
}

void RecordingsViewModel::setDependencies(RecordingsScreenDependencies dependencies) {
    followAnew(dependencies.authNotifier);
    deps_ = std::move(dependencies);
    if (deps_.recordings) {
        follow(connect(deps_.recordings, &RecentRecordings::stateChanged, this,
                       &RecordingsViewModel::followList));
    }
    if (deps_.compression) {
        follow(connect(deps_.compression, &CompressionController::stateChanged, this,
                       &RecordingsViewModel::followJobs));
    }
    // Pulls the current list and job state at once, so the screen fills without waiting for the
    // next stateChanged.
    followList();
    followJobs();
    emit permissionsChanged();
}

bool RecordingsViewModel::has(AppPermission permission) const {
    // With no authState getter, every permission counts as missing.
    return deps_.authState && deps_.authState().has(permission);
}

bool RecordingsViewModel::allowed(AppPermission permission) {
    if (has(permission)) {
        return true;
    }
    // Unlike has(), a refusal here tells the shop through a notice.
    emit noticeRequested(kRefused);
    return false;
}

bool RecordingsViewModel::loading() const {
    // Loading shows only while no list is held, whether the whole list or the newest rows.
    return deps_.recordings && deps_.recordings->state().isLoading && !list_;
}

QString RecordingsViewModel::loadError() const {
    if (!deps_.recordings || !deps_.recordings->state().error) {
        return {};
    }
    return errorText(deps_.recordings->state().error);
}

int RecordingsViewModel::totalCount() const {
    // While only the newest rows are held, the real total is unknown and reads 0.
    return list_ && !partial_ ? static_cast<int>(list_->size()) : 0;
}

void RecordingsViewModel::followList() {
    SharedRecordingList next;
    bool partial = false;
    if (deps_.recordings) {
        const RecentRecordingsState& state = deps_.recordings->state();
        next = state.recordings;
        // No newest rows means no recordings at all: that is left to the whole list, so that
        // the empty state does not follow a moment of toolbars.
        if (!next && state.newest && !state.newest->empty() && !state.error) {
            next = state.newest;
            partial = true;
        }
    }
    // Only a different list, or a switch between the newest rows and the whole list, drops the
    // caches. days_, indexByUuid_ and the view's remembered result all refer to positions in the
    // old list. listChanged goes out every time anyway.
    if (next != list_ || partial != partial_) {
        list_ = next;
        partial_ = partial;
        days_.clear();
        indexByUuid_.clear();
        indexed_ = false;
        view_.forgetResult();
        refilter();
    }
    emit listChanged();
}

void RecordingsViewModel::followJobs() {
    // Job state feeds every card's job roles, so every row is refreshed.
    page_->refreshAll();
    emit jobsChanged();
}

void RecordingsViewModel::refilter() {
    if (partial_) {
        // The newest rows are the first page only while nothing is filtered out and the first
        // page is asked for; anything else waits for the whole list.
        const bool unfiltered = view_.searchText().trimmed().isEmpty() &&
                                !selectedDate_.isValid() && !returnedOnly_ && !compressedOnly_ &&
                                view_.storedPage() == 1;
        // With 30 newest rows and a page size of 50, rows 0 to 29 are shown. With any search text,
        // date or toggle, or on page 2, nothing is shown until the whole list arrives.
        const std::size_t shown =
            unfiltered ? std::min(list_->size(), std::size_t(view_.pageSize())) : 0;
        std::vector<int> rows;
        for (std::size_t i = 0; i < shown; ++i) {
            rows.push_back(static_cast<int>(i));
        }
        view_.passRows(std::move(rows));
        repage();
        return;
    }
    // No list at all gives an empty page.
    if (!list_) {
        view_.passRows({});
        repage();
        return;
    }
    // days_ was cleared when the list changed, so a size mismatch means it is not yet built for
    // this list. Afterwards days_[i] is the local day of (*list_)[i].
    if (selectedDate_.isValid() && days_.size() != list_->size()) {
        // Converting every start time to a local day is slow, so it is done only once a day is
        // chosen.
        days_.reserve(list_->size());
        for (const Recording& r : *list_) {
            days_.push_back(r.startedAt.date());
        }
    }
    // The day, returned and compressed filters are applied here. Each i is a position in *list_,
    // which is also the position in days_.
    view_.refilter(*list_, [this](int i) {
        const Recording& r = (*list_)[static_cast<std::size_t>(i)];
        if (selectedDate_.isValid() && days_[static_cast<std::size_t>(i)] != selectedDate_) {
            return false;
        }
        if (returnedOnly_ && !r.isReturnedProduct) {
            return false;
        }
        return !compressedOnly_ || r.compressionStatus == CompressionStatusWords::compressed;
    });
    repage();
}

int RecordingsViewModel::pageCount() const {
    return view_.pageCount();
}

int RecordingsViewModel::currentPage() const {
    return view_.currentPage();
}

void RecordingsViewModel::repage() {
    // Selection is signalled as well, because "all on page selected" depends on the new pageRows_.
    page_->replaceRows(view_.pageRows());
    emit viewChanged();
    emit selectionChanged();
}

QVariantList RecordingsViewModel::visiblePages() const {
    QVariantList pages;
    if (partial_) {
        return pages;
    }
    for (int page : RecordingsFormat::visiblePages(currentPage(), pageCount())) {
        pages << page;
    }
    return pages;
}

void RecordingsViewModel::setPageSize(int size) {
    // Only 50, 100 and 200 are accepted. Any other size is ignored without a signal.
    if (size != 50 && size != 100 && size != 200) {
        return;
    }
    view_.setPageSize(size);
    // With only the newest rows, the rows shown depend on the page size and page, so the filter
    // runs again. With the whole list, a repage is enough.
    if (partial_) {
        refilter();
    } else {
        repage();
    }
    emit newPageShown();
}

void RecordingsViewModel::setSearchText(const QString& text) {
    // The filter runs again only when setSearchText reports a change.
    if (view_.setSearchText(text)) {
        refilter();
        emit newPageShown();
    }
}

void RecordingsViewModel::setReturnedOnly(bool on) {
    // The remembered result is dropped before the toggle changes, and the page goes back to 1 so
    // that the first filtered rows are shown.
    view_.forgetResult();
    returnedOnly_ = on;
    view_.setStoredPage(1);
    refilter();
    emit newPageShown();
}

void RecordingsViewModel::setCompressedOnly(bool on) {
    view_.forgetResult();
    compressedOnly_ = on;
    view_.setStoredPage(1);
    refilter();
    emit newPageShown();
}

QString RecordingsViewModel::selectedDateText() const {
    return selectedDate_.isValid() ? selectedDate_.toString(QStringLiteral("dd/MM/yyyy"))
                                   : QStringLiteral("เลือกวันที่");
}

void RecordingsViewModel::setPage(int page) {
    view_.setStoredPage(page);
    if (partial_) {
        refilter();
    } else {
        repage();
    }
    emit newPageShown();
}

// Previous and next start from the page shown, which may be lower than the stored one.
void RecordingsViewModel::previousPage() {
    setPage(view_.previousPage());
}

void RecordingsViewModel::nextPage() {
    setPage(view_.nextPage());
}

void RecordingsViewModel::selectDate(QDate day) {
    view_.forgetResult();
    // An invalid day leaves the date filter as it was. clearDate is the only way to drop a chosen
    // day.
    if (!day.isValid()) {
        return;
    }
    selectedDate_ = day;
    view_.setStoredPage(1);
    refilter();
    emit newPageShown();
}

void RecordingsViewModel::clearDate() {
    view_.forgetResult();
    selectedDate_ = QDate();
    view_.setStoredPage(1);
    refilter();
    emit newPageShown();
}

QDate RecordingsViewModel::pickerStartDate() const {
    return DayPickerRange::startDate(selectedDate_, deps_.clock);
}

QDate RecordingsViewModel::latestDate() const {
    return DayPickerRange::latestDate(deps_.clock);
}

void RecordingsViewModel::setSelected(const QString& uuid, bool selected) {
    view_.setSelected(uuid, selected);
    // Only the selected role is refreshed, since selection changes no other part of a card.
    page_->refreshAll({RecordingsPageModel::SelectedRole});
    emit selectionChanged();
}

bool RecordingsViewModel::allOnPageSelected() const {
    // pageRows_ holds positions in *list_, which is why both are needed.
    return list_ && view_.allSelected(*list_, pageRows_);
}

void RecordingsViewModel::setAllOnPageSelected(bool selected) {
    if (list_) {
        view_.setSelected(*list_, pageRows_, selected);
    }
    page_->refreshAll({RecordingsPageModel::SelectedRole});
    emit selectionChanged();
}

QStringList RecordingsViewModel::selectedUuids() const {
    return list_ ? view_.selectedUuids(*list_) : QStringList();
}

bool RecordingsViewModel::anyCompressing() const {
    if (!deps_.compression) {
        return false;
    }
    const CompressionJobMap& jobs = deps_.compression->state();
    // True when at least one job reports that it is compressing.
    return std::any_of(jobs.cbegin(), jobs.cend(), [](const CompressionJobState& job) {
        return job.status == CompressionStatusWords::compressing;
    });
}

const Recording* RecordingsViewModel::find(const QString& uuid) const {
    // Made on the first action rather than with every list read.
    if (!indexed_ && list_) {
        indexByUuid_.reserve(static_cast<qsizetype>(list_->size()));
        int index = 0;
        for (const Recording& r : *list_) {
            indexByUuid_.insert(r.uuid, index++);
        }
        indexed_ = true;
    }
    const auto it = indexByUuid_.constFind(uuid);
    if (it == indexByUuid_.cend() || !list_) {
        return nullptr;
    }
    // The pointer lives only until list_ is replaced.
    return &(*list_)[static_cast<std::size_t>(*it)];
}

std::vector<Recording> RecordingsViewModel::recordingsOf(const QStringList& uuids) const {
    std::vector<Recording> recordings;
    // Unknown uuids are skipped without notice, so the result may be shorter than uuids or empty.
    // The request checks rely on that emptiness.
    for (const QString& uuid : uuids) {
        if (const Recording* r = find(uuid)) {
            recordings.push_back(*r);
        }
    }
    return recordings;
}

QString RecordingsViewModel::cardPath(const Recording& recording) const {
    // In the compressed-only view, a card acts on the compressed file when its path is known, and
    // on the original file otherwise.
    if (compressedOnly_ && recording.compressedPath) {
        return *recording.compressedPath;
    }
    return recording.localPath;
}

const Recording* RecordingsViewModel::recordingOnPage(int row) const {
    if (row < 0 || row >= rowsOnPage()) {
        return nullptr;
    }
    // The row is checked above, and the value in pageRows_ is a position in *list_.
    return &(*list_)[static_cast<std::size_t>(pageRows_[static_cast<std::size_t>(row)])];
}

int RecordingsViewModel::rowsOnPage() const {
    return static_cast<int>(pageRows_.size());
}

QVariant RecordingsViewModel::pageData(const Recording& r, int role) const {
    using Role = RecordingsPageModel::Role;
    // The job is looked up once per call and used only by the job roles.
    std::optional<CompressionJobState> job;
    if (deps_.compression) {
        const auto it = deps_.compression->state().constFind(r.uuid);
        if (it != deps_.compression->state().cend()) {
            job = *it;
        }
    }
    switch (role) {
    case Role::UuidRole:
        return r.uuid;
    case Role::TrackingNumberRole:
        return shownTrackingNumber(r.trackingNumber);
    case Role::DetailsRole: {
        QString text = r.startedAt.toString(kDateTimeFormat) + kDot +
                       RecordingsFormat::duration(r.durationSeconds) + kDot +
                       RecordingsFormat::bytes(r.fileSize);
        if (r.orderNumber) {
            text += kDot + QStringLiteral("Order: ") + *r.orderNumber;
        }
        return text;
    }
    case Role::WeightRole:
        if (!r.weightValue) {
            return QString();
        }
        // A weight of 1.5 with no unit reads "1.500 kg", and "-" stands in the time when no
        // measured time is set.
        return QStringLiteral("น้ำหนัก: ") + QString::number(*r.weightValue, 'f', 3) +
               QLatin1Char(' ') + r.weightUnit.value_or(QStringLiteral("kg")) +
               QStringLiteral("  •  อ่านเมื่อ ") +
               (r.weightMeasuredAt ? r.weightMeasuredAt->toString(QStringLiteral("HH:mm:ss"))
                                   : QStringLiteral("-"));
    case Role::LocalPathRole:
        return r.localPath;
    case Role::CompressedRole:
        // Shown only when the status is compressed and the path is known. A missing size formats
        // as "0.0 KB".
        if (r.compressionStatus != CompressionStatusWords::compressed || !r.compressedPath) {
            return QString();
        }
        return QStringLiteral("บีบอัดแล้ว: ") + *r.compressedPath + kDot +
               RecordingsFormat::bytes(r.compressedSize.value_or(0));
    case Role::SelectedRole:
        return view_.isSelected(r.uuid);
    case Role::ReturnedRole:
        return r.isReturnedProduct;
    case Role::SyncStatusRole:
        return r.syncStatus;
    case Role::SyncTipRole:
        if (r.syncStatus == SyncStatusWords::localOnly) {
            return QStringLiteral("เปิดโฟลเดอร์ที่เก็บไฟล์");
        }
        if (r.syncStatus == SyncStatusWords::failed) {
            return r.syncError && !r.syncError->trimmed().isEmpty()
                       ? QStringLiteral("อัปโหลดไม่สำเร็จ: ") + *r.syncError
                       : QStringLiteral("อัปโหลดไม่สำเร็จ");
        }
        // Any other status shows the status word itself.
        return r.syncStatus;
    case Role::IsCompressedRole:
        return r.compressionStatus == CompressionStatusWords::compressed;
    case Role::JobStatusRole:
        return job ? job->status : QString();
    case Role::JobProgressRole:
        return job ? job->progress : 0.0;
    case Role::JobTextRole: {
        if (!job || job->status != CompressionStatusWords::compressing) {
            return QString();
        }
        QString text = QStringLiteral("บีบอัดไฟล์ ") +
                       QString::number(std::round(job->progress * 100), 'f', 0) + QLatin1Char('%');
        if (job->remaining) {
            text += QStringLiteral("  •  เหลือประมาณ ") +
                    RecordingsFormat::duration(job->remaining->count() / 1000);
        }
        return text;
    }
    case Role::JobErrorRole:
        // Only an ended job with an error text shows anything. A failed job gets the failure
        // prefix, and any other status shows the text alone.
        if (!job || job->status == CompressionStatusWords::compressing || !job->error) {
            return QString();
        }
        // A job that ended "none" with a text kept the video uncompressed on purpose.
        return job->status == CompressionStatusWords::failed
                   ? QStringLiteral("บีบอัดไม่สำเร็จ: ") + *job->error
                   : *job->error;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

QCoro::Task<> RecordingsViewModel::runGuarded(QPointer<RecordingsViewModel> self,
                                              std::function<QCoro::Task<>()> action,
                                              QString successNotice) {
    // Any exception becomes one failure notice. self is checked after the await because the view
    // model may have been destroyed meanwhile.
    try {
        co_await action();
    } catch (...) {
        if (self) {
            emit self->noticeRequested(kFailedPrefix + actionFailureText(std::current_exception()));
        }
        co_return;
    }
    // An empty success notice means that success stays silent.
    if (self && !successNotice.isEmpty()) {
        emit self->noticeRequested(successNotice);
    }
}

QCoro::Task<> RecordingsViewModel::openGuarded(QPointer<RecordingsViewModel> self,
                                               std::function<QCoro::Task<>()> action,
                                               OpenedItem item, QString path,
                                               QString successNotice) {
    try {
        co_await action();
    } catch (const ProcessError& error) {
        // The desktop had no program for it: the path is what the shop can still use.
        if (!self) {
            co_return;
        }
        // A sharedFolder failure is reported as copied without copying anything here. For video
        // and folder, the path is copied only with the copy-path permission and a clipboard.
        PathCopied copied = item == OpenedItem::sharedFolder ? PathCopied::yes : PathCopied::no;
        if (copied == PathCopied::no && self->has(AppPermission::recordingsCopyPath) &&
            self->deps_.clipboard) {
            self->deps_.clipboard->copyToClipboard(path);
            copied = PathCopied::yes;
        }
        // The ProcessError's message becomes the opener words at the end of the notice.
        emit self->noticeRequested(openFailureText(item, path, copied, error.message()));
        co_return;
    } catch (...) {
        if (self) {
            emit self->noticeRequested(kFailedPrefix + actionFailureText(std::current_exception()));
        }
        co_return;
    }
    if (self && !successNotice.isEmpty()) {
        emit self->noticeRequested(successNotice);
    }
}

void RecordingsViewModel::play(const QString& uuid) {
    const Recording* r = find(uuid);
    // With no recording or no file service, nothing happens and no notice is given.
    if (!r || !deps_.files) {
        return;
    }
    // The file service and path are captured by value, so the action never reaches through this
    // after the view model is gone.
    auto files = deps_.files;
    const QString path = cardPath(*r);
    startAction(openGuarded(this, [files, path] { return files->play(path); }, OpenedItem::video,
                            path, {}));
}

void RecordingsViewModel::reveal(const QString& uuid) {
    const Recording* r = find(uuid);
    if (!r || !deps_.files) {
        return;
    }
    auto files = deps_.files;
    const QString path = r->localPath;
    // reveal opens the folder of localPath, not cardPath. The failure notice names that folder,
    // e.g. "/v/a.mp4" gives "/v".
    startAction(openGuarded(this, [files, path] { return files->openFolder(path); },
                            OpenedItem::folder, QFileInfo(path).path(), {}));
}

void RecordingsViewModel::share(const QString& uuid) {
    const Recording* r = find(uuid);
    if (!r || !deps_.files) {
        return;
    }
    auto files = deps_.files;
    const QString path = cardPath(*r);
    startAction(openGuarded(
        this, [files, path] { return files->share(path); }, OpenedItem::sharedFolder, path,
        kSharedByPathNotice));
}

void RecordingsViewModel::copyPath(const QString& uuid) {
    const Recording* r = find(uuid);
    // Refusal gives a notice. The success notice still goes out when no clipboard is set.
    if (!r || !allowed(AppPermission::recordingsCopyPath)) {
        return;
    }
    if (deps_.clipboard) {
        deps_.clipboard->copyToClipboard(cardPath(*r));
    }
    emit noticeRequested(QStringLiteral("คัดลอกตำแหน่งไฟล์แล้ว"));
}

bool RecordingsViewModel::requestCompress(const QStringList& uuids) {
    // These checks ask the same thing: whether the user has the permission (a refusal gives a
    // notice) and whether at least one uuid is still known.
    return allowed(AppPermission::recordingsCompress) && !recordingsOf(uuids).empty();
}

bool RecordingsViewModel::requestQueue(const QStringList& uuids) {
    return allowed(AppPermission::recordingsQueueUpload) && !recordingsOf(uuids).empty();
}

bool RecordingsViewModel::requestDelete(const QStringList& uuids) {
    return allowed(AppPermission::recordingsDelete) && !recordingsOf(uuids).empty();
}

QVariantList RecordingsViewModel::compressEntries(const QStringList& uuids) const {
    QVariantList entries;
    for (const Recording& r : recordingsOf(uuids)) {
        QVariantMap entry;
        entry.insert(QStringLiteral("trackingNumber"), shownTrackingNumber(r.trackingNumber));
        entry.insert(QStringLiteral("fileLine"), QStringLiteral("ไฟล์: ") + r.localPath);
        // A width of 1920 with no height reads "1920×0". With no width the resolution reads "-".
        const QString resolution = r.resolutionWidth ? QStringLiteral("%1×%2")
                                                           .arg(*r.resolutionWidth)
                                                           .arg(r.resolutionHeight.value_or(0))
                                                     : QStringLiteral("-");
        entry.insert(QStringLiteral("sizeLine"),
                     QStringLiteral("ขนาด: ") + RecordingsFormat::bytes(r.fileSize) +
                         QStringLiteral("  •  Resolution: ") + resolution);
        entries << entry;
    }
    return entries;
}

void RecordingsViewModel::confirmCompress(const QStringList& uuids) {
    std::vector<Recording> recordings = recordingsOf(uuids);
    if (recordings.empty() || !deps_.compression) {
        return;
    }
    // Not waited for: the batch reports through its jobs.
    launch(deps_.compression->enqueue(std::move(recordings)));
}

void RecordingsViewModel::confirmQueue(const QStringList& uuids, bool compressFirst) {
    std::vector<Recording> recordings = recordingsOf(uuids);
    if (recordings.empty()) {
        return;
    }
    startAction(queue(this, std::move(recordings), compressFirst));
}

QCoro::Task<> RecordingsViewModel::queue(QPointer<RecordingsViewModel> self,
                                         std::vector<Recording> recordings, bool compressFirst) {
    // The list is taken before any await, because self may be gone by the end.
    const QPointer<RecentRecordings> list = self->deps_.recordings;
    if (compressFirst) {
        if (self->deps_.compression) {
            // Compressing first hands the batch, marked for upload, to the compression controller
            // without waiting. Otherwise the rows' sync status is set to pending, and runGuarded
            // turns a failure into a notice.
            launch(self->deps_.compression->enqueue(recordings, QueueForUpload::Yes));
        }
    } else {
        QStringList uuids;
        for (const Recording& r : recordings) {
            uuids << r.uuid;
        }
        auto repository = self->deps_.repository;
        auto update = [repository, uuids]() -> QCoro::Task<> {
            return repository->updateSyncStatus(uuids, SyncStatusWords::pending);
        };
        co_await runGuarded(self, update, QString());
    }
    // Either way the list is invalidated and the screen asks to go to "/sync".
    if (list) {
        list->invalidate();
    }
    if (self) {
        emit self->navigationRequested(QStringLiteral("/sync"));
    }
}

QCoro::Task<bool> RecordingsViewModel::deletePermanently(QPointer<RecordingsViewModel> self,
                                                         Recording recording) {
    // The file service and repository are copied before the first await, so the deletion can
    // finish after the view model is gone.
    auto files = self->deps_.files;
    auto repository = self->deps_.repository;
    // A compression of the recording would go on writing beside a video that is gone and leave
    // its row "compressing": it ends first.
    if (const QPointer<CompressionController> compression = self->deps_.compression) {
        co_await compression->stopFor(recording.uuid);
    }
    try {
        // The files are deleted first and the row is marked deleted after. A file failure skips
        // the marking, so the row stays in the list.
        co_await files->deletePermanently(recording.compressedPath, recording.fileName,
                                          recording.localPath);
        co_await repository->markDeleted(recording.uuid);
    } catch (...) {
        if (self) {
            emit self->noticeRequested(
                deleteFailureText(recording.fileName, std::current_exception()));
        }
        // The notice is already shown, and false lets callers count the failure.
        co_return false;
    }
    co_return true;
}

void RecordingsViewModel::confirmDeleteOne(const QString& uuid) {
    const Recording* r = find(uuid);
    if (!r) {
        return;
    }
    startAction(deleteOne(this, *r));
}

QCoro::Task<> RecordingsViewModel::deleteOne(QPointer<RecordingsViewModel> self,
                                             Recording recording) {
    // The shared list is read again even when the screen was left meanwhile.
    const QPointer<RecentRecordings> recordings = self->deps_.recordings;
    // A failed deletion has given its own notice, so nothing else happens.
    const bool deleted = co_await deletePermanently(self, recording);
    if (!deleted) {
        co_return;
    }
    if (recordings) {
        recordings->invalidate();
    }
    if (!self) {
        co_return;
    }
    // The recording is deselected so that selectedUuids no longer holds a recording that is gone.
    self->setSelected(recording.uuid, false);
    emit self->noticeRequested(QStringLiteral("ลบไฟล์วิดีโอจริงเรียบร้อยแล้ว"));
}

void RecordingsViewModel::confirmDeleteSelected(const QStringList& uuids) {
    std::vector<Recording> recordings = recordingsOf(uuids);
    if (recordings.empty()) {
        return;
    }
    startAction(deleteMany(this, std::move(recordings)));
}

QCoro::Task<> RecordingsViewModel::deleteMany(QPointer<RecordingsViewModel> self,
                                              std::vector<Recording> recordings) {
    // The shared list is read again even when the screen was left meanwhile.
    const QPointer<RecentRecordings> list = self->deps_.recordings;
    int successes = 0;
    int failures = 0;
    for (const Recording& recording : recordings) {
        // The loop stops as soon as the view model is gone, and the remaining recordings are not
        // touched.
        if (!self) {
            break;
        }
        const bool deleted = co_await deletePermanently(self, recording);
        if (deleted) {
            ++successes;
            if (self) {
                self->setSelected(recording.uuid, false);
            }
        } else {
            ++failures;
        }
    }
    // The list is invalidated once after the batch rather than after each deletion.
    if (list) {
        list->invalidate();
    }
    if (!self) {
        co_return;
    }
    // Three deletions that succeed read as 3 deleted. Two that succeed and one that fails read as
    // 2 succeeded and 1 failed.
    emit self->noticeRequested(
        failures == 0
            ? QStringLiteral("ลบไฟล์วิดีโอจริงแล้ว %1 รายการ").arg(successes)
            : QStringLiteral("ลบสำเร็จ %1 รายการ, ไม่สำเร็จ %2 รายการ").arg(successes).arg(failures));
}

void RecordingsViewModel::cancelCompression() {
    if (deps_.compression) {
        deps_.compression->cancel();
    }
}

void RecordingsViewModel::reload() {
    if (deps_.recordings) {
        deps_.recordings->invalidate();
    }
}
