/*
 * Tests RefreshModel, HomeCounters, SidebarModel and SearchModel against scripted collaborators.
 * These are a sync coroutine the test releases, a temporary database, a loader lambda with timed
 * answers, and a ScriptedServer behind ApiClient. ScriptedSync lets a test observe a refresh while
 * it is still running and count how many syncs started. Tests that install a ManualClock depend on
 * cleanup removing it, so later tests run on the default clock again.
 */
#include "support/ScriptedServer.h"

#include "host/platform/Clock.h"
#include "session/SettingsStore.h"
#include "support/TestSupport.h"
#include "sync/ApiClient.h"
#include "workspace/HomeCounters.h"
#include "workspace/NavigationMenu.h"
#include "workspace/RefreshModel.h"
#include "workspace/SearchModel.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

// The refresh, the home counters, the menu loads and the search palette's model.
class WorkspaceModelsTest final : public QObject
{
    Q_OBJECT

    // A sync whose end the test decides.
    struct ScriptedSync
    {
        // Counts the runs started, which shows whether a second refresh began a new sync.
        int calls = 0;
        // Returned when the run ends; a test may change it between refreshes.
        SyncResult result = SyncResult::synced();
        // While false, every run started keeps waiting.
        bool released = false;

        // Polls released every 5 ms on the event loop instead of blocking, so QTRY macros and
        // model signals keep running while the sync is held.
        QCoro::Task<SyncResult> run()
        {
            ++calls;
            while (!released) {
                QTimer timer;
                timer.start(5);
                co_await timer;
            }
            co_return result;
        }
    };

private Q_SLOTS:
    void cleanup() { Clock::install(nullptr); }

    void refreshMessages_data()
    {
        QTest::addColumn<SyncResult>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("synced") << SyncResult::synced() << "Actualisé";
        QTest::newRow("offline") << SyncResult::offline() << "Données locales actualisées";
        QTest::newRow("unauthenticated") << SyncResult::unauthenticated() << "Session absente";
        QTest::newRow("failed, with its reason") << SyncResult::failed("HTTP 500") << "Échec de synchronisation : HTTP 500";
    }
    void refreshMessages()
    {
        QFETCH(SyncResult, result);
        QFETCH(QString, message);
        ScriptedSync sync;
        sync.result = result;
        // The model gets a factory, so each refresh that starts a sync calls run on the same
        // ScriptedSync.
        RefreshModel model([&sync] { return sync.run(); });
        QSignalSpy reloads(&model, &RefreshModel::reloadRequested);
        model.refresh();
        // Running with no message yet: the message appears only once the sync returns.
        QVERIFY(model.isRunning());
        QVERIFY(model.message().isEmpty());
        // A second click while the first runs starts nothing.
        model.refresh();
        sync.released = true;
        QTRY_VERIFY(!model.isRunning());
        QCOMPARE(sync.calls, 1);
        // One reload request per finished sync, whatever its result.
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(model.message(), message);
        // A failure stays until dismissed or the next success; the others clear after their delay.
        const bool failed = result.status == SyncResult::Status::Failed;
        QCOMPARE(model.isFailure(), failed);
        QCOMPARE(model.isMessageTimerActive(), !failed);
    }

