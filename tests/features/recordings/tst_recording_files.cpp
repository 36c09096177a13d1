/*
 * Tests for deleting, opening and sharing recording files, for the desktop opener and its Thai
 * failure texts, and for the scheduled automatic deletion. Each test builds a recordings tree
 * through a fixture made fresh in init and dropped in cleanup. It then drives
 * RecordingFileService, DesktopSystemOpener, RecordingAutoDeleteService, SettingsController or the
 * container, and checks what stays on disk, what the recording opener noted, which uuids the index
 * still holds and which failure message came back. Clocks are lambdas that return fixed times, so
 * scheduled runs are predictable, and removal can be swapped for a lambda that makes one chosen
 * path fail.
 */
#include "core/async/launch.h"
#include "core/errors/app_error.h"
#include "core/logging/app_logger.h"
#include "core/process/process_error.h"
#include "core/providers/app_container.h"
#include "core/storage/recording_directory.h"
#include "features/compression/data/video_compression_service.h"
#include "features/recordings/data/recording_auto_delete_service.h"
#include "features/recordings/data/recording_file_service.h"
#include "features/recordings/data/system_opener.h"
#include "features/settings/presentation/settings_controller.h"

#include "support/fake_ffmpeg.h"
#include "support/memory_settings_repository.h"
#include "support/recordings_library_fixture.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include <QtTest>
#include <cerrno>
#include <cstring>

namespace {

// Parses an ISO date-time with milliseconds. Every time in these tests goes through here, so
// recording dates, clocks and cutoffs all share one form.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// QFileInfo::exists follows links, so a link whose target is gone reports false. The isSymLink
// check still counts such a link as present, so a "gone" check fails if only the target was
// removed.
bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Rethrows the stored exception to read an AppError's message. Any other exception type gives a
// fixed marker text, so a comparison fails visibly instead of the exception escaping the test.
QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<not an application error>");
    }
}

// A compression that takes a while to end: when it has, tells whether the recording's video was
// still there all along.
QCoro::Task<> compressionEndingLater(QString videoPath, std::shared_ptr<QStringList> seen,
                                     QString uuid) {
    // A 50 ms single-shot timer that the coroutine awaits. The deletion run moves on to the
    // recording's files before the check below only if it does not await the returned task, so the
    // recorded text shows whether the run waited.
    QTimer ending;
    ending.setSingleShot(true);
    ending.start(std::chrono::milliseconds(50));
    co_await ending;
    *seen << uuid + (QFileInfo::exists(videoPath) ? QStringLiteral(" ended, video there")
                                                  : QStringLiteral(" ended, video gone"));
}

} // namespace

// Test cases run through QTest's private-slot discovery. Each slot named with _data supplies rows
// for the slot of the same name without it.
class TestRecordingFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deletionRemovesTheFilesAndEmptiedFolders_data();
    void deletionRemovesTheFilesAndEmptiedFolders();
    void deletionRefusesUnsafePaths_data();
    void deletionRefusesUnsafePaths();
    void failedDeletionStopsAndKeepsWhatFollows();
    void openPlayAndShare_data();
    void openPlayAndShare();
    void desktopOpenerStartsTheProgram();
    void desktopOpenerWaitsForItsAnswer_data();
    void desktopOpenerWaitsForItsAnswer();
    void failuresReadInThai_data();
    void failuresReadInThai();
    void earlierFoldersStayUsable_data();
    void earlierFoldersStayUsable();

    void handOverArmsTheTimer_data();
    void handOverArmsTheTimer();
    void timedRunDeletesAndRearms();
    void cutoffIsInclusive();
    void catchUpCountsFromTheCurrentTime();
    void eachRecordingIsHandledOnItsOwn();
    void compressionEndsBeforeItsVideoGoes();
    void closingEndsTheRunBeforeTheNextRecording();
    void overlappingCleanupGivesZero();
    void automaticDeletionKeepsReports();
    void containerHandsTheSettingsOver();

private:
    // Rebuilt for every test function and data row by init. It provides the recordings root, a
    // folder outside it, the repository, and helpers to file videos and list live uuids.
    std::unique_ptr<RecordingsLibraryFixture> fx_;
    // Records the paths it was asked to open or copy instead of starting a program. The tests
    // compare its opened and copied lists.
    std::shared_ptr<RecordingOpener> opener_;

    // The service's only recordings root is the fixture root. The root is copied into the lambda
    // by value, so the lambda reads no member of the test. Tests pass removeFile to make one
    // chosen path fail.
    RecordingFileService service(RemoveFile removeFile = {}) {
        const QString root = fx_->root();
        return RecordingFileService(
            opener_, [root]() -> QCoro::Task<QStringList> { co_return QStringList{root}; },
            std::move(removeFile));
    }
    // Auto deletion on, with the given retention in days and a run time of 03:00. Tests that want
    // no catch-up run during applySettings raise the hour to 12, which is later than their 10:00
    // clock.
    AppSettings enabledSettings(int days = 30) {
        AppSettings s;
        s.storageFolder = fx_->root();
        s.videoAutoDeleteEnabled = true;
        s.videoAutoDeleteRetentionDays = days;
        s.videoAutoDeleteHour = 3;
        s.videoAutoDeleteMinute = 0;
        return s;
    }
};

// Runs before each test function and each data row, so no row sees files, index rows or opener
// records left by another.
void TestRecordingFiles::init() {
    fx_ = std::make_unique<RecordingsLibraryFixture>();
    opener_ = std::make_shared<RecordingOpener>();
}

// Drops the fixture so the next init starts from a new one.
void TestRecordingFiles::cleanup() {
    fx_.reset();
}

