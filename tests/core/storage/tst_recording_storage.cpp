/*
 * Tests the storage layer that files a finished camera recording: resolving and probing the
 * recordings root, turning a tracking number into a safe folder name, and moving a temporary video
 * to root/year/month/day/tracking with a metadata JSON beside it. Before each test or data row,
 * init gives a fresh IsolatedHome, a root under it and a four-byte "abcd" source, and request()
 * points a default filing at them. Most tests run RecordingStorage::finalize through await or
 * failureOf, then check the files left on disk; failures are unpacked with asFileSystemError to
 * check message, path and problem kind. Later tests cover reading metadata back, the naming round
 * trip, the durable file helpers, power cuts simulated by PowerCutDisk, and the order of folder
 * creation seen through watchFileSteps.
 */
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/json/json.h"
#include "core/logging/app_logger.h"
#include "core/platform/app_paths.h"
#include "core/platform/private_temp.h"
#include "core/preferences/json_file_preference_store.h"
#include "core/storage/file_transfer.h"
#include "core/storage/filed_video_metadata.h"
#include "core/storage/filed_video_place.h"
#include "core/storage/recording_directory.h"
#include "core/storage/recording_storage.h"

#include "support/file_tree.h"
#include "support/power_cut_disk.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Hex SHA-256 that finalize must report for the four "abcd" bytes that init writes; the filing
// tests compare Recording::sha256 against it.
const QString kSha256OfAbcd =
    QStringLiteral("88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589");

// Builds a local-time value with milliseconds defaulting to 0; request() gives the finish 125 ms
// so the metadata's recordedAt keeps the fraction while the file name, cut to whole seconds, does
// not.
QDateTime localTime(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first so a test can plant files deep under the root before finalize
    // has created anything there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this helper only; the failure is recorded but the calling test
    // keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unopenable or missing file reads as an empty array, so it compares equal to an empty
    // file; tests that must tell the two apart use QFile::exists instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder, relative to it, sorted.
const FileSystemError* asFileSystemError(const std::exception_ptr& failure,
                                         FileSystemError& holder) {
    // Rethrowing is the only way to test the stored exception's type; the copy goes into the
    // caller's holder so the returned pointer stays valid after the catch block ends, and any
    // other exception type gives null.
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& e) {
        holder = e;
        return &holder;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

// Lets QTest data columns hold these two enums, as the metadata, naming and durable-replace rows
// need.
Q_DECLARE_METATYPE(FiledVideoForm)
Q_DECLARE_METATYPE(FileAccess)

class TestRecordingStorage : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and before every data row, so each row starts
    // with its own home, an empty root and a fresh "abcd" source.
    void init();

    void recordingRoot_data();
    void recordingRoot();
    void rootWithoutHomeFails_data();
    void rootWithoutHomeFails();
    void unusableRootGivesTheFolderMessage_data();
    void unusableRootGivesTheFolderMessage();
    void writeTestLeavesNothingBehind();
    void safeFolderNames_data();
    void safeFolderNames();

    void filesAVideoWithItsMetadata();
    void hostileTrackingNumbersStayInOneFolder_data();
    void hostileTrackingNumbersStayInOneFolder();
    void sameSecondTwiceKeepsBothVideos();
    void recordingAcrossMidnightIsFiledUnderTheFinishDay();
    void staleLeftoversAreReplaced();
    void largeVideoIsHashedCompletely();
    void missingOrEmptySourceCreatesNothing_data();
    void missingOrEmptySourceCreatesNothing();
    void dayFolderFailurePassesUnchanged();
    void failureAfterTheCopyKeepsTheSourceAndTheFiledVideo();
    void sourceThatCannotBeDeletedIsOnlyLogged();
    void fullDiskIsToldApart();
    void moveToAnotherDiskNeverShowsACutOffFile();
    void powerCutDuringTheFilingNeverLosesTheVideo();

    void metadataReadsBackWhatTheFilingWrote_data();
    void metadataReadsBackWhatTheFilingWrote();
    void metadataReaderRules_data();
    void metadataReaderRules();
    void namesOfAFiledVideoLeadToEachOther_data();
    void namesOfAFiledVideoLeadToEachOther();
    void durableReplaceLeavesAWholeFile_data();
    void durableReplaceLeavesAWholeFile();
    void durableReplaceThatFailsKeepsTheOldFile();
    void firstFoldersAreMadeDurably_data();
    void firstFoldersAreMadeDurably();

private:
    // Rebuilt in init for each test, so nothing filed by one row is visible to the next.
    std::unique_ptr<IsolatedHome> home_;
    QString root_;
    QString source_;

    // The default filing. "TH12/34" has a slash that the folder name turns into "TH12_34";
    // 14:04:10 to 14:05:09.125 is 59.125 s, reported as 59; the empty order number must come out
    // as none; the station's quote checks JSON escaping.
    RecordingFinalizeRequest request() const {
        return {.temporaryPath = source_,
                .storageFolder = root_,
                .trackingNumber = QStringLiteral("TH12/34"),
                .orderNumber = QStringLiteral(""),
                .isReturnedProduct = false,
                .startedAt = localTime(2025, 1, 31, 14, 4, 10),
                .finishedAt = localTime(2025, 1, 31, 14, 5, 9, 125),
                .fps = 30,
                .audioEnabled = true,
                .cameraId = std::nullopt,
                .cameraName = std::nullopt,
                .resolutionWidth = 1920,
                .resolutionHeight = 1080,
                .weightValue = 1.0,
                .weightUnit = QStringLiteral("kg"),
                .weightMeasuredAt = std::nullopt,
                .stationName = QStringLiteral("สถานี \"A\"")};
    }
};

void TestRecordingStorage::init() {
    home_ = std::make_unique<IsolatedHome>();
    root_ = home_->path() + QStringLiteral("/videos");
    source_ = home_->path() + QStringLiteral("/tmp/camera.mp4");
    writeFile(source_, "abcd");
}

// The resolver trims blanks and keeps relative and tilde paths as given, while empty, blank,
// drive-letter, backslash or %USERPROFILE% values fall back to Movies/Vantoro under HOME.
void TestRecordingStorage::recordingRoot_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("expected"); // "~" stands for HOME
    QTest::newRow("absolute, blanks around") << "  /srv/videos  "
                                             << "/srv/videos";
    QTest::newRow("relative stays as it is") << "videos"
                                             << "videos";
    QTest::newRow("tilde is not expanded") << "~/videos"
                                           << "~/videos";
    QTest::newRow("empty") << ""
                           << "~/Movies/Vantoro";
    QTest::newRow("blanks only") << "   "
                                 << "~/Movies/Vantoro";
    QTest::newRow("drive letter and backslash") << "C:\\Videos"
                                                << "~/Movies/Vantoro";
    QTest::newRow("drive letter and slash") << "c:/Videos"
                                            << "~/Movies/Vantoro";
    QTest::newRow("backslash anywhere") << "/srv/a\\b"
                                        << "~/Movies/Vantoro";
    QTest::newRow("USERPROFILE") << "%USERPROFILE%/Videos"
                                 << "~/Movies/Vantoro";
    // The check for %USERPROFILE% is exact, so a lower-case "userprofile" inside an ordinary path
    // is kept as a name.
    QTest::newRow("userprofile in lower case is a name") << "/srv/userprofile"
                                                         << "/srv/userprofile";
}