    void aFailureStaysUntilDismissedOrASuccess()
    {
        ScriptedSync sync;
        sync.result = SyncResult::failed("Service injoignable (connexion refusée).");
        sync.released = true;
        RefreshModel model([&sync] { return sync.run(); });
        model.refresh();
        const QString failed = QStringLiteral("Échec de synchronisation : Service injoignable (connexion refusée).");
        QTRY_COMPARE(model.message(), failed);
        // Kept through another run, through a sync that ended offline, until a success.
        model.noteSync(SyncResult::offline());
        QCOMPARE(model.message(), failed);
        sync.result = SyncResult::synced();
        sync.released = false;
        model.refresh();
        // Starting a refresh keeps an earlier failure on screen, whereas after a success a new
        // refresh clears the message, as newRefreshClearsThePreviousMessage shows.
        QCOMPARE(model.message(), failed);
        sync.released = true;
        QTRY_COMPARE(model.message(), QStringLiteral("Actualisé"));
        QVERIFY(!model.isFailure());

        // A failure of a sync started elsewhere shows too; dismissing it clears it.
        model.noteSync(SyncResult::failed("Connexion interrompue."));
        QCOMPARE(model.message(), QStringLiteral("Échec de synchronisation : Connexion interrompue."));
        QVERIFY(model.isFailure());
        // A failure starts no clearing timer.
        QVERIFY(!model.isMessageTimerActive());
        model.dismissMessage();
        QVERIFY(model.message().isEmpty());
        // A later success clears a failure even when both came from syncs started elsewhere.
        model.noteSync(SyncResult::failed("x"));
        model.noteSync(SyncResult::synced());
        QVERIFY(model.message().isEmpty());
    }

    void messageClearsAfterItsDelay()
    {
        ScriptedSync sync;
        sync.released = true;
        RefreshModel model([&sync] { return sync.run(); });
        model.refresh();
        QTRY_COMPARE(model.message(), QStringLiteral("Actualisé"));
        // Created after the message is set, so the only emission it records is the one that
        // empties the message.
        QSignalSpy cleared(&model, &RefreshModel::messageChanged);
        // Allows the model's delay plus two seconds of margin.
        QVERIFY(cleared.wait(RefreshModel::messageDelayMs + 2000));
        QVERIFY(model.message().isEmpty());
    }

    void newRefreshClearsThePreviousMessage()
    {
        ScriptedSync sync;
        sync.released = true;
        RefreshModel model([&sync] { return sync.run(); });
        model.refresh();
        QTRY_COMPARE(model.message(), QStringLiteral("Actualisé"));
        sync.released = false;
        model.refresh();
        // The new run clears the success message at once and stops its timer.
        QVERIFY(model.message().isEmpty());
        QVERIFY(!model.isMessageTimerActive());
        sync.released = true;
        QTRY_COMPARE(model.message(), QStringLiteral("Actualisé"));
        QCOMPARE(sync.calls, 2);
    }

