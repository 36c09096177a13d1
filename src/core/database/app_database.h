#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class AppLogger;

// The recordings database. Created at start-up, opened by initialize().
class AppDatabase {
public:
    explicit AppDatabase(std::shared_ptr<AppLogger> logger);
    virtual ~AppDatabase();

    virtual QCoro::Task<> initialize();

protected:
    std::shared_ptr<AppLogger> logger_;
};
