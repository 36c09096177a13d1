/*
 * Tests the media permission channel through a MethodChannelRegistry, with FakeAuthorizer taking
 * the place of the system's consent, and checks LinuxMediaAuthorizer directly on a temporary
 * device folder. Each test makes one call with send(), which records every reply and the thread it
 * arrived on, and then checks the reply's kind, value or error. FakeAuthorizer answers prompts
 * from a detached thread and then sets callbacksDone through a queued call. A test that waits on
 * that flag therefore knows that everything the callbacks posted has reached the main thread.
 * init() gives each test a fresh authorizer, so every prompt count starts at zero.
 */
#include "permissions/linux_media_authorizer.h"
#include "permissions/media_permission_channel.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <optional>
#include <thread>

using namespace vantoro;

namespace {

// The system's consent as a table; a request is answered later, on a thread of its own.
class FakeAuthorizer : public MediaAuthorizer {
public:
    // Holds the status for each media type; value() reads a type missing from the table as 0, the
    // undecided state.
    QHash<MediaType, int> status{{MediaType::Video, 0}, {MediaType::Audio, 0}};
    // What the user answers a prompt with; the status becomes 3 or 2.
    bool userAllows = true;
    // Counts only real prompts, because a request for a type that is already decided returns
    // before the increment.
    int prompts = 0;
    bool completeTwice = false;
    bool neverComplete = false;

    int authorizationStatus(MediaType type) override { return status.value(type); }

    // There are three paths. With neverComplete the completion is dropped, so no reply can ever
    // come. A decided type is answered at once, on the caller's thread, with true only for 3. An
    // undecided type records the answer and calls back from a new thread, as a system dialog
    // would.
    void requestAccess(MediaType type, std::function<void(bool)> completion) override {
        if (neverComplete) {
            return;
        }
        if (status.value(type) != 0) {
            completion(status.value(type) == 3);
            return;
        }
        ++prompts;
        // The answer is recorded before any callback runs, so a second request for the same type
        // takes the decided path.
        status[type] = userAllows ? 3 : 2;
        // The flags are copied into locals so the detached thread reads no member of an authorizer
        // that the next init() may already have replaced.
        const bool twice = completeTwice;
        const bool allows = userAllows;
        // The capture copies the shared_ptr, so the flag stays alive even after this authorizer is
        // destroyed.
        std::thread([completion, twice, allows, done = callbacksDone] {
            completion(allows);
            if (twice) {
                completion(allows);
            }
            // Posted after whatever the callbacks posted, so it arrives after it too.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
        }).detach();
    }

    // Set on the main thread once everything the system's callbacks posted has arrived.
    std::shared_ptr<bool> callbacksDone = std::make_shared<bool>(false);
};

// Returns once every event posted to the main thread before the call has been delivered.
void deliverPostedEvents() {
    // The flag lives on this stack frame; QTRY_VERIFY spins the event loop and only returns once
    // the queued lambda has written it.
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(delivered);
}

// received and threads grow together, one entry for each callback, so a duplicate reply shows up
// as a size of 2.
struct Replies {
    QList<MethodReply> received;
    QList<QThread*> threads;
};

// The replies are shared with the callback so it can still append after send() returns, when a
// reply comes through the event loop.
std::shared_ptr<Replies> send(MethodChannelRegistry& channels, const QString& method,
                              const QVariant& arguments) {
    auto replies = std::make_shared<Replies>();
    channels.invoke(QString::fromLatin1(kMediaPermissionChannel), method, arguments,
                    [replies](MethodReply reply) {
                        replies->received.append(std::move(reply));
                        replies->threads.append(QThread::currentThread());
                    });
    return replies;
}

// Builds the {"target": value} map, the argument the channel checks.
QVariantMap target(const QVariant& value) {
    return {{QStringLiteral("target"), value}};
}

} // namespace

class TestMediaPermissionChannel : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<FakeAuthorizer> authorizer_;
    MethodChannelRegistry channels_;

