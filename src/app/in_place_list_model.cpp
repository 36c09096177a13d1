#include "app/in_place_list_model.h"

void InPlaceListModel::refreshAll() {
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}