// Each row builds a small tree, deletes one recording and names what must be gone and what stays
// (paths relative to the recordings folder).
void TestRecordingFiles::deletionRemovesTheFilesAndEmptiedFolders_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("blankFileName");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    // The folder where fileVideo puts a TH1 recording made at 2025-01-31 14:05:09, as the paths
    // built from it show. The video, metadata and compressed copy share the same time-based stem.
    const QString folder = QStringLiteral("2025/01/31/TH1");
    const QString video = folder + QStringLiteral("/Vantoro_20250131_140509.mp4");
    // The empty string in kept resolves to the recordings root itself through QDir::filePath. So
    // this row checks that the year, month, day and tracking folders all go while the root stays.
    QTest::newRow("last of the day: four folders go, the root stays")
        << QString() << false
        << QStringList{video, folder + QStringLiteral("/Vantoro_20250131_140509.metadata.json"),
                       folder + QStringLiteral("/Vantoro_20250131_140509.compressed.mp4"),
                       QStringLiteral("2025")}
        << QStringList{QString()};
    QTest::newRow("another recording keeps the tracking folder")
        << QStringLiteral("other") << false << QStringList{video}
        << QStringList{folder + QStringLiteral("/Vantoro_20250131_150000.mp4")};
    // A dot file is not ignored when deciding whether a folder emptied, so its folder must stay.
    QTest::newRow("a hidden file keeps its folder")
        << QStringLiteral("hidden") << false << QStringList{video}
        << QStringList{folder + QStringLiteral("/.hidden")};
    // The body passes two spaces as the file name. The metadata path must then come from the
    // video's own name, as the name listed in gone shows.
    QTest::newRow("blank file name: metadata named after the video")
        << QString() << true
        << QStringList{folder + QStringLiteral("/Vantoro_20250131_140509.metadata.json")}
        << QStringList{QString()};
    // Files named after the video plus a report suffix go, while .keep.json beside them and an
    // unrelated notes.txt stay.
    QTest::newRow("report files go, unrelated files stay")
        << QStringLiteral("reports") << false
        << QStringList{video + QStringLiteral(".ffmpeg.txt"), video + QStringLiteral(".x.log")}
        << QStringList{video + QStringLiteral(".keep.json"), folder + QStringLiteral("/notes.txt")};
    // The body removes the video before deleting, and the deletion must still remove the rest, up
    // to the year folder.
    QTest::newRow("video already gone: the rest still goes")
        << QStringLiteral("gone") << false << QStringList{QStringLiteral("2025")}
        << QStringList{QString()};
    // A compression cut short leaves a half-made copy under its work name, and one that ended
    // before its row was written a copy the row does not name: every copy goes with the video.
    QTest::newRow("copies the row does not name go too")
        << QStringLiteral("unnamed") << false
        << QStringList{folder + QStringLiteral("/Vantoro_20250131_140509.compressed.mp4"),
                       folder + QStringLiteral("/Vantoro_20250131_140509.compressing.mp4"),
                       QStringLiteral("2025")}
        << QStringList{QString()};
    // Only files named after the deleted video's stem go. The copies of the 15:00:00 recording in
    // the same folder stay.
    QTest::newRow("another recording's copies stay")
        << QStringLiteral("otherCopies") << false
        << QStringList{video, folder + QStringLiteral("/Vantoro_20250131_140509.compressing.mp4")}
        << QStringList{folder + QStringLiteral("/Vantoro_20250131_150000.compressed.mp4"),
                       folder + QStringLiteral("/Vantoro_20250131_150000.compressing.mp4")};
}

void TestRecordingFiles::deletionRemovesTheFilesAndEmptiedFolders() {
    QFETCH(QString, layout);
    QFETCH(bool, blankFileName);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-01-31T14:05:09.000"));
    const QString folder = QFileInfo(r.localPath).path();
    // Every row starts with a compressed copy written next to the video, so each row also covers
    // the copy's removal.
    const QString copy = compressedCopyPath(r.localPath);
    RecordingsLibraryFixture::write(copy, "small");
    if (layout == QStringLiteral("other")) {
        fx_->fileVideo(QStringLiteral("u2"), QStringLiteral("TH1"), at("2025-01-31T15:00:00.000"));
    } else if (layout == QStringLiteral("hidden")) {
        RecordingsLibraryFixture::write(folder + QStringLiteral("/.hidden"), "");
    } else if (layout == QStringLiteral("reports")) {
        for (const QString& name : {QStringLiteral(".ffmpeg.txt"), QStringLiteral(".x.log"),
                                    QStringLiteral(".keep.json")}) {
            RecordingsLibraryFixture::write(r.localPath + name, "r");
        }
        RecordingsLibraryFixture::write(folder + QStringLiteral("/notes.txt"), "n");
    } else if (layout == QStringLiteral("gone")) {
        QFile::remove(r.localPath);
    } else if (layout == QStringLiteral("unnamed") || layout == QStringLiteral("otherCopies")) {
        // compressionWorkPath names the half-made copy of a compression that did not finish.
        RecordingsLibraryFixture::write(compressionWorkPath(r.localPath), "half");
    }
    if (layout == QStringLiteral("otherCopies")) {
        const Recording other = fx_->fileVideo(QStringLiteral("u2"), QStringLiteral("TH1"),
                                               at("2025-01-31T15:00:00.000"));
        RecordingsLibraryFixture::write(compressedCopyPath(other.localPath), "small");
        RecordingsLibraryFixture::write(compressionWorkPath(other.localPath), "half");
    }
    // In the "unnamed" row no copy path is passed, so the service must find the copies from the
    // video's name alone.
    const std::optional<QString> named =
        layout == QStringLiteral("unnamed") ? std::nullopt : std::optional(copy);
    // Two spaces stand for a blank file name in the row that asks for one.
    await(service().deletePermanently(named, blankFileName ? QStringLiteral("  ") : r.fileName,
                                      r.localPath));
    // Paths in gone and kept are relative to the root, and each failure message names the path
    // that broke the check.
    const QDir root(fx_->root());
    for (const QString& path : gone) {
        QVERIFY2(!exists(root.filePath(path)), qPrintable(path));
    }
    for (const QString& path : kept) {
        QVERIFY2(exists(root.filePath(path)), qPrintable(path));
    }
}

// Each row makes exactly one path unsafe and names the message constant the refusal must carry.
void TestRecordingFiles::deletionRefusesUnsafePaths_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("video outside the folder")
        << QStringLiteral("outside") << kOutsideRecordingsMessage;
    QTest::newRow("relative path") << QStringLiteral("relative") << kOutsideRecordingsMessage;
    QTest::newRow("climbs out with ..") << QStringLiteral("dotdot") << kOutsideRecordingsMessage;
    QTest::newRow("video is a folder") << QStringLiteral("folder") << kNotAVideoFileMessage;
    QTest::newRow("video is a link") << QStringLiteral("link") << kNotAVideoFileMessage;
    QTest::newRow("folder link leads outside")
        << QStringLiteral("folderLink") << kOutsideRecordingsMessage;
    QTest::newRow("compressed copy elsewhere")
        << QStringLiteral("copyElsewhere") << kBadCompressedPathMessage;
    QTest::newRow("compressed copy of another name")
        << QStringLiteral("copyName") << kBadCompressedPathMessage;
    QTest::newRow("compressed copy is a link")
        << QStringLiteral("copyLink") << kNotAVideoFileMessage;
}

