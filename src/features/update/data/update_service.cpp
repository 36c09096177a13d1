/*
 * Checks for, downloads and opens application updates, refusing any address that is not https.
 * check() fetches a size-limited manifest, parses it on a worker thread and picks the platform's
 * values. downloadInstaller() refuses a bad address, digest or version before any traffic, streams
 * the body into a .partial file, hashes it off the event loop's thread and only then renames it
 * into place. openInstaller() requires the file to sit in the update folder and hashes it again
 * before handing it to the opener. Each request has its own NetworkClient, StallWatch and
 * RedirectRule, and the Shared state lets only one download run and lets cancelDownload() stop it.
 */
#include "features/update/data/update_service.h"

#include "core/config/build_settings.h"
#include "core/crypto/file_sha256.h"
#include "core/errors/app_error.h"
#include "core/platform/app_paths.h"
#include "features/update/data/network_failure_text.h"
#include "features/update/domain/update_errors.h"
#include "features/update/domain/update_manifest.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <exception>
#include <optional>

namespace {

// Set as each request's maximum; one hop more ends the reply with Qt's own redirect error.
constexpr int kMaximumRedirects = 5;
// Only this status counts as success; any other status, other 2xx codes included, is reported as a
// failure with its number.
constexpr int kHttpOk = 200;

QString verificationFailedMessage() {
    return QStringLiteral("ไฟล์อัปเดตไม่ผ่านการตรวจสอบความถูกต้อง\nกรุณาดาวน์โหลดใหม่");
}

QString missingDigestMessage() {
    return QStringLiteral("ไม่พบ SHA-256 ในข้อมูลเวอร์ชัน จึงไม่อนุญาตให้ดาวน์โหลด");
}

QString malformedDigestMessage() {
    return QStringLiteral(
        "SHA-256 ในข้อมูลเวอร์ชันไม่ถูกต้อง (ต้องเป็นเลขฐานสิบหก 64 หลัก) จึงไม่อนุญาตให้ดาวน์โหลด");
}

// The manifest is a few short rows; a larger answer is not one, and is not read on.
constexpr qint64 kManifestLimitBytes = 1024 * 1024;

// The message states the limit in MB, so it must follow kManifestLimitBytes.
QString manifestTooLargeMessage() {
    return QStringLiteral("ข้อมูลเวอร์ชันมีขนาดใหญ่เกิน 1 MB จึงไม่อ่านต่อ");
}

QString insecureAddressMessage() {
    return QStringLiteral("ที่อยู่สำหรับอัปเดตต้องขึ้นต้นด้วย https://");
}

// Qt also fetches file:, qrc: and data: addresses; an installer comes over https only.
bool isAllowedAddress(const QUrl& url, PlainHttpLoopback loopback) {
    // A relative or host-less address, such as a file: path with no host, fails before the scheme
    // is looked at.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const auto scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) {
        return true;
    }
    return loopback == PlainHttpLoopback::Allowed && scheme == QStringLiteral("http") &&
           url.host() == QStringLiteral("127.0.0.1");
}

// The version names the installer's file, so it must not be able to name another place.
bool isSafeVersionText(const QString& version) {
    // The text starts with a letter or digit and has at most 64 characters, taken from letters,
    // digits, dot, underscore, plus and minus, so no slash or backslash can appear.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._+-]{0,63}$"));
    // Dots are allowed one at a time: "1.2.3" passes, while "1..2" fails here.
    return pattern.match(version).hasMatch() && !version.contains(QStringLiteral(".."));
}

bool isSha256Text(const QString& digest) {
    // Exactly 64 hex digits of either case; callers upper-case digests before they compare them.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(digest).hasMatch();
}

// A digest is needed, and it must be one: an empty one and a malformed one are told apart.
void requireSha256Text(const QString& digest) {
    // Empty is tested first, so an absent digest gets its own message rather than the malformed
    // one.
    if (digest.isEmpty()) {
        throw FormatError(missingDigestMessage());
    }
    if (!isSha256Text(digest)) {
        throw FormatError(malformedDigestMessage());
    }
}

