/*
 * Tests MediaPermissionService against a method channel registry, with a scripted handler that
 * records each method name and argument and answers with a fixed reply. The tests check four
 * things. Only exact status strings map to enum values, and anything else maps to unknown. Error
 * replies, not-implemented replies, a missing handler and a null registry all surface as
 * exceptions from await. The host's registered handler works over a fixed authorizer.
 * openSystemSettings passes one address to an injected launcher and fails when the launcher
 * reports false.
 */
#include "core/channels/method_channel.h"
#include "core/permissions/media_permission_service.h"
#include "permissions/media_permission_channel.h"
#include "support/test_support.h"

#include <vantoro/host_services.h>

#include <QtTest>

using vantoro::MethodReply;

// These declarations let both enums serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(MediaAuthorizationStatus)
Q_DECLARE_METATYPE(MediaPermissionTarget)

namespace {

// The host answers every call with `reply` and notes what it was asked.
struct ScriptedChannel {
    vantoro::MethodChannelRegistry channels;
    // This is the default reply, and tests overwrite it. The handler reads this field at call
    // time, so a change applies to the next call.
    MethodReply reply = MethodReply::success(QStringLiteral("authorized"));
    QStringList methods;
    QList<QVariant> arguments;

    ScriptedChannel() {
        // The lambda captures this, so the struct must stay in place while the registry can call
        // it. The handler answers synchronously, so methods and arguments are complete as soon as
        // await returns.
        channels.setHandler(
            QString::fromLatin1(kMediaPermissionChannelName),
            [this](const QString& method, const QVariant& args, vantoro::ReplyCallback answer) {
                methods << method;
                arguments << args;
                answer(reply);
            });
    }
};

// The host's real handler over a fixed system status.
class FixedAuthorizer : public vantoro::MediaAuthorizer {
public:
    // With the default 3, requestAccess grants access. Any other value makes completion receive
    // false.
    int status = 3;
    int authorizationStatus(vantoro::MediaType) override { return status; }
    void requestAccess(vantoro::MediaType, std::function<void(bool)> completion) override {
        completion(status == 3);
    }
};

} // namespace

class TestMediaPermissionService : public QObject {
    Q_OBJECT

private slots:
    void replyIsMappedExactly_data() {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<MediaAuthorizationStatus>("expected");
        QTest::newRow("notDetermined")
            << QVariant(QStringLiteral("notDetermined")) << MediaAuthorizationStatus::notDetermined;
        QTest::newRow("authorized")
            << QVariant(QStringLiteral("authorized")) << MediaAuthorizationStatus::authorized;
        QTest::newRow("denied") << QVariant(QStringLiteral("denied"))
                                << MediaAuthorizationStatus::denied;
        QTest::newRow("restricted")
            << QVariant(QStringLiteral("restricted")) << MediaAuthorizationStatus::restricted;
        QTest::newRow("unknown") << QVariant(QStringLiteral("unknown"))
                                 << MediaAuthorizationStatus::unknown;
        // Matching is case-sensitive, so "Authorized" with a capital letter falls through to
        // unknown.
        QTest::newRow("capital letter")
            << QVariant(QStringLiteral("Authorized")) << MediaAuthorizationStatus::unknown;
        QTest::newRow("empty text") << QVariant(QString()) << MediaAuthorizationStatus::unknown;
        QTest::newRow("no value") << QVariant() << MediaAuthorizationStatus::unknown;
        // The number 3 is not a recognised string, so the service does not convert it and the
        // result is unknown.
        QTest::newRow("a number") << QVariant(3) << MediaAuthorizationStatus::unknown;
    }

    void replyIsMappedExactly() {
        QFETCH(QVariant, reply);
        QFETCH(MediaAuthorizationStatus, expected);
        ScriptedChannel host;
        // The reply is set before the service exists, and both calls below receive the same value.
        // This shows that status and request map a reply the same way.
        host.reply = MethodReply::success(reply);
        const MediaPermissionService service(&host.channels);
        QCOMPARE(await(service.status(MediaPermissionTarget::camera)), expected);
        QCOMPARE(await(service.request(MediaPermissionTarget::microphone)), expected);
        // Each call sends exactly one message, in call order, and carries the target name under
        // the "target" key.
        QCOMPARE(host.methods, (QStringList{"status", "request"}));
        QCOMPARE(host.arguments, (QList<QVariant>{QVariantMap{{"target", "camera"}},
                                                  QVariantMap{{"target", "microphone"}}}));
    }