void TestRecordingFiles::deletionRefusesUnsafePaths() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-01-31T14:05:09.000"));
    // The file that must survive every row. "keep me" is 7 bytes, which the size check after the
    // call relies on.
    const QString victim = QDir(fx_->outside()).filePath(QStringLiteral("precious.mp4"));
    RecordingsLibraryFixture::write(victim, "keep me");
    QString localPath = r.localPath;
    std::optional<QString> copy;
    const QString folder = QFileInfo(r.localPath).path();
    if (kind == QStringLiteral("outside")) {
        localPath = victim;
    } else if (kind == QStringLiteral("relative")) {
        // Relative, though it would resolve inside the root: only absolute paths under a root are
        // accepted.
        localPath = QStringLiteral("2025/01/31/TH1/") + r.fileName;
    } else if (kind == QStringLiteral("dotdot")) {
        // Begins with the root text but climbs out through "..", so a check on the text's prefix
        // alone would accept it.
        localPath = fx_->root() + QStringLiteral("/../outside/precious.mp4");
    } else if (kind == QStringLiteral("folder")) {
        localPath = folder;
    } else if (kind == QStringLiteral("link")) {
        // The video is replaced by a link to the file outside, so the video path itself lies
        // inside the root.
        QFile::remove(r.localPath);
        QVERIFY(QFile::link(victim, r.localPath));
    } else if (kind == QStringLiteral("folderLink")) {
        // A folder link inside the root that leads to the outside folder. The path reads as inside
        // but resolves outside.
        const QString linked = fx_->root() + QStringLiteral("/2026");
        QVERIFY(QFile::link(fx_->outside(), linked));
        localPath = linked + QStringLiteral("/precious.mp4");
    } else if (kind == QStringLiteral("copyElsewhere")) {
        copy = victim;
    } else if (kind == QStringLiteral("copyName")) {
        // A copy in the right folder whose name is not the one compressedCopyPath gives for this
        // video.
        copy = folder + QStringLiteral("/other.mp4");
        RecordingsLibraryFixture::write(*copy, "x");
    } else if (kind == QStringLiteral("copyLink")) {
        copy = compressedCopyPath(r.localPath);
        QVERIFY(QFile::link(victim, *copy));
    }
    // failureOf holds the exception the task ended with, and is empty when the task succeeded.
    const auto failure = failureOf(service().deletePermanently(copy, r.fileName, localPath));
    QVERIFY(failure);
    QCOMPARE(messageOf(failure), message);
    // Still 7 bytes: the outside file was neither removed nor written through a link.
    QCOMPARE(QFile(victim).size(), qint64(7));
    if (kind != QStringLiteral("link")) {
        // In the "link" row the video was already replaced by the link, so the check that it
        // survived does not apply there.
        QVERIFY2(QFileInfo::exists(r.localPath), "nothing is deleted before every path is checked");
    }
    // The metadata surviving every row shows that the refusal came before any removal.
    QVERIFY(QFileInfo::exists(metadataPathFor(r.localPath, r.fileName)));
}

void TestRecordingFiles::failedDeletionStopsAndKeepsWhatFollows() {
    Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-01-31T14:05:09.000"));
    const QString copy = compressedCopyPath(r.localPath);
    RecordingsLibraryFixture::write(copy, "small");
    // Fails only on the compressed copy, with a system-style reason. Every other path is really
    // removed.
    auto refuseCopy = [copy](const QString& path, QString& why) {
        if (path == copy) {
            why = QStringLiteral("Device or resource busy");
            return false;
        }
        return QFile::remove(path);
    };
    const auto failure =
        failureOf(service(refuseCopy).deletePermanently(copy, r.fileName, r.localPath));
    QVERIFY(failure);
    // The reason set by the remove function comes back as the failure's message unchanged.
    QCOMPARE(messageOf(failure), QStringLiteral("Device or resource busy"));
    // The video went before the copy failed, and the metadata, which comes after the copy, was
    // never touched: deletion stops at the first failure.
    QVERIFY(!QFileInfo::exists(r.localPath));
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(metadataPathFor(r.localPath, r.fileName)));
}

void TestRecordingFiles::openPlayAndShare_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file"); // present, missing, outside
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("opened"); // video, folder or nothing
    QTest::addColumn<bool>("copied");
    // Columns are action, file state, expected message (empty for success), what the opener
    // received, and whether the path was copied.
    QTest::newRow("play") << "play"
                          << "present" << QString() << "video" << false;
    QTest::newRow("play missing") << "play"
                                  << "missing" << kVideoMissingForPlayMessage << "" << false;
    QTest::newRow("play outside") << "play"
                                  << "outside" << kOutsideRecordingsMessage << "" << false;
    QTest::newRow("reveal") << "reveal"
                            << "present" << QString() << "folder" << false;
    QTest::newRow("reveal missing") << "reveal"
                                    << "missing" << kVideoMissingForRevealMessage << "" << false;
    QTest::newRow("reveal outside") << "reveal"
                                    << "outside" << kOutsideRecordingsMessage << "" << false;
    QTest::newRow("share") << "share"
                           << "present" << QString() << "folder" << true;
    // Sharing a missing video still opens its folder and copies the video's path, since the folder
    // is still there.
    QTest::newRow("share missing file, folder there") << "share"
                                                      << "missing" << QString() << "folder" << true;
    // A refused share neither opens nor copies anything.
    QTest::newRow("share outside") << "share"
                                   << "outside" << kOutsideRecordingsMessage << "" << false;
}

void TestRecordingFiles::openPlayAndShare() {
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, opened);
    QFETCH(bool, copied);
    Recording r =
        fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"), at("2025-01-31T14:05:09.000"));
    QString path = r.localPath;
    if (file == QStringLiteral("missing")) {
        QFile::remove(path);
    } else if (file == QStringLiteral("outside")) {
        // The outside file exists, so its refusal is about where it is, not about a missing file.
        path = QDir(fx_->outside()).filePath(QStringLiteral("x.mp4"));
        RecordingsLibraryFixture::write(path, "x");
    }
    const RecordingFileService files = service();
    std::exception_ptr failure;
    if (action == QStringLiteral("play")) {
        failure = failureOf(files.play(path));
    } else if (action == QStringLiteral("reveal")) {
        failure = failureOf(files.openFolder(path));
    } else {
        failure = failureOf(files.share(path));
    }
    // An empty expected message means the action must succeed.
    QCOMPARE(failure ? messageOf(failure) : QString(), message);
    QStringList expectedOpened;
    if (opened == QStringLiteral("video")) {
        expectedOpened << r.localPath;
    } else if (opened == QStringLiteral("folder")) {
        expectedOpened << QFileInfo(r.localPath).path();
    }
    QCOMPARE(opener_->opened, expectedOpened);
    QCOMPARE(opener_->copied, copied ? QStringList{r.localPath} : QStringList{});
}