void TestRecordingStorage::recordingRoot() {
    QFETCH(QString, configured);
    QFETCH(QString, expected);
    // Only fallback rows have their "~" replaced by the isolated home; the "~/videos" row must
    // stay literal because the resolver does not expand a tilde.
    if (expected.startsWith(QLatin1String("~/Movies"))) {
        expected.replace(0, 1, home_->path());
    }
    QCOMPARE(await(resolveRecordingRoot(configured)), expected);
}

// HOME removed entirely, and HOME set to blanks only; both must count as no home.
void TestRecordingStorage::rootWithoutHomeFails_data() {
    QTest::addColumn<QByteArray>("home");
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("blank") << QByteArray("  ");
}

void TestRecordingStorage::rootWithoutHomeFails() {
    QFETCH(QByteArray, home);
    if (home.isNull()) {
        qunsetenv("HOME");
    } else {
        qputenv("HOME", home);
    }
    // Both functions take the same QString argument, so one loop runs each with an empty
    // configured value, which otherwise falls back under HOME; both must fail the same way with no
    // path.
    for (auto* step : {&resolveRecordingRoot, &ensureRecordingDirectory}) {
        // Constructed with an empty message only to serve as the holder that asFileSystemError
        // overwrites.
        FileSystemError error(QString{});
        QVERIFY(asFileSystemError(failureOf(step(QString())), error));
        QCOMPARE(error.message(), QStringLiteral("HOME is not available."));
        QCOMPARE(error.path(), QString());
    }
}

void TestRecordingStorage::unusableRootGivesTheFolderMessage_data() {
    QTest::addColumn<QString>("blocker");    // a regular file made here
    QTest::addColumn<QString>("configured"); // the recordings folder
    QTest::newRow("the folder is a file") << "videos"
                                          << "videos";
    QTest::newRow("a parent is a file") << "videos"
                                        << "videos/a/b";
}

// The planted regular file sits where the folder, or one of its parents in the second row, must be
// made, so creating the folder cannot succeed.
void TestRecordingStorage::unusableRootGivesTheFolderMessage() {
    QFETCH(QString, blocker);
    QFETCH(QString, configured);
    writeFile(home_->path() + "/" + blocker, "not a folder");
    const QString folder = home_->path() + "/" + configured;
    FileSystemError error(QString{});
    // The blanks around the path show that ensureRecordingDirectory trims first; the error names
    // the trimmed folder.
    QVERIFY(asFileSystemError(failureOf(ensureRecordingDirectory(" " + folder + " ")), error));
    // Both the literal text and the shared constant are checked, so a change to the constant's
    // wording shows up here.
    QCOMPARE(error.message(), QStringLiteral("ไม่สามารถเขียนไฟล์ลงโฟลเดอร์ที่เลือกได้ กรุณาเลือกโฟลเดอร์ใหม่"));
    QCOMPARE(error.message(), kFolderNotWritableMessage);
    QCOMPARE(error.path(), folder);

    // finalize reports it unchanged and keeps the source.
    RecordingStorage storage(nullptr);
    // finalize against the same blocked folder must pass that message on unchanged and leave the
    // source untouched.
    RecordingFinalizeRequest r = request();
    r.storageFolder = folder;
    QVERIFY(asFileSystemError(failureOf(storage.finalize(r)), error));
    QCOMPARE(error.message(), kFolderNotWritableMessage);
    QCOMPARE(readFile(source_), QByteArray("abcd"));
}

// The writability probe must remove whatever it writes, ensureRecordingDirectory must make nested
// levels and probe them without leaving files, and probing a folder that does not exist fails
// instead of creating it.
void TestRecordingStorage::writeTestLeavesNothingBehind() {
    const QString folder = home_->path() + "/probe";
    QVERIFY(QDir().mkpath(folder));
    await(verifyDirectoryWritable(folder));
    QCOMPARE(filesUnder(folder), QStringList());
    QCOMPARE(await(ensureRecordingDirectory(folder + "/new/deep")), folder + "/new/deep");
    QVERIFY(QFileInfo(folder + "/new/deep").isDir());
    QCOMPARE(filesUnder(folder), QStringList());
    QVERIFY(failureOf(verifyDirectoryWritable(folder + "/missing")));
}

