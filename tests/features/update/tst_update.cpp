/*
 * Exercises the update feature end to end: reading the CSV manifest, picking per-platform columns,
 * comparing version strings, checking and downloading over a local plain-HTTP server, refusing
 * unsafe addresses, stall and cancel handling, and handing a verified installer to an opener.
 * init() gives every test function, and every data row, a fresh server, temporary folder and
 * recording opener. makeService() points an UpdateService at that server, and offer() builds a
 * check result whose digest matches a given body. Failures are collected through failureText() and
 * compared as whole error strings, so any change to a message must be matched here.
 */
#include "core/errors/app_error.h"
#include "core/process/process_error.h"
#include "core/providers/app_container.h"
#include "features/update/data/process_installer_opener.h"
#include "features/update/data/update_service.h"
#include "features/update/domain/update_errors.h"
#include "features/update/domain/update_manifest.h"
#include "features/update/presentation/update_controller.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

// These declarations let QTest data columns carry the two enums through addColumn and QFETCH;
// without them those columns do not compile.
Q_DECLARE_METATYPE(UpdatePlatform)
Q_DECLARE_METATYPE(PlainHttpLoopback)

namespace {

// This is the exact text of a digest mismatch. It is shared by the download-failure rows and by
// the test that tampers with an installer before it is opened.
const QString kVerificationFailed =
    QStringLiteral("FormatException: ไฟล์อัปเดตไม่ผ่านการตรวจสอบความถูกต้อง\nกรุณาดาวน์โหลดใหม่");
// This error is shared by every refusal of a non-https address: file addresses, plain http to a
// non-loopback host, plain http while loopback is refused, and redirects that lead elsewhere.
const QString kInsecureAddress =
    QStringLiteral("FormatException: ที่อยู่สำหรับอัปเดตต้องขึ้นต้นด้วย https://");

// Records paths instead of launching anything, so tests can see whether openInstaller passed a
// file on, and which path it passed.
class FakeOpener : public InstallerOpener {
public:
    // Finishes at once with no failure, so the result of openInstaller depends only on the
    // service's own checks.
    QCoro::Task<> open(QString installerPath) override {
        openedPaths.append(installerPath);
        co_return;
    }
    // Holds the paths in call order. The service reaches the same object through the shared
    // opener_ pointer.
    QStringList openedPaths;
};

// Random content makes an accidental digest match between different bodies practically impossible.
// Qt::Uninitialized skips the zero fill because the loop overwrites every byte anyway.
QByteArray installerBytes(qsizetype sizeBytes) {
    QByteArray bytes(sizeBytes, Qt::Uninitialized);
    auto* generator = QRandomGenerator::global();
    for (auto& byte : bytes) {
        // bounded(256) yields a value from 0 to 255, which the cast stores as one byte.
        byte = static_cast<char>(generator->bounded(256));
    }
    return bytes;
}

// Produces 64 lowercase hexadecimal characters. Callers change the case or append blanks to show
// that the service accepts such variants.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Joins the entries as key=value pairs separated by '|' in the manifest's own iteration order. The
// expected strings list keys in ascending order (an empty key sorts first), so they depend on that
// order. An empty value shows as "key=".
QString describe(const UpdateManifest& manifest) {
    QStringList pairs;
    for (auto it = manifest.constBegin(); it != manifest.constEnd(); ++it) {
        pairs.append(it.key() + u'=' + it.value());
    }
    return pairs.join(u'|');
}

// Moves the task into failureOf and turns the resulting error into the full text that the tests
// compare, for example "HttpException: ..." with its prefix.
template <class T>
QString failureText(QCoro::Task<T> task) {
    return errorText(failureOf(std::move(task)));
}

// Lists only files, including hidden ones, so a leftover .partial or dot-file would show up. A
// folder that does not exist gives an empty list, which is why tests can compare against an empty
// list before any download has created it.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT

private:
    IsolatedHome home_;
    // server_, folder_ and opener_ are replaced in init() before each test function and each data
    // row, so request counts and recorded paths always start from zero.
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::shared_ptr<FakeOpener> opener_;

    // The service creates this download directory itself. downloadRefusedBeforeAnyTraffic checks
    // that it is still absent after a refusal.
    QString updatesFolder() const { return folder_->filePath(QStringLiteral("VantoroUpdates")); }

    // An empty manifestPath leaves manifestUrl empty, which is how the "no address" cases are
    // built. The application version is fixed at 1.0.0, so any offered 1.2.0 counts as newer.
    // Plain HTTP is allowed on loopback because the local server does not speak https. The stall
    // limit defaults to 30 s and is shortened only by the stall test.
    UpdateService makeService(UpdatePlatform platform = UpdatePlatform::Linux,
                              QString manifestPath = QStringLiteral("/manifest.csv"),
                              std::chrono::milliseconds stallLimit = std::chrono::seconds(30)) {
        UpdateServiceOptions options;
        options.manifestUrl = manifestPath.isEmpty() ? QString() : server_->url(manifestPath);
        options.platform = platform;
        options.applicationVersion = [] { return QStringLiteral("1.0.0"); };
        options.downloadDirectory = updatesFolder();
        options.opener = opener_;
        options.plainHttpLoopback = PlainHttpLoopback::Allowed;
        options.stallLimit = stallLimit;
        return UpdateService(std::move(options));
    }

    // Builds an offer as a check would return it. The digest is upper case, so every download
    // through offer() also shows that the digest comparison ignores case.
    UpdateCheckResult offer(const QString& path, const QByteArray& body,
                            const QString& version = QStringLiteral("1.2.0")) {
        UpdateCheckResult result;
        result.currentVersion = QStringLiteral("1.0.0");
        result.latestVersion = version;
        result.downloadUrl = server_->url(path);
        result.sha256 = sha256Of(body).toUpper();
        result.hasUpdate = true;
        return result;
    }

private slots:
    void init() {
        server_ = std::make_unique<LocalHttpServer>();
        folder_ = std::make_unique<QTemporaryDir>();
        opener_ = std::make_shared<FakeOpener>();
    }