void TestRecordingFiles::desktopOpenerStartsTheProgram() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const QString program = dir.filePath(QStringLiteral("fake-open"));
    // The script writes its first argument to a temporary file and then moves it into place. The
    // output appears whole, so the polling check never reads half a file.
    RecordingsLibraryFixture::write(
        program, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(out)
                     .toUtf8());
    // Owner read, write and execute, so the script can be run directly as the opener's program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DesktopSystemOpener opener(program);
    // A space and non-ASCII characters check that the path reaches the program as one argument,
    // unchanged.
    opener.open(QStringLiteral("/a b/ไฟล์.mp4"));
    // open starts the program without waiting, so the test polls for its output.
    QTRY_VERIFY(QFileInfo::exists(out));
    QFile result(out);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), QStringLiteral("/a b/ไฟล์.mp4"));
    DesktopSystemOpener missing(dir.filePath(QStringLiteral("no-such-program")));
    // A program that does not exist makes open throw at once.
    QVERIFY_THROWS_EXCEPTION(AppError, missing.open(QStringLiteral("/x")));
}

// The opener's exit status is its answer: xdg-open ends with 3 and "no method available" where no
// program can open the path. One still running after the answer time has a program showing it.
void TestRecordingFiles::desktopOpenerWaitsForItsAnswer_data() {
    // Placeholders in angle brackets are replaced in the body: <program> by the script's path,
    // <release> and <ended> by files in its folder.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("failure"); // empty when it opened
    QTest::addColumn<int>("exitCode");
    QTest::newRow("nothing can open it") << "echo 'xdg-open: no method available' >&2\nexit 3"
                                         << "xdg-open: no method available" << 3;
    // With nothing on stderr, the failure text is built from the program path and the exit code 4.
    QTest::newRow("failed without a word") << "exit 4"
                                           << "<program> จบด้วยรหัส 4" << 4;
    QTest::newRow("opened") << "echo 'opened' >&2\nexit 0"
                            << "" << 0;
    // Keeps running until the test creates the release file, then writes the ended file. Past the
    // 300 ms answer time, a program still running counts as having opened the file.
    QTest::newRow("still showing it")
        << "while [ ! -e '<release>' ]; do sleep 0.05; done\n: > '<ended>'"
        << "" << 0;
    // No script is written, so the program path does not exist. The expected exit code is -1
    // because the program never ran.
    QTest::newRow("not on the machine") << "<missing>"
                                        << "ไม่พบโปรแกรม <program> ที่ใช้เปิดไฟล์ในเครื่องนี้" << -1;
}

void TestRecordingFiles::desktopOpenerWaitsForItsAnswer() {
    QFETCH(QString, script);
    QFETCH(QString, failure);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("stand-in-open"));
    const QString release = dir.filePath(QStringLiteral("release"));
    const QString ended = dir.filePath(QStringLiteral("ended"));
    // "<missing>" leaves the program file unwritten.
    if (script != QLatin1String("<missing>")) {
        script.replace(QStringLiteral("<release>"), release)
            .replace(QStringLiteral("<ended>"), ended);
        RecordingsLibraryFixture::write(program, (QStringLiteral("#!/bin/sh\n") + script).toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    failure.replace(QStringLiteral("<program>"), program);
    // A 300 ms answer time keeps the "still showing it" row short.
    DesktopSystemOpener opener(program, std::chrono::milliseconds(300));
    const std::exception_ptr error = failureOf(opener.openChecked(QStringLiteral("/v/TH1.mp4")));
    // The stand-in left running is let go and seen to end before its folder goes.
    RecordingsLibraryFixture::write(release, "");
    if (script.contains(ended)) {
        QTRY_VERIFY(QFileInfo::exists(ended));
    }
    QCOMPARE(error ? messageOf(error) : QString(), failure);
    // A failed open must be a ProcessError carrying the program's exit code, or -1 when it never
    // started.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ProcessError& processError) {
            QCOMPARE(processError.exitCode(), exitCode);
        }
    }
}

// What the shop reads of a failure (the recordings screen puts "ดำเนินการไม่สำเร็จ: " before it): the
// kind may stay, the rest is Thai, and an operating-system error keeps the system's words after
// its Thai name.
void TestRecordingFiles::failuresReadInThai_data() {
    // The error number is used only by the "errno" rows. There, strerror's text is expected in
    // parentheses after the Thai name, followed by the path.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("shown");
    QTest::newRow("play of a missing file")
        << "play missing" << 0 << QStringLiteral("FileSystemException: ไม่พบไฟล์วิดีโอในเครื่อง");
    QTest::newRow("reveal of a missing file")
        << "reveal missing" << 0 << QStringLiteral("FileSystemException: ไม่พบไฟล์วิดีโอในเครื่อง");
    QTest::newRow("no xdg-open on the machine")
        << "no opener" << 0
        << QStringLiteral("ProcessException: ไม่พบโปรแกรม xdg-open ที่ใช้เปิดไฟล์ในเครื่องนี้ "
                          "กรุณาติดตั้งแพ็กเกจ xdg-utils\n  คำสั่ง: xdg-open /v/TH1.mp4");
    // Each "errno" row checks the Thai name given to one system error number.
    QTest::newRow("no such file") << "errno" << ENOENT
                                  << QStringLiteral("FileSystemException: ไม่พบไฟล์ โฟลเดอร์ หรืออุปกรณ์ "
                                                    "(No such file or directory), path = '/v'");
    QTest::newRow("input/output error")
        << "errno" << EIO
        << QStringLiteral("FileSystemException: รับส่งข้อมูลกับอุปกรณ์ไม่ได้ อุปกรณ์อาจถูกถอดออก "
                          "(Input/output error), path = '/v'");
    QTest::newRow("disk full") << "errno" << ENOSPC
                               << QStringLiteral("FileSystemException: พื้นที่ดิสก์เต็ม "
                                                 "(No space left on device), path = '/v'");
    QTest::newRow("permission denied") << "errno" << EACCES
                                       << QStringLiteral("FileSystemException: ไม่มีสิทธิ์เข้าถึง "
                                                         "(Permission denied), path = '/v'");
    QTest::newRow("read-only disk") << "errno" << EROFS
                                    << QStringLiteral("FileSystemException: ดิสก์นี้อ่านได้อย่างเดียว "
                                                      "(Read-only file system), path = '/v'");
    // An error built from the program's own Thai text gets no parentheses, only the path.
    QTest::newRow("an error the system did not word")
        << "own" << 0
        << QStringLiteral("FileSystemException: "
                          "ย้ายไฟล์ไม่สำเร็จ, path = '/v'");
}

