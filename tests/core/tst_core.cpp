/*
 * Exercises core helpers as a data-driven Qt Test suite: each slot ending in _data adds columns
 * and named rows, and QTest runs the matching slot once per row, reading the row through QFETCH.
 * The anonymous namespace holds the fixtures. StdoutCapture swaps descriptor 1 for a temporary
 * file. heldStep is a coroutine parked at a Gate. makeSample runs the real ffmpeg to build sample
 * videos. The tests that swap descriptor 2 for a pipe put the real one back before any QCOMPARE,
 * so a failure is still reported where it can be seen.
 */
#include "support/gate.h"
#include "support/test_support.h"

#include "core/async/launch.h"
#include "core/async/time_limit.h"
#include "core/errors/app_error.h"
#include "core/errors/system_error_text.h"
#include "core/json/json.h"
#include "core/logging/app_logger.h"
#include "core/logging/standard_error.h"
#include "core/media/ffmpeg_locator.h"
#include "core/media/video_check.h"
#include "core/media/video_remux.h"
#include "core/platform/app_paths.h"
#include "core/platform/private_temp.h"
#include "core/process/process_runner.h"
#include "core/providers/app_container.h"
#include "core/text/utf8_cut.h"
#include "core/time/stored_time.h"
#include "features/record/domain/recording_failure_report.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Lets these enums be the type of a QTest::addColumn column and be read back with QFETCH in the
// video tests.
Q_DECLARE_METATYPE(VideoCheck)
Q_DECLARE_METATYPE(VideoCodecDemand)

namespace {

// Catches what the code under test writes to the standard output stream.
class StdoutCapture {
public:
    // Flushing first sends text already buffered to the real output rather than into the capture.
    // saved_ keeps a duplicate of the real descriptor so restore() can put it back after dup2 has
    // pointed descriptor 1 at the temporary file.
    StdoutCapture() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), STDOUT_FILENO);
    }
    // Puts the real output back even when a failing check leaves the test before text() is called.
    ~StdoutCapture() { restore(); }

    // restore() comes first because it flushes stdout, so buffered bytes reach the file before it
    // is read. The file is then read from its start in 4096-byte pieces and decoded as UTF-8.
    // After this call nothing more is captured, and a later call reads the same bytes again.
    QString text() {
        restore();
        std::rewind(file_);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            bytes.append(buffer, static_cast<qsizetype>(n));
        }
        return QString::fromUtf8(bytes);
    }

private:
    // Safe to call twice: the first call sets saved_ to -1, and later calls do nothing. The flush
    // before dup2 sends the last buffered bytes into the file, not to the real output.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    // -1 means nothing is being captured, either because restore has run or because capture never
    // began.
    int saved_ = -1;
    // Receives everything written to descriptor 1 while saved_ holds the real descriptor.
    std::FILE* file_ = nullptr;
};

// A step held at the gate until the test opens it; it owns what it uses, since it may be
// abandoned, and marks its end.
QCoro::Task<int> heldStep(std::shared_ptr<Gate> gate, bool fails, std::shared_ptr<bool> ended) {
    // The step waits here until the gate opens. It holds shared pointers, so it can resume after
    // withTimeLimit has given up on it and the test's locals are gone.
    co_await gate->wait();
    *ended = true;
    if (fails) {
        // StateError texts carry the "Bad state: " prefix, so timeLimit expects "Bad state: store
        // is locked" when this failure arrives in time.
        throw StateError(QStringLiteral("store is locked"));
    }
    co_return 42;
}