    // Each row gives input text and either the expected description or the expected FormatError
    // message. Exactly one of the two is non-empty.
    void parseUpdateManifest_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");

        const QString none;
        // Blank leading lines are skipped, and the byte-order mark and the spaces around keys and
        // values are removed. Only then is the header found.
        QTest::newRow("blank first line and a byte-order mark")
            << QStringLiteral("\n \r\n\uFEFF latest_version , sha256\n1.2.0, ab \n")
            << QStringLiteral("latest_version=1.2.0|sha256=ab") << none;
        // Quoted fields may hold commas, doubled quotes (each read as one quote) and a bare line
        // break, all kept inside the value.
        QTest::newRow("quoted comma, doubled quote and line break")
            << QStringLiteral("notes,v\r\n\"a, \"\"b\"\"\nc\",2\r\n")
            << QStringLiteral("notes=a, \"b\"\nc|v=2") << none;
        // Missing trailing fields become empty values, so every header key is present in the
        // result.
        QTest::newRow("short second row")
            << QStringLiteral("a,b,c\n1\n") << QStringLiteral("a=1|b=|c=") << none;
        QTest::newRow("later duplicate key wins")
            << QStringLiteral("k,k\n1,2") << QStringLiteral("k=2") << none;
        // A lone CR ends a line. Only the first data row is read: "2" is ignored and a=1 is kept.
        QTest::newRow("CR line ends, later rows ignored")
            << QStringLiteral("a\r\r1\r2\r") << QStringLiteral("a=1") << none;
        QTest::newRow("empty key stored")
            << QStringLiteral("a,,b\n1,2,3") << QStringLiteral("=2|a=1|b=3") << none;
        // A data row whose fields are all blank counts as no data, so the same error is raised as
        // for empty text.
        QTest::newRow("only one row") << QStringLiteral("latest_version,sha256\n , \n") << none
                                      << QStringLiteral("ไม่พบข้อมูลเวอร์ชัน");
        QTest::newRow("empty text") << QString() << none << QStringLiteral("ไม่พบข้อมูลเวอร์ชัน");
        // An opening quote that never closes takes in everything after it, so no data row remains
        // and the parse fails.
        QTest::newRow("unterminated quote swallows the rest")
            << QStringLiteral("\"latest_version,sha256\n1.0,ab") << none
            << QStringLiteral("ไม่พบข้อมูลเวอร์ชัน");
    }

    // When parsing succeeds, QVERIFY2 fails on rows that expected an error and prints what was
    // parsed. When it throws, only FormatError is caught and its message is compared; any other
    // exception type fails the test.
    void parseUpdateManifest() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        try {
            const auto manifest = ::parseUpdateManifest(text);
            QVERIFY2(error.isEmpty(), qPrintable(describe(manifest)));
            QCOMPARE(describe(manifest), expected);
        } catch (const FormatError& failure) {
            QCOMPARE(failure.message(), error);
        }
    }

    void selectUpdatePlatformData_data() {
        QTest::addColumn<UpdatePlatform>("platform");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The header has a generic, a _macos and a _linux column for each of the four fields, so
        // each row can show which of the three is chosen.
        const QString keys = QStringLiteral(
            "latest_version,latest_version_macos,latest_version_linux,download_url,"
            "download_url_macos,download_url_linux,sha256,sha256_macos,sha256_linux,release_notes,"
            "release_notes_macos,release_notes_linux\n");
        // On macOS each field takes its _macos column: latest_version 1.1, download_url um, and so
        // on.
        QTest::newRow("macOS columns")
            << UpdatePlatform::MacOS << keys + QStringLiteral("1.0,1.1,1.2,u,um,ul,s,sm,sl,n,nm,nl")
            << QStringLiteral("download_url=um|latest_version=1.1|release_notes=nm|sha256=sm");
        QTest::newRow("Linux columns")
            << UpdatePlatform::Linux << keys + QStringLiteral("1.0,1.1,1.2,u,um,ul,s,sm,sl,n,nm,nl")
            << QStringLiteral("download_url=ul|latest_version=1.2|release_notes=nl|sha256=sl");
        // Worked example on macOS: latest_version_macos is blank, so 1.4.0 from the generic column
        // is used, and empty notes fall back to n. download_url_macos and sha256_macos are empty,
        // so both stay empty instead of taking u and s.
        QTest::newRow("version and notes fall back, address and digest never")
            << UpdatePlatform::MacOS << keys + QStringLiteral("1.4.0, ,1.2,u,,ul,s,,sl,n,,nl")
            << QStringLiteral("download_url=|latest_version=1.4.0|release_notes=n|sha256=");
        QTest::newRow("Linux falls back the same way")
            << UpdatePlatform::Linux << keys + QStringLiteral("1.4.0,1.1,,u,um,,s,sm,,n,nm,")
            << QStringLiteral("download_url=|latest_version=1.4.0|release_notes=n|sha256=");
        // The output always has exactly these four keys, with empty values when the manifest lacks
        // them.
        QTest::newRow("absent keys are empty")
            << UpdatePlatform::Linux << QStringLiteral("x\n1")
            << QStringLiteral("download_url=|latest_version=|release_notes=|sha256=");
    }

    void selectUpdatePlatformData() {
        QFETCH(UpdatePlatform, platform);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(::selectUpdatePlatformData(::parseUpdateManifest(text), platform)),
                 expected);
    }

    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // Parts are compared as numbers, not as text, so 10 is greater than 9.
        QTest::newRow("1.10 over 1.9") << "1.10"
                                       << "1.9" << 1;
        // Missing parts count as 0, so 1.2 equals 1.2.0.0.
        QTest::newRow("missing parts are 0") << "1.2"
                                             << "1.2.0.0" << 0;
        // Only the first four parts are compared, so the trailing .9 does not count.
        QTest::newRow("fifth part ignored") << "1.2.0.0.9"
                                            << "1.2" << 0;
        // A part that is not a whole number, such as "2-beta", reads as 0. That makes 1.2-beta
        // equal to 1.0, which is below 1.2.
        QTest::newRow("2-beta counts as 0") << "1.2-beta"
                                            << "1.2" << -1;
        QTest::newRow("x counts as 0") << "1.x"
                                       << "1.0" << 0;
        // An empty version reads as 0, so a manifest with no version never looks newer.
        QTest::newRow("empty latest below 1.0") << ""
                                                << "1.0" << -1;
        // A leading sign is read: -1 is below +0. This row and the next differ from the blank and
        // overflow rows, which read as 0.
        QTest::newRow("signs") << "-1"
                               << "+0" << -1;
        QTest::newRow("plus sign") << "+1.0"
                                   << "1" << 0;
        // A leading blank makes the part unreadable, so " 2" counts as 0 and is below 1.
        QTest::newRow("blanks are not numbers") << " 2"
                                                << "1" << -1;
        // A part too large for the number type counts as 0, so it equals 0.
        QTest::newRow("overflow counts as 0") << "99999999999999999999"
                                              << "0" << 0;
        QTest::newRow("lower") << "1.0.0.1"
                               << "1.0.0.2" << -1;
    }

    // Comparing the pair in reverse must give the negated result. This checks that the comparison
    // is antisymmetric for every row.
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(UpdateCheckResult::compareVersions(a, b), expected);
        QCOMPARE(UpdateCheckResult::compareVersions(b, a), -expected);
    }

    // The published manifest uses a byte-order mark, CRLF line ends and a quoted note containing a
    // comma. Linux takes the _linux columns and falls back to the generic version. The digest
    // comes back upper case ("abcdef" becomes "ABCDEF").
    void checkReadsThePublishedManifest() {
        const QByteArray csv = "\xEF\xBB\xBF"
                               "latest_version,download_url_linux,sha256_linux,release_notes_linux,"
                               "download_url_macos\r\n"
                               "1.2.0,https://example.com/Vantoro.deb,abcdef,\"แก้ไข, เพิ่ม\","
                               "https://example.com/Vantoro.dmg\r\n";
        // The Response fields are status, body, headers and whether a Content-Length is announced,
        // in that order. Named fields such as silentAfterBytes are set separately.
        server_->setResponse(QStringLiteral("/manifest.csv"), {200, csv, {}, true, {}});
        const auto result = await(makeService().check());
        QCOMPARE(result.currentVersion, QStringLiteral("1.0.0"));
        QCOMPARE(result.latestVersion, QStringLiteral("1.2.0"));
        QCOMPARE(result.downloadUrl, QStringLiteral("https://example.com/Vantoro.deb"));
        QCOMPARE(result.sha256, QStringLiteral("ABCDEF"));
        QCOMPARE(result.releaseNotes, QStringLiteral("แก้ไข, เพิ่ม"));
        QVERIFY(result.hasUpdate);

        // On macOS the address comes from download_url_macos. There is no digest, because this
        // manifest has no sha256_macos column and the digest has no generic fallback.
        const auto onMac = await(makeService(UpdatePlatform::MacOS).check());
        QCOMPARE(onMac.downloadUrl, QStringLiteral("https://example.com/Vantoro.dmg"));
        QCOMPARE(onMac.sha256, QString());
    }

    // Each check's outcome takes the place of the last one's: an offer that the newest check
    // could not confirm is not shown beside its failure.
    void checkOutcomeReplacesTheLastOne_data() {
        // second selects what happens before the second check: a newer manifest, a 503 reply, or a
        // service without a manifest address. The other three columns give the state expected
        // afterwards.
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("noted");
        QTest::newRow("newer again") << "newer"
                                     << "10.0.0"
                                     << "" << false;
        QTest::newRow("server fails") << "503"
                                      << ""
                                      << "HttpException: ตรวจสอบเวอร์ชันไม่สำเร็จ (503)" << false;
        // With no address left, the check ends with no result and no error but sets a note. The
        // earlier 9.9.9 offer must not remain visible.
        QTest::newRow("no address any more") << "unset"
                                             << ""
                                             << "" << true;
    }
    void checkOutcomeReplacesTheLastOne() {
        QFETCH(QString, second);
        QFETCH(QString, latest);
        QFETCH(QString, error);
        QFETCH(bool, noted);
        const auto publish = [this](const QString& version) {
            server_->setResponse(QStringLiteral("/manifest.csv"),
                                 {200,
                                  "latest_version,download_url_linux\n" + version.toUtf8() +
                                      ",https://x.test/a.deb\n",
                                  {},
                                  true,
                                  {}});
        };
        publish(QStringLiteral("9.9.9"));
        // The controller receives a getter rather than a reference. Because the lambda captures
        // the shared pointer by reference, reassigning service in the "unset" row makes the
        // controller's next check use the new service.
        auto service = std::make_shared<UpdateService>(makeService());
        UpdateController controller([&service]() -> UpdateService& { return *service; });
        await(controller.check());
        QVERIFY(controller.state().result);
        QCOMPARE(controller.state().result->latestVersion, QStringLiteral("9.9.9"));

        if (second == QLatin1String("newer")) {
            publish(QStringLiteral("10.0.0"));
        } else if (second == QLatin1String("503")) {
            server_->setResponse(QStringLiteral("/manifest.csv"), {503, "busy", {}, true, {}});
        } else {
            service =
                std::make_shared<UpdateService>(makeService(UpdatePlatform::Linux, QString()));
        }
        await(controller.check());
        const UpdateState& state = controller.state();
        QCOMPARE(state.result ? state.result->latestVersion : QString(), latest);
        QCOMPARE(state.checkError.value_or(QString()), error);
        QCOMPARE(state.note.has_value(), noted);
        // The checking flag must be cleared after every outcome, including a failure.
        QVERIFY(!state.checking);
    }

    // A relative Location on the same server is followed. The target reports 1.0.0, equal to the
    // application version, so no update is offered.
    void checkFollowsRedirectsOnlyToAllowedAddresses() {
        server_->setResponse(QStringLiteral("/manifest.csv"),
                             {302, {}, {{"Location", "/real.csv"}}, true, {}});
        server_->setResponse(QStringLiteral("/real.csv"),
                             {200, "latest_version\n1.0.0\n", {}, true, {}});
        const auto result = await(makeService().check());
        QCOMPARE(result.latestVersion, QStringLiteral("1.0.0"));
        QVERIFY(!result.hasUpdate);

        // This address keeps the same port but names the host localhost over plain http. It is
        // refused with the insecure-address error.
        const auto elsewhere =
            QStringLiteral("http://localhost:%1/real.csv").arg(QUrl(server_->url("/")).port());
        server_->setResponse(QStringLiteral("/manifest.csv"),
                             {302, {}, {{"Location", elsewhere.toUtf8()}}, true, {}});
        QCOMPARE(failureText(makeService().check()), kInsecureAddress);
        // The last request is still the manifest, which shows the refused redirect target was
        // never fetched.
        QCOMPARE(server_->requestedPaths().last(), QStringLiteral("/manifest.csv"));
    }

    void checkFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // A 404 fails even though its body is a valid manifest, so the status is checked before
        // the body is read.
        QTest::newRow("status 404") << 404 << QByteArray("latest_version\n1\n")
                                    << QStringLiteral("HttpException: ตรวจสอบเวอร์ชันไม่สำเร็จ (404)");
        QTest::newRow("status 500")
            << 500 << QByteArray() << QStringLiteral("HttpException: ตรวจสอบเวอร์ชันไม่สำเร็จ (500)");
        // A page that is not a manifest has no data row, so it fails with the missing-version
        // error.
        QTest::newRow("not a manifest") << 200 << QByteArray("<html>sign in</html>")
                                        << QStringLiteral("FormatException: ไม่พบข้อมูลเวอร์ชัน");
        // Bytes that are not valid UTF-8 are refused with their own error instead of being decoded
        // with replacement characters.
        QTest::newRow("malformed UTF-8")
            << 200 << QByteArray("latest_version\n1.\xC3\x28\n")
            << QStringLiteral("FormatException: ข้อมูลเวอร์ชันไม่ใช่ข้อความ UTF-8 ที่ถูกต้อง จึงอ่านไม่ได้");
    }

    void checkFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        server_->setResponse(QStringLiteral("/manifest.csv"), {status, body, {}, true, {}});
        QCOMPARE(failureText(makeService().check()), expected);
    }

    // The network layer's failure is named in Thai; its own words follow for whoever looks further.
    void refusedConnectionIsNamedInThai() {
        // Listening on port 0 gets a free port, and closing the server again makes connections to
        // that port refused. No server answers, so the request count is not checked here.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const auto port = closed.serverPort();
        closed.close();
        UpdateServiceOptions options;
        options.manifestUrl = QStringLiteral("http://127.0.0.1:%1/manifest.csv").arg(port);
        options.plainHttpLoopback = PlainHttpLoopback::Allowed;
        // The options set only the address and the loopback switch, which is enough to reach the
        // connection attempt. The system's own message follows the Thai text after a colon.
        QCOMPARE(failureText(UpdateService(options).check()),
                 QStringLiteral("HttpException: เซิร์ฟเวอร์ไม่รับการเชื่อมต่อ: Connection refused"));
    }

    // A server that takes the request and then sends nothing more ends the check or the download
    // once the stall limit has passed: no file is left, and the next attempt runs (the limit is
    // short, so the next one meets the same silence rather than risk a gap of a loaded machine).
    void silentServerEndsTheWait_data() {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("afterPart");
        QTest::newRow("check, silent from the start") << false << false;
        QTest::newRow("check, silent after a few bytes") << false << true;
        QTest::newRow("download, silent from the start") << true << false;
        QTest::newRow("download, silent after half the body") << true << true;
    }

    void silentServerEndsTheWait() {
        QFETCH(bool, download);
        QFETCH(bool, afterPart);
        // With a 300 ms limit the message reads 0.3 seconds, so the limit is shown in seconds with
        // one decimal.
        const auto limit = std::chrono::milliseconds(300);
        const QString path = download ? QStringLiteral("/v.deb") : QStringLiteral("/manifest.csv");
        const QByteArray body =
            download ? installerBytes(256 * 1024) : QByteArray("latest_version\n1.2.0\n");
        LocalHttpServer::Response silent{200, body, {}, true, {}};
        if (afterPart) {
            // The server sends half the body and then nothing more. For the manifest this is a few
            // bytes; for the installer it is 128 KiB.
            silent.silentAfterBytes = body.size() / 2;
        } else {
            silent.silentFromTheStart = true;
        }
        server_->setResponse(path, silent);
        auto service = makeService(UpdatePlatform::Linux, QStringLiteral("/manifest.csv"), limit);

        // The message starts with the operation's own prefix, followed by the shared text about
        // the stall.
        const QString expected = (download ? QStringLiteral("ดาวน์โหลดไม่สำเร็จ")
                                           : QStringLiteral("ตรวจสอบเวอร์ชันไม่สำเร็จ")) +
                                 QStringLiteral(": เซิร์ฟเวอร์ไม่ส่งข้อมูลมานาน 0.3 วินาที กรุณาลองใหม่อีกครั้ง");
        const auto result = offer(path, body);
        // A second attempt must meet the same timeout. This shows the first failure released the
        // service instead of leaving a download marked as running.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QCOMPARE(download ? failureText(service.downloadInstaller(result, {}))
                              : failureText(service.check()),
                     expected);
            QCOMPARE(filesIn(updatesFolder()), QStringList());
        }
        // Exactly one request is made per attempt. The download rows never fetch the manifest,
        // because downloadInstaller works only from the offer.
        QCOMPARE(server_->requestCount(), 2);
    }

    // A download the user stops ends at once, whatever it was waiting for, removes the partial
    // file and frees the slot for the next one.
    void cancelledDownloadLeavesNoFile_data() {
        QTest::addColumn<bool>("afterPart");
        QTest::newRow("before the first byte") << false;
        QTest::newRow("after half the body") << true;
    }

    void cancelledDownloadLeavesNoFile() {
        QFETCH(bool, afterPart);
        const auto body = installerBytes(256 * 1024);
        LocalHttpServer::Response silent{200, body, {}, true, {}};
        if (afterPart) {
            silent.silentAfterBytes = body.size() / 2;
        } else {
            silent.silentFromTheStart = true;
        }
        server_->setResponse(QStringLiteral("/v.deb"), silent);
        auto service = makeService();
        const auto result = offer(QStringLiteral("/v.deb"), body);
        // While a download runs, it writes to the final file name with ".partial" appended.
        const QString partial =
            QDir(updatesFolder())
                .filePath(QStringLiteral("Vantoro-1.2.0-linux-x86_64.deb.partial"));

        bool partialSeen = false;
        // On the first progress report with bytes received, the callback records whether the
        // partial file exists and then cancels. In the before-the-first-byte row this branch never
        // runs, because the server sends nothing.
        auto download = service.downloadInstaller(result, [&](qint64 received, qint64) {
            if (received > 0 && !partialSeen) {
                partialSeen = QFileInfo::exists(partial);
                service.cancelDownload();
            }
        });
        if (!afterPart) {
            // Cancelling before the task is awaited must still end it, even though no byte will
            // ever arrive.
            service.cancelDownload();
        }
        QCOMPARE(failureText(std::move(download)), QStringLiteral("ยกเลิกการดาวน์โหลดแล้ว"));
        // The partial file is seen only in the row where data arrived. In both rows it is gone
        // afterwards.
        QCOMPARE(partialSeen, afterPart);
        QCOMPARE(filesIn(updatesFolder()), QStringList());

        // Nothing runs now: a stray cancel stops nothing, and the next download runs whole.
        service.cancelDownload();
        // The same service then downloads a complete body, which shows that neither the cancel nor
        // the stray call left it blocked.
        server_->setResponse(QStringLiteral("/v.deb"), {200, body, {}, true, {}});
        QVERIFY(QFileInfo::exists(await(service.downloadInstaller(result, {}))));
    }

    // The manifest is read up to 1 MiB; past it the transfer is stopped, whether the server
    // announced the length or not.
    void checkCapsTheManifestSize_data() {
        QTest::addColumn<qsizetype>("sizeBytes");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<QString>("expected");
        const QString tooLarge =
            QStringLiteral("FormatException: ข้อมูลเวอร์ชันมีขนาดใหญ่เกิน 1 MB จึงไม่อ่านต่อ");
        // The limit is 1 MiB, 1048576 bytes. The first row is exactly that size and must still be
        // read.
        const qsizetype limit = 1024 * 1024;
        QTest::newRow("exactly the limit") << limit << true << QString();
        QTest::newRow("one byte over, length announced") << limit + 1 << true << tooLarge;
        QTest::newRow("one byte over, no length announced") << limit + 1 << false << tooLarge;
        // With no announced length, a 14 MB body must be cut off once the limit is passed, not
        // read to the end.
        QTest::newRow("14 MB, no length announced") << qsizetype(14'000'000) << false << tooLarge;
    }

    void checkCapsTheManifestSize() {
        QFETCH(qsizetype, sizeBytes);
        QFETCH(bool, announceLength);
        QFETCH(QString, expected);
        // The two rows that count, then old rows up to the size.
        QByteArray body = "latest_version_linux,release_notes_linux\r\n1.2.0,ok\r\n";
        // Filler rows follow the one row that counts. Truncation may cut a filler row, which does
        // not matter because only the first data row is read.
        while (body.size() < sizeBytes) {
            body += "1.1.0,older\r\n";
        }
        // Truncating to two bytes short and then appending CRLF makes the body exactly sizeBytes
        // long and ends it on a line break. For example, 1048574 bytes plus "\r\n" gives 1048576.
        body.truncate(sizeBytes - 2);
        body += "\r\n";
        server_->setResponse(QStringLiteral("/manifest.csv"), {200, body, {}, announceLength, {}});
        if (expected.isEmpty()) {
            QCOMPARE(await(makeService().check()).latestVersion, QStringLiteral("1.2.0"));
        } else {
            QCOMPARE(failureText(makeService().check()), expected);
        }
    }

    void checkRefusesAddressesBeforeAnyTraffic_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<PlainHttpLoopback>("loopback");
        QTest::addColumn<QString>("expected");
        // With no address at all the error is "Bad state", not FormatException, and no request is
        // made.
        QTest::newRow("none built in")
            << QString() << PlainHttpLoopback::Allowed
            << QStringLiteral("Bad state: โปรแกรมรุ่นนี้ไม่ได้กำหนดที่อยู่สำหรับตรวจสอบเวอร์ชันใหม่");
        // Plain http on the local server is refused when the loopback switch is off, which shows
        // the switch alone allows it.
        QTest::newRow("plain http without the test switch")
            << QStringLiteral("/manifest.csv") << PlainHttpLoopback::Refused << kInsecureAddress;
        QTest::newRow("file address") << QStringLiteral("file:///etc/passwd")
                                      << PlainHttpLoopback::Allowed << kInsecureAddress;
        QTest::newRow("plain http elsewhere") << QStringLiteral("http://example.com/m.csv")
                                              << PlainHttpLoopback::Allowed << kInsecureAddress;
    }

    void checkRefusesAddressesBeforeAnyTraffic() {
        QFETCH(QString, address);
        QFETCH(PlainHttpLoopback, loopback);
        QFETCH(QString, expected);
        UpdateServiceOptions options;
        // Paths starting with '/' become addresses on the local server; every other value is used
        // as it stands.
        options.manifestUrl = address.startsWith(u'/') ? server_->url(address) : address;
        options.plainHttpLoopback = loopback;
        options.applicationVersion = [] { return QStringLiteral("1.0.0"); };
        QCOMPARE(failureText(UpdateService(options).check()), expected);
        // A request count of zero shows that the address was refused before any connection was
        // made.
        QCOMPARE(server_->requestCount(), 0);
    }

    void containerEntryWithoutBuiltInAddress() {
        // The test is meaningful only when the build names no manifest address; otherwise it is
        // skipped.
        if (!configuredUpdateManifestUrl().isEmpty()) {
            QSKIP("this build names a manifest address");
        }
        AppContainer container(FixedEntries{});
        auto& service = container.updateService();
        // updateService() must return the same instance on every call, so state such as a running
        // download is shared.
        QCOMPARE(&container.updateService(), &service);
        QCOMPARE(failureText(service.check()),
                 QStringLiteral("Bad state: โปรแกรมรุ่นนี้ไม่ได้กำหนดที่อยู่สำหรับตรวจสอบเวอร์ชันใหม่"));
    }

    void downloadKeepsOnlyAVerifiedInstaller() {
        const auto body = installerBytes(300 * 1024);
        server_->setResponse(QStringLiteral("/Vantoro.DEB"), {200, body, {}, true, {}});
        // The path has the upper-case extension .DEB and a query string. Both are accepted, so the
        // extension check ignores case and ignores the query.
        auto result = offer(QStringLiteral("/Vantoro.DEB?token=1"), body);
        // A lower-case digest with a trailing blank is still accepted, so it is trimmed and
        // compared without regard to case.
        result.sha256 = result.sha256.toLower() + QStringLiteral(" ");
        QList<std::pair<qint64, qint64>> progress;
        const auto path =
            await(makeService().downloadInstaller(result, [&](qint64 received, qint64 total) {
                progress.append({received, total});
            }));

        // The saved name is built from the version, the platform and the extension, not taken from
        // the URL's file name.
        QCOMPARE(path, QDir(updatesFolder()).filePath("Vantoro-1.2.0-linux-x86_64.deb"));
        QCOMPARE(filesIn(updatesFolder()), QStringList{"Vantoro-1.2.0-linux-x86_64.deb"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // There are at least two reports: the first is (0, total) before any data, the last is
        // (total, total), and the received count never decreases in between.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.first(), (std::pair<qint64, qint64>{0, body.size()}));
        QCOMPARE(progress.last(), (std::pair<qint64, qint64>{body.size(), body.size()}));
        for (qsizetype i = 1; i < progress.size(); ++i) {
            QVERIFY(progress[i].first >= progress[i - 1].first);
        }
    }

    void downloadWithoutAnnouncedLength() {
        const auto body = installerBytes(64 * 1024);
        // The fourth field is false, so no Content-Length is sent.
        server_->setResponse(QStringLiteral("/v.dmg"), {200, body, {}, false, {}});
        QList<qint64> totals;
        const auto path =
            await(makeService(UpdatePlatform::MacOS)
                      .downloadInstaller(offer(QStringLiteral("/v.dmg"), body),
                                         [&](qint64, qint64 total) { totals.append(total); }));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Vantoro-1.2.0-macOS-arm64.dmg"));
        QVERIFY(!totals.isEmpty());
        // Without an announced length, every progress report gives a total of 0.
        QCOMPARE(totals.count(0), totals.size());
    }

    void downloadRefusedBeforeAnyTraffic_data() {
        QTest::addColumn<UpdatePlatform>("platform");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");

        // The digest of "x" is a well-formed 64-digit hex string, so these rows fail only on the
        // field they change.
        const QString digest = sha256Of("x");
        const QString noDigest =
            QStringLiteral("FormatException: ไม่พบ SHA-256 ในข้อมูลเวอร์ชัน จึงไม่อนุญาตให้ดาวน์โหลด");
        const auto linux = UpdatePlatform::Linux;
        QTest::newRow("no address") << linux << QString() << digest << "1.2.0"
                                    << QStringLiteral("FormatException: ไม่พบ URL สำหรับดาวน์โหลด");
        QTest::newRow("no digest") << linux << "/v.deb" << QString() << "1.2.0" << noDigest;
        const QString badDigest =
            QStringLiteral("FormatException: SHA-256 ในข้อมูลเวอร์ชันไม่ถูกต้อง (ต้องเป็นเลขฐานสิบหก 64 หลัก) "
                           "จึงไม่อนุญาตให้ดาวน์โหลด");
        // With only 63 digits the digest is refused for its length before any request is made.
        QTest::newRow("digest too short")
            << linux << "/v.deb" << digest.left(63) << "1.2.0" << badDigest;
        // Replacing the first digit with 'g' keeps the length at 64 but makes the digest
        // non-hexadecimal.
        QTest::newRow("digest not hexadecimal")
            << linux << "/v.deb" << QString(digest).replace(0, 1, u'g') << "1.2.0" << badDigest;
        QTest::newRow("Linux wants a package")
            << linux << "/v.dmg" << digest << "1.2.0"
            << QStringLiteral("FormatException: URL อัปเดต Linux ต้องเป็นไฟล์ .deb");
        QTest::newRow("macOS wants a disk image")
            << UpdatePlatform::MacOS << "/v.pkg" << digest << "1.2.0"
            << QStringLiteral("FormatException: URL อัปเดต macOS ต้องเป็นไฟล์ .dmg");
        // A .deb in the query string does not count; only the path's extension is checked.
        QTest::newRow("extension only in the query")
            << linux << "/v.exe?f=a.deb" << digest << "1.2.0"
            << QStringLiteral("FormatException: URL อัปเดต Linux ต้องเป็นไฟล์ .deb");
        QTest::newRow("plain http elsewhere")
            << linux << "http://example.com/v.deb" << digest << "1.2.0" << kInsecureAddress;
        QTest::newRow("file address")
            << linux << "file:///tmp/v.deb" << digest << "1.2.0" << kInsecureAddress;
        const QString badVersion = QStringLiteral("FormatException: เลขเวอร์ชันในข้อมูลอัปเดตไม่ถูกต้อง");
        // Versions that could leave the download folder, contain a slash, run to 300 characters or
        // are empty are refused, because the version becomes part of the file name.
        QTest::newRow("version climbs out")
            << linux << "/v.deb" << digest << "../../x" << badVersion;
        QTest::newRow("version with a slash") << linux << "/v.deb" << digest << "1/2" << badVersion;
        QTest::newRow("version of 300 characters")
            << linux << "/v.deb" << digest << QString(300, u'1') << badVersion;
        QTest::newRow("empty version") << linux << "/v.deb" << digest << QString() << badVersion;
    }

    void downloadRefusedBeforeAnyTraffic() {
        QFETCH(UpdatePlatform, platform);
        QFETCH(QString, address);
        QFETCH(QString, sha256);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        UpdateCheckResult result;
        result.latestVersion = version;
        // The digest stays exactly as the row gives it, so the digest rows are not affected by
        // offer()'s upper-casing.
        result.downloadUrl = address.startsWith(u'/') ? server_->url(address) : address;
        result.sha256 = sha256;
        QCOMPARE(failureText(makeService(platform).downloadInstaller(result, {})), expected);
        QCOMPARE(server_->requestCount(), 0);
        // A refusal must not even create the download folder.
        QVERIFY(!QFileInfo::exists(updatesFolder()));
    }

    void downloadFailuresLeaveNoFile_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("wrongDigest");
        QTest::addColumn<bool>("dropConnection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong digest") << 200 << true << false << kVerificationFailed;
        QTest::newRow("not found")
            << 404 << false << false << QStringLiteral("HttpException: ดาวน์โหลดไม่สำเร็จ (404)");
        // An empty expected text means the test accepts either of the two messages described
        // below.
        QTest::newRow("dropped connection") << 200 << false << true << QString();
    }

    void downloadFailuresLeaveNoFile() {
        QFETCH(int, status);
        QFETCH(bool, wrongDigest);
        QFETCH(bool, dropConnection);
        QFETCH(QString, expected);
        const auto body = installerBytes(256 * 1024);
        LocalHttpServer::Response response{status, body, {}, true, {}};
        if (dropConnection) {
            // The connection is closed once half the 256 KiB body has been sent.
            response.dropAfterBytes = body.size() / 2;
        }
        server_->setResponse(QStringLiteral("/v.deb"), response);
        auto result = offer(QStringLiteral("/v.deb"), body);
        if (wrongDigest) {
            // A well-formed digest of other data lets the download complete, so the failure comes
            // from verification after the transfer.
            result.sha256 = sha256Of("something else");
        }
        auto service = makeService();
        const auto text = failureText(service.downloadInstaller(result, {}));
        if (expected.isEmpty()) {
            // Depending on when the socket's close is seen, the transport reports it ("Connection
            // closed" passes through) or the reply ends early and the length check catches it.
            QVERIFY2(text.startsWith(QStringLiteral("HttpException: ")) ||
                         text == QStringLiteral("FileSystemException: ไฟล์ดาวน์โหลดไม่ครบ"),
                     qPrintable(text));
        } else {
            QCOMPARE(text, expected);
        }
        // No partial or unverified file may remain after any of these failures.
        QCOMPARE(filesIn(updatesFolder()), QStringList());

        // The failure released the service for the next download.
        server_->setResponse(QStringLiteral("/v.deb"), {200, body, {}, true, {}});
        // A new offer on the same service downloads completely, so each failure released the
        // single download slot.
        QVERIFY(QFileInfo::exists(await(service.downloadInstaller(offer("/v.deb", body), {}))));
    }

    void downloadFollowsRedirectsOnlyToAllowedAddresses() {
        const auto body = installerBytes(16 * 1024);
        server_->setResponse(QStringLiteral("/v.deb"),
                             {302, {}, {{"Location", "/files/real.deb"}}, true, {}});
        server_->setResponse(QStringLiteral("/files/real.deb"), {200, body, {}, true, {}});
        auto service = makeService();
        // A relative redirect to another path on the same server is followed, and the installer is
        // saved.
        QVERIFY(QFileInfo::exists(await(service.downloadInstaller(offer("/v.deb", body), {}))));

        const auto elsewhere = QStringLiteral("http://localhost:%1/files/real.deb")
                                   .arg(QUrl(server_->url("/")).port());
        server_->setResponse(QStringLiteral("/v.deb"),
                             {302, {}, {{"Location", elsewhere.toUtf8()}}, true, {}});
        const auto requestsBefore = server_->requestCount();
        QCOMPARE(failureText(service.downloadInstaller(offer("/v.deb", body), {})),
                 kInsecureAddress);
        // Only the redirect reply itself was requested; the refused target was never fetched.
        QCOMPARE(server_->requestCount(), requestsBefore + 1);
        // The earlier verified installer is still there, so a refused attempt removes only its own
        // file.
        QCOMPARE(filesIn(updatesFolder()), QStringList{"Vantoro-1.2.0-linux-x86_64.deb"});
    }

    void secondDownloadWhileOneRunsIsRefused() {
        const auto body = installerBytes(128 * 1024);
        server_->setResponse(QStringLiteral("/v.deb"), {200, body, {}, true, {}});
        auto service = makeService();
        // The first task is not awaited yet. The immediate refusal below shows it already holds
        // the download slot when the second call is made.
        auto first = service.downloadInstaller(offer(QStringLiteral("/v.deb"), body), {});
        QCOMPARE(failureText(service.downloadInstaller(offer(QStringLiteral("/v.deb"), body), {})),
                 QStringLiteral("Bad state: กำลังดาวน์โหลดอัปเดตอยู่ กรุณารอให้เสร็จก่อน"));
        const auto path = await(std::move(first));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // A single request shows the refused call never reached the server.
        QCOMPARE(server_->requestCount(), 1);
    }

    void openHashesTheInstallerAgain() {
        const auto body = installerBytes(32 * 1024);
        server_->setResponse(QStringLiteral("/v.deb"), {200, body, {}, true, {}});
        auto service = makeService();
        const auto result = offer(QStringLiteral("/v.deb"), body);
        const auto path = await(service.downloadInstaller(result, {}));

        // Opening checks the digest again and passes on the canonical path, not the path as given.
        await(service.openInstaller(path, result));
        QCOMPARE(opener_->openedPaths, QStringList{QFileInfo(path).canonicalFilePath()});

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Eight bytes written at offset 100 change the content but keep the file in place, so only
        // the new hash can catch the change.
        file.seek(100);
        file.write("tampered");
        file.close();
        QCOMPARE(failureText(service.openInstaller(path, result)), kVerificationFailed);
        // After the failed check the opener is not called again; its one recorded path is from the
        // earlier open.
        QCOMPARE(opener_->openedPaths.size(), 1);
    }

    void openRefusesMissingAndForeignFiles() {
        auto service = makeService();
        const auto body = QByteArray("installer");
        const auto result = offer(QStringLiteral("/v.deb"), body);

        const auto missing = QDir(updatesFolder()).filePath("Vantoro-1.2.0-linux-x86_64.deb");
        // A missing installer raises the InstallerMissingError type, so callers can catch it apart
        // from other failures.
        try {
            await(service.openInstaller(missing, result));
            QFAIL("a missing installer must not open");
        } catch (const InstallerMissingError& error) {
            QCOMPARE(errorText(error), QStringLiteral("ไม่พบไฟล์ติดตั้ง กรุณาดาวน์โหลดใหม่"));
        }

        const auto foreign = folder_->filePath(QStringLiteral("elsewhere.deb"));
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
        file.close();
        // Creating the updates folder first ensures the refusal comes from the file's location,
        // not from a missing folder. The foreign file's digest matches, so only its location is at
        // fault.
        QVERIFY(QDir().mkpath(updatesFolder()));
        QCOMPARE(failureText(service.openInstaller(foreign, result)),
                 QStringLiteral("Bad state: ไฟล์ติดตั้งต้องอยู่ในโฟลเดอร์อัปเดตของโปรแกรม"));
        QVERIFY(opener_->openedPaths.isEmpty());
    }

    void processOpenerReportsTheOpenersError_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // A script that exits with 0 must produce no error text.
        QTest::newRow("success") << QStringLiteral("#!/bin/sh\nexit 0\n") << QString();
        // A non-zero exit reports the script's standard error, then a blank line, then the command
        // with its argument.
        QTest::newRow("failure with its standard error")
            << QStringLiteral("#!/bin/sh\necho \"no handler for $1\" >&2\nexit 3\n")
            << QStringLiteral("ProcessException: no handler for /x/v.deb\n\n  คำสั่ง: xdg-open "
                              "/x/v.deb");
    }

    void processOpenerReportsTheOpenersError() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QTemporaryDir bin;
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(script.toUtf8());
        opener.close();
        // The fake opener needs the owner's execute bit, or PATH lookup cannot run it.
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto oldPath = qgetenv("PATH");
        // Putting the temporary folder first on PATH makes the opener find this script before any
        // real xdg-open.
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        ProcessInstallerOpener processOpener(UpdatePlatform::Linux);
        const auto text = failureText(processOpener.open(QStringLiteral("/x/v.deb")));
        // PATH is restored before the comparison, because a failing QCOMPARE returns at once and
        // would leave it changed for later tests.
        qputenv("PATH", oldPath);
        QCOMPARE(text, expected);
    }
};

// Builds the test executable's main(). The .moc include supplies the meta-object code for the
// Q_OBJECT class defined in this file.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