void TestRecordingFiles::failuresReadInThai() {
    QFETCH(QString, failure);
    QFETCH(int, errorNumber);
    QFETCH(QString, shown);
    std::exception_ptr error;
    if (failure == QLatin1String("play missing") || failure == QLatin1String("reveal missing")) {
        Recording r = fx_->fileVideo(QStringLiteral("u1"), QStringLiteral("TH1"),
                                     at("2025-01-31T14:05:09.000"));
        // Removing the video makes play and reveal fail as missing.
        QVERIFY(QFile::remove(r.localPath));
        error = failure == QLatin1String("play missing")
                    ? failureOf(service().play(r.localPath))
                    : failureOf(service().openFolder(r.localPath));
        // The message itself stays as the program's own texts give it.
        QCOMPARE(messageOf(error), failure == QLatin1String("play missing")
                                       ? kVideoMissingForPlayMessage
                                       : kVideoMissingForRevealMessage);
    } else if (failure == QLatin1String("no opener")) {
        // PATH points at an empty folder, so the default opener cannot find xdg-open. The original
        // value is put back after the throw has been caught.
        QTemporaryDir emptyBin;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", emptyBin.path().toUtf8());
        DesktopSystemOpener opener;
        try {
            opener.open(QStringLiteral("/v/TH1.mp4"));
        } catch (...) {
            error = std::current_exception();
        }
        qputenv("PATH", path);
    } else if (failure == QLatin1String("errno")) {
        // Builds the error from the system's own words for the number, so the expected text is
        // checked against what strerror gives.
        error = std::make_exception_ptr(FileSystemError(
            QString::fromLocal8Bit(std::strerror(errorNumber)), QStringLiteral("/v")));
    } else {
        error = std::make_exception_ptr(
            FileSystemError(QStringLiteral("ย้ายไฟล์ไม่สำเร็จ"), QStringLiteral("/v")));
    }
    QVERIFY(error);
    // errorText is the text shown for a failure: its kind, the Thai text and, where one is set,
    // the path.
    QCOMPARE(errorText(error), shown);
}

// The recordings folder is changed with the camera tab's chooser (and then its reset); a recording
// filed in the first folder is still played, revealed, shared, compressed, uploaded and deleted,
// by hand and by the daily deletion, while a file of a folder that never was the recordings folder
// is still refused.
void TestRecordingFiles::earlierFoldersStayUsable_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("outside");
    // Seven actions, each with three rows: after the chooser, after the chooser and the reset, and
    // a foreign folder. That gives 21 rows in all.
    const QStringList actions{QStringLiteral("play"),       QStringLiteral("reveal"),
                              QStringLiteral("share"),      QStringLiteral("delete"),
                              QStringLiteral("autoDelete"), QStringLiteral("compress"),
                              QStringLiteral("upload")};
    for (const QString& action : actions) {
        QTest::addRow("%s after the chooser", qPrintable(action)) << action << false << false;
        QTest::addRow("%s after the chooser and the reset", qPrintable(action))
            << action << true << false;
        QTest::addRow("%s of a foreign folder refused", qPrintable(action))
            << action << true << true;
    }
}

void TestRecordingFiles::earlierFoldersStayUsable() {
    QFETCH(QString, action);
    QFETCH(bool, reset);
    QFETCH(bool, outside);
    // Keeps settings and files the test writes under a temporary home.
    IsolatedHome home;
    const QString first = fx_->root();
    const QString chosen = QDir(home.path()).filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(chosen));
    // Filed in the first recordings folder, which is the fixture root.
    Recording r = fx_->addRecording(QStringLiteral("old"), QStringLiteral("TH1"),
                                    at("2025-01-01T12:00:00.000"));
    // The foreign row is indexed under a new uuid, and "old" is marked deleted so that the
    // automatic deletion sees only the foreign recording.
    if (outside) {
        // Indexed, but in a folder that never was the recordings folder.
        r.uuid = QStringLiteral("foreign");
        r.localPath = QDir(fx_->outside()).filePath(r.fileName);
        RecordingsLibraryFixture::write(r.localPath, "video");
        await(fx_->repository()->insert(r));
        await(fx_->repository()->markDeleted(QStringLiteral("old")));
    }

    AppSettings initial = enabledSettings();
    // A run hour of 12 is later than the 10:00 clock below.
    initial.videoAutoDeleteHour = 12; // no catch-up run: the run below is the only one
    auto repository = std::make_shared<MemorySettingsRepository>(initial);
    SettingsController settings(initial, repository, {});
    // Choosing a new folder remembers the first one as earlier. The reset with an empty path also
    // remembers the chosen one, giving {first, chosen}.
    await(settings.setStorageFolder(chosen));
    if (reset) {
        await(settings.setStorageFolder(QString()));
    }
    // What a restart reads back.
    const AppSettings saved = AppSettings::fromJson(repository->stored().toJson());
    const QStringList remembered = reset ? QStringList{first, chosen} : QStringList{first};
    QCOMPARE(saved.earlierStorageFolders, remembered);
    // The roots are the current folder plus every earlier one, resolved each time a service asks
    // for them.
    const auto roots = [saved]() {
        return resolveRecordingRoots(saved.storageFolder, saved.earlierStorageFolders);
    };

    std::exception_ptr failure;
    QStringList errors;
    if (action == QStringLiteral("play") || action == QStringLiteral("reveal") ||
        action == QStringLiteral("share") || action == QStringLiteral("delete")) {
        const RecordingFileService files(opener_, roots);
        if (action == QStringLiteral("play")) {
            failure = failureOf(files.play(r.localPath));
        } else if (action == QStringLiteral("reveal")) {
            failure = failureOf(files.openFolder(r.localPath));
        } else if (action == QStringLiteral("share")) {
            failure = failureOf(files.share(r.localPath));
        } else {
            failure = failureOf(files.deletePermanently(std::nullopt, r.fileName, r.localPath));
        }
    } else if (action == QStringLiteral("autoDelete")) {
        // Collects only Error entries, so a refused foreign recording shows up as exactly one
        // entry.
        auto logger = std::make_shared<AppLogger>(LogOutput::Console,
                                                  [&errors](LogLevel level, const QString& entry) {
                                                      if (level == LogLevel::Error) {
                                                          errors << entry;
                                                      }
                                                  });
        const QDateTime now = at("2025-03-10T10:00:00.000");
        RecordingAutoDeleteService service(fx_->repository(), logger, [now] { return now; });
        await(service.applySettings(saved));
        // The foreign recording is refused and logged instead of ending the run with an error, so
        // the count is 0 and not a failure.
        QCOMPARE(await(service.runCleanup(now)), outside ? 0 : 1);
    } else if (action == QStringLiteral("compress")) {
        // The ffmpeg script writes "copy" to the output path it is given and exits 0, so a
        // compression that is allowed leaves a compressed copy.
        FakeFfmpeg fake("printf copy > \"$out\"\nexit 0\n");
        VideoCompressionService compression(fake.locator(), roots);
        CompressionSettings quick;
        quick.preset = CompressionPreset::ultrafast;
        failure = failureOf(compression.compress(r, quick, {}));
        // A copy exists only when the recording lies inside a recordings folder.
        QCOMPARE(QFileInfo::exists(compressedCopyPath(r.localPath)), !outside);
    } else {
        failure = failureOf(checkUploadSource(roots, r));
    }

    if (outside) {
        if (action == QStringLiteral("autoDelete")) {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(kOutsideRecordingsMessage),
                     qPrintable(errors.first()));
        } else {
            QVERIFY(failure);
            QCOMPARE(messageOf(failure), kOutsideRecordingsMessage);
        }
        // After a refusal the foreign file is still there, and nothing was opened or copied.
        QVERIFY(QFileInfo::exists(r.localPath));
        QVERIFY(opener_->opened.isEmpty() && opener_->copied.isEmpty());
        return;
    }
    // Inside a recordings folder, every action must succeed without an error logged.
    QCOMPARE(failure ? messageOf(failure) : QString(), QString());
    QVERIFY(errors.isEmpty());
    const bool deleted =
        action == QStringLiteral("delete") || action == QStringLiteral("autoDelete");
    QCOMPARE(QFileInfo::exists(r.localPath), !deleted);
    if (action == QStringLiteral("autoDelete")) {
        QCOMPARE(fx_->liveUuids(), QStringList());
    }
    if (action == QStringLiteral("play")) {
        QCOMPARE(opener_->opened, QStringList{r.localPath});
    } else if (action == QStringLiteral("reveal")) {
        QCOMPARE(opener_->opened, QStringList{QFileInfo(r.localPath).path()});
    } else if (action == QStringLiteral("share")) {
        QCOMPARE(opener_->copied, QStringList{r.localPath});
    }
}

