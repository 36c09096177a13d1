#pragma once

#include "features/recordings/domain/recording.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What a screen's list of recordings shows and which of them the user picked: the rows that the
// search (and the screen's own filters) let through, the page of them shown, and the selection,
// which is kept by uuid across searches, pages and newly read lists. Rows are named by their
// index in the list the screen passes in.
class RecordingListView {
public:
    explicit RecordingListView(int pageSize);

    // The search as typed. It matches, trimmed and with case ignored, anywhere in the tracking
    // number or the order number.
    const QString& searchText() const { return searchText_; }
    // Goes back to page 1; false when the text is the same.
    bool setSearchText(const QString& text);

    // Filters `rows` again by the search and `keep` (the screen's own filters; none lets every
    // row through). A search that only grew longer reads just the last result again, so
    // forgetResult() must come first whenever the rows or the screen's filters changed.
    void refilter(const std::vector<Recording>& rows,
                  const std::function<bool(int row)>& keep = {});
    void forgetResult() { narrowable_ = false; }
    // Sets the rows that pass without filtering (the newest rows before the whole list is read).
    void passRows(std::vector<int> rows);
    const std::vector<int>& passed() const { return passed_; }
    int passedCount() const { return static_cast<int>(passed_.size()); }

    int pageSize() const { return pageSize_; }
    // Goes back to page 1.
    void setPageSize(int size);
    // The page asked for, which the shown one clamps to the pages there are.
    int storedPage() const { return storedPage_; }
    void setStoredPage(int page) { storedPage_ = page; }
    // At least 1, even when nothing passes.
    int pageCount() const;
    int currentPage() const;
    // The pages a step back and a step on go to, from the page shown.
    int previousPage() const;
    int nextPage() const;
    // The rows of the page shown.
    std::vector<int> pageRows() const;

    bool isSelected(const QString& uuid) const { return selected_.contains(uuid); }
    bool anySelected() const { return !selected_.isEmpty(); }
    // Every uuid picked, shown or not, and even one no longer listed.
    int selectedCount() const { return static_cast<int>(selected_.size()); }
    void setSelected(const QString& uuid, bool selected);
    void setSelected(const std::vector<Recording>& rows, const std::vector<int>& which,
                     bool selected);
    // Whether each of `which` is picked; false for none.
    bool allSelected(const std::vector<Recording>& rows, const std::vector<int>& which) const;
    int countSelected(const std::vector<Recording>& rows, const std::vector<int>& which) const;
    // The picked recordings of `rows`, in its order.
    QStringList selectedUuids(const std::vector<Recording>& rows) const;
    void clearSelection() { selected_.clear(); }

    // Page 1, no search and no selection.
    void reset();

private:
    QString searchText_;
    std::vector<int> passed_;
    // The last result may be narrowed by a longer query instead of filtering all again.
    bool narrowable_ = false;
    QString lastQuery_;
    int pageSize_;
    int storedPage_ = 1;
    QSet<QString> selected_;
};
