#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

// Starts a task from a slot, timer or QML call. Qt's event loop is not exception-safe, so every
// failure of the task ends here: in onError when given, else on the console.
using TaskErrorHandler = std::function<void(std::exception_ptr)>;

void launch(QCoro::Task<> task, TaskErrorHandler onError = {});