    void countersReadTheLocalTables()
    {
        // Fixes the clock late in the evening of the day three of the attendance rows use, so the
        // count of that day's absences does not depend on when the test runs.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(23, 30), Qt::UTC)));
        TempDatabase temp;
        DbService& db = temp.db();
        QVERIFY(db.execute("INSERT INTO students (id, first_name, last_name) VALUES ('a1','A','B'), ('a2','C','D'), "
                           "('a3','E','F'), ('a4','G','H')"));
        for (const auto& [id, date, status] :
             QList<std::tuple<QString, QString, QString>>{{"a1", "2026-12-15", "absent"},
                                                          {"a2", "2026-12-15", "present"},
                                                          {"a3", "2026-12-14", "absent"},
                                                          {"a4", "2026-12-15", "absent"}})
            QVERIFY2(db.execute("INSERT INTO attendances (id, student_id, date, status) VALUES ($1, $2, $3, $4)",
                                {id, id, date, status}),
                     qPrintable(id));
        QVERIFY(db.execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload, status) "
                           "VALUES ('m1','x','A','{}','PENDING'), ('m2','x','A','{}','SYNCED'), "
                           "('m3','x','A','{}','PENDING')"));
        // The string is the prefix of the counters' warnings, as failedCountKeepsTheCounters
        // shows.
        HomeCounters counters(db, "Accueil enseignant:");
        QSignalSpy changed(&counters, &HomeCounters::countsChanged);
        // start reads at once, as the immediate counts and the single countsChanged show.
        counters.start();
        QVERIFY(counters.isRunning());
        // Counts{2, 2}: a1 and a4 are absent on the clock's day, a2 is present and a3 is a day
        // earlier; m1 and m3 are pending, while m2 is synced.
        QCOMPARE(counters.counts(), (HomeCounters::Counts{2, 2}));
        QCOMPARE(changed.count(), 1);
        QVERIFY(db.execute("UPDATE offline_mutations SET status = 'SYNCED'"));
        // read returns true when both queries succeed and takes the counts afresh from the tables.
        QVERIFY(counters.read());
        QCOMPARE(counters.counts(), (HomeCounters::Counts{2, 0}));
        counters.stop();
        QVERIFY(!counters.isRunning());
    }

    void failedCountKeepsTheCounters()
    {
        TempDatabase temp;
        QVERIFY(temp.db().execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload, "
                                  "status) VALUES ('m1','x','A','{}','PENDING')"));
        HomeCounters counters(temp.db(), "Accueil vie scolaire:");
        QVERIFY(counters.read());
        QCOMPARE(counters.counts().pendingSync, 1);
        // Renaming the table makes the next pending-mutation query fail.
        QVERIFY(temp.db().execute("ALTER TABLE offline_mutations RENAME TO gone"));
        // The failure is logged as a warning that starts with the prefix; ignoreMessage keeps it
        // from failing the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Accueil vie scolaire: .+"));
        QVERIFY(!counters.read());
        // A failed read keeps the last counts rather than zeroing them.
        QCOMPARE(counters.counts().pendingSync, 1);
    }

    void sidebarDropsSupersededLoads()
    {
        int calls = 0;
        // A load made with false is marked as coming from the cache; each call's section title
        // says which call answered.
        auto loader = [&calls](bool fetch) -> QCoro::Task<SnapshotDisplay> {
            const int call = ++calls;
            // The first load answers after the second.
            QTimer timer;
            // The first call waits 200 ms and the second 10 ms, so answers arrive in reverse
            // order.
            timer.start(call == 1 ? 200 : 10);
            co_await timer;
            SnapshotDisplay display;
            display.payload = QJsonObject{
                {"sections", QJsonArray{QJsonObject{{"section", call == 1 ? "Ancien" : "Nouveau"},
                                                    {"items", QJsonArray{QJsonObject{{"key", "k"}, {"label", "L"},
                                                                                     {"native_path", "/x"}}}}}}}};
            display.fromCache = !fetch;
            co_return display;
        };
        SidebarModel model(loader);
        QSignalSpy changed(&model, &SidebarModel::changed);
        // The second load supersedes the first while it is still running, and only its answer may
        // be shown.
        model.load(true);
        QVERIFY(model.isLoading());
        model.load(false);
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.menu().sections.first().title, QStringLiteral("Nouveau"));
        QTest::qWait(300); // let the superseded answer arrive: it must change nothing
        QCOMPARE(model.menu().sections.first().title, QStringLiteral("Nouveau"));
        QCOMPARE(model.state(), SidebarModel::State::Ready);
    }

    void sidebarWithoutPayloadIsUnavailable()
    {
        auto loader = [](bool) -> QCoro::Task<SnapshotDisplay> {
            SnapshotDisplay display;
            display.error = QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil.");
            co_return display;
        };
        SidebarModel model(loader);
        model.load(false);
        QTRY_VERIFY(!model.isLoading());
        // An error with no payload leaves the model Unavailable, and its text ends with the
        // reconnect-later sentence.
        QCOMPARE(model.state(), SidebarModel::State::Unavailable);
        QCOMPARE(model.unavailableText(), QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil. "
                                                         "Reconnectez-vous une fois en ligne pour le télécharger."));
    }

    void searchDebounce()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        ScriptedServer server;
        // Answers the search endpoint with one result whose numeric id the model turns into the
        // string 7.
        server.answer("GET", "/api/v1/search",
                      {200, R"({"results":[{"id":7,"type":"student","title":"Awa Koné","subtitle":"6e A"}]})"});
        QNetworkAccessManager network;
        ApiClient api(settings, server.apiBase(), &network);
        // The debounce follows the test's clock.
        ManualClock& clock = ManualClock::install(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
        SearchModel model(api);

        // One letter, or two spaces, send nothing and clear the results.
        model.setQuery("a");
        QVERIFY(!model.isSearching());
        model.setQuery("  ");
        QVERIFY(!model.isSearching());
        // A short query shows no empty-result text either.
        QVERIFY(model.emptyText().isEmpty());

        // Each keystroke restarts the wait: only the last query is sent.
        model.setQuery(" a");
        QVERIFY(!model.isSearching()); // " a" trimmed is one letter
        model.setQuery(" aw");
        // Two letters after trimming start the wait, and isSearching is already true while the
        // debounce runs.
        QVERIFY(model.isSearching());
        clock.advanceMs(SearchModel::debounceMs - 1);
        model.setQuery(" awa");
        // Each advance stops 1 ms short, and the third keystroke restarted the wait, so the
        // request fires only on the final 1 ms.
        clock.advanceMs(SearchModel::debounceMs - 1);
        QVERIFY(server.receivedFor("/api/v1/search").isEmpty()); // still waiting for the typing to stop
        clock.advanceMs(1);
        QTRY_VERIFY(!model.isSearching());
        const auto sent = server.receivedFor("/api/v1/search");
        QCOMPARE(sent.size(), 1);
        // The query is sent untrimmed, leading space included.
        QCOMPARE(QString::fromStdString(sent.first().params.find("q")->second), QStringLiteral(" awa"));
        QCOMPARE(model.results().size(), 1);
        QCOMPARE(model.results().first().title, QStringLiteral("Awa Koné"));
        QCOMPARE(model.results().first().id, QStringLiteral("7"));
        QVERIFY(model.error().isEmpty());

        // A short query afterwards clears everything without a request.
        model.setQuery("x");
        QVERIFY(model.results().isEmpty());
        // Advancing twice the delay shows that no pending search was left to fire.
        clock.advanceMs(SearchModel::debounceMs * 2);
        QCoreApplication::processEvents();
        QCOMPARE(server.receivedFor("/api/v1/search").size(), 1);
    }

    void searchAnswersAndFailures()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        ScriptedServer server;
        QNetworkAccessManager network;
        ApiClient api(settings, server.apiBase(), &network);
        // No manual clock is installed here, so the debounce runs on real time, which the QTRY
        // macros wait out.
        SearchModel model(api);

        // A body that uses data instead of results is read as well.
        server.answer("GET", "/api/v1/search", {200, R"({"data":[{"id":"r1","type":"receipt","title":"Reçu 12"}]})"});
        model.setQuery("reçu & co");
        QTRY_VERIFY(!model.isSearching());
        QCOMPARE(model.results().size(), 1);
        // The & and the accented letter arrive decoded in the q parameter, so the query was
        // encoded as one value.
        QCOMPARE(QString::fromStdString(server.last().params.find("q")->second), QStringLiteral("reçu & co"));

        server.answer("GET", "/api/v1/search", {200, R"({"results":[]})"});
        model.setQuery("zz");
        QTRY_VERIFY(!model.isSearching());
        // The empty text quotes the query that found nothing.
        QCOMPARE(model.emptyText(), QStringLiteral("Aucun résultat trouvé pour \"zz\""));

        server.answer("GET", "/api/v1/search", {500, R"({"message":"Index indisponible"})"});
        model.setQuery("zzz");
        QTRY_VERIFY(!model.isSearching());
        // A failure shows the server's message field and clears both the results and the empty
        // text.
        QCOMPARE(model.error(), QStringLiteral("Index indisponible"));
        QVERIFY(model.results().isEmpty());
        QVERIFY(model.emptyText().isEmpty());
    }
};

// No widgets are built here, so the tests need no GUI application.
QTEST_GUILESS_MAIN(WorkspaceModelsTest)
#include "tst_workspace_models.moc"
