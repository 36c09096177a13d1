#include "core/database/app_database.h"

#include "core/logging/app_logger.h"

AppDatabase::AppDatabase(std::shared_ptr<AppLogger> logger)
    : logger_(std::move(logger)) {}

AppDatabase::~AppDatabase() = default;

// The schema and its worker thread join here with the recordings index.
QCoro::Task<> AppDatabase::initialize() {
    co_return;
}
