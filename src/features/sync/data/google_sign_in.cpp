#include "core/errors/app_error.h"
#include "features/sync/data/google_drive_service.h"

// The browser sign-in and the kept refresh token are not in this build yet; until they are, the
// service can only be signed in by handing it an authorised client.

QCoro::Task<> GoogleDriveService::signIn() {
    throw StateError(QStringLiteral("ยังไม่รองรับการเข้าสู่ระบบ Google"));
    co_return;
}

QCoro::Task<bool> GoogleDriveService::restoreSession() {
    co_return false;
}

QCoro::Task<> GoogleDriveService::signOut() {
    close();
    co_return;
}