// Reserved and control characters become "_", a run of replaced characters collapses to one,
// trailing dots and blanks are trimmed, an empty or dots-only result becomes "unknown", and the
// result is cut to 80 UTF-16 units.
void TestRecordingStorage::safeFolderNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("separators and colon, blanks around") << "  A/B:C  "
                                                         << "A_B_C";
    QTest::newRow("replaced neighbours collapse") << "a<>b"
                                                  << "a_b";
    QTest::newRow("every reserved character") << "1<2>3:4\"5/6\\7|8?9*0"
                                              << "1_2_3_4_5_6_7_8_9_0";
    QTest::newRow("trailing dots and blanks") << "TH123. ."
                                              << "TH123";
    QTest::newRow("dots only") << "..."
                               << "unknown";
    QTest::newRow("dot") << "."
                         << "unknown";
    QTest::newRow("dot dot") << ".."
                             << "unknown";
    QTest::newRow("blanks only") << "   "
                                 << "unknown";
    QTest::newRow("empty") << ""
                           << "unknown";
    QTest::newRow("leading dot kept") << ".x"
                                      << ".x";
    // "../.." turns its slash into "_", giving ".._..", and trimming the trailing dots then leaves
    // ".._", so no segment can climb out of its parent.
    QTest::newRow("climbing up") << "../.."
                                 << ".._";
    QTest::newRow("climbing up further") << "../../etc/passwd"
                                         << ".._.._etc_passwd";
    QTest::newRow("slash only") << "/"
                                << "_";
    QTest::newRow("backslash only") << "\\"
                                    << "_";
    QTest::newRow("control character") << QString("a") + QChar(1) + "b"
                                       << "a_b";
    // Two NULs in a row collapse into a single underscore, as other neighbouring replacements do.
    QTest::newRow("NUL") << QString("TH") + QChar(0) + QChar(0) + "1"
                         << "TH_1";
    // The trailing escape becomes "_" and stays, since trimming removes only dots and blanks.
    QTest::newRow("tab, newline and escape") << QString("a\tb\nc") + QChar(0x1b) << "a_b_c_";
    QTest::newRow("100 letters") << QString(100, 'x') << QString(80, 'x');
    QTest::newRow("200 characters") << QString(200, '7') << QString(80, '7');
    QTest::newRow("Thai") << "พัสดุ-๑๒๓"
                          << "พัสดุ-๑๒๓";
    QTest::newRow("emoji kept whole") << "📦TH"
                                      << "📦TH";
    // 79 letters plus an emoji of two UTF-16 units: a cut at 80 would split the surrogate pair, so
    // the whole emoji is dropped and 79 letters remain.
    QTest::newRow("emoji across the cut")
        << QString(79, 'a') + QString::fromUtf8("📦") + "b" << QString(79, 'a');
    // Trimming happens before the cut: after cutting "79 a + . x" to 80 the trailing dot is kept.
    QTest::newRow("no trim after the cut") << QString(79, 'a') + ". x" << QString(79, 'a') + ".";
}

void TestRecordingStorage::safeFolderNames() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(sanitizePathSegment(text), expected);
}

void TestRecordingStorage::filesAVideoWithItsMetadata() {
    RecordingStorage storage(nullptr);
    // Every check below uses the default request, so the expected folder, name and duration follow
    // from its fields.
    const Recording r = await(storage.finalize(request()));

    // Year, month and day come from the finish time and the last level is the sanitized tracking
    // number.
    const QString folder = root_ + "/2025/01/31/TH12_34";
    // The name is the finish time to the second; the 125 ms are dropped.
    QCOMPARE(r.localPath, folder + "/Vantoro_20250131_140509.mp4");
    QCOMPARE(r.fileName, QStringLiteral("Vantoro_20250131_140509.mp4"));
    QCOMPARE(readFile(r.localPath), QByteArray("abcd"));
    QCOMPARE(r.sha256, kSha256OfAbcd);
    QCOMPARE(r.fileSize, 4);
    // 59.125 seconds between start and finish is reported as 59.
    QCOMPARE(r.durationSeconds, 59);
    QCOMPARE(r.trackingNumber, QStringLiteral("TH12/34"));
    // The empty order number in the request becomes no value, not an empty text.
    QVERIFY(!r.orderNumber);
    QCOMPARE(r.recordingStatus, QStringLiteral("completed"));
    QCOMPARE(r.syncStatus, QStringLiteral("localOnly"));
    QCOMPARE(r.compressionStatus, QStringLiteral("none"));
    QVERIFY(!r.isReturnedProduct);
    // A freshly filed video carries none of the compression, sync or upload fields.
    QVERIFY(!r.compressedPath && !r.compressedSize && !r.compressedAt && !r.syncProgress &&
            !r.syncError && !r.driveFileId && !r.driveUrl && !r.shareUrl && !r.uploadedAt &&
            !r.googleAccountEmail);
    QCOMPARE(r.fps, 30);
    QVERIFY(r.audioEnabled);
    QCOMPARE(r.resolutionWidth, std::optional<std::int64_t>(1920));
    QCOMPARE(r.weightValue, std::optional<double>(1.0));
    QCOMPARE(r.startedAt, request().startedAt);
    QCOMPARE(r.finishedAt, request().finishedAt);
    // The uuid must be a lowercase version-4 UUID in its usual dashed form.
    QVERIFY(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
            .match(r.uuid)
            .hasMatch());

    // The exact text fixes the two-space indent, the member order, null for absent values, the
    // weight written as 1.0, the escaped quote in the station and recordedAt as the local finish
    // time with milliseconds and no zone.
    const QString expectedMetadata = QStringLiteral(R"({
  "uuid": "%1",
  "trackingNumber": "TH12/34",
  "orderNumber": null,
  "recordedAt": "2025-01-31T14:05:09.125",
  "durationSeconds": 59,
  "fileName": "Vantoro_20250131_140509.mp4",
  "fileSize": 4,
  "camera": null,
  "resolution": "1920x1080",
  "fps": 30,
  "audioEnabled": true,
  "weightValue": 1.0,
  "weightUnit": "kg",
  "weightMeasuredAt": null,
  "station": "สถานี \"A\"",
  "sha256": "%2",
  "isReturnedProduct": false
})")
                                         .arg(r.uuid, kSha256OfAbcd);
    QCOMPARE(QString::fromUtf8(readFile(folder + "/Vantoro_20250131_140509.metadata.json")),
             expectedMetadata);
    // The source is gone and nothing temporary is left.
    QVERIFY(!QFile::exists(source_));
    // Only the two final files remain, so no partial copy or temporary metadata file is left
    // behind.
    QCOMPARE(filesUnder(root_),
             (QStringList{"2025/01/31/TH12_34/Vantoro_20250131_140509.metadata.json",
                          "2025/01/31/TH12_34/Vantoro_20250131_140509.mp4"}));
}