void TestRecordingFiles::handOverArmsTheTimer_data() {
    // Columns are the clock, whether deletion is on, days kept, run hour, whether a catch-up run
    // starts during the hand-over, and the expected next run.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("hour");
    QTest::addColumn<bool>("catchUp");
    QTest::addColumn<QDateTime>("nextRun"); // invalid: no timer
    // 10:00 is after the 03:00 run time, so a catch-up runs now and the timer is set for 03:00
    // tomorrow.
    QTest::newRow("after the run time") << at("2025-03-10T10:00:00.000") << true << 30 << 3 << true
                                        << at("2025-03-11T03:00:00.000");
    QTest::newRow("before the run time") << at("2025-03-10T02:00:00.000") << true << 30 << 3
                                         << false << at("2025-03-10T03:00:00.000");
    // A clock equal to the run time counts as past: catch-up now, next run the following day.
    QTest::newRow("exactly at the run time") << at("2025-03-10T03:00:00.000") << true << 30 << 3
                                             << true << at("2025-03-11T03:00:00.000");
    // Zero days kept disables the deletion just as switching it off does: no run and no timer.
    QTest::newRow("zero days") << at("2025-03-10T10:00:00.000") << true << 0 << 3 << false
                               << QDateTime();
    QTest::newRow("switched off") << at("2025-03-10T10:00:00.000") << false << 30 << 3 << false
                                  << QDateTime();
    // Hour 25 is held at 23, so the run is at 23:00 the same day and 10:00 needs no catch-up.
    QTest::newRow("hour 25 held at 23") << at("2025-03-10T10:00:00.000") << true << 30 << 25
                                        << false << at("2025-03-10T23:00:00.000");
}

void TestRecordingFiles::handOverArmsTheTimer() {
    QFETCH(QDateTime, now);
    QFETCH(bool, enabled);
    QFETCH(int, days);
    QFETCH(int, hour);
    QFETCH(bool, catchUp);
    QFETCH(QDateTime, nextRun);
    RecordingAutoDeleteService service(fx_->repository(), nullptr, [now] { return now; });
    QSignalSpy finished(&service, &RecordingAutoDeleteService::cleanupFinished);
    AppSettings settings = enabledSettings(days);
    settings.videoAutoDeleteEnabled = enabled;
    settings.videoAutoDeleteHour = hour;
    await(service.applySettings(settings));
    // A catch-up run starts within the hand-over: it runs still or has already ended.
    QCOMPARE(service.isRunning() || finished.count() > 0, catchUp);
    QCOMPARE(service.nextRunAt().value_or(QDateTime()), nextRun);
    if (catchUp && finished.isEmpty()) {
        // Waits for the catch-up to end, since a run started while another is going returns 0.
        QVERIFY(finished.wait());
    }
    // The handed-over settings rule the next cleanup too: a recording past the kept days goes,
    // unless deletion is off.
    const bool deletes = enabled && days > 0;
    // With 30 or 0 days the recording is dated 31 days back, and with more days it is one day past
    // them. Either way it is expired whenever deletion is on.
    fx_->addRecording(QStringLiteral("expired"), QStringLiteral("TH1"),
                      now.addDays(-std::max(days, 30) - 1));
    QCOMPARE(await(service.runCleanup(now)), deletes ? 1 : 0);
    QCOMPARE(fx_->liveUuids(), deletes ? QStringList{} : QStringList{QStringLiteral("expired")});
}

