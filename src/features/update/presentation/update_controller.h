#pragma once

#include "core/state/state_notifier.h"
#include "features/update/domain/update_state.h"

#include <QCoroTask>

#include <functional>

class UpdateService;

inline constexpr auto kDownloadVerifiedText = "ดาวน์โหลดและตรวจสอบ SHA-256 สำเร็จ";
inline constexpr auto kInstallerMissingText = "ไม่พบไฟล์ติดตั้ง กรุณาดาวน์โหลดใหม่";
inline constexpr auto kUpdateNotSetUpText = "โปรแกรมที่ติดตั้งนี้ยังไม่ได้ตั้งค่าการตรวจสอบอัปเดต";

// The update check, the installer's download and its opening, for the whole run. Views of the
// settings come and go; what they started goes on here, ends here (a verified installer is opened
// even when no view is left) and is shown by whichever view is open. One check and one download
// run at a time: asking again while one runs only waits for nothing.
class UpdateController : public StateNotifier<UpdateState> {
    Q_OBJECT
public:
    // The service is asked for at each step, so a test may put its own in place at any time.
    using ServiceSource = std::function<UpdateService&()>;

    explicit UpdateController(ServiceSource service, QObject* parent = nullptr);

    // The result replaces the earlier one; a failure takes the earlier one away.
    QCoro::Task<> check();
    // Downloads the installer of the last result and opens it once its digest matched.
    QCoro::Task<> download();
    // Opens the last verified installer again.
    QCoro::Task<> install();
    // While the installer is still on its way; its opening is not stopped.
    bool canCancelDownload() const { return state().downloading && !state().installerPath; }
    void cancelDownload();

private:
    ServiceSource service_;
};