// Tracking numbers that try to climb out, start from the root, carry control characters, overflow
// the 80-unit cut or try to break out of the metadata's JSON text.
void TestRecordingStorage::hostileTrackingNumbersStayInOneFolder_data() {
    QTest::addColumn<QString>("trackingNumber");
    QTest::newRow("climbing up") << "../..";
    QTest::newRow("absolute") << "/etc/cron.d/x";
    QTest::newRow("slash") << "/";
    QTest::newRow("backslash") << "\\..\\..";
    QTest::newRow("NUL and control characters") << QString("TH") + QChar(0) + "\n\r" + QChar(0x7f);
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("200 characters") << QString(200, 'Q');
    QTest::newRow("Thai") << "ไปรษณีย์ไทย EF123456789TH";
    QTest::newRow("emoji") << QString(79, 'e') + QString::fromUtf8("📦📦");
    QTest::newRow("quotes for the metadata") << "\"},\"x\":\"";
}

void TestRecordingStorage::hostileTrackingNumbersStayInOneFolder() {
    QFETCH(QString, trackingNumber);
    RecordingStorage storage(nullptr);
    RecordingFinalizeRequest r = request();
    r.trackingNumber = trackingNumber;
    const Recording recording = await(storage.finalize(r));

    const QString dayFolder = root_ + "/2025/01/31";
    const QFileInfo video(recording.localPath);
    QVERIFY(video.isFile());
    // The video's folder must sit directly in the day folder, so each hostile number becomes
    // exactly one level.
    QCOMPARE(QFileInfo(video.absolutePath()).absolutePath(), dayFolder);
    // The day folder holds exactly one entry, hidden ones included, so nothing was written beside
    // the tracking folder.
    QCOMPARE(
        QDir(dayFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
        1);
    // The canonical path resolves any symbolic links, proving the folder really lies inside the
    // root.
    QVERIFY(QFileInfo(video.absolutePath())
                .canonicalFilePath()
                .startsWith(QDir(root_).canonicalPath() + "/"));
    QCOMPARE(filesUnder(root_).size(), 2);
    // The Recording and the metadata keep the original tracking number; only the folder name is
    // sanitized.
    QCOMPARE(recording.trackingNumber, trackingNumber);
    const QString metadata = QString::fromUtf8(
        readFile(video.absolutePath() + "/Vantoro_20250131_140509.metadata.json"));
    // Parsing the metadata as JSON and reading the member back proves that quotes and control
    // characters were escaped.
    const Json parsed = Json::parse(metadata.toStdString());
    QCOMPARE(QString::fromStdString(parsed["trackingNumber"].get<std::string>()), trackingNumber);
}

// Two filings with the same finish second: the first keeps the plain name and the second appends
// "_" plus the first 8 characters of its own uuid.
void TestRecordingStorage::sameSecondTwiceKeepsBothVideos() {
    RecordingStorage storage(nullptr);
    const Recording first = await(storage.finalize(request()));
    writeFile(source_, "second");
    const Recording second = await(storage.finalize(request()));

    const QString folder = root_ + "/2025/01/31/TH12_34/";
    const QString suffixed = "Vantoro_20250131_140509_" + second.uuid.left(8);
    QCOMPARE(second.localPath, folder + suffixed + ".mp4");
    QCOMPARE(readFile(first.localPath), QByteArray("abcd"));
    QCOMPARE(readFile(second.localPath), QByteArray("second"));
    const QByteArray metadata = readFile(folder + suffixed + ".metadata.json");
    QVERIFY(metadata.contains("\"fileName\": \"" + suffixed.toUtf8() + ".mp4\""));
    // The first video's metadata is not overwritten by the second filing; it still names the first
    // uuid.
    QVERIFY(
        readFile(folder + "Vantoro_20250131_140509.metadata.json").contains(first.uuid.toUtf8()));
}

// The filing day is the finish day, so a recording from 23:59:50 to 00:00:49.9 goes under
// 2025/02/01, and its 59.9 seconds are reported as 59.
void TestRecordingStorage::recordingAcrossMidnightIsFiledUnderTheFinishDay() {
    RecordingStorage storage(nullptr);
    RecordingFinalizeRequest r = request();
    r.startedAt = localTime(2025, 1, 31, 23, 59, 50);
    r.finishedAt = localTime(2025, 2, 1, 0, 0, 49, 900);
    // A returned product changes the recording status to "returned" and is written to the metadata
    // as true.
    r.isReturnedProduct = true;
    r.orderNumber = QStringLiteral("SO-1");
    const Recording recording = await(storage.finalize(r));
    QCOMPARE(recording.localPath, root_ + "/2025/02/01/TH12_34/Vantoro_20250201_000049.mp4");
    QCOMPARE(recording.durationSeconds, 59);
    QCOMPARE(recording.recordingStatus, QStringLiteral("returned"));
    QCOMPARE(recording.orderNumber, std::optional<QString>("SO-1"));
    const QByteArray metadata =
        readFile(root_ + "/2025/02/01/TH12_34/Vantoro_20250201_000049.metadata.json");
    QVERIFY(metadata.contains("\"orderNumber\": \"SO-1\""));
    QVERIFY(metadata.contains("\"isReturnedProduct\": true"));
}

// Leftovers a crash could leave: a partial copy, stale metadata and a temporary metadata file.
// Since no final video exists under the plain name, the filing takes that name and overwrites or
// removes all three.
void TestRecordingStorage::staleLeftoversAreReplaced() {
    const QString folder = root_ + "/2025/01/31/TH12_34/";
    writeFile(folder + "Vantoro_20250131_140509.mp4.partial", "half a video from a crash");
    writeFile(folder + "Vantoro_20250131_140509.metadata.json", "{\"stale\": true}");
    writeFile(folder + "Vantoro_20250131_140509.metadata.json.tmp", "stale");
    RecordingStorage storage(nullptr);
    const Recording r = await(storage.finalize(request()));
    QCOMPARE(r.localPath, folder + "Vantoro_20250131_140509.mp4");
    QCOMPARE(readFile(r.localPath), QByteArray("abcd"));
    QVERIFY(readFile(folder + "Vantoro_20250131_140509.metadata.json").contains(r.uuid.toUtf8()));
    QCOMPARE(filesUnder(root_),
             (QStringList{"2025/01/31/TH12_34/Vantoro_20250131_140509.metadata.json",
                          "2025/01/31/TH12_34/Vantoro_20250131_140509.mp4"}));
}

void TestRecordingStorage::largeVideoIsHashedCompletely() {
    // Just over 3 MiB of random bytes from a fixed seed, so the data repeats between runs and a
    // hash that skipped or cut short any part would differ.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    writeFile(source_, bytes);
    RecordingStorage storage(nullptr);
    const Recording r = await(storage.finalize(request()));
    QCOMPARE(r.fileSize, bytes.size());
    QCOMPARE(r.sha256, QString::fromLatin1(
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(readFile(r.localPath), bytes);
}

void TestRecordingStorage::missingOrEmptySourceCreatesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    // A missing source and an empty one must both fail before anything is created.
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
}

void TestRecordingStorage::missingOrEmptySourceCreatesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    // Removing and then rewriting the file makes the "empty" row a zero-byte file, while the
    // "missing" row has none.
    QFile::remove(source_);
    if (exists) {
        writeFile(source_, content);
    }
    RecordingStorage storage(nullptr);
    FileSystemError error(QString{});
    QVERIFY(asFileSystemError(failureOf(storage.finalize(request())), error));
    QCOMPARE(error.message(), QStringLiteral("Recorded video is missing or empty."));
    QCOMPARE(error.path(), QString());
    // The root itself must not exist, so the check on the source comes before any folder is made.
    QVERIFY(!QFileInfo::exists(root_));
}

void TestRecordingStorage::dayFolderFailurePassesUnchanged() {
    // A regular file named 2025 blocks the year folder while the root itself stays writable.
    QVERIFY(QDir().mkpath(root_));
    writeFile(root_ + "/2025", "a file where the year folder goes");
    RecordingStorage storage(nullptr);
    FileSystemError error(QString{});
    QVERIFY(asFileSystemError(failureOf(storage.finalize(request())), error));
    // This is not the folder-not-writable message: the day-folder failure passes on as raised,
    // naming the full tracking folder, and the source stays.
    QVERIFY(error.message() != kFolderNotWritableMessage);
    QCOMPARE(error.path(), root_ + "/2025/01/31/TH12_34");
    QCOMPARE(readFile(source_), QByteArray("abcd"));
}

// After any step of a filing into folders that do not exist yet, what a power cut leaves holds
// the whole video: the source, or the filed copy with every folder above it; once the filing is
// done, the filed video and its metadata.
void TestRecordingStorage::powerCutDuringTheFilingNeverLosesTheVideo() {
    // 256 KiB of video, so the copy is big enough to be seen partly written at some recorded
    // state.
    const QByteArray video = QByteArray(256 * 1024, 'v');
    writeFile(source_, video);
    PowerCutDisk disk(home_->path(), [](const QString&) { return false; });
    disk.watch();
    // The whole filing runs while the disk is watched, so each recorded state is a point where a
    // power cut could have struck.
    const Recording filed = await(RecordingStorage(nullptr).finalize(request()));
    disk.stopWatching();
    const QString filedName = QDir(home_->path()).relativeFilePath(filed.localPath);
    const QString sourceName = QDir(home_->path()).relativeFilePath(source_);
    const std::vector<PowerCutDisk::State> states = disk.states();
    // More than five states means the filing went through several recorded steps, not just one.
    QVERIFY(states.size() > 5);
    for (std::size_t i = 0; i < states.size(); ++i) {
        QTemporaryDir after;
        // Each state is rebuilt into its own empty folder and checked on its own.
        PowerCutDisk::rebuild(states[i].disk, home_->path(), after.path());
        const QString where = QStringLiteral("power cut after \"%1\"\n%2")
                                  .arg(states[i].step, disk.steps().join(u'\n'));
        const bool sourceWhole = readFile(after.filePath(sourceName)) == video;
        const bool filedWhole = readFile(after.filePath(filedName)) == video;
        QVERIFY2(sourceWhole || filedWhole, qPrintable(where));
        // In the last state the filing is done: only the filed copy is whole, the source is gone
        // and the metadata file is there.
        if (i + 1 == states.size()) {
            QVERIFY2(filedWhole && !sourceWhole, qPrintable(where));
            QVERIFY(QFileInfo::exists(metadataPathOfVideo(after.filePath(filedName))));
        }
    }
}

void TestRecordingStorage::failureAfterTheCopyKeepsTheSourceAndTheFiledVideo() {
    // A folder where the metadata's temporary file must be written.
    const QString folder = root_ + "/2025/01/31/TH12_34/";
    // A folder under the metadata's temporary name makes that write fail only after the video has
    // been copied in.
    QVERIFY(QDir().mkpath(folder + "Vantoro_20250131_140509.metadata.json.tmp"));
    RecordingStorage storage(nullptr);
    const auto failure = failureOf(storage.finalize(request()));
    QVERIFY(failure);
    FileSystemError error(QString{});
    QVERIFY(asFileSystemError(failure, error));
    // The failure keeps both copies: the source and the filed video hold the whole bytes, while no
    // partial copy or final metadata is left.
    QCOMPARE(readFile(source_), QByteArray("abcd"));
    QCOMPARE(readFile(folder + "Vantoro_20250131_140509.mp4"), QByteArray("abcd"));
    QVERIFY(!QFile::exists(folder + "Vantoro_20250131_140509.mp4.partial"));
    QVERIFY(!QFile::exists(folder + "Vantoro_20250131_140509.metadata.json"));
}

// The copy's write fails for lack of space (a real ENOSPC, from /dev/full): the failure says so,
// by its kind, and names where; the source stays and no cut-off copy is left.
void TestRecordingStorage::fullDiskIsToldApart() {
    // The third argument replaces the copy step: it copies to the given target and then forces a
    // real failed write to /dev/full, so the error carries a genuine errno.
    RecordingStorage storage(
        nullptr, RecordingStorage::RemoveFile(), [](const QString& from, const QString& to) {
            copyFileDurably(from, to, ExistingTarget::Keep);
            QFile full(QStringLiteral("/dev/full"));
            QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const bool written = full.write("abcd") == 4;
            // errno is taken right after the failed write, before any later call could change it.
            const int error = errno;
            QVERIFY(!written);
            // The path thrown is the target finalize handed to the copy step, which the check
            // below shows to be the .partial name.
            throw FileSystemError(full.errorString(), to, fileSystemProblemOf(error));
        });
    const auto failure = failureOf(storage.finalize(request()));
    FileSystemError error(QString{});
    QVERIFY(asFileSystemError(failure, error));
    QCOMPARE(error.problem(), FileSystemProblem::noSpace);
    const QString folder = root_ + "/2025/01/31/TH12_34/";
    QCOMPARE(error.path(), folder + "Vantoro_20250131_140509.mp4.partial");
    QCOMPARE(readFile(source_), QByteArray("abcd"));
    // The folder holds no files, so finalize removed the partial copy after the failure.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Both ENOSPC and EDQUOT count as no space; other codes such as EACCES count as other.
    QCOMPARE(fileSystemProblemOf(ENOSPC), FileSystemProblem::noSpace);
    QCOMPARE(fileSystemProblemOf(EDQUOT), FileSystemProblem::noSpace);
    QCOMPARE(fileSystemProblemOf(EACCES), FileSystemProblem::other);
}

void TestRecordingStorage::sourceThatCannotBeDeletedIsOnlyLogged() {
    QList<QString> warnings;
    // The console logger's callback collects only warnings, so the count below sees only the
    // failed removal.
    auto logger =
        std::make_shared<AppLogger>(LogOutput::Console, [&](LogLevel level, const QString& entry) {
            if (level == LogLevel::Warning) {
                warnings << entry;
            }
        });
    // The removal step refuses with a reason; finalize must still succeed with the video and
    // metadata filed and the source left as it was.
    RecordingStorage storage(logger, [](const QString&, QString& why) {
        why = QStringLiteral("Device or resource busy");
        return false;
    });
    const Recording r = await(storage.finalize(request()));
    QCOMPARE(readFile(r.localPath), QByteArray("abcd"));
    QVERIFY(QFile::exists(root_ + "/2025/01/31/TH12_34/Vantoro_20250131_140509.metadata.json"));
    QCOMPARE(readFile(source_), QByteArray("abcd"));
    // Exactly one warning, naming both the source path and the reason the removal step gave.
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(source_));
    QVERIFY(warnings.first().contains(QStringLiteral("Device or resource busy")));
}

