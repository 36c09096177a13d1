/*
 * Qt Test cases for the application's shell: the C++ models behind the window, and the whole QML
 * window driven through a QQuickView. The table-driven cases check pure functions and small
 * objects: how a container-bound model picks its container, redirects and route gates, navigation
 * items, and the AppNotices queue. The window cases build a ScreenFixture, whose container owns
 * the auth, router, camera, recording and notice objects, then drive them by key presses, clicks
 * or direct calls. Gates on the fake camera's dispose and on the user load hold an async step
 * open, so a test can look at the state in between and then release it. One IsolatedHome lives for
 * the whole run, while each test builds its own fixture, so no test sees another's container or
 * window.
 */
#include "support/fake_auth.h"
#include "support/screen_fixture.h"
#include "support/system_appearance.h"

#include "app/container_bound_model.h"
#include "app/notices/app_notices.h"
#include "app/notices/shown_controls.h"
#include "app/router/app_router.h"
#include "app/router/route_table.h"
#include "core/async/launch.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/login_model.h"
#include "features/navigation/presentation/camera_guard.h"
#include "features/navigation/presentation/navigation_items.h"
#include "features/navigation/presentation/shell_model.h"
#include "features/record/data/recording_journal.h"
#include "features/record/presentation/recording_controller.h"
#include "features/settings/presentation/settings_controller.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace std::chrono_literals;

// These registrations let QTest::addColumn and QFETCH carry these types as data-row values;
// without them the data functions would not compile.
Q_DECLARE_METATYPE(AuthState)
Q_DECLARE_METATYPE(AppPermissionSet)
Q_DECLARE_METATYPE(RecordingStatus)

namespace {

// Leaves every field but initialized at its default. With false it stands for a sign-in state
// still being restored; with true, for a finished restore with nobody signed in.
AuthState signedOut(bool initialized) {
    return AuthState{.initialized = initialized};
}

// Wraps a task that a test starts with launch() and never awaits, so the test can poll for its
// end. The flag is shared, so the test and the coroutine frame both keep it alive, whichever ends
// last.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// A null item counts as not visible, so a failed lookup fails the check instead of dereferencing
// null.
bool isVisible(QQuickItem* item) {
    return item && item->isVisible();
}

// All four view permissions. The navigation rows expect these to give the Record, Recordings, Sync
// and Settings entries in that order.
const AppPermissionSet kAllFour{AppPermission::recordView, AppPermission::recordingsView,
                                AppPermission::syncView, AppPermission::settingsView};

// Counts the containers it is bound to.
class CountingModel : public ContainerBoundModel {
public:
    // Holds one entry per bind call, in call order. A second bind of the same container shows up
    // as a duplicate entry, so comparing with a one-element list proves the model bound exactly
    // once.
    QList<AppContainer*> bound;

private:
    // Called by the base class when it binds; it only records the container, so the tests see each
    // binding decision and nothing else.
    void bind(AppContainer& container) override { bound.append(&container); }
};

// How a model is given a container before its component is complete.
enum class Given { Nothing, ByAttach, ByHandOver, ByHandOverOfAnotherObject };

// The texts of every text item of the window that show a '<', each with whether it is shown as
// plain text.
void collectMarkup(QQuickItem* item, QMap<QString, bool>& shown) {
    // inherits() matches by class name up the QObject hierarchy, so items whose class derives from
    // QQuickText are collected too.
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (text.contains(QLatin1Char('<'))) {
            // Keyed by text, so two items showing the same text leave one entry, and the last one
            // visited decides its value. true means the item uses Qt::PlainText, which the test
            // demands of every entry.
            shown[text] = item->property("textFormat").toInt() == int(Qt::PlainText);
        }
    }
    // Walks only the visual child tree under the given item, depth first.
    for (QQuickItem* child : item->childItems()) {
        collectMarkup(child, shown);
    }
}

// Keeps the items' order, so comparing with an expected list checks both which entries are shown
// and their sequence.
QStringList labels(const std::vector<NavigationItem>& items) {
    QStringList list;
    for (const auto& item : items) {
        list << item.label;
    }
    return list;
}

// A notice as long as the start-up's: it takes more than one line in every zone.
const QString kLongNotice =
    QStringLiteral("กู้คืนวิดีโอที่ค้างจากการปิดโปรแกรมครั้งก่อนและบันทึกเรียบร้อยแล้ว: TH0001234567, TH0007654321\n"
                   "กู้คืนวิดีโอของ TH0009999999 ไม่สำเร็จ ไฟล์ยังเก็บไว้ที่ /home/shop/.local/share/"
                   "app.vantoro.station/work กรุณาอย่าลบโฟลเดอร์นี้และแจ้งผู้ดูแลระบบ");

// The shown notice bar's drawn rectangle, and every control or live value it lies over; checked
// once the bar has found its place, after the layouts settle.
QStringList controlsUnderNotice(QQuickItem* root, QQuickItem& bar) {
    QStringList hidden;
    // The bar's rectangle is taken once and every control is tested against it. QRectF::intersects
    // needs a non-empty overlap, so a button whose bottom edge lies exactly on the bar's top edge
    // is not reported.
    const QRectF notice = drawnRect(bar);
    for (const ShownControl& control : shownControls(root)) {
        if (control.rect.intersects(notice)) {
            // The first arg() fills %1 to %3 at once, and each later arg() fills the lowest
            // placeholder left, %4 to %7. One line might read: button "login.close" (Close) at
            // 20,30 100x40.
            hidden << QStringLiteral("%1 \"%2\" (%3) at %4,%5 %6x%7")
                          .arg(control.kind, control.name, control.text)
                          .arg(control.rect.x())
                          .arg(control.rect.y())
                          .arg(control.rect.width())
                          .arg(control.rect.height());
        }
    }
    return hidden;
}

} // namespace

// Each private slot is one Qt Test function; a slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class TestShell : public QObject {
    Q_OBJECT

private:
    // Built with the test object before any slot runs and kept until the run ends, so all test
    // functions share this one instance.
    IsolatedHome home_;

