// Figures of a crash at each stage of one recording's road: the crash driver of the tests
// (synthetic camera, scale on a pseudo-terminal, real ffmpeg, real SQLite) is killed with SIGKILL
// at the stage, then the program's start-up runs on the same home. For each stage: where the video
// ends, whether ffprobe finds it playable, whether it is in the list, and the seconds of video
// lost: the seconds the camera recorded before the kill or the stop, less the recovered video's
// duration (below zero when the video is the longer, as the stop keeps the pictures under way). The
// power-cut rows also cut the named file to half, as an unflushed disk would.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_crash_recovery [--runs 3]
//          [--stages recording,remux,burn,filing,insert,power-recording,power-burn]

#include "core/bootstrap/app_bootstrap.h"
#include "core/media/ffmpeg_locator.h"
#include "core/platform/private_temp.h"
#include "core/providers/app_container.h"
#include "features/recordings/data/recording_repository.h"
#include "support/crash_driver_report.h"
#include "support/file_tree.h"
#include "support/process_children.h"
#include "support/video_probe.h"
#include "support/wait_until.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

struct Stage {
    QString name;     // as the report names it
    QString driver;   // the driver's stage
    QString cutShort; // a file name ending in the private folder cut to half; empty: none
};

const std::vector<Stage> kStages{
    {QStringLiteral("recording"), QStringLiteral("recording"), {}},
    {QStringLiteral("stop, remux"), QStringLiteral("remux"), {}},
    {QStringLiteral("burn-in"), QStringLiteral("burn"), {}},
    {QStringLiteral("filing copy"), QStringLiteral("filing"), {}},
    {QStringLiteral("after filing, before the insert"), QStringLiteral("insert"), {}},
    {QStringLiteral("power cut while recording"), QStringLiteral("recording"),
     QStringLiteral(".recording.mp4")},
    {QStringLiteral("power cut in the burn-in"), QStringLiteral("burn"),
     QStringLiteral(".overlay.mp4")},
};

QString stageKey(const Stage& stage) {
    return stage.cutShort.isEmpty() ? stage.driver : QStringLiteral("power-") + stage.driver;
}

struct RunFigures {
    bool crashed = false;
    double fedSeconds = 0;
    int ffmpegOutlived = 0;
    QStringList leftByTheCrash;
    int rows = 0;
    bool noticeNamesIt = false;
    QString where; // the filed video, relative to the recordings folder
    bool playable = false;
    bool decodesCleanly = false;
    double durationSeconds = 0;
    bool privateFolderEmpty = false;
};