// A move to another disk copies; the copy takes the final name only once it is whole, so a crash
// during it never leaves a cut-off video under a final-looking name.
void TestRecordingStorage::moveToAnotherDiskNeverShowsACutOffFile() {
    // A memory-backed folder is used to make a move between two devices; the test is skipped when
    // none can be made.
    QTemporaryDir memory(QStringLiteral("/dev/shm/vantoro-move-XXXXXX"));
    if (!memory.isValid()) {
        QSKIP("no memory-backed folder to move from");
    }
    QTemporaryDir disk;
    struct stat a {};
    struct stat b {};
    QVERIFY(::stat(QFile::encodeName(memory.path()).constData(), &a) == 0);
    QVERIFY(::stat(QFile::encodeName(disk.path()).constData(), &b) == 0);
    // Equal st_dev values put both folders on one device, where no copy happens, so there is
    // nothing to check.
    if (a.st_dev == b.st_dev) {
        QSKIP("both folders are on one disk");
    }
    const QByteArray bytes(3 << 20, 'v');
    const QString from = memory.filePath(QStringLiteral("camera.mp4"));
    const QString to = disk.filePath(QStringLiteral("Vantoro_20250131_140509.mp4"));
    writeFile(from, bytes);
    // After the move the target folder holds only the final name, with no temporary copy left
    // beside it.
    moveFile(from, to, ExistingTarget::Keep);
    QFile moved(to);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), bytes);
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(to).fileName()});

    // A taken name is never replaced; the source stays.
    writeFile(from, QByteArray("other"));
    // With ExistingTarget::Keep a taken name throws; the new source stays and the existing file is
    // the only one there.
    QVERIFY_THROWS_EXCEPTION(FileSystemError, moveFile(from, to, ExistingTarget::Keep));
    QVERIFY(QFileInfo::exists(from));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(to).fileName()});
}

