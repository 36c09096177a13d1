#pragma once

#include <QString>

#include <optional>

// One copy of the program per user: the first copy locks a file in the application support folder
// for as long as it runs (the lock goes with the process, however it ends), and every later copy
// finds it held.
class InstanceLock {
public:
    enum class Outcome {
        held,        // this copy is the one
        heldByOther, // another copy runs: this one must touch nothing
        unavailable, // the lock file cannot be made (the folder is not writable)
    };

    // The application support folder's "instance.lock".
    static QString defaultPath();

    // Takes the lock at `path` (default: defaultPath()).
    explicit InstanceLock(QString path = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome outcome() const { return outcome_; }
    // The process id the running copy wrote into the lock, when it could be read.
    std::optional<qint64> holderProcessId() const { return holder_; }
    // Why the lock could not be made, when it could not.
    QString reason() const { return reason_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::unavailable;
    std::optional<qint64> holder_;
    QString reason_;
};

// What a second copy says when the running copy cannot be reached: the window's title (also its
// headline) and the advice below it.
inline const QString kAlreadyOpenTitle = QStringLiteral("Vantoro เปิดอยู่แล้ว");
inline const QString kAlreadyOpenAdvice =
    QStringLiteral("กรุณาใช้หน้าต่าง Vantoro ที่เปิดอยู่ หน้าต่างนี้จะปิดเมื่อกด \"ตกลง\"");
// What the running copy shows in its own window when a second copy was started and has ended.
inline const QString kAlreadyOpenNotice = QStringLiteral("Vantoro เปิดอยู่แล้ว ใช้งานต่อในหน้าต่างนี้ได้เลย");
