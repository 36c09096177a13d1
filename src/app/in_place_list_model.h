#pragma once

#include <QAbstractListModel>

#include <algorithm>

// A list model whose rows are filled again in place rather than made again: making a card costs
// far more than filling it, and a list may be read anew every few hundred milliseconds.
class InPlaceListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Every row's data changed: the given roles only, or all of them when none are given (a
    // ticked box need not have every card read its texts and times again).
    void refreshAll(const QList<int>& roles = {});

protected:
    // `assign` puts `after` rows in place of the rows there are; the rows kept are told changed,
    // the others removed or added.
    template <class Assign>
    void replaceRows(int after, Assign assign) {
        const int before = rowCount();
        if (after < before) {
            beginRemoveRows({}, after, before - 1);
            assign();
            endRemoveRows();
        } else if (after > before) {
            beginInsertRows({}, before, after - 1);
            assign();
            endInsertRows();
        } else {
            assign();
        }
        const int kept = std::min(before, after);
        if (kept > 0) {
            emit dataChanged(index(0), index(kept - 1));
        }
    }
};