    void failedRepliesAreNotCaught() {
        ScriptedChannel host;
        const MediaPermissionService service(&host.channels);
        // This reply is set after the service is built, which works because the handler reads
        // host.reply on each call.
        host.reply = MethodReply::error(QStringLiteral("INVALID_ARGUMENTS"),
                                        QStringLiteral("Invalid permission target"));
        try {
            await(service.status(MediaPermissionTarget::camera));
            // QFAIL is reached only if await returns normally instead of throwing.
            QFAIL("an error reply must fail the call");
        } catch (const ChannelError& error) {
            QCOMPARE(error.code(), QStringLiteral("INVALID_ARGUMENTS"));
            QCOMPARE(error.message(), QStringLiteral("Invalid permission target"));
        }
        host.reply = MethodReply::notImplemented();
        QVERIFY_THROWS_EXCEPTION(ChannelNotImplementedError,
                                 await(service.request(MediaPermissionTarget::camera)));
        // No handler installed, or no host at all.
        vantoro::MethodChannelRegistry empty;
        QVERIFY_THROWS_EXCEPTION(
            ChannelNotImplementedError,
            await(MediaPermissionService(&empty).status(MediaPermissionTarget::camera)));
        // A null registry gives the same ChannelNotImplementedError as a registry without a
        // handler.
        QVERIFY_THROWS_EXCEPTION(
            ChannelNotImplementedError,
            await(MediaPermissionService(nullptr).status(MediaPermissionTarget::camera)));
    }

    void talksToTheHostsHandler_data() {
        QTest::addColumn<int>("systemValue");
        QTest::addColumn<MediaAuthorizationStatus>("expected");
        // Each row pairs an integer reported by the authorizer with the status the service is
        // expected to return for it. Any value outside 0 to 3, such as 9, maps to unknown.
        QTest::newRow("undecided") << 0 << MediaAuthorizationStatus::notDetermined;
        QTest::newRow("restricted") << 1 << MediaAuthorizationStatus::restricted;
        QTest::newRow("denied") << 2 << MediaAuthorizationStatus::denied;
        QTest::newRow("authorized") << 3 << MediaAuthorizationStatus::authorized;
        QTest::newRow("other") << 9 << MediaAuthorizationStatus::unknown;
    }

    void talksToTheHostsHandler() {
        QFETCH(int, systemValue);
        QFETCH(MediaAuthorizationStatus, expected);
        vantoro::MethodChannelRegistry channels;
        auto authorizer = std::make_shared<FixedAuthorizer>();
        authorizer->status = systemValue;
        // The handler under test is registered here rather than scripted, so the channel path is
        // exercised end to end.
        vantoro::registerMediaPermissionChannel(channels, authorizer, this);
        const MediaPermissionService service(&channels);
        QCOMPARE(await(service.status(MediaPermissionTarget::camera)), expected);
        // A decided device is not asked again; the reply is its status.
        QCOMPARE(await(service.request(MediaPermissionTarget::microphone)), expected);
    }

    void privacySettingsOpenWithOneAddress_data() {
        QTest::addColumn<MediaPermissionTarget>("target");
        QTest::addColumn<QString>("address");
        QTest::newRow("camera")
            << MediaPermissionTarget::camera
            << "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera";
        QTest::newRow("microphone")
            << MediaPermissionTarget::microphone
            << "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
    }

    void privacySettingsOpenWithOneAddress() {
        QFETCH(MediaPermissionTarget, target);
        QFETCH(QString, address);
        QString program;
        QStringList arguments;
        bool startable = true;
        // The launcher captures by reference, which lets it record the program and arguments it
        // receives. Its return value tells the service whether the program started, so flipping
        // startable later changes the outcome.
        const MediaPermissionService service(nullptr, [&](const QString& p, const QStringList& a) {
            program = p;
            arguments = a;
            return startable;
        });
        await(service.openSystemSettings(target));
        QCOMPARE(program, QStringLiteral("open"));
        QCOMPARE(arguments, QStringList{address});
        // With the launcher now reporting failure, the same call is expected to complete as a
        // failure.
        startable = false;
        QVERIFY(failureOf(service.openSystemSettings(target)));
    }
};

// The test runs without a GUI application object, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestMediaPermissionService)
#include "tst_media_permission_service.moc"
