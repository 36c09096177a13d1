/*
 * One dataChanged over every row; none when empty, where index(0) is invalid.
 */
#include "app/in_place_list_model.h"

void InPlaceListModel::refreshAll(const QList<int>& roles) {
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), roles);
    }
}
