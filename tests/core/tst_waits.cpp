// Waits that always end: completions whose owner goes away, channel calls whose host never
// answers, and child processes that hang, crash or outlive their caller.

#include "support/process_children.h"
#include "support/test_support.h"

#include "core/async/completion.h"
#include "core/async/reply_wait.h"
#include "core/async/wait_within.h"
#include "core/channels/method_channel.h"
#include "core/errors/app_error.h"
#include "core/process/process_reaper.h"
#include "core/process/process_runner.h"

#include <vantoro/host_services.h>

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Every owner in these tests is built with this factory. Waiters then see its message with the Bad
// state prefix that errorText gives a StateError.
std::exception_ptr ownerGone() {
    return std::make_exception_ptr(StateError(QStringLiteral("the owner went away")));
}

// Wraps a future in a task so start can track it; a failed future ends the task with that failure,
// which track records.
QCoro::Task<int> awaitValue(QFuture<int> future) {
    co_return co_await future;
}

QCoro::Task<> awaitPulse(QFuture<void> future) {
    co_await future;
}

// Gives true when the future settles within the limit and false when the limit passes first. A
// future whose owner goes ends with its error instead, as waitWithinEndsEveryWay checks.
QCoro::Task<bool> awaitWithin(QFuture<void> future, std::chrono::milliseconds limit) {
    co_return co_await waitWithin(future, limit);
}

// Runs a task alongside the test and keeps its outcome, so the test can act while it waits.
template <class T>
struct Pending {
    // done is set last, after value or failure, so a test polling done finds the outcome already
    // stored.
    bool done = false;
    std::optional<T> value;
    std::exception_ptr failure;
};

// Records either the task's value or the exception it ended with. The shared pointer keeps the
// record alive for the test after this coroutine finishes.
template <class T>
QCoro::Task<> track(QCoro::Task<T> task, std::shared_ptr<Pending<T>> pending) {
    try {
        pending->value.emplace(co_await std::move(task));
    } catch (...) {
        pending->failure = std::current_exception();
    }
    pending->done = true;
}

template <class T>
std::shared_ptr<Pending<T>> start(QCoro::Task<T> task) {
    auto pending = std::make_shared<Pending<T>>();
    // The tracking task is dropped without being awaited; the tests depend on it still running to
    // the end, since they poll done afterwards.
    auto tracking = track<T>(std::move(task), pending);
    Q_UNUSED(tracking);
    return pending;
}

// The same record as Pending, for tasks that give no value.
struct PendingVoid {
    bool done = false;
    std::exception_ptr failure;
};

QCoro::Task<> trackVoid(QCoro::Task<> task, std::shared_ptr<PendingVoid> pending) {
    try {
        co_await std::move(task);
    } catch (...) {
        pending->failure = std::current_exception();
    }
    pending->done = true;
}

std::shared_ptr<PendingVoid> startVoid(QCoro::Task<> task) {
    auto pending = std::make_shared<PendingVoid>();
    auto tracking = trackVoid(std::move(task), pending);
    Q_UNUSED(tracking);
    return pending;
}

// Makes a call's failure comparable with the data rows. A ChannelError gives its code; anything
// else gives its text prefixed with "other:", so the two kinds cannot be confused.
QString channelCodeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ChannelError& error) {
        return error.code();
    } catch (...) {
        return QStringLiteral("other: ") + errorText(std::current_exception());
    }
}

// Runs the script under /bin/sh -c and blocks the test until the process result is ready.
ProcessResult runShell(const QString& script, ProcessOptions options = {}) {
    return await(runProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, options));
}

} // namespace

class TestWaits : public QObject {
    Q_OBJECT

private slots:
    // Two waiters share one completion. Destroying the owner before it settles must fail both with
    // the factory's error, not leave them hanging.
    void completionOwnerGoneFailsTheWaiters() {
        auto owner = std::make_unique<Completion<int>>(ownerGone);
        const auto first = start(awaitValue(owner->future()));
        const auto second = start(awaitValue(owner->future()));
        QVERIFY(!first->done && !second->done);
        owner.reset();
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(errorText(first->failure), QStringLiteral("Bad state: the owner went away"));
        QCOMPARE(errorText(second->failure), QStringLiteral("Bad state: the owner went away"));
    }