QUrl checkedAddress(const QString& text, PlainHttpLoopback loopback) {
    // With StrictMode, malformed text gives an invalid URL, which isAllowedAddress then refuses.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isAllowedAddress(url, loopback)) {
        throw FormatError(insecureAddressMessage());
    }
    return url;
}

// A reply's awaiter resumes inside the reply's own signal, so the reply is never aborted or deleted
// from within one of its signals: the abort waits for the next turn of the event loop.
void abortLater(QNetworkReply& reply) {
    // The call is queued to the reply itself, so it runs on a later turn and Qt drops it if the
    // reply is destroyed first. The isFinished test skips a reply that ended in the meantime.
    QMetaObject::invokeMethod(
        &reply,
        [target = &reply] {
            if (!target->isFinished()) {
                target->abort();
            }
        },
        Qt::QueuedConnection);
}

// The client of one operation. It goes with the operation, later in the event loop, since the
// operation may end inside a signal of one of its replies; its replies go with it and say nothing
// more.
class NetworkClient {
public:
    NetworkClient() = default;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;
    // Disconnecting every reply first means no handler of this operation, whose captured locals
    // are going away, can run before the deferred deletion. deleteLater then frees the manager
    // and, as its children, the replies.
    ~NetworkClient() {
        for (auto* reply : network_->findChildren<QNetworkReply*>()) {
            reply->disconnect();
        }
        network_->deleteLater();
    }
    QNetworkAccessManager& network() { return *network_; }

private:
    // It has no parent, so the destructor's deleteLater is what frees it.
    QNetworkAccessManager* network_ = new QNetworkAccessManager;
};

// Gives up a request whose server has sent nothing for the limit. Every sign of life restarts the
// wait: the answer's head, each block of the body, each hop of a redirect.
class StallWatch {
public:
    // The timer is the context of every connection, so they all end when the watch is destroyed.
    // The reply must outlive the watch, since the timeout captures it by reference.
    StallWatch(QNetworkReply& reply, std::chrono::milliseconds limit) {
        timer_.setSingleShot(true);
        timer_.setInterval(limit);
        // A timeout marks the stall before aborting, so the caller can tell this abort from any
        // other through stalled().
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, &reply] {
            stalled_ = true;
            abortLater(reply);
        });
        // Once stalled, signals that still arrive while the abort is pending no longer rearm the
        // timer.
        const auto restart = [this] {
            if (!stalled_) {
                timer_.start();
            }
        };
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &timer_, restart);
        QObject::connect(&reply, &QNetworkReply::readyRead, &timer_, restart);
        QObject::connect(&reply, &QNetworkReply::redirected, &timer_, restart);
        QObject::connect(&reply, &QNetworkReply::downloadProgress, &timer_, restart);
        // The first wait covers the time until the answer's head arrives.
        timer_.start();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Once the reply has ended, only what happened before counts.
    void stop() { timer_.stop(); }
    bool stalled() const { return stalled_; }

private:
    QTimer timer_;
    bool stalled_ = false;
};

QString secondsText(std::chrono::milliseconds limit) {
    // The limit is shown in seconds with up to six significant digits: 30000 ms gives "30", 1500
    // ms gives "1.5".
    return QString::number(double(limit.count()) / 1000.0, 'g', 6);
}

// What the user reads when the server went silent; `failedStep` says what did not finish.
QString stalledMessage(const QString& failedStep, std::chrono::milliseconds limit) {
    return QStringLiteral("%1: เซิร์ฟเวอร์ไม่ส่งข้อมูลมานาน %2 วินาที กรุณาลองใหม่อีกครั้ง")
        .arg(failedStep, secondsText(limit));
}

// Every hop of a redirect must pass the same address rule as the first request.
struct RedirectRule {
    // Set by startGet's redirect handler when a hop is refused. The caller checks it after the
    // reply ends, so it can report the address rule rather than the abort's network error.
    bool refused = false;
};