// The filing writes the metadata file and the recovery and the re-index read it: every member the
// index needs comes back as it went in.
void TestRecordingStorage::metadataReadsBackWhatTheFilingWrote_data() {
    // One row per form; the unburned row also files a returned product.
    QTest::addColumn<FiledVideoForm>("form");
    QTest::addColumn<bool>("returned");
    QTest::newRow("burned evidence") << FiledVideoForm::evidence << false;
    QTest::newRow("unburned, returned product") << FiledVideoForm::unburned << true;
}

void TestRecordingStorage::metadataReadsBackWhatTheFilingWrote() {
    QFETCH(FiledVideoForm, form);
    QFETCH(bool, returned);
    RecordingFinalizeRequest filing = request();
    // The form chosen here must be the one filedVideoFormOf reads back from the filed path.
    filing.form = form;
    filing.isReturnedProduct = returned;
    filing.orderNumber = QStringLiteral("ORD-7");
    filing.cameraName = QStringLiteral("กล้อง 1");
    filing.cameraId = QStringLiteral("/dev/video0");
    filing.weightValue = 2.25;
    filing.weightMeasuredAt = localTime(2025, 1, 31, 14, 5, 1, 500);
    RecordingStorage storage(nullptr);
    const Recording filed = await(storage.finalize(filing));
    QCOMPARE(filedVideoFormOf(filed.localPath), form);

    // The metadata file holds neither the start nor the camera's id: the start is the finish less
    // the duration, the id none. Everything else comes back as the filing gave it.
    Recording expected = filed;
    // The metadata keeps no start, so the reader derives it: a finish of 14:05:09.125 less 59
    // seconds gives 14:04:10.125, not the request's 14:04:10.
    expected.startedAt = filed.finishedAt.addSecs(-filed.durationSeconds);
    expected.cameraId = std::nullopt;
    QCOMPARE(filed.isReturnedProduct, returned);
    // Apart from the start and the camera id, the whole Recording must compare equal to what the
    // filing returned.
    QVERIFY(recordingFromMetadata(filed.localPath) == expected);

    FiledVideoMetadata stored;
    // The raw metadata is read straight into FiledVideoMetadata to check fields the Recording does
    // not carry.
    parseJson(QString::fromUtf8(readFile(metadataPathOfVideo(filed.localPath)))).get_to(stored);
    // withoutSidebar is true exactly for the unburned form.
    QCOMPARE(stored.withoutSidebar, form == FiledVideoForm::unburned);
    QCOMPARE(stored.station, filing.stationName);
}