    void completionGivesItsValueOnce() {
        Completion<int> owner(ownerGone);
        const auto waiting = start(awaitValue(owner.future()));
        // Only the first settle counts; the later succeed and fail calls change nothing.
        owner.succeed(7);
        owner.succeed(8);
        owner.fail(ownerGone());
        QTRY_VERIFY(waiting->done);
        QCOMPARE(waiting->value.value_or(0), 7);
        // A late waiter gets the same value at once.
        QCOMPARE(await(awaitValue(owner.future())), 7);
    }

    void pulseWakesAndFailsWhenItsOwnerGoes() {
        auto pulse = std::make_unique<Pulse>(ownerGone);
        const auto woken = startVoid(awaitPulse(pulse->next()));
        // notify wakes the waiter already on next(), without error.
        pulse->notify();
        QTRY_VERIFY(woken->done);
        QVERIFY(!woken->failure);

        // A waiter on the following pulse is stranded when the pulse is destroyed and gets the
        // owner-gone error.
        const auto stranded = startVoid(awaitPulse(pulse->next()));
        pulse.reset();
        QTRY_VERIFY(stranded->done);
        QCOMPARE(errorText(stranded->failure), QStringLiteral("Bad state: the owner went away"));
    }

    void waitWithinEndsEveryWay() {
        // In time.
        auto event = std::make_unique<Completion<>>(ownerGone);
        const auto inTime = start(awaitWithin(event->future(), std::chrono::hours(1)));
        event->succeed();
        QTRY_VERIFY(inTime->done);
        QCOMPARE(inTime->value, std::optional<bool>(true));
        // Too late: nobody settles it.
        Completion<> never(ownerGone);
        // A 20 ms limit on a completion nobody settles gives false rather than an error.
        QCOMPARE(await(awaitWithin(never.future(), std::chrono::milliseconds(20))), false);
        // Its owner goes first.
        event = std::make_unique<Completion<>>(ownerGone);
        const auto gone = start(awaitWithin(event->future(), std::chrono::hours(1)));
        event.reset();
        QTRY_VERIFY(gone->done);
        QCOMPARE(errorText(gone->failure), QStringLiteral("Bad state: the owner went away"));
    }