void TestRecordingFiles::timedRunDeletesAndRearms() {
    fx_->addRecording(QStringLiteral("old"), QStringLiteral("TH1"), at("2025-01-01T12:00:00.000"));
    fx_->addRecording(QStringLiteral("new"), QStringLiteral("TH2"), at("2025-03-09T12:00:00.000"));
    // 150 ms before the 03:00 run time, so the timer is armed for today and no catch-up runs.
    QDateTime clockNow = at("2025-03-10T02:59:59.850");
    RecordingAutoDeleteService service(fx_->repository(), nullptr,
                                       [&clockNow] { return clockNow; });
    QSignalSpy finished(&service, &RecordingAutoDeleteService::cleanupFinished);
    await(service.applySettings(enabledSettings()));
    QCOMPARE(service.nextRunAt().value_or(QDateTime()), at("2025-03-10T03:00:00.000"));
    QVERIFY(!service.isRunning());
    // Moved past the run time before the timer fires, so the run reads the clock after 03:00.
    clockNow = at("2025-03-10T03:00:00.001");
    QVERIFY(finished.wait());
    // The signal's first argument is the number deleted: "old" from January, with the cutoff at
    // 2025-02-08 03:00:00.001 and "new" from March 9 kept.
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(fx_->liveUuids(), QStringList{QStringLiteral("new")});
    // Polled, since the timer is re-armed for the next day after the run has finished.
    QTRY_COMPARE(service.nextRunAt().value_or(QDateTime()), at("2025-03-11T03:00:00.000"));
}

void TestRecordingFiles::cutoffIsInclusive() {
    const QDateTime now = at("2025-03-31T03:00:00.000");
    // 30 × 86400 s before 2025-03-31 03:00 is 2025-03-01 03:00, as the log text below shows.
    const QDateTime cutoff = now.addSecs(-30 * 86400);
    // Dated exactly at the cutoff and deleted, while one second later is kept: the cutoff itself
    // counts as expired.
    fx_->addRecording(QStringLiteral("at"), QStringLiteral("TH1"), cutoff);
    fx_->addRecording(QStringLiteral("after"), QStringLiteral("TH2"), cutoff.addSecs(1));
    QStringList logged;
    auto logger = std::make_shared<AppLogger>(
        LogOutput::Console, [&logged](LogLevel, const QString& entry) { logged << entry; });
    RecordingAutoDeleteService service(fx_->repository(), logger, [now] { return now; });
    AppSettings settings = enabledSettings();
    settings.videoAutoDeleteHour = 12;
    await(service.applySettings(settings));
    QCOMPARE(await(service.runCleanup(now)), 1);
    QCOMPARE(fx_->liveUuids(), QStringList{QStringLiteral("after")});
    QVERIFY(logged.join(u'\n').contains(
        QStringLiteral("Auto-deleted 1 recordings older than 2025-03-01T03:00:00.000")));
}

// A hand-over after the day's run time deletes at once what has expired by now, not only what had
// expired by the run time.
void TestRecordingFiles::catchUpCountsFromTheCurrentTime() {
    const QDateTime now = at("2025-03-10T10:00:00.000");
    const QDateTime cutoff = now.addSecs(-30 * 86400);
    // Cutoff from now is 2025-02-08 10:00, so this recording, dated 09:00, is expired. A cutoff
    // taken from the 03:00 run time, 2025-02-08 03:00, would have kept it.
    fx_->addRecording(QStringLiteral("sinceTheRun"), QStringLiteral("TH1"), cutoff.addSecs(-3600));
    fx_->addRecording(QStringLiteral("notYet"), QStringLiteral("TH2"), cutoff.addSecs(1));
    RecordingAutoDeleteService service(fx_->repository(), nullptr, [now] { return now; });
    QSignalSpy finished(&service, &RecordingAutoDeleteService::cleanupFinished);
    await(service.applySettings(enabledSettings())); // run time 03:00, seven hours ago
    // The catch-up may already have finished inside applySettings. Otherwise the test waits for
    // it.
    QVERIFY(!finished.isEmpty() || finished.wait());
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(fx_->liveUuids(), QStringList{QStringLiteral("notYet")});
}

void TestRecordingFiles::eachRecordingIsHandledOnItsOwn() {
    QStringList files;
    // Five recordings one second apart on separate tracking ids, all long expired.
    for (int i = 1; i <= 5; ++i) {
        const Recording r =
            fx_->addRecording(QStringLiteral("u%1").arg(i), QStringLiteral("T%1").arg(i),
                              at("2025-01-01T12:00:00.000").addSecs(i));
        files << r.localPath;
    }
    // files[2] belongs to u3, whose removal is refused.
    const QString stuck = files[2];
    auto removeFile = [stuck](const QString& path, QString& why) {
        if (path == stuck) {
            why = QStringLiteral("Operation not permitted");
            return false;
        }
        return QFile::remove(path);
    };
    QStringList errors;
    auto logger = std::make_shared<AppLogger>(LogOutput::Console,
                                              [&errors](LogLevel level, const QString& entry) {
                                                  if (level == LogLevel::Error) {
                                                      errors << entry;
                                                  }
                                              });
    const QDateTime now = at("2025-03-10T10:00:00.000");
    RecordingAutoDeleteService service(
        fx_->repository(), logger, [now] { return now; }, removeFile);
    AppSettings settings = enabledSettings();
    settings.videoAutoDeleteHour = 12; // no catch-up: the run below is the only one
    await(service.applySettings(settings));
    // One refusal costs only its own recording: four are deleted, u3 stays in the index and its
    // file stays on disk, and the reason is logged once as an error.
    QCOMPARE(await(service.runCleanup(now)), 4);
    QCOMPARE(fx_->liveUuids(), QStringList{QStringLiteral("u3")});
    QVERIFY(QFileInfo::exists(stuck));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(QStringLiteral("Operation not permitted")));
}

// The daily deletion ends a recording's compression before taking its files, as a deletion by
// hand does, and waits for it to end.
void TestRecordingFiles::compressionEndsBeforeItsVideoGoes() {
    QStringList videos;
    for (int i = 1; i <= 2; ++i) {
        videos << fx_->addRecording(QStringLiteral("u%1").arg(i), QStringLiteral("T%1").arg(i),
                                    at("2025-01-01T12:00:00.000").addSecs(i))
                      .localPath;
    }
    fx_->addRecording(QStringLiteral("kept"), QStringLiteral("T3"), at("2025-03-09T12:00:00.000"));
    const QDateTime now = at("2025-03-10T10:00:00.000");
    RecordingAutoDeleteService service(fx_->repository(), nullptr, [now] { return now; });
    auto seen = std::make_shared<QStringList>();
    // "u1" maps to videos[0] and "u2" to videos[1] through the number after the first character.
    // The returned task ends after 50 ms.
    service.setStopCompression([seen, videos](QString uuid) {
        *seen << uuid + QStringLiteral(" asked to end");
        return compressionEndingLater(videos[uuid.mid(1).toInt() - 1], seen, uuid);
    });
    AppSettings settings = enabledSettings();
    settings.videoAutoDeleteHour = 12; // no catch-up: the run below is the only one
    await(service.applySettings(settings));
    QCOMPARE(await(service.runCleanup(now)), 2);
    // Each recording is asked to end its compression, and that compression ends with the video
    // still present, before the next one is asked. So the run awaits each stop before touching
    // that recording's files, one recording at a time.
    QCOMPARE(
        *seen,
        (QStringList{QStringLiteral("u1 asked to end"), QStringLiteral("u1 ended, video there"),
                     QStringLiteral("u2 asked to end"), QStringLiteral("u2 ended, video there")}));
    // The March 9 recording is not expired, and its compression was never asked to end.
    QCOMPARE(fx_->liveUuids(), QStringList{QStringLiteral("kept")});
    QVERIFY(!QFileInfo::exists(videos[0]) && !QFileInfo::exists(videos[1]));
}