// What the reader makes of a metadata file that is not quite as the filing writes it: a member
// the index needs fails the read when it has the wrong type, a text that may be none counts as
// none, and a missing member takes what is known from elsewhere.
void TestRecordingStorage::metadataReaderRules_data() {
    // A row lists a metadata file, whether a resolution is already known, one member to read and
    // its expected text, where a null text means the read must fail.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("resolutionKnown");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("expected"); // null: the read fails
    QTest::newRow("not an object") << QByteArray("[1]") << false << "uuid" << QString();
    QTest::newRow("uuid of another type")
        << QByteArray(R"({"uuid": 5})") << false << "uuid" << QString();
    QTest::newRow("fps as a text") << QByteArray(R"({"fps": "30"})") << false << "fps" << QString();
    QTest::newRow("missing uuid: the known one") << QByteArray("{}") << false << "uuid"
                                                 << "known-uuid";
    QTest::newRow("missing fps: the known one") << QByteArray(R"({"fps": null})") << false << "fps"
                                                << "25";
    QTest::newRow("missing size: the video's") << QByteArray("{}") << false << "fileSize"
                                               << "4";
    QTest::newRow("order number of another type is none")
        << QByteArray(R"({"orderNumber": 5})") << false << "orderNumber"
        << "none";
    QTest::newRow("weight as a text is none")
        << QByteArray(R"({"weightValue": "1.5"})") << false << "weightValue"
        << "none";
    QTest::newRow("the file's resolution when none is known")
        << QByteArray(R"({"resolution": "1280x720"})") << false << "resolution"
        << "1280x720";
    QTest::newRow("a bad resolution fails when none is known")
        << QByteArray(R"({"resolution": 5})") << false << "resolution" << QString();
    QTest::newRow("the known resolution stands, the file's is not read")
        << QByteArray(R"({"resolution": 5})") << true << "resolution"
        << "640x480";
}

void TestRecordingStorage::metadataReaderRules() {
    QFETCH(QByteArray, json);
    QFETCH(bool, resolutionKnown);
    QFETCH(QString, member);
    QFETCH(QString, expected);
    // The video is a real four-byte file, so a missing file size falls back to 4.
    const QString video = root_ + QStringLiteral("/Vantoro_20250131_140509.mp4");
    writeFile(video, "abcd");
    writeFile(metadataPathOfVideo(video), json);
    // Facts known apart from the file: the uuid and fps 25 fill in when the metadata lacks them.
    FiledVideoFacts known{.uuid = QStringLiteral("known-uuid"), .fps = 25};
    if (resolutionKnown) {
        known.resolutionWidth = 640;
        known.resolutionHeight = 480;
    }
    Recording r;
    // Any AppError counts as a failed read, which only rows with a null expectation allow.
    try {
        r = recordingFromMetadata(video, known);
    } catch (const AppError&) {
        QVERIFY2(expected.isNull(), "the read failed");
        return;
    }
    QVERIFY2(!expected.isNull(), "the read should have failed");
    const auto none = QStringLiteral("none");
    QString value;
    // Each member is turned into text, with "none" for no value, so one column can compare them
    // all.
    if (member == QLatin1String("uuid")) {
        value = r.uuid;
    } else if (member == QLatin1String("fps")) {
        value = QString::number(r.fps);
    } else if (member == QLatin1String("fileSize")) {
        value = QString::number(r.fileSize);
    } else if (member == QLatin1String("orderNumber")) {
        value = r.orderNumber ? *r.orderNumber : none;
    } else if (member == QLatin1String("weightValue")) {
        value = r.weightValue ? QString::number(*r.weightValue) : none;
    } else if (member == QLatin1String("resolution")) {
        value = r.resolutionWidth && r.resolutionHeight
                    ? QStringLiteral("%1x%2").arg(*r.resolutionWidth).arg(*r.resolutionHeight)
                    : none;
    }
    QCOMPARE(value, expected);
}

// The filing names a video, the re-index finds it from its metadata file and the recovery tells
// an unburned one by its name: each name leads back to the others.
void TestRecordingStorage::namesOfAFiledVideoLeadToEachOther_data() {
    // A row gives the form, the uuid when the plain name is taken, and the expected video and
    // metadata paths.
    QTest::addColumn<FiledVideoForm>("form");
    QTest::addColumn<QString>("uuidWhenTaken");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("metadata");
    const QString folder = QStringLiteral("/r/2025/01/31/TH12_34/");
    QTest::newRow("evidence") << FiledVideoForm::evidence << QString()
                              << folder + "Vantoro_20250131_140509.mp4"
                              << folder + "Vantoro_20250131_140509.metadata.json";
    QTest::newRow("unburned") << FiledVideoForm::unburned << QString()
                              << folder + "Vantoro_20250131_140509.unburned.mp4"
                              << folder + "Vantoro_20250131_140509.unburned.metadata.json";
    QTest::newRow("second of the same second")
        << FiledVideoForm::evidence << QStringLiteral("1a2b3c4d-5e6f-4a0b-8c0d-112233445566")
        << folder + "Vantoro_20250131_140509_1a2b3c4d.mp4"
        << folder + "Vantoro_20250131_140509_1a2b3c4d.metadata.json";
    QTest::newRow("unburned second of the same second")
        << FiledVideoForm::unburned << QStringLiteral("1a2b3c4d-5e6f-4a0b-8c0d-112233445566")
        << folder + "Vantoro_20250131_140509_1a2b3c4d.unburned.mp4"
        << folder + "Vantoro_20250131_140509_1a2b3c4d.unburned.metadata.json";
}

void TestRecordingStorage::namesOfAFiledVideoLeadToEachOther() {
    QFETCH(FiledVideoForm, form);
    QFETCH(QString, uuidWhenTaken);
    QFETCH(QString, video);
    QFETCH(QString, metadata);
    // A finish of 14:05:09.999 still names second 140509, so milliseconds are dropped, not
    // rounded.
    const FiledVideoPlace place = filedVideoPlace(
        QStringLiteral("/r"), localTime(2025, 1, 31, 14, 5, 9, 999), QStringLiteral("TH12/34"));
    // The place gives the video path, each path leads to the other and the form is read back from
    // the video name alone.
    QCOMPARE(place.videoPath(form, uuidWhenTaken), video);
    QCOMPARE(metadataPathOfVideo(video), metadata);
    QCOMPARE(videoPathOfMetadata(metadata), video);
    QCOMPARE(filedVideoFormOf(video), form);
}

