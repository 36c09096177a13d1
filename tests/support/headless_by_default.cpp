// Every test program runs headless unless told otherwise, as ctest runs it: started by hand (the
// README's screenshot commands, a single test function) on a machine without a display it would
// otherwise abort, and on a desktop it would draw with another renderer than the one the tests
// and their pictures are made with. QT_QPA_PLATFORM or QT_QUICK_BACKEND set in the environment
// still choose.

#include <QByteArray>
#include <QtGlobal>

namespace {

[[maybe_unused]] const bool headlessByDefault = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
    }
    return true;
}();

} // namespace
