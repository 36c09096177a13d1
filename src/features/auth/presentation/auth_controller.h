#pragma once

#include "core/state/state_notifier.h"
#include "features/auth/domain/auth_state.h"

#include <QCoroTask>

#include <exception>

#include <functional>
#include <memory>

class AppLogger;
class PreferenceStore;
class UserRepository;

inline constexpr auto kRememberedUsernameKey = "auth_remembered_username_v1";
inline constexpr auto kRememberedUserHashKey = "auth_remembered_user_hash_v1";
inline constexpr auto kRememberedUntilKey = "auth_remembered_until_v1";
inline constexpr qint64 kRememberedLoginDurationMs = 30LL * 24 * 60 * 60 * 1000;
inline constexpr auto kSignInRefusedMessage = "ชื่อผู้ใช้หรือรหัสผ่านไม่ถูกต้อง";
// Signed in, but not remembered; the reason follows.
inline constexpr auto kSignInNotRememberedPrefix = "เข้าสู่ระบบแล้ว แต่จำการเข้าสู่ระบบ 30 วันไม่ได้ เพราะ";
// Signed in without asking to be remembered, but an earlier remembered sign-in could not be
// forgotten; the reason follows.
inline constexpr auto kSignInNotForgottenPrefix =
    "เข้าสู่ระบบแล้ว แต่ยกเลิกการจำการเข้าสู่ระบบเดิมไม่ได้ เพราะ";

// What the preference file did to a sign-in that went through.
enum class SignInMemoryFailure { notRemembered, notForgotten };

// The notice for a sign-in whose remembering (or forgetting) failed: why, in Thai with the
// system's words, and what it means for the next start. Never the error's raw text, nor the
// file's path.
QString signInMemoryNotice(SignInMemoryFailure what, const std::exception_ptr& failure);

enum class SignInMemory { Forget = 1, Remember };

// Holds who is signed in. Made once per process; on creation it restores a remembered sign-in
// (state `initialized` becomes true when that has ended, whatever happened). A remembered sign-in
// keeps only the account's name, its password hash and an expiry, never a password or salt.
class AuthController : public StateNotifier<AuthState> {
    Q_OBJECT
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;
    // Tells the user something that went wrong beside a sign-in that went through.
    using Notice = std::function<void(const QString&)>;

    AuthController(std::shared_ptr<UserRepository> users, std::shared_ptr<PreferenceStore> store,
                   std::shared_ptr<AppLogger> logger, Clock clock = {}, Notice notice = {});

    // True when signed in; false when refused (the state then carries the refusal text). A failure
    // to read the accounts fails the task and changes nothing. A sign-in whose remembering, or
    // forgetting of an earlier one, cannot be stored still signs in: the notice says so and why.
    QCoro::Task<bool> signIn(QString username, QString password, SignInMemory memory);
    // Publishes the signed-out state at once, then removes the remembered sign-in. The task fails
    // when that removal could not be stored; the removal is then tried again with the next change.
    QCoro::Task<> signOut();
    // Takes over an edited account when it is the signed-in one (same name exactly).
    void refreshCurrentUser(const UserAccount& account);

private:
    QCoro::Task<> initialize();
    QCoro::Task<std::optional<UserAccount>> restoreRememberedUser();
    QCoro::Task<> saveRememberedUser(UserAccount account);
    QCoro::Task<> clearRememberedUser();

    std::shared_ptr<UserRepository> users_;
    std::shared_ptr<PreferenceStore> store_;
    std::shared_ptr<AppLogger> logger_;
    Clock clock_;
    Notice notice_;
    // A removal of the remembered sign-in failed to reach the disk, so the next removal writes
    // even when the keys are already gone from memory.
    bool removalPending_ = false;
};