private slots:
    // QtTest runs this before every test function.
    void init() {
        authorizer_ = std::make_shared<FakeAuthorizer>();
        registerMediaPermissionChannel(channels_, authorizer_, QCoreApplication::instance());
    }

    // Every row must fail the target check. Names are case sensitive ("Camera" is refused), and an
    // unknown method without arguments still gets the target error, so the target is checked
    // before the method.
    void badTargetIsRefusedForAnyMethod_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::newRow("no arguments") << "status" << QVariant();
        QTest::newRow("a list") << "status" << QVariant(QVariantList{QStringLiteral("camera")});
        QTest::newRow("empty map") << "request" << QVariant(QVariantMap{});
        QTest::newRow("target not a text") << "status" << QVariant(target(1));
        QTest::newRow("other letter case")
            << "status" << QVariant(target(QStringLiteral("Camera")));
        QTest::newRow("unknown device") << "request" << QVariant(target(QStringLiteral("speaker")));
        QTest::newRow("unknown method, no arguments") << "foo" << QVariant();
    }

    void badTargetIsRefusedForAnyMethod() {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        const auto replies = send(channels_, method, arguments);
        // Exactly one reply arrives, synchronously, since nothing waits here.
        QCOMPARE(replies->received.size(), 1);
        const MethodReply& reply = replies->received.constFirst();
        QCOMPARE(reply.kind, MethodReply::Kind::Error);
        QCOMPARE(reply.errorCode, QStringLiteral("INVALID_ARGUMENTS"));
        QCOMPARE(reply.errorMessage, QStringLiteral("Invalid permission target"));
        QVERIFY(!reply.errorDetails.isValid());
        // No prompt was made: the refusal comes before the authorizer is asked.
        QCOMPARE(authorizer_->prompts, 0);
    }

    // With a valid target, an unknown method gets NotImplemented instead of an error.
    void unknownMethodWithGoodTargetIsNotImplemented() {
        const auto replies =
            send(channels_, QStringLiteral("foo"), target(QStringLiteral("camera")));
        QCOMPARE(replies->received.size(), 1);
        QCOMPARE(replies->received.constFirst().kind, MethodReply::Kind::NotImplemented);
    }

    void statusTable_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("systemValue");
        QTest::addColumn<QString>("reply");
        QTest::newRow("camera undecided") << "camera" << 0 << "notDetermined";
        QTest::newRow("camera restricted") << "camera" << 1 << "restricted";
        QTest::newRow("microphone denied") << "microphone" << 2 << "denied";
        QTest::newRow("microphone authorized") << "microphone" << 3 << "authorized";
        // Values outside 0 to 3, above or below, map to "unknown".
        QTest::newRow("anything else") << "camera" << 7 << "unknown";
        QTest::newRow("negative") << "microphone" << -1 << "unknown";
    }

    void statusTable() {
        QFETCH(QString, device);
        QFETCH(int, systemValue);
        QFETCH(QString, reply);
        // camera selects Video and any other device selects Audio.
        authorizer_
            ->status[device == QLatin1String("camera") ? MediaType::Video : MediaType::Audio] =
            systemValue;
        const auto replies = send(channels_, QStringLiteral("status"), target(device));
        QCOMPARE(replies->received.size(), 1);
        QCOMPARE(replies->received.constFirst().kind, MethodReply::Kind::Success);
        QCOMPARE(replies->received.constFirst().value, QVariant(reply));
    }

    void requestRepliesOnceOnTheMainThread_data() {
        QTest::addColumn<bool>("allows");
        QTest::addColumn<bool>("completesTwice");
        QTest::addColumn<QString>("reply");
        QTest::newRow("allowed") << true << false << "authorized";
        QTest::newRow("refused") << false << false << "denied";
        QTest::newRow("system calls back twice") << true << true << "authorized";
    }

    // The reply count is checked only after callbacksDone, which is set after everything the
    // callbacks posted. A second reply from the double completion, or one still in flight, would
    // therefore be counted. The thread check shows the reply was moved to the main thread even
    // though the completion ran on a worker.
    void requestRepliesOnceOnTheMainThread() {
        QFETCH(bool, allows);
        QFETCH(bool, completesTwice);
        QFETCH(QString, reply);
        authorizer_->userAllows = allows;
        authorizer_->completeTwice = completesTwice;
        const auto replies =
            send(channels_, QStringLiteral("request"), target(QStringLiteral("camera")));
        QTRY_VERIFY(*authorizer_->callbacksDone);
        QCOMPARE(replies->received.size(), 1);
        QCOMPARE(replies->received.constFirst().value, QVariant(reply));
        QCOMPARE(replies->threads.constFirst(), QCoreApplication::instance()->thread());
        QCOMPARE(authorizer_->prompts, 1);
    }

    // Status 2 is answered "denied" without a prompt; QTRY_COMPARE lets the reply come through the
    // event loop.
    void requestForDecidedDeviceAsksNothing() {
        authorizer_->status[MediaType::Audio] = 2;
        const auto replies =
            send(channels_, QStringLiteral("request"), target(QStringLiteral("microphone")));
        QTRY_COMPARE(replies->received.size(), 1);
        QCOMPARE(replies->received.constFirst().value, QVariant(QStringLiteral("denied")));
        QCOMPARE(authorizer_->prompts, 0);
    }

    // The completion is dropped, so even after posted events are flushed no reply has come: the
    // channel does not answer on its own within that time.
    void unansweredRequestLeavesOnePendingReply() {
        authorizer_->neverComplete = true;
        const auto replies =
            send(channels_, QStringLiteral("request"), target(QStringLiteral("camera")));
        deliverPostedEvents();
        QVERIFY(replies->received.isEmpty());
    }

    // The device folder is a fresh temporary one, and setting the variable to "0" keeps the
    // authorizer's synthetic camera out of the result.
    void linuxAuthorizesUnlessTheCameraRefuses() {
        qputenv("VANTORO_SYNTHETIC_CAMERA", "0");
        QTemporaryDir devices;
        LinuxMediaAuthorizer authorizer(devices.path());
        // No camera at all is no refusal; the camera list tells the rest.
        QCOMPARE(authorizer.authorizationStatus(MediaType::Video), 3);
        QCOMPARE(authorizer.authorizationStatus(MediaType::Audio), 3);
        // An empty file named video0 in the device folder still leaves the status at 3.
        QFile node(devices.filePath(QStringLiteral("video0")));
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QCOMPARE(authorizer.authorizationStatus(MediaType::Video), 3);
        std::optional<bool> granted;
        authorizer.requestAccess(MediaType::Video, [&granted](bool answer) { granted = answer; });
        // granted is checked with no wait, so the completion runs before requestAccess returns.
        QCOMPARE(granted, std::optional<bool>(true));
        qunsetenv("VANTORO_SYNTHETIC_CAMERA");
    }
};

QTEST_GUILESS_MAIN(TestMediaPermissionChannel)
#include "tst_media_permission_channel.moc"