QNetworkReply* startGet(QNetworkAccessManager& network, const QUrl& url, PlainHttpLoopback loopback,
                        RedirectRule& rule, const QByteArray& acceptEncoding = {}) {
    QNetworkRequest request(url);
    // UserVerifiedRedirectPolicy holds each hop until redirectAllowed() is emitted, so a refused
    // address is not followed.
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // An empty value leaves Qt's default header; the download passes identity.
    if (!acceptEncoding.isEmpty()) {
        request.setRawHeader("Accept-Encoding", acceptEncoding);
    }
    auto* reply = network.get(request);
    // The handler holds rule by reference. Both callers declare rule before the NetworkClient, so
    // it outlives the disconnect in that client's destructor.
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, loopback, &rule](const QUrl& target) {
                         if (isAllowedAddress(target, loopback)) {
                             emit reply->redirectAllowed();
                         } else {
                             rule.refused = true;
                             abortLater(*reply);
                         }
                     });
    return reply;
}

std::optional<int> httpStatus(const QNetworkReply& reply) {
    const auto status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no HTTP answer came, as with a refused connection; callers treat
    // that as a transport failure.
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toInt();
}

// Collects the manifest's body as it arrives and stops the transfer once it passes the limit,
// whether the server announced the length or not.
struct ManifestBody {
    QByteArray bytes;
    bool tooLarge = false;

    void take(QNetworkReply& reply) {
        // Once too large, or while the status is missing or not 200, each block is read and
        // dropped so nothing builds up. A non-200 status is reported by the caller from the status
        // itself.
        if (tooLarge || httpStatus(reply).value_or(0) != kHttpOk) {
            reply.readAll();
            return;
        }
        const auto announced = reply.header(QNetworkRequest::ContentLengthHeader);
        const qint64 incoming = reply.bytesAvailable();
        // An announced length over the limit stops at the first block. Without one, the running
        // size decides: 1,048,000 bytes held plus 1,000 arriving passes 1,048,576.
        if ((announced.isValid() && announced.toLongLong() > kManifestLimitBytes) ||
            bytes.size() + incoming > kManifestLimitBytes) {
            tooLarge = true;
            // What was kept is cleared, so nothing partial is parsed.
            bytes.clear();
            reply.readAll();
            abortLater(reply);
            return;
        }
        bytes += reply.readAll();
    }
};

// Decoding and reading the rows run on a worker thread.
UpdateManifest readManifest(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    // Invalid UTF-8 is refused outright rather than parsed with replacement characters.
    if (decoder.hasError()) {
        throw FormatError(QStringLiteral("ข้อมูลเวอร์ชันไม่ใช่ข้อความ UTF-8 ที่ถูกต้อง จึงอ่านไม่ได้"));
    }
    return parseUpdateManifest(text);
}

// The failure of a request that got no usable answer.
[[noreturn]] void throwTransportFailure(const QNetworkReply& reply, const RedirectRule& rule) {
    // A refused redirect has aborted the reply, so its network error would mislead; the address
    // message is given instead.
    if (rule.refused) {
        throw FormatError(insecureAddressMessage());
    }
    throw UpdateRequestError(networkFailureText(reply.error(), reply.errorString()));
}

QString writeFailedText() {
    return QStringLiteral("เขียนไฟล์ดาวน์โหลดไม่ได้");
}

// A file failure in Thai, with the system's own words after it.
QString fileFailureText(const QString& what, const QFile& file) {
    // The system's text is trimmed; an empty one leaves the bare message.
    const QString detail = file.errorString().trimmed();
    return detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
}

QString upperSha256OfFile(const QString& path) {
    // Upper-cased to match the expected digests, which are upper-cased too.
    return sha256OfFile(path).toUpper();
}

