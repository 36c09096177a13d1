// The recordings screen over a full shared list, with the real database.
//
//   bench_recordings_screen [rows, default 100000]
//
// Prints: the time from opening the screen (newest rows read, first page of cards drawn) to the
// first page shown, the time until the whole list is read and shown with its counts, and the
// time of each keystroke of a search (filter over the whole list, page model reset, one frame
// drawn).
#include "app/app_entry.h"
#include "core/database/app_database.h"
#include "features/auth/domain/auth_state.h"
#include "features/recordings/data/recent_recordings.h"
#include "features/recordings/data/sqlite_recording_repository.h"
#include "features/recordings/presentation/recordings_view_model.h"

#include "support/fake_auth.h"
#include "support/find_item.h"
#include "support/raw_sqlite.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Inserts rows with i from 0 to rows − 1 in one statement, using a recursive CTE over a second,
// raw connection. Row i starts i × 37 s after 2025-01-01 08:00 and finishes 45 s later, so higher
// i means later times. is_returned is true when i % 7 = 0 (rows 0, 7, 14, …).
void fill(const QString& path, int rows) {
    RawSqlite raw(path);
    // One transaction, so the whole fill is committed once rather than once per row.
    raw.exec("BEGIN");
    raw.exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {last}) "
                 "INSERT INTO recordings (uuid, tracking_number, order_number, file_name, "
                 "local_path, started_at, finished_at, duration_seconds, resolution_width, "
                 "resolution_height, fps, audio_enabled, weight_value, weight_unit, "
                 "weight_measured_at, file_size, sha256, recording_status, is_returned, "
                 "sync_status, compression_status, created_at, updated_at) "
                 "SELECT printf('00000000-0000-4000-8000-%012d', i), 'TH' || (100000000 + i), "
                 "'SO-' || i, 'Vantoro_' || i || '.mp4', "
                 "'/home/packer/Movies/Vantoro/2025/01/01/TH' || (100000000 + i) || "
                 "'/Vantoro_' || i || '.mp4', "
                 "strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01 08:00:00', '+' || (i * 37) || ' "
                 "seconds'), "
                 "strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01 08:00:00', '+' || (i * 37 + 45) || ' "
                 "seconds'), "
                 "45, 1280, 720, 30, 1, 1.234, 'kg', "
                 "strftime('%Y-%m-%dT%H:%M:%f', '2025-01-01 08:00:00', '+' || (i * 37) || ' "
                 "seconds'), "
                 "48000000 + i, printf('%064x', i), 'completed', i % 7 = 0, 'localOnly', 'none', "
                 "'2025-01-01T08:00:00.000', '2025-01-01T08:00:00.000' FROM n")
                 .replace("{last}", QString::number(rows - 1)));
    raw.exec("COMMIT");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("kelmora.db"));
    auto database = std::make_shared<AppDatabase>(nullptr, path);
    await(database->initialize());
    // Filled only after initialize has been awaited.
    fill(path, rows);
    auto repository = std::make_shared<SqliteRecordingRepository>(database);
    FakeAuth auth(signedInWith(allAppPermissions(), QStringLiteral("admin")));

    QElapsedTimer timer;
    // Started before RecentRecordings and the view model are built, so their reads and setup count
    // toward the first-page time.
    timer.start();
    RecentRecordings recent(repository);
    RecordingsViewModel viewModel(RecordingsScreenDependencies{
        .recordings = &recent,
        .authNotifier = &auth,
        .authState = [&auth] { return auth.state(); },
        .repository = repository,
    });
    QQuickView view;
    prepareQmlEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&viewModel)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/RecordingsScreen.qml")));
    view.show();
    // The card of the row with the largest i, the one fill gives the latest times. For 100 000
    // rows it is card_00000000-0000-4000-8000-000000099999.
    const QString firstCard =
        QStringLiteral("card_00000000-0000-4000-8000-%1").arg(rows - 1, 12, 10, QLatin1Char('0'));
    double listReadMs = -1;
    double newestReadMs = -1;
    // Each time is taken once, guarded by its −1 start value. The first marks when newest or
    // recordings first appears; the second marks when loading first stops.
    const auto noteReads = [&] {
        if (newestReadMs < 0 && (recent.state().newest || recent.state().recordings)) {
            newestReadMs = timer.nsecsElapsed() / 1e6;
        }
        if (listReadMs < 0 && !recent.state().isLoading) {
            listReadMs = timer.nsecsElapsed() / 1e6;
        }
    };
    // Runs events in 5 ms slices until the card exists. After 120 000 ms it prints the counts,
    // load error and first QML error, then fails.
    while (!findItemNamed(view.contentItem(), firstCard)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        noteReads();
        if (timer.elapsed() > 120000) {
            std::fprintf(
                stderr,
                "no first page: %d recordings read (loading %d, error '%s'), %d on the page%s\n",
                viewModel.totalCount(), int(recent.state().isLoading),
                qPrintable(viewModel.loadError()), viewModel.rowsOnPage(),
                view.errors().isEmpty() ? "" : qPrintable(view.errors().first().toString()));
            return 1;
        }
    }
    // Forces a frame to be rendered, so the first-page time includes one drawn frame.
    view.grabWindow();
    const double firstPageMs = timer.nsecsElapsed() / 1e6;
    noteReads();
    std::printf("first page shown after %.0f ms (newest rows read %.0f ms, then view model, "
                "cards and one frame)\n",
                firstPageMs, newestReadMs);
    // Second phase: waits until the view model is neither partial nor loading, meaning the whole
    // list and its counts have arrived.
    while (viewModel.partial() || viewModel.loading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        noteReads();
        if (timer.elapsed() > 120000) {
            std::fprintf(stderr, "the whole list never came\n");
            return 1;
        }
    }
    view.grabWindow();
    std::printf("%d recordings: whole list shown with its counts after %.0f ms (list read %.0f "
                "ms)\n",
                viewModel.totalCount(), timer.nsecsElapsed() / 1e6, listReadMs);

    // The view model's own share: search keys, filter and first page over the list already read.
    timer.restart();
    // Built over the list RecentRecordings already holds and attached to no view, so the restarted
    // timer measures only its own filtering and paging.
    RecordingsViewModel second(RecordingsScreenDependencies{
        .recordings = &recent,
        .authNotifier = &auth,
        .authState = [&auth] { return auth.state(); },
        .repository = repository,
    });
    std::printf("view model over the list already read (filter, page): %.0f ms\n",
                timer.nsecsElapsed() / 1e6);

    std::vector<double> keystrokes;
    // Each round types the nine characters one by one (nine steps), then erases back to an empty
    // search (nine more). Three rounds give 54 timings.
    const QString typed = QStringLiteral("th1000999");
    for (int round = 0; round < 3; ++round) {
        for (int length = 1; length <= typed.size(); ++length) {
            timer.restart();
            viewModel.setSearchText(typed.left(length));
            view.grabWindow();
            keystrokes.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (int length = typed.size() - 1; length >= 0; --length) {
            timer.restart();
            viewModel.setSearchText(typed.left(length));
            view.grabWindow();
            keystrokes.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    // Sorted so that ranks give percentiles. With 54 timings, the median is index 27 and p95 is
    // index 51 (54 × 95 / 100, rounded down).
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("search keystroke (filter over %d, page, one frame), %zu keystrokes: median %.1f "
                "ms, p95 %.1f ms, max %.1f ms\n",
                rows, keystrokes.size(), keystrokes[keystrokes.size() / 2],
                keystrokes[keystrokes.size() * 95 / 100], keystrokes.back());
    return 0;
}
