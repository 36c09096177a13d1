/*
 * Keeps one screen's search, its filtered result, paging and selection for a list of recordings
 * named by row index. refilter() builds passed_ from the search and the screen's keep function, or
 * narrows the previous result when the new query contains the old one; passRows() sets a result
 * directly, which can never be narrowed. Paging reads passed_ and clamps the stored page to the
 * pages that exist. Selection is a set of uuids, independent of passed_, so it survives searches
 * and new lists.
 */
#include "features/recordings/presentation/recording_list_view.h"
#include "features/recordings/domain/tracking_number_label.h"

#include <QStringMatcher>

#include <algorithm>

RecordingListView::RecordingListView(int pageSize)
    : pageSize_(pageSize) {}

// Does not filter; the caller runs refilter() afterwards to apply the new text.
bool RecordingListView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return false;
    }
    searchText_ = text;
    storedPage_ = 1;
    return true;
}

void RecordingListView::refilter(const std::vector<Recording>& rows,
                                 const std::function<bool(int row)>& keep) {
    const QString query = searchText_.trimmed().toLower();
    // Typing on narrows the last result: only what passed before can pass now.
    const bool narrowing = narrowable_ && query.contains(lastQuery_);
    std::vector<int> candidates;
    if (narrowing) {
        // Moves the old result into candidates without copying it.
        candidates.swap(passed_);
    }
    passed_.clear();
    // Case is ignored while matching, so no lower-case copy of 100000 numbers is needed.
    const QStringMatcher matcher(query, Qt::CaseInsensitive);
    const auto count = static_cast<int>(narrowing ? candidates.size() : rows.size());
    passed_.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        const int i = narrowing ? candidates[static_cast<std::size_t>(n)] : n;
        const Recording& r = rows[static_cast<std::size_t>(i)];
        // A lost number is found by the label it is shown with.
        const QString& tracking =
            r.trackingNumber.isEmpty() ? kUnknownTrackingNumberText : r.trackingNumber;
        // An empty query passes every row; the order number is only searched when it is present.
        if (!query.isEmpty() && matcher.indexIn(tracking) < 0 &&
            !(r.orderNumber && matcher.indexIn(*r.orderNumber) >= 0)) {
            continue;
        }
        // keep receives the index into rows, not the position among candidates.
        if (keep && !keep(i)) {
            continue;
        }
        passed_.push_back(i);
    }
    // Stored trimmed and lower-cased, the same form the next query is compared in.
    lastQuery_ = query;
    narrowable_ = true;
}

void RecordingListView::passRows(std::vector<int> rows) {
    passed_ = std::move(rows);
    // A result set from outside has no query behind it, so the next refilter scans all rows.
    narrowable_ = false;
}

void RecordingListView::setPageSize(int size) {
    pageSize_ = size;
    storedPage_ = 1;
}

int RecordingListView::pageCount() const {
    const int count = passedCount();
    // Example: 25 rows at 10 a page gives (25 + 9) / 10 = 3 pages; 0 rows still gives 1.
    return count == 0 ? 1 : (count + pageSize_ - 1) / pageSize_;
}

int RecordingListView::currentPage() const {
    // storedPage_ stays as asked: page 5 shows as 3 while only 3 pages exist, and returns to 5 if
    // the result grows again.
    return std::clamp(storedPage_, 1, pageCount());
}

int RecordingListView::previousPage() const {
    return std::max(1, currentPage() - 1);
}

int RecordingListView::nextPage() const {
    return std::min(pageCount(), currentPage() + 1);
}

std::vector<int> RecordingListView::pageRows() const {
    std::vector<int> rows;
    // Example: page 3 of 25 rows at 10 a page starts at position 20 and yields the last 5 indices.
    const std::size_t first = static_cast<std::size_t>(currentPage() - 1) * pageSize_;
    for (std::size_t i = first; i < passed_.size() && rows.size() < std::size_t(pageSize_); ++i) {
        rows.push_back(passed_[i]);
    }
    return rows;
}

void RecordingListView::setSelected(const QString& uuid, bool selected) {
    if (selected) {
        selected_.insert(uuid);
    } else {
        selected_.remove(uuid);
    }
}

void RecordingListView::setSelected(const std::vector<Recording>& rows,
                                    const std::vector<int>& which, bool selected) {
    for (int i : which) {
        setSelected(rows[static_cast<std::size_t>(i)].uuid, selected);
    }
}

bool RecordingListView::allSelected(const std::vector<Recording>& rows,
                                    const std::vector<int>& which) const {
    return !which.empty() && countSelected(rows, which) == static_cast<int>(which.size());
}

int RecordingListView::countSelected(const std::vector<Recording>& rows,
                                     const std::vector<int>& which) const {
    return static_cast<int>(std::count_if(which.begin(), which.end(), [&](int i) {
        return selected_.contains(rows[static_cast<std::size_t>(i)].uuid);
    }));
}

QStringList RecordingListView::selectedUuids(const std::vector<Recording>& rows) const {
    QStringList uuids;
    // With nothing picked the scan of a possibly large list is skipped.
    if (selected_.isEmpty()) {
        return uuids;
    }
    // Walking rows keeps the list's order and leaves out picked uuids that are no longer listed.
    for (const Recording& r : rows) {
        if (selected_.contains(r.uuid)) {
            uuids << r.uuid;
        }
    }
    return uuids;
}

void RecordingListView::reset() {
    storedPage_ = 1;
    searchText_.clear();
    selected_.clear();
    // The page size stays as it was, and passed_ is kept; only narrowing is turned off, so the
    // next refilter scans every row.
    narrowable_ = false;
}