private slots:
    // init runs before every test function, and before every data row of a data-driven one.
    void init() { failOnQmlWarnings(); }
    // Several tests install an exit handler that captures a local list by reference. Clearing it
    // here keeps a later test from calling into a destroyed list.
    void cleanup() { AppContext::setExitHandler({}); }

    // A model binds once, to the container it was given, else to its engine's at the component's
    // completion; without either it stays unbound.
    void containerBoundModelBindsOnce_data() {
        QTest::addColumn<int>("given");
        QTest::addColumn<bool>("engineHasOne");
        QTest::addColumn<QString>("boundTo");
        // Makes each row a single line: the row's name, how a container is given, whether the
        // engine holds one, and where the model must end up bound.
        const auto row = [](const char* name, Given given, bool engineHasOne, const char* to) {
            QTest::newRow(name) << int(given) << engineHasOne << QString::fromLatin1(to);
        };
        row("attached, engine has one", Given::ByAttach, true, "given");
        row("handed over, engine has one", Given::ByHandOver, true, "given");
        row("handed over, engine has none", Given::ByHandOver, false, "given");
        row("nothing given, engine has one", Given::Nothing, true, "engine");
        row("another object handed over", Given::ByHandOverOfAnotherObject, true, "engine");
        row("nothing anywhere", Given::Nothing, false, "none");
        row("another object, engine has none", Given::ByHandOverOfAnotherObject, false, "none");
    }

    // The bind decision falls between classBegin and componentComplete, the order the QML engine
    // uses for a QQmlParserStatus object; a second round afterwards checks that a model already
    // bound stays as it is.
    void containerBoundModelBindsOnce() {
        QFETCH(int, given);
        QFETCH(bool, engineHasOne);
        QFETCH(QString, boundTo);
        // Three distinct containers, so a comparison by pointer shows which one was bound; later
        // is only handed over after the first completion.
        auto engineContainer = std::make_shared<AppContainer>(FixedEntries{});
        auto givenContainer = std::make_shared<AppContainer>(FixedEntries{});
        auto later = std::make_shared<AppContainer>(FixedEntries{});
        // A plain QObject rather than a container: container() reports it, yet the model falls
        // back to the engine's container, or to none.
        QObject other;
        QQmlEngine engine;
        if (engineHasOne) {
            setAppContainer(engine, engineContainer);
        }
        CountingModel model;
        // Gives the model a context in this engine, as QML creation would; componentComplete finds
        // the engine's container through it.
        QQmlEngine::setContextForObject(&model, engine.rootContext());
        QSignalSpy handedOver(&model, &ContainerBoundModel::containerChanged);
        // Whatever the switch does below counts as given before completion.
        model.classBegin();
        switch (Given(given)) {
        case Given::Nothing:
            break;
        case Given::ByAttach:
            model.attach(givenContainer);
            break;
        case Given::ByHandOver:
            model.setContainer(givenContainer.get());
            QCOMPARE(model.container(), givenContainer.get());
            break;
        case Given::ByHandOverOfAnotherObject:
            model.setContainer(&other);
            QCOMPARE(model.container(), &other);
            break;
        }
        // The first binding is decided here, from what was given and the engine's container.
        model.componentComplete();
        // Left empty for the "none" rows, where no bind may have happened yet.
        QList<AppContainer*> expected;
        if (boundTo == QLatin1String("given")) {
            expected = {givenContainer.get()};
        } else if (boundTo == QLatin1String("engine")) {
            expected = {engineContainer.get()};
        }
        QCOMPARE(model.bound, expected);

        // A container given afterwards binds only a model that has none.
        model.setContainer(later.get());
        QCOMPARE(model.container(), later.get());
        // A second attach and a second completion must not add a bind to a model that already has
        // one.
        model.attach(givenContainer);
        model.componentComplete();
        // Only a model that bound nothing gains a container here. In "nothing anywhere" the list
        // stays empty after the first completion, so later is the only bind by the end.
        if (expected.isEmpty()) {
            expected = {later.get()};
        }
        QCOMPARE(model.bound, expected);
        // Given values run 0 to 3, so the two handover rows (2 and 3) emit containerChanged for
        // their own handover and again for later, 2 in all. Nothing and ByAttach emit only for
        // later, so attach() itself emits no change.
        QCOMPARE(handedOver.count(), given >= int(Given::ByHandOver) ? 2 : 1);
    }

    // No context is set, so no engine is reachable: completion binds nothing, and neither does a
    // null handover.
    void containerBoundModelOutsideAnEngineStaysUnbound() {
        CountingModel model;
        model.classBegin();
        model.componentComplete();
        QVERIFY(model.bound.isEmpty());
        model.setContainer(nullptr);
        QVERIFY(model.bound.isEmpty());
    }

    // Each row gives a sign-in state and a requested location, and the location redirectLocation
    // must return for them.
    void redirect_data() {
        QTest::addColumn<AuthState>("auth");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        // restoring is a state still being initialised; out is initialised with nobody signed in;
        // in holds all four permissions; bare is signed in with none.
        const AuthState restoring = signedOut(false);
        const AuthState out = signedOut(true);
        const AuthState in = signedInWith(kAllFour);
        const AuthState bare = signedInWith({});
        QTest::newRow("restoring, settings") << restoring << "/settings"
                                             << "/login";
        QTest::newRow("restoring, record") << restoring << "/"
                                           << "/login";
        QTest::newRow("restoring, login") << restoring << "/login"
                                          << "/login";
        // A user already present does not count while the state is not initialised: the login
        // screen still wins.
        QTest::newRow("restoring, user signed in meanwhile")
            << AuthState{.initialized = false, .currentUser = in.currentUser} << "/"
            << "/login";
        QTest::newRow("signed out, record") << out << "/"
                                            << "/login";
        QTest::newRow("signed out, users") << out << "/users"
                                           << "/login";
        QTest::newRow("signed out, unknown") << out << "/nowhere"
                                             << "/login";
        QTest::newRow("signed out, login") << out << "/login"
                                           << "/login";
        // Signed in, the login location goes to "/" whatever its query; "/login/" with a trailing
        // slash is compared as another path and kept.
        QTest::newRow("signed in, login") << in << "/login"
                                          << "/";
        QTest::newRow("signed in, login with query") << in << "/login?next=1"
                                                     << "/";
        QTest::newRow("signed in, users") << in << "/users"
                                          << "/users";
        QTest::newRow("signed in, settings query") << in << "/settings?tab=2"
                                                   << "/settings?tab=2";
        // Redirects do not look at permissions: a user without rights stays at "/", and the route
        // gate decides what that location shows.
        QTest::newRow("signed in without rights, record") << bare << "/"
                                                          << "/";
        QTest::newRow("signed in, login/ is not login") << in << "/login/"
                                                        << "/login/";
    }
    void redirect() {
        QFETCH(AuthState, auth);
        QFETCH(QString, location);
        QFETCH(QString, shown);
        QCOMPARE(redirectLocation(auth, location), shown);
    }

    // inShell is true in every row. allowed depends only on the permission that matches the path,
    // with the query ignored: "/settings?tab=camera" is gated like "/settings".
    void routeGates_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<AppPermissionSet>("permissions");
        QTest::addColumn<bool>("inShell");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("record with recordView")
            << "/" << AppPermissionSet{AppPermission::recordView} << true << true;
        QTest::newRow("record without")
            << "/" << AppPermissionSet{AppPermission::syncView} << true << false;
        QTest::newRow("recordings")
            << "/recordings" << AppPermissionSet{AppPermission::recordingsView} << true << true;
        QTest::newRow("sync without")
            << "/sync" << AppPermissionSet{AppPermission::recordView} << true << false;
        QTest::newRow("settings query")
            << "/settings?tab=camera" << AppPermissionSet{AppPermission::settingsView} << true
            << true;
        // The users route is allowed even with an empty permission set.
        QTest::newRow("users has no gate") << "/users" << AppPermissionSet{} << true << true;
    }
    void routeGates() {
        QFETCH(QString, location);
        QFETCH(AppPermissionSet, permissions);
        QFETCH(bool, inShell);
        QFETCH(bool, allowed);
        // A router built from a signed-in state starts at "/"; go() keeps the exact location,
        // query included.
        AppRouter router(signedInWith(permissions));
        QCOMPARE(router.location(), QStringLiteral("/"));
        router.go(location);
        QCOMPARE(router.location(), location);
        QCOMPARE(router.inShell(), inShell);
        QCOMPARE(router.allowed(), allowed);
    }

    // A router for a signed-out state starts at the login location outside the shell, and any
    // other location it is sent to is redirected back there.
    void newRouterStartsAtLoginAndRedirects() {
        AppRouter out(signedOut(true));
        QCOMPARE(out.location(), QStringLiteral("/login"));
        QVERIFY(!out.inShell());
        out.go(QStringLiteral("/settings"));
        QCOMPARE(out.location(), QStringLiteral("/login"));
        QCOMPARE(out.screen(), QStringLiteral("LoginScreen.qml"));
    }

    // highlighted is an index into the visible list, or -1 when no visible entry matches the
    // location.
    void navigation_data() {
        QTest::addColumn<AppPermissionSet>("permissions");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("highlighted");
        const QStringList four{"Record", "Recordings", "Sync", "Settings"};
        QTest::newRow("recordings") << kAllFour << "/recordings" << four << 1;
        QTest::newRow("record") << kAllFour << "/" << four << 0;
        // The query is ignored: "/settings?x=1" highlights Settings, index 3 in the four-entry
        // list.
        QTest::newRow("settings below") << kAllFour << "/settings?x=1" << four << 3;
        QTest::newRow("users") << kAllFour << "/users" << four << -1;
        // Without recordView the list is Recordings, Sync, Settings; "/" matches none of them, so
        // nothing is highlighted.
        QTest::newRow("without recordView at /")
            << AppPermissionSet{AppPermission::recordingsView, AppPermission::syncView,
                                AppPermission::settingsView}
            << "/" << QStringList{"Recordings", "Sync", "Settings"} << -1;
        QTest::newRow("none") << AppPermissionSet{} << "/" << QStringList{} << -1;
        QTest::newRow("only sync")
            << AppPermissionSet{AppPermission::syncView} << "/" << QStringList{"Sync"} << -1;
    }
    void navigation() {
        QFETCH(AppPermissionSet, permissions);
        QFETCH(QString, location);
        QFETCH(QStringList, visible);
        QFETCH(int, highlighted);
        // The visible entries depend only on the permissions; the location chooses the highlighted
        // one among them.
        const auto items = visibleNavigationItems(signedInWith(permissions));
        QCOMPARE(labels(items), visible);
        QCOMPARE(highlightedNavigationIndex(items, location), highlighted);
    }

    // Notices queue one at a time, each gone after its own duration; an empty text adds nothing,
    // since waiting stays at 1 after three show() calls.
    void noticesQueueInTurn() {
        AppNotices notices;
        QSignalSpy spy(&notices, &AppNotices::changed);
        notices.show(QStringLiteral("one"), 40ms);
        notices.show(QStringLiteral("two"), 40ms);
        notices.show(QString());
        QVERIFY(notices.shown());
        QCOMPARE(notices.text(), QStringLiteral("one"));
        QCOMPARE(notices.waiting(), 1);
        // After "one"'s 40 ms "two" shows, and after its own 40 ms nothing is left, which QTRY
        // polls for.
        QTRY_COMPARE(notices.text(), QStringLiteral("two"));
        QTRY_VERIFY(!notices.shown());
        // dismiss() closes the shown notice at once, though it has nearly all of its 10 s left.
        notices.show(QStringLiteral("three"), 10s);
        notices.dismiss();
        QVERIFY(!notices.shown());
    }

    // Notices shown in turn ("report:" waits its turn, "answer:" answers the user's own action),
    // then what is shown right after the last, and every notice after it as each is closed.
    void answersShowAtOnceAndWhatTheyPutAsideComesBack_data() {
        // shown holds "kind:text" entries; seen is the order in which the texts must come up as
        // each one is closed.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("reports wait in turn") << QStringList{"report:start-up", "report:settings"}
                                              << QStringList{"start-up", "settings"};
        QTest::newRow("an answer over the start-up's notice")
            << QStringList{"report:start-up", "answer:Thai keyboard"}
            << QStringList{"Thai keyboard", "start-up"};
        QTest::newRow("an answer goes before the reports that wait")
            << QStringList{"report:database", "report:start-up", "report:settings", "answer:busy"}
            << QStringList{"busy", "database", "start-up", "settings"};
        // Trace: start-up shows; busy puts it aside; Thai keyboard puts busy aside. Closing each
        // in turn then gives Thai keyboard, busy, start-up.
        QTest::newRow("a second answer puts the first aside too")
            << QStringList{"report:start-up", "answer:busy", "answer:Thai keyboard"}
            << QStringList{"Thai keyboard", "busy", "start-up"};
        // The repeated busy comes back to the front and puts Thai keyboard aside; the earlier busy
        // is not kept as a second copy.
        QTest::newRow("the same answer again is shown once")
            << QStringList{"report:start-up", "answer:busy", "answer:Thai keyboard", "answer:busy"}
            << QStringList{"busy", "Thai keyboard", "start-up"};
        QTest::newRow("a report after an answer waits")
            << QStringList{"answer:busy", "report:uploaded"} << QStringList{"busy", "uploaded"};
        QTest::newRow("an answer alone") << QStringList{"answer:refused"} << QStringList{"refused"};
    }
    void answersShowAtOnceAndWhatTheyPutAsideComesBack() {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, seen);
        AppNotices notices;
        for (const QString& notice : shown) {
            // Splits at the first colon: the left part picks the kind, any word but "answer"
            // counts as a report, and the rest is the text.
            const qsizetype colon = notice.indexOf(u':');
            // Each notice lasts 30 s, so no timer runs out while the loop below reads and closes
            // them.
            notices.show(notice.mid(colon + 1), 30s,
                         notice.left(colon) == QLatin1String("answer") ? AppNotices::Kind::Answer
                                                                       : AppNotices::Kind::Report);
        }
        QStringList texts;
        // Stops one past the expected count, so a notice that never goes away cannot loop forever:
        // with three expected, at most four texts are read, and the extra one fails the
        // comparison.
        while (notices.shown() && texts.size() <= seen.size()) {
            texts << notices.text();
            notices.dismiss();
        }
        QCOMPARE(texts, seen);
    }

    // A notice put aside comes back by itself once the answer's time is up, for the time it
    // had left: a short one is gone soon after.
    void noticePutAsideComesBackForItsTimeLeft() {
        // Start-up is put aside at once by a 50 ms answer, and returns when the answer's time is
        // up.
        AppNotices notices;
        notices.show(QStringLiteral("start-up"), 300ms);
        notices.show(QStringLiteral("Thai keyboard"), 50ms, AppNotices::Kind::Answer);
        QCOMPARE(notices.text(), QStringLiteral("Thai keyboard"));
        QTRY_COMPARE(notices.text(), QStringLiteral("start-up"));
        // Start-up lasts 300 ms in all, so two seconds gives it ample margin to run out.
        QTRY_VERIFY_WITH_TIMEOUT(!notices.shown(), 2000);
    }

    // The window's notice bar is bound while the start-up still runs, before the container
    // exists; the notices shown once it has arrived still reach the window, drawn.
    void noticeBarBoundBeforeTheContainerShowsNotices() {
        // The fixture supplies a container, but this view's engine is not given it before the
        // window loads.
        ScreenFixture fixture;
        QQuickView view;
        prepareQmlEngine(*view.engine());
        // The root item follows the view's size, so the window is laid out at 900 by 600.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 600);
        view.setColor(Qt::white);
        view.setSource(QUrl(QStringLiteral("qrc:/Vantoro/App/KelmoraApp.qml")));
        // Reports the first load error, or an empty message when there is none.
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* bar = ScreenFixture::findIn(view.contentItem(), QStringLiteral("noticeBar"));
        QVERIFY(bar);
        // No notices object yet: the bar really was bound before the container existed.
        QVERIFY(!bar->property("notices").value<QObject*>());

        // The container arrives after the window loaded, as it does when start-up finishes late;
        // the bar must pick up its notices from here on.
        setAppContainer(*view.engine(), fixture.container);
        const QString text = QStringLiteral("คัดลอกตำแหน่งไฟล์แล้ว");
        fixture.container->appNotices().show(text, 10s);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(ScreenFixture::findIn(view.contentItem(), QStringLiteral("noticeText"))
                     ->property("text")
                     .toString(),
                 text);
        // Drawn: the bar's dark colour at its left end, where no text lies.
        const QPoint inside = bar->mapToScene(QPointF(8, bar->height() / 2)).toPoint();
        // QTRY because the first frame with the bar may come after the bar becomes visible.
        QTRY_COMPARE(view.grabWindow().pixelColor(inside), QColor(0x32, 0x32, 0x32));
    }

    // What the start-up found of recordings a crash interrupted is the window's first notice,
    // on the sign-in screen: here one it could not finish, as its camera file holds no video.
    // The sign-in does not take it away: it goes on over the record screen's picture, clear of
    // its controls, until its time is up or a click closes it.
    void startupNoticeOutlivesTheSignIn() {
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), allAppPermissions());
        // The container's journal, where the interrupted recording is set up by hand below.
        const std::shared_ptr<RecordingJournal> journal = fixture.container->recordingJournal();
        RecordingSnapshot snapshot;
        snapshot.trackingNumber = QStringLiteral("TH0009999999");
        // Opens a journal record for the snapshot; the camera file is added to it afterwards.
        JournalRecord record = await(journal->begin(snapshot));
        const QString camera = QDir(journal->folder())
                                   .filePath(QStringLiteral("vantoro_capture_%1_1.recording.mp4")
                                                 .arg(record.createdAtMicros + 1));
        // The file is written and closed before the record points to it, so recovery reads the
        // whole file.
        QFile garbage(camera);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a video");
        garbage.close();
        record.cameraFile = camera;
        await(journal->write(record));
        // The program that recorded it is gone: its hold on the record goes with it.
        record.ownership.reset();
        // Runs the deleteLater deletions still pending, so whatever the reset handed to deferred
        // deletion is gone before recovery looks at the record.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Recovery finishes before the window is shown, so its notice is the first the window has.
        await(fixture.container->recoverInterruptedRecordings());

        fixture.show(QStringLiteral("KelmoraApp.qml"));
        AppNotices& notices = fixture.container->appNotices();
        QTRY_VERIFY(notices.shown());
        // The notice names the tracking number and the journal folder where the files remain.
        QVERIFY2(notices.text().contains(QStringLiteral("TH0009999999")) &&
                     notices.text().contains(journal->folder()),
                 qPrintable(notices.text()));
        QVERIFY(isVisible(fixture.find(QStringLiteral("login.panel"))));

        // Sign-in goes by keys: the user-name field holds focus first, and Enter in the password
        // field submits.
        QTRY_VERIFY(fixture.find(QStringLiteral("login.username"))->hasActiveFocus());
        typeText(fixture.view.get(), QStringLiteral("packer"));
        fixture.find(QStringLiteral("login.password"))->forceActiveFocus();
        typeText(fixture.view.get(), QString::fromLatin1(ScreenFixture::kPassword));
        QTest::keyClick(fixture.view.get(), Qt::Key_Return);
        QTRY_VERIFY(fixture.find(QStringLiteral("recordScreen")));
        QVERIFY(notices.shown());
        QVERIFY(notices.text().contains(QStringLiteral("TH0009999999")));
        auto* bar = fixture.find(QStringLiteral("noticeBar"));
        auto* zone = fixture.find(QStringLiteral("record.noticeZone"));
        QVERIFY(bar && zone);
        // QTRY because the bar moves into the record screen's zone only after the new screen's
        // layout settles.
        QTRY_VERIFY(drawnRect(*zone).contains(drawnRect(*bar)));
        const QStringList hidden = controlsUnderNotice(fixture.view->contentItem(), *bar);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u'\n')));
        // A click closes it.
        QTest::mouseClick(fixture.view.get(), Qt::LeftButton, Qt::NoModifier,
                          drawnRect(*bar).center().toPoint());
        QTRY_VERIFY(!notices.shown());
        // Its files stay for someone to look at; the next tests start without them.
        QVERIFY(QFileInfo::exists(camera) && QFileInfo::exists(record.path));
        // The camera file and the journal record are removed here, so later tests start from an
        // empty journal.
        QFile::remove(camera);
        await(journal->remove(record));
    }

    // Every screen names where a notice lies: a long notice hides none of its controls and live
    // values, at the three window sizes of a station.
    void noticesHideNoControl_data() {
        // Three sizes times eleven locations gives 33 rows, each named like "/sync 1366x768".
        QTest::addColumn<QString>("location");
        QTest::addColumn<QSize>("size");
        const QStringList locations{
            QStringLiteral("/login"),          QStringLiteral("/"),
            QStringLiteral("/recordings"),     QStringLiteral("/sync"),
            QStringLiteral("/settings?tab=0"), QStringLiteral("/settings?tab=1"),
            QStringLiteral("/settings?tab=2"), QStringLiteral("/settings?tab=3"),
            QStringLiteral("/settings?tab=4"), QStringLiteral("/settings?tab=5"),
            QStringLiteral("/users")};
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
            for (const QString& location : locations) {
                const QString name =
                    QStringLiteral("%1 %2x%3").arg(location).arg(size.width()).arg(size.height());
                QTest::newRow(qPrintable(name)) << location << size;
            }
        }
    }
    void noticesHideNoControl() {
        QFETCH(QString, location);
        QFETCH(QSize, size);
        // The pictures for a look at every screen, in the theme the documentation asks for.
        const QString shots = qEnvironmentVariable("VANTORO_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            useSystemAppearance(picturesAppearance());
        }
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), allAppPermissions());
        // Only the login row stays signed out; a signed-in user asking for the login location
        // would be redirected to "/".
        if (location != QLatin1String("/login")) {
            fixture.signIn(QStringLiteral("packer"));
        }
        fixture.show(QStringLiteral("KelmoraApp.qml"), size);
        AppRouter* router = fixture.container->appRouterProvider().router();
        // The router the provider holds may be replaced as the sign-in state changes, so the test
        // waits until the current one is initialised.
        QTRY_VERIFY(router && router->auth().initialized);
        if (location != QLatin1String("/login")) {
            // Going to the location before the user is present would be redirected to the login
            // location.
            QTRY_VERIFY(router->auth().currentUser);
            router->go(location);
        }
        // The screen's object name comes from the location: "/recordings" gives "recordingsScreen"
        // and "/users" gives "usersScreen", while all six settings tabs share "settingsScreen".
        const QString screen = location == QLatin1String("/login") ? QStringLiteral("loginScreen")
                               : location == QLatin1String("/")    ? QStringLiteral("recordScreen")
                               : location.startsWith(QLatin1String("/settings"))
                                   ? QStringLiteral("settingsScreen")
                                   : location.mid(1) + QStringLiteral("Screen");
        QTRY_VERIFY(fixture.find(screen));
        // Sixty seconds, so the notice stays up through every check below.
        fixture.container->appNotices().show(kLongNotice, 60s);
        auto* bar = fixture.find(QStringLiteral("noticeBar"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        // Placed once the layouts have settled.
        QTest::qWait(300);
        const QRectF notice = drawnRect(*bar);
        // The bar must lie wholly within the window, at this row's size, and be at least 40 pixels
        // high.
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(notice));
        QVERIFY(notice.height() >= 40);
        // At least three controls are found, so an empty result below cannot pass by finding
        // nothing to check.
        QVERIFY(shownControls(fixture.view->contentItem()).size() >= 3);
        const QStringList hidden = controlsUnderNotice(fixture.view->contentItem(), *bar);
        if (!shots.isEmpty()) {
            QString name = QStringLiteral("notice%1-%2x%3-%4.png")
                               .arg(location)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(picturesAppearance() == Appearance::dark ? "dark" : "light");
            // "/", "?" and "=" become "-": "/settings?tab=2" at 1280x720 in light is saved as
            // "notice-settings-tab-2-1280x720-light.png", and "/" as "notice--1280x720-light.png".
            name.replace(QRegularExpression(QStringLiteral("[/?=]")), QStringLiteral("-"));
            fixture.view->grabWindow().save(QDir(shots).filePath(name));
        }
        // On failure the message gives the bar's rectangle, then one line for each control it
        // covers.
        QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("notice at %1,%2 %3x%4 over:\n")
                                                  .arg(notice.x())
                                                  .arg(notice.y())
                                                  .arg(notice.width())
                                                  .arg(notice.height()) +
                                              hidden.join(u'\n')));
    }

    // Every change of the sign-in state makes a new router, after the change's own step.
    void routerIsMadeAnewOnEverySignInChange() {
        // Checks the router replacement through the provider's routerChanged signal and a QPointer
        // to the first router.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        AppRouterProvider& provider = fixture.container->appRouterProvider();
        QTRY_VERIFY(fixture.container->authController().state().initialized);
        // Waits for a router built from the initialised state before taking it as the first one.
        QTRY_VERIFY(provider.router()->auth().initialized);
        // QPointer becomes null once the first router is destroyed, which the last check waits
        // for.
        QPointer<AppRouter> first = provider.router();
        QSignalSpy spy(&provider, &AppRouterProvider::routerChanged);
        // A refused sign-in only sets the error text; it still makes a new router.
        QVERIFY(!await(fixture.container->authController().signIn(
            QStringLiteral("packer"), QStringLiteral("wrong"), SignInMemory::Forget)));
        // The refusal gives exactly one replacement, and the new router stays at the login
        // location.
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(provider.router() != first);
        QCOMPARE(provider.router()->location(), QStringLiteral("/login"));
        fixture.signIn(QStringLiteral("packer"));
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(provider.router()->location(), QStringLiteral("/"));
        // The old router is deleted some time after the replacement, so the check polls.
        QTRY_VERIFY(!first);
    }

    // Leaving the settings screen closes the active camera before the route changes; a navigation
    // to the same place closes nothing.
    void navigationFromSettingsClosesTheCameraFirst() {
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        fixture.signIn(QStringLiteral("packer"));
        auto& session = fixture.container->cameraSessionController();
        QTRY_VERIFY(fixture.container->appRouterProvider().router()->auth().currentUser);
        QTRY_VERIFY(!session.state().isLoading());
        // A ShellModel attached straight to the fixture's container, with no window, so its
        // navigate() and signOut() can be awaited.
        ShellModel shell;
        shell.attach(fixture.container);
        AppRouter* router = fixture.container->appRouterProvider().router();
        await(shell.navigate(QStringLiteral("/settings")));
        await(session.activate());
        QVERIFY(session.state().isActive());
        // Closes counted so far, so the same-place check compares against the state right after
        // activation.
        const int disposals = fixture.camera->count(QStringLiteral("dispose"));

        // The same place: nothing, the camera stays open.
        await(shell.navigate(QStringLiteral("/settings")));
        QCOMPARE(fixture.camera->count(QStringLiteral("dispose")), disposals);

        // Leaving: the camera is closed before the record screen shows.
        fixture.camera->disposeGate->close();
        // Started without awaiting: it stops inside the held camera close.
        launch(shell.navigate(QStringLiteral("/")));
        QTRY_COMPARE(fixture.camera->disposeGate->waiting(), 1);
        // While the close is held, the router still shows settings, so the route changes only
        // after the close is done.
        QCOMPARE(router->location(), QStringLiteral("/settings"));
        fixture.camera->disposeGate->open();
        QTRY_COMPARE(router->location(), QStringLiteral("/"));
        QVERIFY(!session.state().isActive());
    }

    // The ShellModel is destroyed while its navigation waits on the camera close; once the close
    // ends the task finishes, and the route stays where it was.
    void navigationStopsWhenTheFrameGoesDuringTheClose() {
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        fixture.signIn(QStringLiteral("packer"));
        QTRY_VERIFY(fixture.container->appRouterProvider().router()->auth().currentUser);
        auto& session = fixture.container->cameraSessionController();
        QTRY_VERIFY(!session.state().isLoading());
        auto shell = std::make_unique<ShellModel>();
        shell->attach(fixture.container);
        AppRouter* router = fixture.container->appRouterProvider().router();
        await(shell->navigate(QStringLiteral("/settings")));
        await(session.activate());
        fixture.camera->disposeGate->close();
        auto done = std::make_shared<bool>(false);
        // markDone records when the launched task ends, since nothing awaits it.
        launch(markDone(shell->navigate(QStringLiteral("/")), done));
        QTRY_COMPARE(fixture.camera->disposeGate->waiting(), 1);
        // Destroys the model while its navigation is suspended inside the held close.
        shell.reset();
        fixture.camera->disposeGate->open();
        QTRY_VERIFY(*done);
        QCOMPARE(router->location(), QStringLiteral("/settings"));
    }

    // signOut() closes the camera, signs the user out, and leaves a router at the login location.
    void logoutClosesTheCameraThenSignsOut() {
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        fixture.signIn(QStringLiteral("packer"));
        QTRY_VERIFY(fixture.container->appRouterProvider().router()->auth().currentUser);
        auto& session = fixture.container->cameraSessionController();
        QTRY_VERIFY(!session.state().isLoading());
        await(session.activate());
        ShellModel shell;
        shell.attach(fixture.container);
        await(shell.signOut());
        QVERIFY(!session.state().isActive());
        QVERIFY(!fixture.container->authController().state().currentUser);
        // QTRY because the router at the login location is a new one, made after the sign-in
        // change.
        QTRY_COMPARE(fixture.container->appRouterProvider().router()->location(),
                     QStringLiteral("/login"));
    }

    // Regression: neither the frame's navigation nor its logout closes the camera under a
    // recording; logout is refused with a notice, and the recording goes on.
    void recordingKeepsItsCamera() {
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        fixture.signIn(QStringLiteral("packer"));
        QTRY_VERIFY(fixture.container->appRouterProvider().router()->auth().currentUser);
        auto& session = fixture.container->cameraSessionController();
        auto& recording = fixture.container->recordingController();
        QTRY_VERIFY(!session.state().isLoading());
        ShellModel shell;
        shell.attach(fixture.container);
        AppRouter* router = fixture.container->appRouterProvider().router();
        await(shell.navigate(QStringLiteral("/settings")));
        // Starts a recording while the settings screen is shown, so the recording holds the
        // camera.
        await(recording.startRecording({QStringLiteral("TH0001234567"), QString(), false}));
        QCOMPARE(recording.state().status, RecordingStatus::recording);
        QVERIFY(recordingOwnsCamera(*fixture.container));

        // Leaving settings during the recording changes the route but closes no camera.
        await(shell.navigate(QStringLiteral("/")));
        QCOMPARE(router->location(), QStringLiteral("/"));
        // signOut() is refused: the user stays signed in and the notice gives the logout message.
        await(shell.signOut());
        QCOMPARE(fixture.camera->count(QStringLiteral("dispose")), 0);
        QVERIFY(session.state().isActive());
        QVERIFY(fixture.container->authController().state().currentUser);
        QCOMPARE(fixture.container->appNotices().text(),
                 QString::fromUtf8(kLogoutDuringRecordingMessage));
        QCOMPARE(recording.state().status, RecordingStatus::recording);
    }

    // Only the busy states own the camera: starting, recording, stopping and saving; ready,
    // completed and error do not.
    void cameraOwnership_data() {
        QTest::addColumn<RecordingStatus>("status");
        QTest::addColumn<bool>("owns");
        QTest::newRow("ready") << RecordingStatus::ready << false;
        QTest::newRow("starting") << RecordingStatus::starting << true;
        QTest::newRow("recording") << RecordingStatus::recording << true;
        QTest::newRow("stopping") << RecordingStatus::stopping << true;
        QTest::newRow("saving") << RecordingStatus::saving << true;
        QTest::newRow("completed") << RecordingStatus::completed << false;
        QTest::newRow("error") << RecordingStatus::error << false;
    }
    void cameraOwnership() {
        QFETCH(RecordingStatus, status);
        QFETCH(bool, owns);
        QCOMPARE(recordingOwnsCamera(status), owns);
    }

    // Regression: while the stop closes the camera, neither logout nor closing the window cuts
    // it short; the stop goes on to its end.
    void stoppingKeepsTheStation() {
        // The recording is stopped with the camera close held, then logout and window close are
        // tried in the middle of the stop.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), allAppPermissions());
        fixture.signIn(QStringLiteral("packer"));
        QQuickView& view = fixture.show(QStringLiteral("KelmoraApp.qml"));
        QTRY_VERIFY(fixture.find(QStringLiteral("recordScreen")));
        auto& recording = fixture.container->recordingController();
        QTRY_VERIFY(!fixture.container->cameraSessionController().state().isLoading());
        await(recording.startRecording({QStringLiteral("TH0001234567"), QString(), false}));
        // The stop is given a result path in the work folder for a file the test never creates.
        fixture.camera->stopPath = fixture.work.filePath(QStringLiteral("missing.mp4"));
        fixture.camera->disposeGate->close();
        launch(recording.stopRecording());
        QTRY_COMPARE(fixture.camera->disposeGate->waiting(), 1);
        // Held at the close, the stop stays in the stopping state.
        QCOMPARE(recording.state().status, RecordingStatus::stopping);

        ShellModel shell;
        shell.attach(fixture.container);
        await(shell.signOut());
        QVERIFY(fixture.container->authController().state().currentUser);
        QCOMPARE(fixture.container->appNotices().text(),
                 QString::fromUtf8(kLogoutDuringRecordingMessage));
        // QWindow::close() returns false when the close is refused; the view stays shown.
        QVERIFY(!view.close());
        QVERIFY(view.isVisible());
        QCOMPARE(recording.state().status, RecordingStatus::stopping);
        // Only the stop's own close of the camera.
        QCOMPARE(fixture.camera->count(QStringLiteral("dispose")), 1);

        fixture.camera->disposeGate->open();
        // Once released, the stop reaches a state that is not busy, and the user is still signed
        // in: the refused logout does not run afterwards.
        QTRY_VERIFY(!isBusy(recording.state().status));
        QVERIFY(fixture.container->authController().state().currentUser);
    }

    // Names, numbers and camera names from outside are shown as they are, never as markup.
    void outsideTextsArePlain() {
        // Markup goes into the shop name, the camera device name, the user name and the second
        // field of the recording request, so each reaches a different text item.
        AppSettings settings;
        settings.showShopNameOverlay = true;
        settings.shopName = QStringLiteral("<b>Shop</b>");
        ScreenFixture fixture(settings);
        fixture.camera->devices = {{QStringLiteral("cam-a"), QStringLiteral("<i>Camera</i> A")}};
        fixture.addUser(QStringLiteral("<u>packer</u>"), allAppPermissions());
        fixture.signIn(QStringLiteral("<u>packer</u>"));
        fixture.show(QStringLiteral("KelmoraApp.qml"));
        QTRY_VERIFY(fixture.find(QStringLiteral("recordScreen")));
        auto& recording = fixture.container->recordingController();
        QTRY_VERIFY(!fixture.container->cameraSessionController().state().isLoading());
        await(recording.startRecording(
            {QStringLiteral("TH0001234567"), QStringLiteral("<b>ORD</b>"), false}));
        // The sidebar showing means the recording's details, the second field among them, are on
        // screen.
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("record.sidebar"))));
        QMap<QString, bool> shown;
        collectMarkup(fixture.view->contentItem(), shown);
        // Each marked-up text must be found, so the plain-text check below is not passed by
        // missing items.
        for (const QString& text :
             {QStringLiteral("<u>packer</u>"), QStringLiteral("<b>ORD</b>"),
              QStringLiteral("<i>Camera</i> A"), QStringLiteral("<b>Shop</b>")}) {
            QVERIFY2(shown.contains(text), qPrintable(text));
        }
        // Any text with '<' in the window, including ones not listed above, must be shown as plain
        // text.
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            QVERIFY2(it.value(), qPrintable(it.key()));
        }
    }

    // The whole window: sign-in screen first, then the frame with the record screen.
    void signInLeadsToTheRecordScreen() {
        // Runs the sign-in screen by keyboard, a refused then a correct sign-in, then the frame's
        // sidebar by clicks, and ends with logout.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), allAppPermissions());
        QQuickView& view = fixture.show(QStringLiteral("KelmoraApp.qml"));
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("login.panel"))));
        auto* username = fixture.find(QStringLiteral("login.username"));
        QTRY_VERIFY(username->hasActiveFocus());
        // The window title and the root item's locale are fixed values, checked before anything is
        // typed.
        QCOMPARE(view.title(), QStringLiteral("Vantoro"));
        QCOMPARE(fixture.view->rootObject()->property("locale").value<QLocale>().name(),
                 QStringLiteral("en_US"));

        typeText(&view, QStringLiteral("packer"));
        // Enter in the user-name field signs nobody in.
        QTest::keyClick(&view, Qt::Key_Return);
        // Focus is moved by hand, since Enter in the user-name field does not move it.
        fixture.find(QStringLiteral("login.password"))->forceActiveFocus();
        typeText(&view, QStringLiteral("wrong"));
        // Guarded pointer to the first sign-in screen, to see it destroyed when the refusal
        // replaces the router.
        QPointer<QQuickItem> firstScreen = fixture.find(QStringLiteral("loginScreen"));
        QTest::keyClick(&view, Qt::Key_Return);
        // The refusal made a new router: a fresh sign-in screen with empty fields, the text kept.
        QTRY_VERIFY(!firstScreen);
        QTRY_VERIFY(fixture.find(QStringLiteral("login.username")));
        QCOMPARE(fixture.textOf(QStringLiteral("login.error")),
                 QStringLiteral("ชื่อผู้ใช้หรือรหัสผ่านไม่ถูกต้อง"));
        QCOMPARE(fixture.textOf(QStringLiteral("login.username")), QString());
        QTRY_VERIFY(fixture.find(QStringLiteral("login.username"))->hasActiveFocus());

        typeText(&view, QStringLiteral("packer"));
        fixture.find(QStringLiteral("login.password"))->forceActiveFocus();
        typeText(&view, QString::fromLatin1(ScreenFixture::kPassword));
        QTest::keyClick(&view, Qt::Key_Return);
        // The correct password leads into the frame: the record screen with the sidebar, and the
        // login screen gone.
        QTRY_VERIFY(fixture.find(QStringLiteral("recordScreen")));
        QVERIFY(!fixture.find(QStringLiteral("loginScreen")));
        QVERIFY(isVisible(fixture.find(QStringLiteral("shell.sidebar"))));
        QTRY_COMPARE(fixture.valueOf(QStringLiteral("shell.nav.record"), "highlighted").toBool(),
                     true);
        // The sidebar names the signed-in user.
        QCOMPARE(fixture.find(QStringLiteral("shell.user"))->property("text").toString(),
                 QStringLiteral("packer"));

        // The recordings library inside the frame.
        QTest::mouseClick(
            &view, Qt::LeftButton, {},
            fixture.find(QStringLiteral("shell.nav.recordings"))->mapToScene({20, 20}).toPoint());
        QTRY_VERIFY(fixture.find(QStringLiteral("recordingsScreen")));
        QVERIFY(fixture.find(QStringLiteral("searchField")));

        // Another screen through the sidebar, then logout back to the sign-in screen.
        QTest::mouseClick(
            &view, Qt::LeftButton, {},
            fixture.find(QStringLiteral("shell.nav.sync"))->mapToScene({20, 20}).toPoint());
        QTRY_VERIFY(fixture.find(QStringLiteral("syncScreen")));
        QTRY_COMPARE(fixture.valueOf(QStringLiteral("shell.nav.sync"), "highlighted").toBool(),
                     true);
        QTest::mouseClick(
            &view, Qt::LeftButton, {},
            fixture.find(QStringLiteral("shell.logout"))->mapToScene({20, 20}).toPoint());
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("login.panel"))));
        // After logout the remember box is unticked, since this sign-in did not tick it.
        QCOMPARE(fixture.find(QStringLiteral("login.remember"))->property("checked").toBool(),
                 false);
    }

    // Ticking the remember box, then Enter in the password field: the sign-in is kept.
    void rememberBoxKeepsTheSignIn() {
        // Tab moves focus from the user name to the password; clicking the box takes focus away,
        // so it is forced back to the password field before Enter.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), allAppPermissions());
        QQuickView& view = fixture.show(QStringLiteral("KelmoraApp.qml"));
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("login.panel"))));
        QTRY_VERIFY(fixture.find(QStringLiteral("login.username"))->hasActiveFocus());
        typeText(&view, QStringLiteral("packer"));
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(fixture.find(QStringLiteral("login.password"))->hasActiveFocus());
        typeText(&view, QString::fromLatin1(ScreenFixture::kPassword));
        auto* remember = fixture.find(QStringLiteral("login.remember"));
        QTest::mouseClick(&view, Qt::LeftButton, {}, remember->mapToScene({12, 12}).toPoint());
        QTRY_VERIFY(remember->property("checked").toBool());
        fixture.find(QStringLiteral("login.password"))->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY(fixture.find(QStringLiteral("recordScreen")));
        // Polled because the remembered user name is written to the store after the record screen
        // shows.
        QTRY_COMPARE(fixture.store->readText(QString::fromLatin1(kRememberedUsernameKey)),
                     std::optional<QString>(QStringLiteral("packer")));
    }

    // A user without recordView signs in at "/": the frame shows its refusal text instead of the
    // record screen.
    void refusedRouteShowsTheRefusalInsideTheFrame() {
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("viewer"),
                        {AppPermission::recordingsView, AppPermission::syncView});
        fixture.signIn(QStringLiteral("viewer"));
        // 959 pixels wide, one below the width where the frame switches from bottom bar to
        // sidebar.
        fixture.show(QStringLiteral("KelmoraApp.qml"), QSize(959, 700));
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("shell.refused"))));
        QCOMPARE(fixture.find(QStringLiteral("shell.refused"))->property("text").toString(),
                 QStringLiteral("คุณไม่มีสิทธิ์เข้าถึงฟังก์ชันนี้"));
        QVERIFY(!fixture.find(QStringLiteral("recordScreen")));
        // Below 960 px: the bottom bar, no sidebar and no logout; it marks its first entry.
        QVERIFY(isVisible(fixture.find(QStringLiteral("shell.bottomBar"))));
        QVERIFY(!isVisible(fixture.find(QStringLiteral("shell.logout"))));
        QCOMPARE(fixture.find(QStringLiteral("shell.bottomBar"))->property("currentIndex").toInt(),
                 0);
        // No record entry exists in the bottom bar, since the user lacks recordView.
        QVERIFY(!fixture.find(QStringLiteral("shell.bar.record")));
        // At 960 px the sidebar with its logout.
        fixture.view->resize(960, 700);
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("shell.logout"))));
        QVERIFY(!isVisible(fixture.find(QStringLiteral("shell.bottomBar"))));
        // At "/" none of this user's entries matches, so Recordings is not highlighted.
        QCOMPARE(
            fixture.find(QStringLiteral("shell.nav.recordings"))->property("highlighted").toBool(),
            false);
    }

    // The narrow frame's bottom bar shows its labels as written, not in the capitals the style
    // gives a tab: each label is laid out as wide as its mixed-case text.
    void bottomBarLabelsAsWritten() {
        // 820 pixels wide, narrow enough for the bottom bar.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        fixture.signIn(QStringLiteral("packer"));
        fixture.show(QStringLiteral("KelmoraApp.qml"), QSize(820, 700));
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("shell.bottomBar"))));
        for (const QString& label : {QStringLiteral("Record"), QStringLiteral("Recordings"),
                                     QStringLiteral("Sync"), QStringLiteral("Settings")}) {
            auto* button = fixture.find(QStringLiteral("shell.bar.") + label.toLower());
            QVERIFY2(isVisible(button), qPrintable(label));
            // The button's text ends with a newline followed by the label.
            QVERIFY(button->property("text").toString().endsWith(QLatin1Char('\n') + label));
            auto* content = button->property("contentItem").value<QQuickItem*>();
            QVERIFY(content);
            QFont mixed = content->property("font").value<QFont>();
            mixed.setCapitalization(QFont::MixedCase);
            QFont capitals = mixed;
            capitals.setCapitalization(QFont::AllUppercase);
            const qreal asWritten = QFontMetricsF(mixed).horizontalAdvance(label);
            const qreal inCapitals = QFontMetricsF(capitals).horizontalAdvance(label);
            // Capitals must be over four pixels wider, so the comparison below can tell the two
            // apart.
            QVERIFY(inCapitals > asWritten + 4);
            const qreal laidOut = content->implicitWidth();
            // The laid-out width must be nearer the mixed-case width: with 60 as written, 80 in
            // capitals and 62 laid out, the gaps are 2 and 18, and the check passes.
            QVERIFY2(qAbs(laidOut - asWritten) < qAbs(laidOut - inCapitals),
                     qPrintable(QStringLiteral("%1: %2 wide, %3 as written, %4 in capitals")
                                    .arg(label)
                                    .arg(laidOut)
                                    .arg(asWritten)
                                    .arg(inCapitals)));
        }
    }

    // tab is the settings tab to open; control is what gets pressed on it. In the first row a
    // second tab is pressed while tab 0 is shown.
    void pressMarksStayOnTheirControl_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("control");
        QTest::newRow("tab") << 0 << QStringLiteral("settings.tab.1");
        QTest::newRow("tool button") << 5 << QStringLiteral("users.add");
        QTest::newRow("list entry") << 5 << QStringLiteral("users.row.admin");
    }

    // Pressing a tab, a button or a list entry marks that control only: the window's top-left
    // corner, the logo and the name under it, stays as it was drawn, during the press and after.
    void pressMarksStayOnTheirControl() {
        // The top-left corner is grabbed once after settling, then compared after navigation,
        // during a held press and after release.
        QFETCH(int, tab);
        QFETCH(QString, control);
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("admin"), allAppPermissions());
        fixture.signIn(QStringLiteral("admin"));
        QQuickView& view = fixture.show(QStringLiteral("KelmoraApp.qml"), QSize(1366, 768));
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("shell.nav.settings"))));
        // An item that is not found gives the point 0,0.
        const auto centreOf = [&](const QString& name) {
            QQuickItem* item = fixture.find(name);
            return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint()
                        : QPoint();
        };
        // 112 by 100 pixels from the window's origin, in the 1366 by 768 window.
        const QRect corner(0, 0, 112, 100);
        QTest::qWait(300);
        const QImage drawn = view.grabWindow().copy(corner);

        QTest::mouseClick(&view, Qt::LeftButton, {},
                          centreOf(QStringLiteral("shell.nav.settings")));
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("settings.tab.0"))));
        const QString tabName = QStringLiteral("settings.tab.%1").arg(tab);
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(tabName));
        QTRY_VERIFY(isVisible(fixture.find(control)));
        QTest::qWait(300);
        // QImage equality compares every pixel, so any mark spreading into the corner fails.
        QCOMPARE(view.grabWindow().copy(corner), drawn);

        const QPoint at = centreOf(control);
        QTest::mouseMove(&view, at);
        QTest::mousePress(&view, Qt::LeftButton, {}, at);
        // Past the style's delay before a press mark spreads.
        QTest::qWait(250);
        const QImage pressed = view.grabWindow().copy(corner);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
        QCOMPARE(pressed, drawn);
        QTest::qWait(150);
        QCOMPARE(view.grabWindow().copy(corner), drawn);
    }

    // The root's dark flag follows the setting; in system mode it follows the application
    // palette's window colour.
    void themeFollowsTheSettingAndTheSystem() {
        ScreenFixture fixture;
        fixture.show(QStringLiteral("KelmoraApp.qml"));
        QObject* root = fixture.view->rootObject();
        QVERIFY(root);
        const QPalette original = QGuiApplication::palette();
        QVERIFY(!root->property("dark").toBool());
        await(fixture.container->settingsController().setThemeMode(AppThemeModePreference::dark));
        QTRY_VERIFY(root->property("dark").toBool());
        await(fixture.container->settingsController().setThemeMode(AppThemeModePreference::system));
        QTRY_VERIFY(!root->property("dark").toBool());
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        // A dark window colour turns on dark mode while the setting is system; restoring the
        // palette turns it off again.
        QGuiApplication::setPalette(dark);
        QTRY_VERIFY(root->property("dark").toBool());
        QGuiApplication::setPalette(original);
        QTRY_VERIFY(!root->property("dark").toBool());
    }

    // While a sign-in runs, a second Enter starts nothing and the close button does nothing.
    void signInRunsOnceAtATime() {
        // The user load is held at its gate, so the sign-in stays submitting while a second
        // sign-in and a close are tried.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), kAllFour);
        QList<int> codes;
        // Captures exit codes instead of ending the process; cleanup() clears the handler after
        // the test.
        AppContext::setExitHandler([&codes](int code) { codes << code; });
        LoginModel login;
        login.attach(fixture.container);
        QTRY_VERIFY(login.initialized());
        const int loadsBefore = fixture.gatedUsers->loads;
        fixture.gatedUsers->gate->close();
        login.signIn(QStringLiteral("packer"), QString::fromLatin1(ScreenFixture::kPassword));
        QTRY_COMPARE(fixture.gatedUsers->gate->waiting(), 1);
        QVERIFY(login.submitting());
        login.signIn(QStringLiteral("packer"), QString::fromLatin1(ScreenFixture::kPassword));
        login.closeApp();
        // Only one load started: the second signIn() started nothing, and closeApp() called no
        // exit.
        QCOMPARE(fixture.gatedUsers->loads, loadsBefore + 1);
        QCOMPARE(codes, QList<int>{});
        fixture.gatedUsers->gate->open();
        QTRY_VERIFY(!login.submitting());
        QVERIFY(fixture.container->authController().state().currentUser);
        // After release the user is signed in, still by one load; closeApp() now exits with 0.
        QCOMPARE(fixture.gatedUsers->loads, loadsBefore + 1);
        login.closeApp();
        QCOMPARE(codes, QList<int>{0});
    }

    // The close button on the sign-in screen calls the exit handler at once with code 0; no wait
    // is needed.
    void closeButtonEndsTheProgramWithZero() {
        ScreenFixture fixture;
        QQuickView& view = fixture.show(QStringLiteral("KelmoraApp.qml"));
        QList<int> codes;
        AppContext::setExitHandler([&codes](int code) { codes << code; });
        QTRY_VERIFY(isVisible(fixture.find(QStringLiteral("login.panel"))));
        QTest::mouseClick(
            &view, Qt::LeftButton, {},
            fixture.find(QStringLiteral("login.close"))->mapToScene({10, 10}).toPoint());
        QCOMPARE(codes, QList<int>{0});
    }

    // Regression: the window does not close under a recording; a notice says why.
    void windowStaysOpenWhileRecording() {
        // With a recording running, the window refuses to close and shows the close message as its
        // notice.
        ScreenFixture fixture;
        fixture.addUser(QStringLiteral("packer"), allAppPermissions());
        fixture.signIn(QStringLiteral("packer"));
        QQuickView& view = fixture.show(QStringLiteral("KelmoraApp.qml"));
        QTRY_VERIFY(fixture.find(QStringLiteral("recordScreen")));
        auto& recording = fixture.container->recordingController();
        QTRY_VERIFY(!fixture.container->cameraSessionController().state().isLoading());
        await(recording.startRecording({QStringLiteral("TH0001234567"), QString(), false}));
        QCOMPARE(recording.state().status, RecordingStatus::recording);
        QVERIFY(!view.close());
        QVERIFY(view.isVisible());
        QTRY_COMPARE(fixture.find(QStringLiteral("noticeText"))->property("text").toString(),
                     QString::fromUtf8(kCloseDuringRecordingMessage));
        // No camera close was started by the attempt.
        QCOMPARE(fixture.camera->count(QStringLiteral("dispose")), 0);
    }
};

// QTEST_MAIN creates the application object and runs every test slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