// Writes the body block by block into the partial file, opened once the answer is known to be 200.
struct PartialFileSink {
    // take() runs on each readyRead and once more after the reply ends. An error thrown inside a
    // signal handler cannot reach the coroutine, so failure keeps the first one for the coroutine
    // to rethrow.
    QString folder;
    QString partialPath;
    UpdateService::ProgressHandler onProgress;
    QFile file;
    bool opened = false;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    std::exception_ptr failure;

    // A leftover partial file is removed, then a fresh one is opened. The announced length,
    // clamped to zero or more, becomes totalBytes, where 0 means unknown, and progress starts at
    // (0, totalBytes).
    void open(const QNetworkReply& reply) {
        if (!QDir().mkpath(folder)) {
            throw FileSystemError(QStringLiteral("สร้างโฟลเดอร์สำหรับเก็บไฟล์อัปเดตไม่ได้"), folder);
        }
        if (QFileInfo::exists(partialPath) && !QFile::remove(partialPath)) {
            throw FileSystemError(QStringLiteral("ลบไฟล์ดาวน์โหลดเก่าที่ค้างอยู่ไม่ได้"), partialPath);
        }
        file.setFileName(partialPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw FileSystemError(fileFailureText(QStringLiteral("สร้างไฟล์ดาวน์โหลดไม่ได้"), file),
                                  partialPath);
        }
        opened = true;
        const auto announced = reply.header(QNetworkRequest::ContentLengthHeader);
        totalBytes = announced.isValid() ? qMax<qint64>(0, announced.toLongLong()) : 0;
        if (onProgress) {
            onProgress(0, totalBytes);
        }
    }

    void take(QNetworkReply& reply) {
        // After a failure, blocks are only drained, since the abort is already queued.
        if (failure) {
            reply.readAll();
            return;
        }
        try {
            if (!opened) {
                const auto status = httpStatus(reply);
                // A known status other than 200 records the error and never creates the file.
                // While no status is known yet, the file is opened.
                if (status && *status != kHttpOk) {
                    // Qt ends such a reply with an error of its own; its body is only read away.
                    failure = std::make_exception_ptr(
                        UpdateRequestError(QStringLiteral("ดาวน์โหลดไม่สำเร็จ (%1)").arg(*status)));
                    reply.readAll();
                    return;
                }
                open(reply);
            }
            const auto block = reply.readAll();
            if (block.isEmpty()) {
                return;
            }
            // A short write counts as a failure.
            if (file.write(block) != block.size()) {
                throw FileSystemError(fileFailureText(writeFailedText(), file), partialPath);
            }
            receivedBytes += block.size();
            if (onProgress) {
                onProgress(receivedBytes, totalBytes);
            }
        } catch (...) {
            failure = std::current_exception();
            abortLater(reply);
        }
    }

    // Runs on every failure path, whether or not the file was ever made; the result of the remove
    // is not checked.
    void discard() {
        if (file.isOpen()) {
            file.close();
        }
        QFile::remove(partialPath);
    }
};

QString downloadFolderOf(const UpdateServiceOptions& options) {
    // A configured directory wins; otherwise a fixed subfolder of the application's temporary
    // directory is used.
    if (!options.downloadDirectory.isEmpty()) {
        return options.downloadDirectory;
    }
    return QDir(applicationTemporaryDirectory()).filePath(QStringLiteral("VantoroUpdates"));
}

} // namespace

QString configuredUpdateManifestUrl() {
    return builtInUpdateManifestUrl();
}

// The service keeps this through a shared pointer that it passes to every operation it starts, so
// a running check, download or open keeps the state alive with it.
struct UpdateService::Shared {
    UpdateServiceOptions options;
    // The one download that may run, and what cancelDownload() needs to stop it.
    bool downloading = false;
    bool cancelRequested = false;
    QPointer<QNetworkReply> downloadReply;
};

UpdateService::UpdateService(UpdateServiceOptions options)
    : shared_(std::make_shared<Shared>(Shared{std::move(options)})) {}

QString UpdateService::downloadDirectory() const {
    return downloadFolderOf(shared_->options);
}