// A replaced file holds the new bytes whole, with the mode asked for, and nothing is left beside
// it; what an earlier attempt left under the temporary name does not stand in the way.
void TestRecordingStorage::durableReplaceLeavesAWholeFile_data() {
    // A row gives the access asked for, whether a leftover .tmp exists and the permission bits
    // expected.
    QTest::addColumn<FileAccess>("access");
    QTest::addColumn<bool>("earlierAttemptLeft");
    QTest::addColumn<uint>("mode");
    QTest::newRow("owner only") << FileAccess::ownerOnly << false << 0600u;
    QTest::newRow("owner only over a leftover") << FileAccess::ownerOnly << true << 0600u;
    QTest::newRow("everyone the umask lets") << FileAccess::everyone << false << 0644u;
}

void TestRecordingStorage::durableReplaceLeavesAWholeFile() {
    QFETCH(FileAccess, access);
    QFETCH(bool, earlierAttemptLeft);
    QFETCH(uint, mode);
    // A fixed 022 umask makes "everyone" come out as 0644, while owner-only gives 0600 whatever
    // the umask; the old umask is restored before the checks.
    const mode_t previous = ::umask(022);
    const QString folder = root_ + QStringLiteral("/replace");
    const QString path = folder + QStringLiteral("/file.json");
    writeFile(path, "old");
    if (earlierAttemptLeft) {
        writeFile(path + QStringLiteral(".tmp"), "half");
    }
    replaceFileDurably(path, path + QStringLiteral(".tmp"), "new text", access);
    ::umask(previous);
    QCOMPARE(readFile(path), QByteArray("new text"));
    // Only file.json remains, so the temporary file, including one left by an earlier attempt, is
    // gone.
    QCOMPARE(filesUnder(folder), QStringList{"file.json"});
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits of the mode.
    QCOMPARE(uint(info.st_mode & 0777), mode);
}

void TestRecordingStorage::durableReplaceThatFailsKeepsTheOldFile() {
    // A folder under the name: the rename fails after the new bytes are written.
    const QString folder = root_ + QStringLiteral("/replace");
    const QString path = folder + QStringLiteral("/taken");
    // Making a file inside "taken" makes it a non-empty folder, so renaming the new bytes over it
    // must fail.
    writeFile(path + QStringLiteral("/inside"), "kept");
    try {
        replaceFileDurably(path, path + QStringLiteral(".tmp"), "new", FileAccess::ownerOnly);
        QFAIL("replacing a folder should fail");
    } catch (const FileSystemError& error) {
        // The error names the target path, not the temporary one.
        QCOMPARE(error.path(), path);
    }
    // The folder and its file survive and no .tmp file is left beside them.
    QCOMPARE(filesUnder(folder), QStringList{"taken/inside"});
}

// Three entry points that each create one of the program's first folders.
void TestRecordingStorage::firstFoldersAreMadeDurably_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("work folder") << QStringLiteral("work");
    QTest::newRow("database folder") << QStringLiteral("database");
    QTest::newRow("preferences folder") << QStringLiteral("preferences");
}

// Each new level of the program's first folders is only found after a power cut once its parent
// was flushed after it, as with the day folders.
void TestRecordingStorage::firstFoldersAreMadeDurably() {
    QFETCH(QString, which);
    QString folder;
    if (which == QStringLiteral("work")) {
        folder = QDir(applicationSupportDirectory()).filePath(QStringLiteral("work"));
    } else if (which == QStringLiteral("database")) {
        folder = QFileInfo(AppDatabase::defaultDatabasePath()).absolutePath();
    } else {
        folder = QFileInfo(preferencesFilePath()).absolutePath();
    }
    QStringList newLevels;
    // Walks up from the target until a level exists and prepends each missing level, so the list
    // runs from the top down.
    for (QString level = folder; !QFileInfo::exists(level); level = QFileInfo(level).path()) {
        newLevels.prepend(level);
    }
    // At least two new levels, so at least one made folder has a parent that was itself just made.
    QVERIFY(newLevels.size() >= 2);

    QMutex mutex;
    QStringList steps;
    // The preference store writes on its own thread.
    watchFileSteps([&](FileStep step, const QString& path) {
        const QMutexLocker locker(&mutex);
        if (step == FileStep::makeFolder) {
            steps << QStringLiteral("make ") + QDir::cleanPath(path);
        } else if (step == FileStep::flushFolder) {
            steps << QStringLiteral("flush ") + QDir::cleanPath(path);
        }
    });
    // Each row triggers the creation its own way: through the private temp folder, the database's
    // initialization, or a preference write.
    if (which == QStringLiteral("work")) {
        QCOMPARE(privateTempDirectory(), folder);
    } else if (which == QStringLiteral("database")) {
        AppDatabase database(nullptr);
        await(database.initialize());
    } else {
        auto store = await(JsonFilePreferenceStore::open(preferencesFilePath()));
        await(store->writeText(QStringLiteral("themeMode"), QStringLiteral("Dark")));
    }
    // Watching stops before the checks so no later step changes the list while it is read.
    watchFileSteps({});
    QVERIFY(QFileInfo(folder).isDir());
    const QMutexLocker locker(&mutex);
    for (const QString& level : newLevels) {
        // Every new level must have been made, and its parent flushed after the make, so the new
        // entry survives a power cut.
        const qsizetype made = steps.indexOf(QStringLiteral("make ") + level);
        QVERIFY2(made >= 0, qPrintable(level + QStringLiteral(" in\n") + steps.join(u'\n')));
        const QString parentFlush = QStringLiteral("flush ") + QFileInfo(level).path();
        // Searching from just past the make finds only a flush that came after it.
        QVERIFY2(steps.indexOf(parentFlush, made + 1) > made,
                 qPrintable(parentFlush + QStringLiteral(" in\n") + steps.join(u'\n')));
    }
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestRecordingStorage)
#include "tst_recording_storage.moc"
