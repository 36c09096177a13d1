#pragma once

#include <QString>

#include <exception>

// What failure reports print as the stack trace. C++ failures carry none, so the report names the
// kind of failure instead.
QString stackTraceText(const std::exception_ptr& failure);
