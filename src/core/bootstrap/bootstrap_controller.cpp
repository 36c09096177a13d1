/*
 * Runs start-up attempts for the first view and publishes their state through the changed signal.
 * start() numbers each attempt, copies the shared environment, and points its recoveryProgress and
 * settingsRead callbacks back at the controller. It then launches runAttempt, which awaits
 * AppBootstrap::initialize and reports success or failure. Each callback first checks through a
 * QPointer that the controller still exists. The outcome and progress callbacks also drop anything
 * from an attempt other than latestAttempt_, or anything arriving after Ready, so a slower,
 * superseded attempt never overwrites a newer one.
 */
#include "core/bootstrap/bootstrap_controller.h"

#include "core/async/launch.h"
#include "core/bootstrap/app_bootstrap.h"
#include "core/errors/app_error.h"
#include "features/settings/domain/app_settings.h"

#include <QPointer>

namespace {

// Every exception is caught and turned into text with errorText. The attempt number travels with
// the outcome so the callbacks can tell whether it is still the latest.
QCoro::Task<> runAttempt(QPointer<BootstrapController> controller, quint64 attempt,
                         BootstrapEnvironment environment,
                         std::function<void(quint64, AppBootstrapResult)> onReady,
                         std::function<void(quint64, QString)> onFailed) {
    try {
        AppBootstrapResult result = co_await AppBootstrap::initialize(std::move(environment));
        // The controller may be destroyed while initialize is awaited; the QPointer is then null
        // and the result is dropped.
        if (controller) {
            onReady(attempt, std::move(result));
        }
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (controller) {
            onFailed(attempt, text);
        }
    }
}

} // namespace

BootstrapController::BootstrapController(std::shared_ptr<BootstrapEnvironment> environment,
                                         QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment)) {}

BootstrapController::~BootstrapController() = default;

void BootstrapController::start() {
    // Once Ready, a retry is ignored, so the container already handed out is never replaced.
    if (status_ == Status::Ready) {
        return;
    }
    // Pre-increment makes the first attempt 1. If attempt 1 fails and start() runs again, attempt
    // 2 begins; a late outcome of attempt 1 then compares 1 != 2 and is ignored.
    const quint64 attempt = ++latestAttempt_;
    QPointer<BootstrapController> self(this);
    auto onReady = [self](quint64 finished, AppBootstrapResult result) {
        if (!self || finished != self->latestAttempt_ || self->status_ == Status::Ready) {
            return;
        }
        self->container_ = std::move(result.container);
        self->progressText_.clear();
        self->status_ = Status::Ready;
        self->errorText_.clear();
        emit self->changed();
    };
    auto onFailed = [self](quint64 finished, QString text) {
        if (!self || finished != self->latestAttempt_ || self->status_ == Status::Ready) {
            return;
        }
        self->status_ = Status::Failed;
        self->errorText_ = std::move(text);
        emit self->changed();
    };
    // The per-attempt callbacks set below go into this copy only, so the shared environment_ stays
    // as it was for later attempts to copy.
    BootstrapEnvironment environment = *environment_;
    environment.recoveryProgress = [self, attempt](int left) {
        if (!self || attempt != self->latestAttempt_ || self->status_ == Status::Ready) {
            return;
        }
        self->progressText_ = recoveryProgressText(left);
        emit self->changed();
    };
    environment.settingsRead = [self](const AppSettings& settings) {
        // The enum's value indexes kAppThemeModePreferenceNames, so every themeMode value needs an
        // entry there.
        const QString mode = QString::fromLatin1(
            kAppThemeModePreferenceNames[static_cast<std::size_t>(settings.themeMode)]);
        // No attempt check here: any attempt's settings may set the theme, and changed is emitted
        // only when the text differs.
        if (self && self->themeMode_ != mode) {
            self->themeMode_ = mode;
            emit self->changed();
        }
    };
    // launch starts the coroutine without awaiting it; start() returns at once and the outcome
    // arrives later through the callbacks.
    launch(
        runAttempt(self, attempt, std::move(environment), std::move(onReady), std::move(onFailed)));
}

// A count of zero or below gives empty text, which the view treats as nothing to show; for
// example, left = 3 fills 3 into the message.
QString BootstrapController::recoveryProgressText(int left) {
    if (left <= 0) {
        return {};
    }
    return QStringLiteral("กำลังกู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อน เหลืออีก %1 รายการ").arg(left);
}