// downloadInstaller builds the path from this before runDownload checks the version, but no file
// is touched until that check has passed.
QString UpdateService::installerFileName(const QString& version) const {
    return QStringLiteral("Vantoro-") + version +
           installerFileNameSuffix(shared_->options.platform);
}

QCoro::Task<UpdateCheckResult> UpdateService::check() const {
    // The static coroutine gets the shared state by value, so it does not use this object while it
    // runs.
    return runCheck(shared_);
}

QCoro::Task<UpdateCheckResult> UpdateService::runCheck(std::shared_ptr<const Shared> shared) {
    const auto& options = shared->options;
    // An empty address means updates are not set up; this is told apart from a bad address.
    if (options.manifestUrl.trimmed().isEmpty()) {
        throw UpdateNotConfiguredError();
    }
    const auto url = checkedAddress(options.manifestUrl, options.plainHttpLoopback);

    RedirectRule rule;
    NetworkClient client;
    ManifestBody body;
    auto* reply = startGet(client.network(), url, options.plainHttpLoopback, rule);
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [&body, reply] { body.take(*reply); });
    // The watch is stopped right after the await, so a late timeout cannot mark a reply that has
    // already ended as stalled.
    StallWatch watch(*reply, options.stallLimit);
    co_await reply;
    watch.stop();

    // The order of the checks decides which message is given: a stall, then a refused redirect, no
    // HTTP status, a non-200 status, an oversized body, and then any other network error.
    if (watch.stalled()) {
        throw TimeoutError(
            stalledMessage(QStringLiteral("ตรวจสอบเวอร์ชันไม่สำเร็จ"), options.stallLimit));
    }
    if (rule.refused) {
        throw FormatError(insecureAddressMessage());
    }
    const auto status = httpStatus(*reply);
    if (!status) {
        throwTransportFailure(*reply, rule);
    }
    if (*status != kHttpOk) {
        throw UpdateRequestError(QStringLiteral("ตรวจสอบเวอร์ชันไม่สำเร็จ (%1)").arg(*status));
    }
    if (body.tooLarge) {
        throw FormatError(manifestTooLargeMessage());
    }
    if (reply->error() != QNetworkReply::NoError) {
        throwTransportFailure(*reply, rule);
    }
    // A last take() reads what was still buffered when the reply finished, so the size limit
    // applies to it as well.
    body.take(*reply);
    if (body.tooLarge) {
        throw FormatError(manifestTooLargeMessage());
    }

    // Decoding and parsing run on a worker thread, off the event loop's thread.
    const UpdateManifest manifest = co_await QtConcurrent::run(readManifest, body.bytes);
    UpdateCheckResult result;
    // An injected version function, when set, is used in place of the application's own version.
    result.currentVersion = options.applicationVersion ? options.applicationVersion()
                                                       : QCoreApplication::applicationVersion();
    const auto selected = selectUpdatePlatformData(manifest, options.platform);
    result.latestVersion = selected.value(QStringLiteral("latest_version"));
    result.downloadUrl = selected.value(QStringLiteral("download_url"));
    result.releaseNotes = selected.value(QStringLiteral("release_notes"));
    // The digest is upper-cased here but not validated; the download and the open each require a
    // well-formed one.
    result.sha256 = selected.value(QStringLiteral("sha256")).toUpper();
    // The update counts only when compareVersions puts the latest version strictly above the
    // current one; equal versions give false.
    result.hasUpdate =
        UpdateCheckResult::compareVersions(result.latestVersion, result.currentVersion) > 0;
    co_return result;
}

QCoro::Task<QString> UpdateService::downloadInstaller(UpdateCheckResult result,
                                                      ProgressHandler onProgress) const {
    const auto target = QDir(downloadDirectory()).filePath(installerFileName(result.latestVersion));
    return runDownload(shared_, target, std::move(result), std::move(onProgress));
}