// The program closes while the run waits for a compression to end: what stops a compression is
// gone with the service, so the run asks nothing more and leaves the rest to the next start.
void TestRecordingFiles::closingEndsTheRunBeforeTheNextRecording() {
    QStringList videos;
    for (int i = 1; i <= 2; ++i) {
        videos << fx_->addRecording(QStringLiteral("u%1").arg(i), QStringLiteral("T%1").arg(i),
                                    at("2025-01-01T12:00:00.000").addSecs(i))
                      .localPath;
    }
    const QDateTime now = at("2025-03-10T10:00:00.000");
    auto service = std::make_unique<RecordingAutoDeleteService>(fx_->repository(), nullptr,
                                                                [now] { return now; });
    auto seen = std::make_shared<QStringList>();
    // Destroying the service inside the stop callback, while the run awaits the returned task,
    // mimics the program closing mid-run.
    service->setStopCompression([seen, videos, &service](QString uuid) {
        *seen << uuid + QStringLiteral(" asked to end");
        service.reset();
        return compressionEndingLater(videos[uuid.mid(1).toInt() - 1], seen, uuid);
    });
    AppSettings settings = enabledSettings();
    settings.videoAutoDeleteHour = 12;
    await(service->applySettings(settings));
    bool ended = false;
    // launch starts the run without blocking the test, so the callback can destroy the service
    // while the run is suspended.
    launch([](RecordingAutoDeleteService* s, bool* out, QDateTime t) -> QCoro::Task<> {
        co_await s->runCleanup(t);
        *out = true;
    }(service.get(), &ended, now));
    QTRY_VERIFY(ended);
    // Only u1 was asked. After u1's compression ended, the run stopped instead of going on to u2.
    QCOMPARE(*seen, (QStringList{QStringLiteral("u1 asked to end"),
                                 QStringLiteral("u1 ended, video there")}));
    // u2's video and its index row stay for the run after the next start.
    QVERIFY(QFileInfo::exists(videos[1]));
    QVERIFY(fx_->liveUuids().contains(QStringLiteral("u2")));
}

void TestRecordingFiles::overlappingCleanupGivesZero() {
    fx_->addRecording(QStringLiteral("old"), QStringLiteral("TH1"), at("2025-01-01T12:00:00.000"));
    const QDateTime now = at("2025-03-10T10:00:00.000");
    RecordingAutoDeleteService service(fx_->repository(), nullptr, [now] { return now; });
    AppSettings settings = enabledSettings();
    settings.videoAutoDeleteHour = 12;
    await(service.applySettings(settings));
    int first = -1;
    QSignalSpy finished(&service, &RecordingAutoDeleteService::cleanupFinished);
    // The first run is launched and suspends while running, so isRunning is true when the second
    // call comes.
    launch([](RecordingAutoDeleteService* s, int* out, QDateTime t) -> QCoro::Task<> {
        *out = co_await s->runCleanup(t);
    }(&service, &first, now));
    QVERIFY(service.isRunning());
    // A run asked for while another is going returns 0 at once instead of deleting anything twice.
    QCOMPARE(await(service.runCleanup(now)), 0);
    QVERIFY(finished.wait());
    // The launched run completes and reports the one deletion.
    QCOMPARE(first, 1);
}

void TestRecordingFiles::automaticDeletionKeepsReports() {
    const Recording r = fx_->addRecording(QStringLiteral("old"), QStringLiteral("TH1"),
                                          at("2025-01-01T12:00:00.000"));
    const QString report = r.localPath + QStringLiteral(".ffmpeg.txt");
    RecordingsLibraryFixture::write(report, "r");
    const QString copy = compressedCopyPath(r.localPath);
    RecordingsLibraryFixture::write(copy, "c");
    // Marks the recording compressed with this copy, so the run knows of the copy through the
    // index.
    await(fx_->repository()->updateCompression(
        {CompressionStatusWords::compressed, r.uuid, copy, 1}));
    const QDateTime now = at("2025-03-10T10:00:00.000");
    RecordingAutoDeleteService service(fx_->repository(), nullptr, [now] { return now; });
    AppSettings settings = enabledSettings();
    settings.videoAutoDeleteHour = 12;
    await(service.applySettings(settings));
    // The video, the compressed copy and the metadata go, but the .ffmpeg.txt report stays. A
    // deletion by hand removes such reports.
    QCOMPARE(await(service.runCleanup(now)), 1);
    QVERIFY(!QFileInfo::exists(r.localPath));
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(!QFileInfo::exists(metadataPathFor(r.localPath, r.fileName)));
    QVERIFY(QFileInfo::exists(report));
}

void TestRecordingFiles::containerHandsTheSettingsOver() {
    IsolatedHome home;
    // An on-disk database under the temporary home, initialized before the container is built with
    // it.
    auto database = std::make_shared<AppDatabase>(nullptr, home.path() + QStringLiteral("/c.db"));
    await(database->initialize());
    AppContainer container(FixedEntries{.appDatabase = database, .initialSettings = AppSettings{}});
    AppSettings settings = enabledSettings();
    // 23:59 is the latest run time, so a next run is armed at any time of day.
    settings.videoAutoDeleteHour = 23;
    settings.videoAutoDeleteMinute = 59;
    await(container.applySettingsToAutoDelete(settings));
    QVERIFY(container.recordingAutoDeleteService().nextRunAt().has_value());
    // The container's auto-delete service keeps the settings it was handed.
    QCOMPARE(container.recordingAutoDeleteService().settings().videoAutoDeleteHour, 23);
}

// Runs the tests with a non-GUI application object, whose event loop serves the timers, coroutines
// and signal waits.
QTEST_GUILESS_MAIN(TestRecordingFiles)
#include "tst_recording_files.moc"
