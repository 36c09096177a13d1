/*
 * Hands running child processes to one Reaper that the application object owns; the Reaper signals
 * each process, runs its callback once it ends and then deletes it. reapProcess kills and waits in
 * place instead when the process has already ended, when there is no application, when it is
 * called off the application's thread, or when the process lives on another thread.
 */
#include "core/process/process_reaper.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <list>

namespace {

struct Reaping {
    std::unique_ptr<QProcess> process;
    std::function<void()> afterEnd;
};

// Lives on the application's thread and goes with the application object.
class Reaper : public QObject {
public:
    explicit Reaper(QObject* parent)
        : QObject(parent) {}

    ~Reaper() override {
        // The program is ending: what still runs is killed now, and this last wait is short.
        for (Reaping& reaping : reapings_) {
            QObject::disconnect(reaping.process.get(), nullptr, this, nullptr);
            reaping.process->kill();
            reaping.process->waitForFinished(5000);
            if (reaping.afterEnd) {
                reaping.afterEnd();
            }
        }
    }

    void take(std::unique_ptr<QProcess> process, std::chrono::milliseconds grace,
              std::function<void()> afterEnd) {
        QProcess* raw = process.get();
        reapings_.push_back(Reaping{std::move(process), std::move(afterEnd)});
        // std::list iterators stay valid while other entries are added or erased, so each
        // connection can capture its own entry.
        const auto entry = std::prev(reapings_.end());
        connect(raw, &QProcess::finished, this, [this, entry] { finish(entry); });
        connect(raw, &QProcess::errorOccurred, this, [this, entry](QProcess::ProcessError error) {
            // Qt sends no finished after a failed start, so that error alone must end the entry
            // here.
            if (error == QProcess::FailedToStart) {
                finish(entry);
            }
        });
        if (grace.count() > 0) {
            raw->terminate();
            // The timer uses the process as its context, so it never fires for a process that was
            // deleted before the grace ran out.
            QTimer::singleShot(grace, raw, [raw] { raw->kill(); });
        } else {
            raw->kill();
        }
    }

    int count() const { return static_cast<int>(reapings_.size()); }

private:
    void finish(std::list<Reaping>::iterator entry) {
        // The entry is moved out first, because erase destroys the list node that the iterator
        // points to.
        Reaping reaping = std::move(*entry);
        reapings_.erase(entry);
        QObject::disconnect(reaping.process.get(), nullptr, this, nullptr);
        if (reaping.afterEnd) {
            reaping.afterEnd();
        }
        // Not inside its own signal.
        reaping.process.release()->deleteLater();
    }

    std::list<Reaping> reapings_;
};

// QPointer clears itself when the application object deletes the Reaper, so reaper() makes a new
// one if asked again and reapingCount then reads 0.
QPointer<Reaper> reaperInstance;

Reaper* reaper() {
    auto* application = QCoreApplication::instance();
    // Without an application, or away from its thread, there is no event loop to wait in, so the
    // caller falls back to killing in place.
    if (!application || QThread::currentThread() != application->thread()) {
        return nullptr;
    }
    if (!reaperInstance) {
        reaperInstance = new Reaper(application);
    }
    return reaperInstance;
}

} // namespace

void reapProcess(std::unique_ptr<QProcess> process, std::chrono::milliseconds grace,
                 std::function<void()> afterEnd) {
    if (!process) {
        return;
    }
    // Drops every connection the caller made, so none of its slots run while the process is being
    // ended.
    process->disconnect();
    Reaper* owner = process->state() == QProcess::NotRunning ? nullptr : reaper();
    if (!owner || process->thread() != owner->thread()) {
        // Ended already, or no event loop to wait in: end it here.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        process.reset();
        if (afterEnd) {
            afterEnd();
        }
        return;
    }
    owner->take(std::move(process), grace, std::move(afterEnd));
}

int reapingCount() {
    return reaperInstance ? reaperInstance->count() : 0;
}