QCoro::Task<QString> UpdateService::runDownload(std::shared_ptr<Shared> shared, QString target,
                                                UpdateCheckResult result,
                                                ProgressHandler onProgress) {
    const auto& options = shared->options;
    const auto platform = options.platform;
    const auto expectedSha256 = result.sha256.trimmed().toUpper();

    // Everything that can be refused is refused before any traffic.
    if (result.downloadUrl.trimmed().isEmpty()) {
        throw FormatError(QStringLiteral("ไม่พบ URL สำหรับดาวน์โหลด"));
    }
    requireSha256Text(expectedSha256);
    const QUrl url(result.downloadUrl.trimmed(), QUrl::StrictMode);
    // Only the path is tested, lower-cased, so an extension that appears only in the query string
    // does not pass.
    if (!url.path().toLower().endsWith(installerExtension(platform))) {
        throw FormatError(QStringLiteral("URL อัปเดต %1 ต้องเป็นไฟล์ %2")
                              .arg(platformDisplayName(platform), installerExtension(platform)));
    }
    if (!isAllowedAddress(url, options.plainHttpLoopback)) {
        throw FormatError(insecureAddressMessage());
    }
    if (!isSafeVersionText(result.latestVersion)) {
        throw FormatError(QStringLiteral("เลขเวอร์ชันในข้อมูลอัปเดตไม่ถูกต้อง"));
    }
    // This test comes after every refusal, so a refused request leaves the slot alone; a second
    // download while one runs fails with StateError.
    if (shared->downloading) {
        throw StateError(QStringLiteral("กำลังดาวน์โหลดอัปเดตอยู่ กรุณารอให้เสร็จก่อน"));
    }
    shared->downloading = true;
    shared->cancelRequested = false;
    // Its destructor clears the flags and the reply pointer on every exit from the coroutine, by
    // return or by throw.
    struct DownloadSlot {
        Shared& shared;
        ~DownloadSlot() {
            shared.downloading = false;
            shared.cancelRequested = false;
            shared.downloadReply = nullptr;
        }
    };
    const DownloadSlot slot{*shared};

    PartialFileSink sink;
    sink.folder = QFileInfo(target).absolutePath();
    // The body goes to target plus ".partial", and only a verified file is renamed to target.
    sink.partialPath = target + QStringLiteral(".partial");
    sink.onProgress = std::move(onProgress);

    std::exception_ptr failure;
    try {
        RedirectRule rule;
        NetworkClient client;
        // Identity keeps the announced length, so a cut-off body is told from a whole one.
        auto* reply = startGet(client.network(), url, options.plainHttpLoopback, rule,
                               QByteArrayLiteral("identity"));
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [&sink, reply] { sink.take(*reply); });
        // Kept so cancelDownload() can abort the reply, and cleared after the await because the
        // reply goes away with the client.
        shared->downloadReply = reply;
        StallWatch watch(*reply, options.stallLimit);
        co_await reply;
        watch.stop();
        shared->downloadReply = nullptr;

        // Cancel is tested first, since a cancelled download also ends as an abort and would
        // otherwise read as a network error.
        if (shared->cancelRequested) {
            throw DownloadCancelledError();
        }
        if (watch.stalled()) {
            throw TimeoutError(
                stalledMessage(QStringLiteral("ดาวน์โหลดไม่สำเร็จ"), options.stallLimit));
        }
        if (rule.refused) {
            throw FormatError(insecureAddressMessage());
        }
        // A sink error, whether a bad status before the file existed or an open or write failure,
        // comes before the reply's own error, which would only be the abort.
        if (sink.failure) {
            std::rethrow_exception(sink.failure);
        }
        const auto status = httpStatus(*reply);
        if (!status) {
            throwTransportFailure(*reply, rule);
        }
        if (*status != kHttpOk) {
            throw UpdateRequestError(QStringLiteral("ดาวน์โหลดไม่สำเร็จ (%1)").arg(*status));
        }
        if (reply->error() != QNetworkReply::NoError) {
            throwTransportFailure(*reply, rule);
        }
        // Reads what was still buffered at the end; if data first arrives here, this is also where
        // the file is opened.
        sink.take(*reply);
        if (sink.failure) {
            std::rethrow_exception(sink.failure);
        }
        if (!sink.file.flush()) {
            throw FileSystemError(fileFailureText(writeFailedText(), sink.file), sink.partialPath);
        }
        sink.file.close();
        // Compared only when a length was announced: 1,000,000 announced but 999,000 received
        // fails, while with no length any size goes on to the digest check.
        if (sink.totalBytes > 0 && sink.totalBytes != sink.receivedBytes) {
            throw FileSystemError(QStringLiteral("ไฟล์ดาวน์โหลดไม่ครบ"));
        }

        const QString actualSha256 =
            co_await QtConcurrent::run(upperSha256OfFile, sink.partialPath);
        // Hashing gives no reply to abort, so a cancel that came during it is seen only here.
        if (shared->cancelRequested) {
            throw DownloadCancelledError();
        }
        if (actualSha256 != expectedSha256) {
            throw FormatError(verificationFailedMessage());
        }
        // A file of the same version is removed first, since QFile::rename does not replace an
        // existing file.
        if (QFileInfo::exists(target) && !QFile::remove(target)) {
            throw FileSystemError(QStringLiteral("ลบไฟล์ติดตั้งรุ่นเดียวกันที่ดาวน์โหลดไว้ก่อนไม่ได้"), target);
        }
        if (!QFile::rename(sink.partialPath, target)) {
            throw FileSystemError(QStringLiteral("เปลี่ยนชื่อไฟล์ที่ดาวน์โหลดเสร็จแล้วไม่ได้"),
                                  sink.partialPath);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Every failure, a cancel included, removes the partial file before the error goes on.
        sink.discard();
        std::rethrow_exception(failure);
    }
    co_return target;
}