    // Each row names how the handler behaves and the result the caller must see, or empty for the
    // successful answer. A thrown int becomes HANDLER_FAILED, while a StateError reaches the
    // caller as itself rather than as a ChannelError.
    void channelCallsAlwaysGetAnAnswer_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("code");
        QTest::newRow("reply dropped unanswered") << "drop"
                                                  << "NO_ANSWER";
        QTest::newRow("reply kept, then its keeper goes") << "keep"
                                                          << "NO_ANSWER";
        QTest::newRow("throws something that is no exception") << "throw int"
                                                               << "HANDLER_FAILED";
        QTest::newRow("throws an error of ours") << "throw error"
                                                 << "other: Bad state: refused";
        QTest::newRow("answers later") << "later"
                                       << "";
    }

    void channelCallsAlwaysGetAnAnswer() {
        QFETCH(QString, handler);
        QFETCH(QString, code);
        // The handler captures keeper and the row's handler by reference. The keep and later rows
        // park the reply there; the drop row lets it go out of scope unanswered.
        vantoro::MethodChannelRegistry registry;
        auto keeper = std::make_unique<vantoro::ReplyCallback>();
        registry.setHandler(QStringLiteral("c"),
                            [&](const QString&, const QVariant&, vantoro::ReplyCallback reply) {
                                if (handler == u"throw int") {
                                    throw 42;
                                }
                                if (handler == u"throw error") {
                                    throw StateError(QStringLiteral("refused"));
                                }
                                if (handler == u"keep" || handler == u"later") {
                                    *keeper = std::move(reply);
                                }
                            });
        const MethodChannel channel(&registry, QStringLiteral("c"));
        const auto call = start(channel.invokeMethod(QStringLiteral("m")));
        // Destroying the held reply without calling it must still answer the caller, with
        // NO_ANSWER.
        if (handler == u"keep") {
            QVERIFY(!call->done);
            keeper.reset();
        }
        if (handler == u"later") {
            // The call stays open while the reply is held and completes once the reply is invoked.
            QVERIFY(!call->done);
            (*keeper)(vantoro::MethodReply::success(QStringLiteral("ok")));
        }
        QTRY_VERIFY(call->done);
        if (code.isEmpty()) {
            QCOMPARE(call->value.value_or(QVariant()).toString(), QStringLiteral("ok"));
        } else {
            QCOMPARE(channelCodeOf(call->failure), code);
        }
    }

    // stallLimitMs sets a watchdog, checked every 50 ms, that ends a child making no progress, and
    // output on either pipe counts as progress. timeLimitMs caps the total run. The steady writer
    // runs about 1.5 s (30 × 0.05 s) under a 2 s stall limit; the error-output writer runs about 2
    // s (40 × 0.05 s) under a 0.8 s limit.
    void processEnds_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("stallLimitMs"); // 0: no watchdog
        QTest::addColumn<int>("timeLimitMs");  // 0: none
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("exitSignal");
        QTest::addColumn<QString>("endText");

        QTest::newRow("hung, ended by the watchdog")
            << "exec sleep 60" << 300 << 0 << false << SIGKILL << "made no progress and was ended";
        QTest::newRow("writing steadily, never ended")
            << "i=0; while [ $i -lt 30 ]; do echo x; sleep 0.05; i=$((i+1)); done" << 2000 << 0
            << true << 0 << "";
        // Runs well past the watchdog's time: only its writing keeps it going.
        QTest::newRow("writing on its error output only, never ended")
            << "i=0; while [ $i -lt 40 ]; do echo x >&2; sleep 0.05; i=$((i+1)); done" << 800 << 0
            << true << 0 << "";
        QTest::newRow("past its time limit") << "exec sleep 60" << 0 << 200 << false << SIGKILL
                                             << "ran past its time limit and was ended";
        // The shell sends TERM to itself, so the result reports signal 15 rather than a kill.
        QTest::newRow("ended by a signal") << "kill -TERM $$" << 0 << 0 << false << SIGTERM
                                           << "was ended by signal 15 (Terminated)";
    }

    void processEnds() {
        QFETCH(QString, script);
        QFETCH(int, stallLimitMs);
        QFETCH(int, timeLimitMs);
        QFETCH(bool, succeeded);
        QFETCH(int, exitSignal);
        QFETCH(QString, endText);
        ProcessOptions options;
        if (stallLimitMs > 0) {
            ProcessWatchdog watchdog;
            watchdog.stallLimit = std::chrono::milliseconds(stallLimitMs);
            watchdog.checkInterval = std::chrono::milliseconds(50);
            options.watchdog = watchdog;
        }
        if (timeLimitMs > 0) {
            options.timeLimit = std::chrono::milliseconds(timeLimitMs);
        }
        const ProcessResult result = runShell(script, options);
        QCOMPARE(result.succeeded(), succeeded);
        QCOMPARE(result.exitSignal, exitSignal);
        QCOMPARE(result.endText(), endText);
        if (!succeeded) {
            // Every failing row ends by signal, and such a result reports an exit code of -1.
            QCOMPARE(result.exitCode, -1);
        }
        // What was ended is gone, without anyone having waited for it.
        QTRY_COMPARE(reapingCount(), 0);
        // No sleep child is left behind in any row.
        QVERIFY(childProcesses(QStringLiteral("sleep")).isEmpty());
    }

    // The first script writes only to the progress file, so over its roughly 1.5 s run only the
    // file's growth keeps the 2 s watchdog quiet. The second appends once and then sleeps, so it
    // must be flagged as stalled after 300 ms.
    void progressFileKeepsTheWatchdogQuiet() {
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("out.bin"));
        ProcessOptions options;
        ProcessWatchdog watchdog;
        watchdog.stallLimit = std::chrono::milliseconds(2000);
        watchdog.checkInterval = std::chrono::milliseconds(50);
        watchdog.progressFile = output;
        options.watchdog = watchdog;
        // Silent on its pipes; only the file shows that it works.
        const ProcessResult writing =
            runShell(QStringLiteral("i=0; while [ $i -lt 30 ]; do echo x >> '%1'; sleep 0.05; "
                                    "i=$((i+1)); done")
                         .arg(output),
                     options);
        QVERIFY2(writing.succeeded(), qPrintable(writing.endText()));

        watchdog.stallLimit = std::chrono::milliseconds(300);
        options.watchdog = watchdog;
        const ProcessResult stuck =
            runShell(QStringLiteral("echo x >> '%1'; exec sleep 60").arg(output), options);
        QVERIFY(stuck.stalled);
        QTRY_COMPARE(reapingCount(), 0);
    }

    // The child is killed when the thread that started it ends; on the interface thread that is
    // the end of the program, however it ends. A set-up of its own in the child (the camera's
    // preview pipe) runs first and keeps that.
    void childrenDieWithTheirStarter_data() {
        QTest::addColumn<bool>("ownSetUp");
        QTest::newRow("as every run starts") << false;
        QTest::newRow("with a set-up of its own") << true;
    }

    void childrenDieWithTheirStarter() {
        QFETCH(bool, ownSetUp);
        // Closed on exec: once sleep runs, only the set-up can have written to it.
        int marks[2];
        QCOMPARE(::pipe2(marks, O_CLOEXEC), 0);
        const int markEnd = marks[1];
        // A separate thread starts the child, so that quitting the thread can show whether the
        // child dies with it.
        QThread starter;
        QObject context;
        context.moveToThread(&starter);
        starter.start();
        std::unique_ptr<QProcess> process;
        // Started as every program of ours is started.
        QMetaObject::invokeMethod(
            &context,
            [&process, ownSetUp, markEnd] {
                process = std::make_unique<QProcess>();
                if (ownSetUp) {
                    makeChildDieWithParent(*process, [markEnd] { (void)::write(markEnd, "x", 1); });
                } else {
                    makeChildDieWithParent(*process);
                }
                process->start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("exec sleep 60")});
                process->waitForStarted();
            },
            Qt::BlockingQueuedConnection);
        // The test waits until sleep has replaced the shell, so any set-up has already run before
        // the mark is read.
        QTRY_COMPARE(childProcesses(QStringLiteral("sleep")).size(), 1);
        ::close(markEnd);
        // The parent's copy of the write end is closed first. Without a set-up, read then returns
        // 0 at end of file instead of blocking.
        char mark = 0;
        QCOMPARE(::read(marks[0], &mark, 1) == 1, ownSetUp);
        ::close(marks[0]);
        // Ending the starter thread is what must kill the child.
        starter.quit();
        starter.wait();
        QTRY_VERIFY(childProcesses(QStringLiteral("sleep")).isEmpty());
        process->waitForFinished();
        process.reset();
    }

    // A request whose network manager goes away while the server has not answered yet (a
    // sign-out during an upload): the waiter resumes with the manager's error instead of hanging.
    void replyWaitEndsWhenItsManagerGoes_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("the server answers") << true;
        QTest::newRow("the manager goes first") << false;
    }

    void replyWaitEndsWhenItsManagerGoes() {
        QFETCH(bool, answer);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        auto network = std::make_unique<QNetworkAccessManager>();
        auto* reply = network->get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
        // awaitReply is given the owner-gone factory for the case where the reply goes away before
        // it finishes.
        const auto waiting = startVoid(awaitReply(reply, ownerGone));
        QTRY_VERIFY(server.hasPendingConnections());
        auto* socket = server.nextPendingConnection();
        // The request has reached the server, so the reply is in flight before either path is
        // taken.
        QTRY_VERIFY(socket->bytesAvailable() > 0);
        QVERIFY(!waiting->done);
        if (answer) {
            socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
            QTRY_VERIFY(waiting->done);
            QVERIFY(!waiting->failure);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        } else {
            // Destroying the manager while the server stays silent must fail the waiter with the
            // owner-gone error.
            network.reset();
            QTRY_VERIFY(waiting->done);
            QCOMPARE(errorText(waiting->failure), QStringLiteral("Bad state: the owner went away"));
        }
    }

    void reaperNeverMakesTheCallerWait() {
        auto process = std::make_unique<QProcess>();
        // Ignores the polite request; only the kill ends it.
        process->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 60")});
        // The shell ignores TERM, so only the reaper's kill can end this child.
        QVERIFY(process->waitForStarted());
        // Handed over only once the request to end is ignored for sure.
        QTRY_VERIFY(!childProcesses(QStringLiteral("sleep")).isEmpty());
        const pid_t pid = pid_t(process->processId());
        // Hands the process over with a 200 ms grace period before the kill, and returns at once.
        reapProcess(std::move(process), std::chrono::milliseconds(200));
        // The kill comes from this thread's event loop, which has not turned since: a caller made
        // to wait for the end would find the process gone here.
        QCOMPARE(childProcesses(QStringLiteral("sleep")), QList<pid_t>{pid});
        // The handed-over process stays counted until it is killed and collected.
        QVERIFY(reapingCount() >= 1);
        QTRY_COMPARE(reapingCount(), 0);
        QVERIFY(childProcesses(QStringLiteral("sleep")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_waits.moc"