template <class T>
std::optional<T> runTask(QCoro::Task<T> task) {
    std::optional<T> value;
    bool done = false;
    auto running = [](QCoro::Task<T> inner, std::optional<T>* out, bool* ended) -> QCoro::Task<> {
        try {
            out->emplace(co_await std::move(inner));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        *ended = true;
    }(std::move(task), &value, &done);
    waitUntil([&] { return done; }, 600'000);
    return value;
}

// ffprobe's verdict: a video stream and a duration, or nothing.
std::optional<double> probedDuration(const QString& path) {
    const VideoProbe probe = probeVideo(path);
    if (!probe.ok || !probe.hasVideo() || probe.durationSeconds <= 0) {
        return std::nullopt;
    }
    return probe.durationSeconds;
}

void useHome(const QString& home) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
}

RunFigures crashAndRecover(const QString& driver, const Stage& stage) {
    RunFigures figures;
    QTemporaryDir home;
    useHome(home.path());

    QProcess crash;
    crash.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    crash.start(driver, {stage.driver});
    crash.waitForFinished(300'000);
    figures.crashed = crash.exitStatus() == QProcess::CrashExit;
    const CrashDriverReport report = readCrashDriverReport(crash.readAllStandardOutput());
    figures.fedSeconds = report.fedSeconds;
    // The driver's ffmpeg processes come to this program when it dies: each one that did not end
    // by the kill that comes with its parent's death ran on (or was still running two seconds
    // later, and is ended here as a power cut would).
    figures.ffmpegOutlived = childrenThatOutlivedTheirParent(
        QStringLiteral("ffmpeg"), report.ffmpegsEndedBeforeTheKill, 2000);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }

    const QString privateFolder = privateTempDirectory();
    const QString root = home.path() + QStringLiteral("/Movies/Vantoro");
    if (!stage.cutShort.isEmpty()) {
        for (const QString& entry : entriesUnder(privateFolder)) {
            if (entry.endsWith(stage.cutShort)) {
                QFile file(QDir(privateFolder).filePath(entry));
                file.resize(file.size() / 2);
            }
        }
    }
    figures.leftByTheCrash = entriesUnder(privateFolder) + entriesUnder(root);

    BootstrapEnvironment environment;
    environment.logOutput = LogOutput::Silent;
    const std::optional<AppBootstrapResult> started =
        runTask(AppBootstrap::initialize(environment));
    if (!started || !started->container) {
        return figures;
    }
    AppContainer& container = *started->container;
    figures.noticeNamesIt = container.startupNotice().contains(QStringLiteral("TH0001234567"));
    const std::optional<SharedRecordingList> rows =
        runTask(container.recordingRepository()->getRecent(10));
    figures.rows = rows ? int((*rows)->size()) : 0;
    if (figures.rows > 0) {
        const QString path = (*rows)->front().localPath;
        figures.where = QDir(root).relativeFilePath(path);
        const std::optional<double> duration = probedDuration(path);
        figures.playable = duration.has_value();
        figures.durationSeconds = duration.value_or(0);
        figures.decodesCleanly = figures.playable && decodesCleanly(path, 120'000);
    }
    figures.privateFolderEmpty = entriesUnder(privateFolder).isEmpty();
    return figures;
}

// The filed video's place with the day and the time of day masked, so that runs compare.
QString placeOf(const QString& relative) {
    QString place = relative;
    place.replace(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}/")),
                  QStringLiteral("<day>/"));
    place.replace(QRegularExpression(QStringLiteral("\\d{8}_\\d{6}")), QStringLiteral("<time>"));
    return place;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs per stage."),
                      QStringLiteral("count"), QStringLiteral("3")});
    QStringList keys;
    for (const Stage& stage : kStages) {
        keys << stageKey(stage);
    }
    parser.addOption({QStringLiteral("stages"), QStringLiteral("Stages, comma-separated."),
                      QStringLiteral("list"), keys.join(u',')});
    parser.process(application);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const QStringList wanted = parser.value(QStringLiteral("stages")).split(u',');

    QStandardPaths::setTestModeEnabled(true);
    const QString driver =
        QCoreApplication::applicationDirPath() + QStringLiteral("/recording_crash_driver");
    if (!QFileInfo(driver).isExecutable()) {
        std::fprintf(stderr, "the crash driver is not beside this program: %s\n",
                     qPrintable(driver));
        return 2;
    }
    // The killed driver's children come to this program, so that they can be counted and ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    std::printf("run  kill during                       fed s  video s  lost s  playable  decodes"
                "  indexed  notice  private empty  ffmpeg outlived  filed as\n");
    std::map<QString, std::vector<RunFigures>> all;
    for (const Stage& stage : kStages) {
        if (!wanted.contains(stageKey(stage))) {
            continue;
        }
        for (int run = 1; run <= runs; ++run) {
            const RunFigures f = crashAndRecover(driver, stage);
            all[stage.name].push_back(f);
            std::printf(
                "%3d  %-32s  %5.2f  %7.2f  %6.2f  %-8s  %-7s  %-7s  %-6s  %-13s  %15d  %s\n", run,
                qPrintable(stage.name), f.fedSeconds, f.durationSeconds,
                f.fedSeconds - f.durationSeconds, f.playable ? "yes" : "NO",
                f.decodesCleanly ? "yes" : "NO", f.rows == 1 ? "yes" : "NO",
                f.noticeNamesIt ? "yes" : "NO", f.privateFolderEmpty ? "yes" : "NO",
                f.ffmpegOutlived,
                f.where.isEmpty() ? (f.crashed ? "(nothing)" : "(the driver did not crash)")
                                  : qPrintable(placeOf(f.where)));
            std::printf("     left by the crash: %s\n",
                        qPrintable(f.leftByTheCrash.join(QStringLiteral(", "))));
            std::fflush(stdout);
        }
    }

    std::printf("\n| kill during | runs | where the video ends | playable (ffprobe) | indexed | "
                "seconds lost, median (fed less video, min..max) | ffmpeg outlived "
                "|\n|---|---|---|---|---|---|---|\n");
    for (const Stage& stage : kStages) {
        const auto found = all.find(stage.name);
        if (found == all.end()) {
            continue;
        }
        const std::vector<RunFigures>& figures = found->second;
        std::vector<double> lost;
        int playable = 0;
        int indexed = 0;
        int outlived = 0;
        QStringList places;
        for (const RunFigures& f : figures) {
            lost.push_back(f.fedSeconds - f.durationSeconds);
            playable += f.playable ? 1 : 0;
            indexed += f.rows == 1 ? 1 : 0;
            outlived += f.ffmpegOutlived;
            const QString place = f.where.isEmpty() ? QStringLiteral("(none)") : placeOf(f.where);
            if (!places.contains(place)) {
                places << place;
            }
        }
        std::printf(
            "| %s | %zu | recordings folder: %s | %d/%zu | %d/%zu | %.2f (%.2f..%.2f) | %d |\n",
            qPrintable(stage.name), figures.size(), qPrintable(places.join(QStringLiteral(" or "))),
            playable, figures.size(), indexed, figures.size(), std::max(0.0, median(lost)),
            *std::min_element(lost.begin(), lost.end()),
            *std::max_element(lost.begin(), lost.end()), outlived);
    }
    return 0;
}