// If opening fails, QVERIFY records the failure and returns from this helper only, and the calling
// test carries on.
void makeExecutable(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // A two-line shell script with the owner's execute bit is enough for the locator to accept the
    // file as a tool.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A short test picture (and tone) made by the real ffmpeg; "cut" keeps only the first 60 % of the
// file, as a crash leaves it.
QString makeSample(const QTemporaryDir& folder, const QString& kind) {
    // The lavfi test source gives 160x120 pictures at 15 per second for 2 seconds, which is 30
    // frames.
    const QStringList picture{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=160x120:rate=15:duration=2")};
    const QStringList h264{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // empty_moov writes an index with no samples at the front, and each fragment then carries its
    // own. A fragment of 250000 microseconds (0.25 s) makes 8 fragments in 2 seconds, so the first
    // 60 % still holds whole ones.
    const QStringList fragmented{QStringLiteral("-movflags"),
                                 QStringLiteral("+empty_moov+default_base_moof"),
                                 QStringLiteral("-frag_duration"), QStringLiteral("250000")};
    // A kind not named below, such as "empty", leaves this list empty and yields a zero-byte file.
    QStringList encoding;
    if (kind == u"h264" || kind == u"cut ordinary") {
        encoding = picture + h264;
    } else if (kind == u"mpeg4") {
        encoding = picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
    } else if (kind == u"sound only") {
        encoding = QStringList{QStringLiteral("-f"),   QStringLiteral("lavfi"),
                               QStringLiteral("-i"),   QStringLiteral("sine=duration=2"),
                               QStringLiteral("-c:a"), QStringLiteral("aac")};
    } else if (kind == u"cut fragmented") {
        encoding = picture + h264 + fragmented;
    }
    // Spaces become underscores, so "cut fragmented" is written as cut_fragmented.mp4 inside the
    // temporary folder.
    const QString path =
        folder.filePath(QString(kind).replace(u' ', u'_') + QStringLiteral(".mp4"));
    QFile file(path);
    if (encoding.isEmpty()) {
        file.open(QIODevice::WriteOnly); // an empty file
        return path;
    }
    QProcess ffmpeg;
    ffmpeg.start(
        FfmpegLocator().ffmpegPath(),
        QStringList{QStringLiteral("-v"), QStringLiteral("error")} + encoding +
            QStringList{QStringLiteral("-f"), QStringLiteral("mp4"), QStringLiteral("-y"), path});
    // The empty path returned when ffmpeg fails or takes more than 60 s is caught by the callers'
    // QVERIFY(!path.isEmpty()).
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) {
        return {};
    }
    // Multiplying before dividing keeps integer precision: a 100000-byte file becomes 60000 bytes.
    // An ordinary MP4 from ffmpeg carries its index after the media data, so this cut removes the
    // index. A fragmented one keeps its earlier fragments intact.
    if (kind.startsWith(u"cut")) {
        file.resize(file.size() * 6 / 10);
    }
    return path;
}

// The sample the row's "kind" names.
QString sampleOfThisRow(const QTemporaryDir& folder) {
    // QFETCH reads the current test row, so this helper works only inside a test whose _data slot
    // declares a "kind" column.
    QFETCH(QString, kind);
    return makeSample(folder, kind);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable or missing file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QTest runs the private slots in order of declaration. QTEST_GUILESS_MAIN at the end supplies the
// event loop that the coroutine and QTRY tests need.
class TestCore : public QObject {
    Q_OBJECT

private slots:
    // A report keeps a bounded piece of a text: its head or its tail, always whole characters
    // (Thai takes three bytes a character, some marks four).
    void textCutAtWholeCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");

        const QString thai = QStringLiteral("กรุณาเลือกโฟลเดอร์ใหม่"); // 22 characters, 66 bytes
        QTest::newRow("shorter than the limit") << thai << 100 << thai << thai;
        QTest::newRow("exactly the limit") << thai << 66 << thai << thai;
        QTest::newRow("Latin cut anywhere") << QStringLiteral("ended: exit 1") << 5
                                            << QStringLiteral("ended") << QStringLiteral("xit 1");
        // Nine bytes hold exactly three three-byte characters. Ten and eleven bytes would split
        // the fourth character, so these rows expect the same three characters from each end.
        QTest::newRow("Thai cut at a character's end")
            << thai << 9 << QStringLiteral("กรุ") << QStringLiteral("หม่");
        QTest::newRow("Thai cut after a character's first byte")
            << thai << 10 << QStringLiteral("กรุ") << QStringLiteral("หม่");
        QTest::newRow("Thai cut after a character's second byte")
            << thai << 11 << QStringLiteral("กรุ") << QStringLiteral("หม่");
        // U+1F4E6 takes four bytes, so the text is 6 bytes long. A limit of 3 keeps only the
        // one-byte letter at either end.
        QTest::newRow("a four-byte mark cut inside")
            << QStringLiteral("a\U0001F4E6b") << 3 << QStringLiteral("a") << QStringLiteral("b");
        // "Error: " takes 7 bytes, leaving 13 for the head: four Thai characters (12 bytes), with
        // the last byte dropped. The six-character tail takes 18 bytes, and a seventh character
        // would need 21.
        QTest::newRow("Latin and Thai, cut inside the Thai")
            << QStringLiteral("Error: เลือกโฟลเดอร์ใหม่") << 20 << QStringLiteral("Error: เลือ")
            << QStringLiteral("ร์ใหม่");
        QTest::newRow("nothing kept") << thai << 0 << QString() << QString();
        // Two bytes cannot hold a three-byte character, so both cuts are empty and no partial
        // bytes are kept.
        QTest::newRow("less than one character") << thai << 2 << QString() << QString();
    }

    void textCutAtWholeCharacters() {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, head);
        QFETCH(QString, tail);

        const QByteArray bytes = text.toUtf8();
        const QByteArray first = utf8Head(bytes, maxBytes);
        const QByteArray last = utf8Tail(bytes, maxBytes);
        // These checks hold for every row, whatever the expected text: each cut fits the limit, is
        // a true prefix or suffix, and decodes without the replacement character that fromUtf8
        // puts in for a split sequence.
        QVERIFY(first.size() <= maxBytes);
        QVERIFY(last.size() <= maxBytes);
        QVERIFY(bytes.startsWith(first));
        QVERIFY(bytes.endsWith(last));
        QCOMPARE(QString::fromUtf8(first), head);
        QCOMPARE(QString::fromUtf8(last), tail);
        QVERIFY(!QString::fromUtf8(first).contains(QChar::ReplacementCharacter));
        QVERIFY(!QString::fromUtf8(last).contains(QChar::ReplacementCharacter));
    }

    // What goes to standard error arrives whole, even where whoever reads it has fallen behind and
    // set the pipe not to block: the writer waits for room instead of dropping the rest.
    void standardErrorTakesTheWholeText_data() {
        QTest::addColumn<std::function<void(const QString&)>>("write");
        // Both writers go through the same standard-error path, so each row checks that path from
        // a different caller.
        QTest::newRow("a recording's failure report")
            << std::function<void(const QString&)>(writeRecordingFailureReport);
        QTest::newRow("a log entry") << std::function<void(const QString&)>(
            [](const QString& text) { AppLogger(LogOutput::Console).warning(text); });
    }

    void standardErrorTakesTheWholeText() {
        QFETCH(std::function<void(const QString&)>, write);

        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // With O_NONBLOCK set, the filling loop ends when write fails because the pipe is full,
        // instead of hanging. filled counts exactly what the pipe already holds; with a 65536-byte
        // buffer, that is 16 writes of 4096 bytes.
        QCOMPARE(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
        const QByteArray filler(4096, 'f');
        qsizetype filled = 0;
        for (ssize_t written = 0;
             (written = ::write(fds[1], filler.constData(), size_t(filler.size()))) > 0;) {
            filled += written;
        }
        // Without this flush, earlier stderr bytes could land in the pipe and break the comparison
        // of the first filled bytes. After dup2, descriptor 2 shares the pipe's open file
        // description, so it is non-blocking too.
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        QByteArray received;
        // The reader sees end-of-file only once every write end is closed. That is why descriptor
        // 2 is restored and fds[1] is closed before the join, and why received is read only after
        // the join.
        std::thread reader([&received, fd = fds[0]] {
            // Behind: the pipe stays full for a moment.
            QThread::msleep(100);
            char buffer[65536];
            for (ssize_t count = 0; (count = ::read(fd, buffer, sizeof buffer)) > 0;) {
                received.append(buffer, count);
            }
        });
        // 3000 three-byte characters make 9000 bytes in addition to the full pipe. A write that
        // stopped at EAGAIN, or one that split a character, would show up in the checks below.
        const QString text = QStringLiteral("Error: ") + QString(3000, QChar(0x0E21)) +
                             QStringLiteral(" กรุณาเลือกโฟลเดอร์ใหม่");
        write(text);
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(fds[1]);
        reader.join();
        ::close(fds[0]);

        // The filler comes through first and unchanged, so the text was appended after it rather
        // than mixed into it.
        QCOMPARE(received.left(filled), QByteArray(filled, 'f'));
        const QString written = QString::fromUtf8(received.mid(filled));
        QVERIFY(!written.contains(QChar::ReplacementCharacter));
        // contains rather than equality, because a writer may put a prefix before the text. The
        // newline is required after it. On failure, the last 200 characters are shown.
        QVERIFY2(written.contains(text + u'\n'), qPrintable(written.right(200)));
    }

    // A standard error that nobody reads, or that its reader drains only now and then, holds a
    // message for its patience at most in all (not once per wait), whether the pipe blocks or
    // not: a failure report or a log line never freezes the window for longer.
    void stuckStandardErrorHoldsAMessageForItsPatienceAtMost_data() {
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<bool>("trickle"); // else nobody reads at all
        QTest::newRow("blocking pipe, nobody reads") << true << false;
        QTest::newRow("non-blocking pipe, nobody reads") << false << false;
        QTest::newRow("blocking pipe, a page now and then") << true << true;
        QTest::newRow("non-blocking pipe, a page now and then") << false << true;
    }

    void stuckStandardErrorHoldsAMessageForItsPatienceAtMost() {
        QFETCH(bool, blocking);
        QFETCH(bool, trickle);
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // The pipe is filled while non-blocking. For blocking rows the flags are then cleared to
        // 0, so a later write would block, and the writer has to bound its own wait.
        QCOMPARE(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
        const QByteArray filler(4096, 'f');
        while (::write(fds[1], filler.constData(), size_t(filler.size())) > 0) {
        }
        if (blocking) {
            QCOMPARE(::fcntl(fds[1], F_SETFL, 0), 0);
        }
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        // One page each time, often enough that every single wait for room succeeds.
        std::atomic<bool> done{false};
        std::atomic<qsizetype> taken{0};
        // When trickling, the reader takes one page every 150 ms; a failed read adds 0 to taken.
        // With trickle false the thread ends at once and the pipe stays full.
        std::thread reader([&done, &taken, trickle, fd = fds[0]] {
            char page[4096];
            while (trickle && !done) {
                QThread::msleep(150);
                const ssize_t count = ::read(fd, page, sizeof page);
                taken += std::max<ssize_t>(0, count);
            }
        });
        // 256 KiB is 64 pages. At one page per 150 ms, writing all of it would take about 9600 ms,
        // while the patience covers about three pages in total.
        constexpr std::chrono::milliseconds patience{500};
        const QByteArray message(256 * 1024, 'm');
        QElapsedTimer clock;
        clock.start();
        // The clock measures only the write, so heldMs is how long the message held the caller.
        const bool whole = writeWholeToStandardError(message, patience);
        const qint64 heldMs = clock.elapsed();
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        // The reader may still be in its 150 ms sleep; it checks done afterwards and leaves the
        // loop.
        done = true;
        reader.join();
        ::close(fds[1]);
        ::close(fds[0]);

        // A full pipe cannot take 256 KiB within 500 ms, so the write must report that it stopped
        // early.
        QVERIFY(!whole);
        // A bound with room for a loaded machine, far below what a wait per page would cost.
        QVERIFY2(heldMs < patience.count() + 1500, qPrintable(QString::number(heldMs)));
        if (trickle) {
            // It did write while there was room.
            QVERIFY(taken > 0);
        }
    }

    // Every system error number goes through one classification: a full disk is told as a full
    // disk (in Thai, the system's words after it), whether a call returned the number or another
    // program's log names it.
    void systemErrorsAreClassifiedOnce_data() {
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<bool>("noSpace");
        QTest::addColumn<QString>("thai");
        // Only ENOSPC and EDQUOT count as a full disk. Each number has its own Thai text, followed
        // by the system's words in parentheses.
        QTest::newRow("ENOSPC") << ENOSPC << true << QStringLiteral("พื้นที่ดิสก์เต็ม");
        QTest::newRow("EDQUOT") << EDQUOT << true << QStringLiteral("พื้นที่ดิสก์ของผู้ใช้นี้เต็มตามโควตา");
        QTest::newRow("EACCES") << EACCES << false << QStringLiteral("ไม่มีสิทธิ์เข้าถึง");
        QTest::newRow("EROFS") << EROFS << false << QStringLiteral("ดิสก์นี้อ่านได้อย่างเดียว");
        QTest::newRow("ENOENT") << ENOENT << false << QStringLiteral("ไม่พบไฟล์ โฟลเดอร์ หรืออุปกรณ์");
        QTest::newRow("EIO") << EIO << false
                             << QStringLiteral("รับส่งข้อมูลกับอุปกรณ์ไม่ได้ อุปกรณ์อาจถูกถอดออก");
    }

    void systemErrorsAreClassifiedOnce() {
        QFETCH(int, errorNumber);
        QFETCH(bool, noSpace);
        QFETCH(QString, thai);
        const FileSystemProblem problem =
            noSpace ? FileSystemProblem::noSpace : FileSystemProblem::other;
        // The system's description, decoded from the local 8-bit encoding, is the part expected
        // inside the parentheses.
        const QString words = QString::fromLocal8Bit(std::strerror(errorNumber));

        // The error keeps the path it was given. Its display text joins the Thai words, the
        // system's words and the path in one fixed pattern.
        const FileSystemError error = systemFileError(errorNumber, QStringLiteral("/w/lock"));
        QCOMPARE(error.problem(), problem);
        QCOMPARE(error.path(), QStringLiteral("/w/lock"));
        QCOMPARE(error.displayText(),
                 QStringLiteral("FileSystemException: %1 (%2), path = '/w/lock'").arg(thai, words));
        QCOMPARE(systemErrorText(errorNumber), thai + QStringLiteral(" (") + words + u')');
        // With an empty path and a message of its own, the classification still comes from the
        // number alone.
        QCOMPARE(
            systemFileError(errorNumber, {}, QStringLiteral("Cannot create the file")).problem(),
            problem);

        // ffmpeg's words for the same failure.
        const QString log = QStringLiteral("[mp4 @ 0x1] frame 12\n"
                                           "av_interleaved_write_frame(): %1\n"
                                           "Error writing trailer of /w/out.mp4: %1\n")
                                .arg(QString::fromUtf8(strerrordesc_np(errorNumber)));
        // The description appears on two lines, yet the number is reported once. The "0x1" and
        // "12" on the first line are not taken for error numbers.
        QCOMPARE(systemErrorNumbersIn(log), QList<int>{errorNumber});
        QCOMPARE(fileSystemProblemIn(log), problem);
    }

    void errorTexts_data() {
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("expected");
        // Only StateError gains the "Bad state: " prefix. Time-outs and NotImplementedError show
        // their bare message, FileSystemError adds its path, and a standard exception shows
        // what().
        QTest::newRow("state error") << std::function<void()>([] { throw StateError("No camera"); })
                                     << "Bad state: No camera";
        QTest::newRow("time-out shows its message only")
            << std::function<void()>([] { throw TimeoutError("การเปิดฐานข้อมูล ใช้เวลานานเกินไป"); })
            << "การเปิดฐานข้อมูล ใช้เวลานานเกินไป";
        QTest::newRow("not implemented")
            << std::function<void()>([] { throw NotImplementedError("x must be overridden."); })
            << "x must be overridden.";
        QTest::newRow("file system error with a path")
            << std::function<void()>([] { throw FileSystemError("Cannot open", "/a/b"); })
            << "FileSystemException: Cannot open, path = '/a/b'";
        QTest::newRow("foreign exception")
            << std::function<void()>([] { throw std::runtime_error("boom"); }) << "boom";
    }

    void errorTexts() {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, expected);
        // catch (...) lets any exception type reach errorText, which works from the exception_ptr
        // alone.
        try {
            raise();
            QFAIL("nothing thrown");
        } catch (...) {
            QCOMPARE(errorText(std::current_exception()), expected);
        }
    }

    void badStatePrefixIsRemovedOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Exactly one prefix is removed, wherever it first appears: a leading one, the first of
        // two, or one inside the text.
        QTest::newRow("leading") << "Bad state: Port busy"
                                 << "Port busy";
        QTest::newRow("twice") << "Bad state: Bad state: x"
                               << "Bad state: x";
        QTest::newRow("inside") << "Error: Bad state: x"
                                << "Error: x";
        QTest::newRow("none") << "Port busy"
                              << "Port busy";
    }

    void badStatePrefixIsRemovedOnce() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutBadStatePrefix(text), expected);
    }

    void errorsCrossWorkerThreadsUnchanged() {
        // The catch names FileSystemError itself, so the test fails unless the worker's error
        // comes back as that type with its message and path. Any other type escapes the catch.
        auto future = QtConcurrent::run([] { throw FileSystemError("disk full", "/x"); });
        try {
            future.waitForFinished();
            QFAIL("nothing thrown");
        } catch (const FileSystemError& e) {
            QCOMPARE(e.message(), QStringLiteral("disk full"));
            QCOMPARE(e.path(), QStringLiteral("/x"));
        }
    }

    void storedTimeIsWrittenInTheCLocale() {
        // The Thai default locale shows that the stored text does not depend on the default
        // locale. The C locale is set back afterwards for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::Thai, QLocale::Thailand));
        const QDateTime time(QDate(2025, 1, 31), QTime(14, 5, 9, 125), Qt::LocalTime);
        // Milliseconds are always written as three digits, with 'T' between the date and the time.
        QCOMPARE(toStoredTimeText(time), QStringLiteral("2025-01-31T14:05:09.125"));
        QLocale::setDefault(QLocale::c());
    }

    void storedTimeIsRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("milliseconds") << "2025-01-31T14:05:09.125"
                                      << "2025-01-31T14:05:09.125";
        // Fractions are cut to milliseconds. .125840 becomes .125, and .9996 stays on the same day
        // as .999 instead of rounding up to 2025-02-01T00:00:00.000.
        QTest::newRow("microseconds") << "2025-01-31T14:05:09.125840"
                                      << "2025-01-31T14:05:09.125";
        QTest::newRow("fraction is cut, never rounded into the next day")
            << "2025-01-31T23:59:59.9996"
            << "2025-01-31T23:59:59.999";
        // A blank separator is accepted as well as 'T', and a missing fraction reads as .000.
        QTest::newRow("no fraction, blank separator") << "2025-01-31 08:00:00"
                                                      << "2025-01-31T08:00:00.000";
        // February 30 does not exist, so the text is refused rather than moved to another day.
        QTest::newRow("impossible date") << "2025-02-30T08:00:00.000"
                                         << "";
        QTest::newRow("not a time") << "yesterday"
                                    << "";
    }

    void storedTimeIsRead() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto parsed = parseStoredTimeText(text);
        if (expected.isEmpty()) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            // Writing the parsed time back out checks the parse through the same stored format.
            QCOMPARE(toStoredTimeText(*parsed), expected);
        }
    }

    void integersAreToldFromReals_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << R"({"n":30})" << false << qint64(30);
        // readInteger accepts only JSON integers. 30.0 and "30" both raise FormatError, although
        // their value is thirty.
        QTest::newRow("real with a zero fraction") << R"({"n":30.0})" << true << qint64(0);
        QTest::newRow("digits as text") << R"({"n":"30"})" << true << qint64(0);
        // null and a missing key both give the caller's fallback, which is 7 here.
        QTest::newRow("null gives the fallback") << R"({"n":null})" << false << qint64(7);
        QTest::newRow("missing gives the fallback") << R"({})" << false << qint64(7);
        // 2^63 − 1 still fits. One more raises FormatError rather than wrapping or being read as a
        // real number.
        QTest::newRow("largest 64-bit")
            << R"({"n":9223372036854775807})" << false << qint64(9223372036854775807LL);
        QTest::newRow("beyond 64 bits") << R"({"n":9223372036854775808})" << true << qint64(0);
        QTest::newRow("negative") << R"({"n":-5})" << false << qint64(-5);
    }

    void integersAreToldFromReals() {
        QFETCH(QString, json);
        QFETCH(bool, fails);
        QFETCH(qint64, expected);
        const Json object = parseJson(json);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(FormatError, readInteger(object, "n", 7));
        } else {
            QCOMPARE(readInteger(object, "n", 7), expected);
        }
    }

    void timeLimit_data() {
        QTest::addColumn<bool>("inTime"); // the step is let go before its limit
        QTest::addColumn<bool>("stepFails");
        QTest::addColumn<QString>("expectedFailure"); // empty: the value comes through
        QTest::newRow("in time") << true << false << "";
        // A failure that arrives in time passes through unchanged. Once the limit has passed, the
        // result is always the time-out text built from the label, even if the step fails later.
        QTest::newRow("failure in time passes unchanged")
            << true << true << "Bad state: store is locked";
        QTest::newRow("too slow") << false << false << "การโหลดการตั้งค่า ใช้เวลานานเกินไป";
        QTest::newRow("too slow, then fails") << false << true << "การโหลดการตั้งค่า ใช้เวลานานเกินไป";
    }

    void timeLimit() {
        QFETCH(bool, inTime);
        QFETCH(bool, stepFails);
        QFETCH(QString, expectedFailure);
        auto gate = std::make_shared<Gate>();
        auto ended = std::make_shared<bool>(false);
        // A step let go at once ends long before so generous a limit; a held one never does.
        const std::chrono::milliseconds limit(inTime ? 30'000 : 1);
        auto limited = withTimeLimit<int>(heldStep(gate, stepFails, ended), limit,
                                          QStringLiteral("การโหลดการตั้งค่า"));
        if (inTime) {
            // Opening the gate before awaiting lets the step finish well within its 30 s limit.
            gate->open();
        }
        try {
            QCOMPARE(await(std::move(limited)), 42);
            // A value is acceptable only in rows that expect no failure.
            QVERIFY(expectedFailure.isEmpty());
        } catch (...) {
            QCOMPARE(errorText(std::current_exception()), expectedFailure);
        }
        // The limit did not wait for the held step: it still waits at its gate.
        QCOMPARE(*ended, inTime);
        // Let go now, the abandoned step ends here; its outcome must go nowhere.
        gate->open();
        // QTRY_VERIFY runs the event loop while it polls, so the abandoned coroutine can resume,
        // set ended and, in failing rows, throw where nothing receives it.
        QTRY_VERIFY(*ended);
    }

    void launchCatchesEveryFailure() {
        std::exception_ptr caught;
        // The failure comes after a 5 ms suspension, not during the first call. QTRY_VERIFY keeps
        // the event loop running until the handler has stored the exception.
        launch(
            []() -> QCoro::Task<> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                throw StateError("late");
            }(),
            [&caught](std::exception_ptr e) { caught = e; });
        QTRY_VERIFY(caught != nullptr);
        QCOMPARE(errorText(caught), QStringLiteral("Bad state: late"));
    }

    void processArgumentsNeverPassThroughAShell() {
        const QString hostile = QStringLiteral("a b; echo injected $(id) `id` 'q\" *");
        // sh runs the script with "sh" as $0 and the whole text as $1, and printf prints it
        // verbatim. Equal output shows that the text reached the program as one argument, with its
        // quotes, semicolon and $() never interpreted.
        const QStringList arguments{QStringLiteral("-c"), QStringLiteral("printf %s \"$1\""),
                                    QStringLiteral("sh"), hostile};
        const ProcessResult result = await(runProcess(QStringLiteral("/bin/sh"), arguments));
        QVERIFY(result.succeeded());
        QCOMPARE(QString::fromUtf8(result.standardOutput), hostile);
    }

    void processReportsWhatItCould() {
        // A program that cannot be started is reported through started being false, not through an
        // exception.
        const ProcessResult missing =
            await(runProcess(QStringLiteral("/nonexistent/tool"), QStringList()));
        QVERIFY(!missing.started);
        QVERIFY(!missing.succeeded());

        ProcessOptions input;
        input.standardInput = "secret-through-stdin";
        // cat ends only at end of input, so this await returns only if the given bytes were
        // written and standard input was then closed.
        const ProcessResult echoed = await(runProcess(QStringLiteral("cat"), QStringList(), input));
        QCOMPARE(echoed.standardOutput, QByteArray("secret-through-stdin"));

        // Exit code 3 and the stderr line are reported in their own fields.
        const QStringList failing{QStringLiteral("-c"), QStringLiteral("echo oops >&2; exit 3")};
        const ProcessResult failed = await(runProcess(QStringLiteral("/bin/sh"), failing));
        QCOMPARE(failed.exitCode, 3);
        QCOMPARE(failed.standardError, QByteArray("oops\n"));
    }

    // One check serves the camera service (which promises H.264) and the burn-in and recovery
    // (which keep any video): the evidence is deleted only after a "playable".
    void finishedVideoIsChecked_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<VideoCodecDemand>("demand");
        QTest::addColumn<VideoCheck>("expected");
        const auto any = VideoCodecDemand::anyVideo;
        const auto h264 = VideoCodecDemand::h264;
        QTest::newRow("H.264, any video") << "h264" << any << VideoCheck::playable;
        QTest::newRow("H.264, H.264 demanded") << "h264" << h264 << VideoCheck::playable;
        QTest::newRow("MPEG-4, any video") << "mpeg4" << any << VideoCheck::playable;
        // MPEG-4 video counts as playable unless H.264 is demanded. A file with sound only has no
        // video, so it is broken either way.
        QTest::newRow("MPEG-4, H.264 demanded") << "mpeg4" << h264 << VideoCheck::broken;
        QTest::newRow("sound only") << "sound only" << any << VideoCheck::broken;
        // The crash-cut fragmented file stays playable because its remaining fragments each carry
        // their own index. The ordinary file lost its single index at the end.
        QTest::newRow("fragmented, cut by a crash")
            << "cut fragmented" << h264 << VideoCheck::playable;
        QTest::newRow("ordinary, cut before its index")
            << "cut ordinary" << any << VideoCheck::broken;
        QTest::newRow("empty") << "empty" << any << VideoCheck::broken;
    }

    void finishedVideoIsChecked() {
        QTemporaryDir folder;
        // The sample lives in the QTemporaryDir, which is removed when the test ends.
        const QString path = sampleOfThisRow(folder);
        QVERIFY(!path.isEmpty());
        QFETCH(VideoCodecDemand, demand);
        QFETCH(VideoCheck, expected);
        QCOMPARE(await(checkFinishedVideo(FfmpegLocator().ffprobePath(), path, demand)), expected);
        // Without ffprobe nothing is known, which keeps every file.
        QCOMPARE(
            await(checkFinishedVideo(folder.filePath(QStringLiteral("no-ffprobe")), path, demand)),
            VideoCheck::unknown);
    }

    // The camera's fragmented file becomes an ordinary one, or nothing is left of the attempt;
    // the camera's file itself is never touched.
    void remuxMakesAnOrdinaryCopyOrNone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<VideoCodecDemand>("demand");
        QTest::addColumn<bool>("remuxed");
        QTest::newRow("fragmented, cut by a crash")
            << "cut fragmented" << VideoCodecDemand::h264 << true;
        QTest::newRow("not H.264 where it is demanded")
            << "mpeg4" << VideoCodecDemand::h264 << false;
        QTest::newRow("empty") << "empty" << VideoCodecDemand::anyVideo << false;
    }

    void remuxMakesAnOrdinaryCopyOrNone() {
        QTemporaryDir folder;
        const QString source = sampleOfThisRow(folder);
        QVERIFY(!source.isEmpty());
        // The source bytes are saved first, to show later that the remux left them untouched.
        const QByteArray before = readAll(source);
        QFETCH(VideoCodecDemand, demand);
        QFETCH(bool, remuxed);
        // A target name that starts with '-' and holds ": " and a space must still be created
        // under exactly that name.
        const QString target = folder.filePath(QStringLiteral("-copy: ordinary.mp4"));
        VideoRemux remux;
        remux.ffmpegPath = FfmpegLocator().ffmpegPath();
        remux.ffprobePath = FfmpegLocator().ffprobePath();
        remux.demand = demand;
        QCOMPARE(await(remuxToOrdinaryMp4(remux, source, target)), remuxed);
        // When the remux fails, no target file is left, not even a partial one.
        QCOMPARE(QFileInfo::exists(target), remuxed);
        QCOMPARE(readAll(source), before);
        if (remuxed) {
            // The index stands in front, before the pictures.
            const QByteArray copy = readAll(target);
            // The index (moov) must come before the media data (mdat), and no fragment box (moof)
            // may remain.
            QVERIFY(copy.indexOf("moov") >= 0);
            QVERIFY(copy.indexOf("moov") < copy.indexOf("mdat"));
            QVERIFY(copy.indexOf("moof") < 0);
        }
    }

    void privateTemporaryFolderIsOursAlone() {
        const QString folder = privateTempDirectory();
        // On the disk that survives a reboot, not in the system's temporary folder.
        QVERIFY(folder.startsWith(applicationSupportDirectory() + u'/'));
        QVERIFY(!folder.startsWith(QDir::tempPath() + u'/'));
        struct stat info {};
        // lstat does not follow links, so a link in place of the folder would fail S_ISDIR. 0700
        // leaves the folder to its owner alone.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0700u);

        QTemporaryDir scratch;
        // The call returns the path of the file it made, inside the given folder.
        const QString made = createExclusiveFile(scratch.path(), QStringLiteral("camera.mp4"));
        QVERIFY(QFileInfo(made).isFile());
        // An existing file or a planted link is never opened.
        QVERIFY_THROWS_EXCEPTION(FileSystemError,
                                 createExclusiveFile(scratch.path(), QStringLiteral("camera.mp4")));
        // The link points to a real system file, so opening through the link would succeed if
        // links were followed.
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), scratch.filePath("planted")));
        QVERIFY_THROWS_EXCEPTION(FileSystemError,
                                 createExclusiveFile(scratch.path(), QStringLiteral("planted")));
    }

    void missingFixedEntriesSayWhichOne_data() {
        QTest::addColumn<std::function<void(AppContainer&)>>("read");
        QTest::addColumn<QString>("message");
        using Read = std::function<void(AppContainer&)>;
        QTest::newRow("logger") << Read([](AppContainer& c) { c.appLogger(); })
                                << "AppLogger provider must be overridden during bootstrap.";
        QTest::newRow("platform") << Read([](AppContainer& c) { c.platformInfo(); })
                                  << "PlatformInfo provider must be overridden during bootstrap.";
        QTest::newRow("database") << Read([](AppContainer& c) { c.appDatabase(); })
                                  << "AppDatabase provider must be overridden during bootstrap.";
        QTest::newRow("settings repository")
            << Read([](AppContainer& c) { c.settingsRepository(); })
            << "SettingsRepository provider must be overridden during bootstrap.";
        QTest::newRow("initial settings") << Read([](AppContainer& c) { c.initialSettings(); })
                                          << "Initial settings must be injected during bootstrap.";
        QTest::newRow("user repository")
            << Read([](AppContainer& c) { c.userRepository(); })
            << "UserRepository provider must be overridden during bootstrap.";
    }

    void missingFixedEntriesSayWhichOne() {
        QFETCH(std::function<void(AppContainer&)>, read);
        QFETCH(QString, message);
        // An empty FixedEntries leaves every entry unset, and each accessor must throw
        // NotImplementedError with a message naming its own entry.
        AppContainer container(FixedEntries{});
        try {
            read(container);
            QFAIL("nothing thrown");
        } catch (const NotImplementedError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void bundledToolsAreFoundOnlyInTheBundle_data() {
        QTest::addColumn<QStringList>("present"); // relative to the bundle's Contents folder
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("expected"); // relative path, or the failure text
        // Tools are looked up under Resources/ffmpeg/<processor>/ next to the MacOS folder. A
        // folder with the tool's name is refused, and so is a copy built for another processor.
        QTest::newRow("found") << QStringList{"Resources/ffmpeg/arm64/ffmpeg"} << "ffmpeg"
                               << "Resources/ffmpeg/arm64/ffmpeg";
        QTest::newRow("folder named like the tool")
            << QStringList{"Resources/ffmpeg/arm64/ffprobe/"} << "ffprobe"
            << "Bad state: Bundled ffprobe is missing from Vantoro.app";
        QTest::newRow("other processor only")
            << QStringList{"Resources/ffmpeg/x86_64/ffmpeg"} << "ffmpeg"
            << "Bad state: Bundled ffmpeg is missing from Vantoro.app";
    }

    void bundledToolsAreFoundOnlyInTheBundle() {
        QFETCH(QStringList, present);
        QFETCH(QString, tool);
        QFETCH(QString, expected);
        QTemporaryDir bundle;
        const QString contents = bundle.filePath(QStringLiteral("X.app/Contents"));
        for (const QString& relative : present) {
            // A trailing '/' in a row marks a folder to create, not an executable file.
            if (relative.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(contents + QLatin1Char('/') + relative);
            } else {
                makeExecutable(contents + QLatin1Char('/') + relative);
            }
        }
        // The locator gets only the bundle's MacOS folder and the processor name, and it must
        // reach Resources through the parent folder.
        const FfmpegLocator locator(contents + QStringLiteral("/MacOS"), QStringLiteral("arm64"));
        // The capture starts before the lookup, so the line the lookup prints lands in the
        // temporary file.
        StdoutCapture capture;
        try {
            const QString path =
                tool == QStringLiteral("ffmpeg") ? locator.ffmpegPath() : locator.ffprobePath();
            QCOMPARE(path, contents + QLatin1Char('/') + expected);
            // The returned path must be normalized, with no ".." left over from going up from
            // MacOS.
            QVERIFY(!path.contains(QStringLiteral("..")));
            // Success prints exactly one line, "<tool> resolved path: <path>".
            QCOMPARE(capture.text(), tool + QStringLiteral(" resolved path: ") + path + u'\n');
        } catch (const StateError& e) {
            // A failed lookup throws a StateError, whose display text carries the "Bad state: "
            // prefix, and prints nothing to standard output.
            QCOMPARE(e.displayText(), expected);
            QCOMPARE(capture.text(), QString());
        }
    }

    void everyLookupWritesItsLine() {
        QTemporaryDir bundle;
        // Here the temporary folder stands in for Contents, and its MacOS folder is never created.
        makeExecutable(bundle.filePath(QStringLiteral("Resources/ffmpeg/arm64/ffmpeg")));
        const FfmpegLocator locator(bundle.filePath(QStringLiteral("MacOS")),
                                    QStringLiteral("arm64"));
        StdoutCapture capture;
        locator.ffmpegPath();
        locator.ffmpegPath();
        // Each lookup prints its own line. Two lookups give two lines, with no lookup answered
        // quietly from an earlier one.
        QCOMPARE(capture.text().count(QStringLiteral("ffmpeg resolved path: ")), 2);
    }

    void releaseLoggerWritesNothing() {
        int entries = 0;
        // The second argument receives every entry the logger writes. With LogOutput::Silent it is
        // never called, not even for an error that carries an exception.
        AppLogger silent(LogOutput::Silent, [&entries](LogLevel, const QString&) { ++entries; });
        silent.info(QStringLiteral("a"));
        silent.warning(QStringLiteral("b"));
        silent.error(QStringLiteral("c"), std::make_exception_ptr(StateError("d")));
        QCOMPARE(entries, 0);

        QString written;
        AppLogger console(LogOutput::Console,
                          [&written](LogLevel, const QString& entry) { written += entry; });
        // In console mode, an error entry carries the level word, the message and the exception's
        // display text.
        console.error(QStringLiteral("settings unreadable"),
                      std::make_exception_ptr(FormatError("bad")));
        QVERIFY(written.contains(QStringLiteral("ERROR settings unreadable")));
        QVERIFY(written.contains(QStringLiteral("FormatException: bad")));
    }
};

// Runs the suite under a QCoreApplication without a GUI. The .moc include is needed because
// TestCore's Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