void UpdateService::cancelDownload() const {
    // Nothing happens unless a download runs. The flag is set even before the reply exists or
    // while the file is being hashed, so runDownload sees it at its next check. A reply that
    // exists is aborted on a later turn.
    if (!shared_->downloading) {
        return;
    }
    shared_->cancelRequested = true;
    if (shared_->downloadReply) {
        abortLater(*shared_->downloadReply);
    }
}

QCoro::Task<> UpdateService::openInstaller(QString installerPath, UpdateCheckResult result) const {
    return runOpen(shared_, std::move(installerPath), result.sha256.trimmed().toUpper());
}

QCoro::Task<> UpdateService::runOpen(std::shared_ptr<const Shared> shared, QString installerPath,
                                     QString expectedSha256) {
    const QFileInfo installer(installerPath);
    // An empty path, or anything but a regular file, is reported as missing.
    if (installerPath.isEmpty() || !installer.isFile()) {
        throw InstallerMissingError(installerPath);
    }
    // Both paths are canonical, with links resolved, so a link is judged by its target. A folder
    // that does not exist gives an empty path and refuses the file, and a file in a subfolder is
    // refused too.
    const auto folder = QDir(downloadFolderOf(shared->options)).canonicalPath();
    const auto canonicalPath = installer.canonicalFilePath();
    if (folder.isEmpty() || QFileInfo(canonicalPath).absolutePath() != folder) {
        throw StateError(QStringLiteral("ไฟล์ติดตั้งต้องอยู่ในโฟลเดอร์อัปเดตของโปรแกรม"));
    }
    // The digest is validated before hashing, so a missing or malformed one is refused without
    // reading the file.
    requireSha256Text(expectedSha256);
    // The file may have been replaced since it was checked: check it again right before it runs.
    const QString actualSha256 = co_await QtConcurrent::run(upperSha256OfFile, canonicalPath);
    if (actualSha256 != expectedSha256) {
        throw FormatError(verificationFailedMessage());
    }
    if (!shared->options.opener) {
        throw NotImplementedError(QStringLiteral("ระบบนี้ไม่มีโปรแกรมสำหรับเปิดไฟล์ติดตั้ง"));
    }
    // The canonical path that was hashed is the one that is opened.
    co_await shared->options.opener->open(canonicalPath);
}
