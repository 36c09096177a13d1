#pragma once

#include <QCoroTask>

class UserRepository {
public:
    virtual ~UserRepository() = default;
    // Creates the built-in administrator when no user list is stored.
    virtual QCoro::Task<> initialize() = 0;
};
