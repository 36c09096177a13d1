/*
 * Since no stack trace is recorded, names the dynamic type of a std::exception failure instead,
 * demangled when possible; other failures get a fixed text.
 */
#include "core/errors/stack_trace_text.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

QString stackTraceText(const std::exception_ptr& failure) {
    const char* mangled = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        mangled = typeid(e).name();
    } catch (...) {
    }
    if (mangled == nullptr) {
        return QStringLiteral("(no stack trace recorded)");
    }
    int status = 0;
    // The demangler allocates its result with malloc, and freeing nullptr after a failed demangle
    // does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString type = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return QStringLiteral("(no stack trace recorded; error type %1)").arg(type);
}
