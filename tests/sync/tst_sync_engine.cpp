// The sync engine against a scripted loopback service: outbox, push, pull merge, revocation,
// receipt book, connectivity and the record-and-queue helper.
#include "support/SyncHarness.h"
#include "sync/Connectivity.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/status/SyncStateLine.h"
#include "sync/PullMerge.h"
#include "support/ScriptedServer.h"
#include "sync/SnapshotView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <atomic>
#include <thread>

namespace {
// Paths the scripted server is keyed on: answers are registered per method and path, and the
// request counts asserted below are read back per path, so these must match the requests the sync
// service makes under the harness's API base.
const std::string kPush = "/api/v1/desktop/sync/push";
const std::string kPull = "/api/v1/desktop/sync/pull";
const std::string kBook = "/api/v1/desktop/finance/receipt-book/allocate";

// Serialises a JSON value as compact text with no whitespace; arrays are written as arrays, and
// anything else goes through toObject, so a scalar value comes out as an empty object.
std::string json(const QJsonValue& value)
{
    // Arrays are checked first because QJsonDocument holds either an array or an object, and
    // toObject on an array would give an empty object.
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

// Builds a 200 answer whose body is the compact JSON; other call sites give the status and body by
// hand, and some add a third member for a plain-text content type.
ScriptedServer::Answer ok(const QJsonValue& value)
{
    return {200, json(value)};
}

// Pull answer whose data object holds no sets, so a pull merges nothing; init scripts it as the
// default so tests that only care about the push still complete a full cycle.
const QJsonObject kEmptyPull{{"data", QJsonObject{}}};

// Fills malformedAnswers_data with the raw answer, a part of the expected error message, and the
// class and student counts expected afterwards. The counts show that sets are merged in order and
// that earlier sets are kept: a bad students set after a valid classes set leaves one class and no
// student.
void addMalformedRows()
{
    // A valid one-row classes set, put before the faulty part in most rows, so the failure lands
    // in a later set and the kept class proves the earlier set was committed.
    const QString cls = R"("classes":[{"id":"c1","name":"6e","school_year":"y","revision_id":1}])";
    // 70000 characters, long enough for the merge to refuse it as too long rather than store it.
    const QString longName = QString(70000, QChar('a'));
    // A top-level array instead of an object fails before any set, so nothing is kept.
    QTest::newRow("answer is a list") << "[1,2]"
                                      << "objet attendu" << 0 << 0;
    QTest::newRow("data is not an object") << R"({"data":[1]})"
                                           << "« data » n'est pas un objet" << 0 << 0;
    // The students member is an object rather than a list, after a good classes set, so one class
    // is kept and no pupil.
    QTest::newRow("set is not a list") << "{\"data\":{" + cls + R"(,"students":{"id":"s"}}})"
                                       << "« students » n'est pas une liste" << 1 << 0;
    QTest::newRow("element is not an object") << "{\"data\":{" + cls + R"(,"students":[7]}})"
                                              << "élément 1 de « students » : objet attendu" << 1 << 0;
    // A name member given as a nested object must be refused as not a simple value rather than
    // stored as serialised text.
    QTest::newRow("name is an object")
        << "{\"data\":{" + cls + R"(,"students":[{"id":"s","first_name":{"a":1},"last_name":"x","revision_id":1}]}})"
        << "« first_name » : valeur simple attendue" << 1 << 0;
    // The fault sits in a third set, balances, so classes and students are both kept, giving the
    // expected counts 1 and 1.
    QTest::newRow("balance is not a number")
        << "{\"data\":{" + cls +
               R"(,"students":[{"id":"s","first_name":"a","last_name":"x","revision_id":1}],)"
               R"("balances":[{"student_id":"s","balance":"beaucoup"}]}})"
        << "« balance » : nombre attendu" << 1 << 1;
    // last_name is left out, so the failure comes from the database's own NOT NULL check and its
    // message reaches the result unchanged.
    QTest::newRow("missing NOT NULL member")
        << "{\"data\":{" + cls + R"(,"students":[{"id":"s","first_name":"a","revision_id":1}]}})"
        << "NOT NULL constraint failed: students.last_name" << 1 << 0;
    // A row without id is refused by the merge itself with its own message, before any database
    // statement.
    QTest::newRow("missing key") << "{\"data\":{" + cls + R"(,"students":[{"first_name":"a","last_name":"b"}]}})"
                                 << "« id » : identifiant manquant" << 1 << 0;
    QTest::newRow("very long string") << "{\"data\":{" + cls + R"(,"students":[{"id":"s","first_name":")" + longName +
                                             R"(","last_name":"x","revision_id":1}]}})"
                                      << "texte trop long" << 1 << 0;
    // The expected message part is empty, which every message contains, so this row only checks
    // that a non-JSON answer fails with some non-empty message and writes nothing.
    QTest::newRow("not JSON at all") << "<html>oops</html>"
                                     << "" << 0 << 0;
}
} // namespace

// Fixed last-sync instant in UTC; the expected text is built from its local-time HH:mm rendering
// so the "Synchronisé à" row holds in whatever time zone the test runs.
const QDateTime kLastSync = QDateTime(QDate(2026, 12, 15), QTime(14, 32), QTimeZone::utc());
const QString kLastSyncLocal = kLastSync.toLocalTime().toString(QStringLiteral("HH:mm"));

class SyncEngineTest final : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup for every test; the server is made first because
    // the harness needs its API base, and cleanup resets the harness before the server.
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<SyncHarness> m_h;

    // Adds class c1 and one pupil in it. The class insert uses INSERT OR IGNORE so seeding a
    // second pupil does not fail on the existing c1, while the pupil insert is plain, so reusing
    // an id fails. localOnly fills is_local_only; 1 marks a pupil created on the workstation,
    // which the re-key tests need.
    void seedPupil(const QString& id, int localOnly = 0)
    {
        m_h->exec("INSERT OR IGNORE INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')");
        m_h->exec("INSERT INTO students (id, first_name, last_name, class_id, is_local_only) VALUES ($1, 'Awa', "
                  "'Diallo', 'c1', $2)",
                  {id, localOnly});
    }
    // Queues through SyncService::queueMutation rather than Outbox::insert, so it goes through the
    // service's logging and, when the network is online, starts a sync by itself. A null QVariant
    // becomes an absent entity id, sent as JSON null. The payload is always {"k":"v"}. On failure
    // it warns and returns an empty string, which callers can test with isEmpty.
    QString queue(const QString& type, const QVariant& entityId, const QString& action)
    {
        auto id = m_h->sync().queueMutation(type, entityId.isNull() ? std::nullopt : std::optional(entityId.toString()),
                                            action, QJsonObject{{"k", "v"}});
        if (!id)
            qWarning() << id.error().message;
        return id.value_or(QString());
    }

private Q_SLOTS:
    // Each test gets a fresh scripted server and harness. The default push answer acknowledges
    // with an empty mutation_results and the default pull merges nothing; tests override either
    // answer before syncing and switch the network online themselves.
    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        m_server->answer("POST", kPush, ok(QJsonObject{{"mutation_results", QJsonObject{}}}));
        m_server->answer("GET", kPull, ok(kEmptyPull));
        // The harness talks to the scripted server's base URL.
        m_h = std::make_unique<SyncHarness>(m_server->apiBase(), false);
        // Stores the sign-in state so sync cycles are authenticated;
        // notAttemptedWithoutTokenOrNetwork clears the token again to test the unauthenticated
        // path.
        m_h->signIn();
    }
    // Resets in reverse order of creation so the harness is gone before the server it talks to.
    void cleanup()
    {
        m_h.reset();
        m_server.reset();
    }

    // The row behind each acknowledged entry follows it; a newer pending entry or a refusal holds it back.
    void localRowsFollowTheirEntry_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("newerPending");
        QTest::addColumn<QString>("markRow");
        QTest::addColumn<QString>("paymentRow");
        QTest::newRow("acknowledged") << false << false << "1" << "SYNCED";
        QTest::newRow("refused") << true << false << "0" << "PENDING";
        QTest::newRow("changed again since") << false << true << "0" << "PENDING";
    }
    // Records three entries, two attendance marks and one payment for pupil p1, takes the pending
    // list as the push would, then acknowledges it and checks how the local rows, the outbox
    // statuses and the sync mark follow.
    void localRowsFollowTheirEntry()
    {
        QFETCH(bool, refused);
        QFETCH(bool, newerPending);
        QFETCH(QString, markRow);
        QFETCH(QString, paymentRow);
        seedPupil("p1");
        // Two rows for the same pupil and date: a whole-day one ('journee') and one for slot '12'.
        // The day entry below has no creneau_id and the period entry gives 12 as a number against
        // the row's text '12'; both rows are expected to follow together, so acknowledgement must
        // match both forms.
        m_h->exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES "
                  "('a1', 'p1', 'c1', 'journee', '2026-03-02', 'absent'), "
                  "('a2', 'p1', 'c1', '12', '2026-03-02', 'retard')");
        m_h->exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES "
                  "(41, 'p1', 5000, 'ESPECES')");
        // Inserts straight through Outbox::insert, bypassing the sync service, so no sync starts;
        // returns the client mutation id, or an empty string if the insert failed.
        auto record = [&](const QString& type, const QString& action, const QJsonObject& payload) {
            auto stored = Outbox::insert(m_h->db(), MutationRequest{type, QString("p1"), action, payload});
            return stored.value_or(QString());
        };
        QList<OfflineMutation> batch;
        const QString day = record("attendance", "MARK_ATTENDANCE",
                                   QJsonObject{{"date", "2026-03-02"}, {"classe_id", "c1"}, {"statut", "absent"}});
        const QString period = record("attendance", "MARK_ATTENDANCE",
                                      QJsonObject{{"date", "2026-03-02"}, {"statut", "retard"}, {"creneau_id", 12}});
        const QString pay = record("payment", "CREATE_PAYMENT", QJsonObject{{"receipt_number", 41}, {"amount", 5000}});
        // The sent list is taken before any newer entries are added, so acknowledge sees exactly
        // the three entries a push would have carried.
        auto sent = Outbox::pending(m_h->db());
        QVERIFY(sent);
        // With newer pending entries for the same rows, an acknowledged older entry must not mark
        // its row synced: the expected values for this row are 0 and PENDING.
        if (newerPending) {
            // Both rows changed again after the push left: the newer entries are still to go.
            record("attendance", "MARK_ATTENDANCE", QJsonObject{{"date", "2026-03-02"}, {"statut", "present"}});
            record("attendance", "MARK_ATTENDANCE",
                   QJsonObject{{"date", "2026-03-02"}, {"statut", "present"}, {"creneau_id", 12}});
            record("payment", "CREATE_PAYMENT", QJsonObject{{"receipt_number", 41}, {"amount", 5000}});
        }
        // Refusals are keyed by client mutation id; an id absent from the map counts as accepted.
        QHash<QString, Outbox::Refusal> refusals;
        if (refused) {
            for (const QString& id : {day, period, pay})
                refusals.insert(id, Outbox::Refusal{"Élève inconnu : p1."});
        }
        // Marks each sent entry SYNCED or FAILED according to the refusals and updates the local
        // rows behind them.
        QVERIFY(Outbox::acknowledge(m_h->db(), *sent, refusals));
        // ORDER BY id gives a1 then a2; both rows are expected to carry the same value.
        QCOMPARE(m_h->texts("SELECT is_synced FROM attendances ORDER BY id"), (QStringList{markRow, markRow}));
        QCOMPARE(m_h->texts("SELECT status FROM offline_payments"), QStringList{paymentRow});
        // Only the three sent entries are checked; the newer ones, when present, stay pending and
        // are not part of this assertion.
        QCOMPARE(m_h->texts("SELECT status FROM offline_mutations WHERE client_mutation_id IN ($1, $2, $3)",
                            {day, period, pay}),
                 (QStringList(3, refused ? "FAILED" : "SYNCED")));
        // Entity ids of refused attendance entries; p1 is listed only when its entries were
        // refused.
        const auto marked = LocalRows::refusedEntityIds(m_h->db(), "attendance");
        QVERIFY(marked);
        QCOMPARE(marked->contains("p1"), refused);
        // The refused flag decides the mark before the synced flag: refused gives the warning
        // sign, otherwise a synced row gives the check mark and an unsynced row the hourglass.
        QCOMPARE(LocalRows::syncMark(markRow == "1", marked->contains("p1")),
                 refused ? QString("⚠️") : (markRow == "1" ? QString("✅") : QString("⏳")));
    }

    // The newest entry of a row decides inside one batch too: a refused later change keeps the row unsynced.
    void aRefusedLaterChangeInTheSameBatchKeepsTheRowUnsynced()
    {
        // Two entries for the same row go in one batch; only the later one is refused.
        seedPupil("p1");
        m_h->exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES "
                  "('a1', 'p1', 'c1', 'journee', '2026-03-02', 'absent')");
        const QJsonObject payload{{"date", "2026-03-02"}, {"statut", "absent"}};
        QVERIFY(Outbox::insert(m_h->db(), MutationRequest{"attendance", QString("p1"), "MARK_ATTENDANCE", payload}));
        const QString later =
            *Outbox::insert(m_h->db(), MutationRequest{"attendance", QString("p1"), "MARK_ATTENDANCE", payload});
        // The refusal of the later entry keeps the row at 0 even though the earlier entry of the
        // same batch was accepted, so the newest entry decides.
        QVERIFY(Outbox::acknowledge(m_h->db(), *Outbox::pending(m_h->db()), {{later, Outbox::Refusal{"non"}}}));
        QCOMPARE(m_h->texts("SELECT is_synced FROM attendances"), QStringList{"0"});
    }

    // At most N rows and B bytes per request, in id order, each batch marked before the next leaves.
    void pushGoesInBoundedBatches_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("by rows") << 2 << 2 * 1024 * 1024 << QList<int>{2, 2, 1};
        QTest::newRow("by bytes") << 500 << 700 << QList<int>{3, 2};
        QTest::newRow("a row above the byte limit goes alone") << 500 << 10 << QList<int>{1, 1, 1, 1, 1};
    }
    // Five grade entries are queued while offline, then one sync must send them in the expected
    // batches, in creation order, and acknowledge all of them.
    void pushGoesInBoundedBatches()
    {
        QFETCH(int, rows);
        QFETCH(int, bytes);
        QFETCH(QList<int>, sizes);
        // The limits apply to the following pushes of this harness.
        m_h->sync().setPushLimits({rows, bytes});
        QStringList made;
        // The network is still offline, so queueing starts no sync; the ids are kept in creation
        // order for the order check.
        for (int i = 0; i < 5; ++i)
            made.append(queue("grade", QString("g-%1").arg(i), "UPDATE_GRADE"));
        m_h->network().setOnline(true);
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QList<int> seen;
        QStringList order;
        // Each push body is a JSON array of entries; batch sizes and client mutation ids are
        // collected across all pushes in the order they reached the server.
        for (const auto& push : m_server->receivedFor(kPush)) {
            const QJsonArray body = QJsonDocument::fromJson(QByteArray::fromStdString(push.body)).array();
            seen.append(int(body.size()));
            for (const QJsonValue& v : body)
                order.append(v.toObject().value("client_mutation_id").toString());
        }
        QCOMPARE(seen, sizes);
        QCOMPARE(order, made);
        // A single distinct status of SYNCED shows every batch was acknowledged, not only the
        // last.
        QCOMPARE(m_h->texts("SELECT DISTINCT status FROM offline_mutations"), QStringList{"SYNCED"});
    }

    // A failed batch ends the push "failed"; the batches before it stay acknowledged.
    void aFailedBatchKeepsTheEarlierOnes()
    {
        // A real httplib server instead of the scripted one, because the answer has to change
        // between requests: only the second push fails.
        httplib::Server server;
        // Atomic because the handler runs on the server's listening thread while the test thread
        // reads nothing but the outcome.
        std::atomic<int> pushes = 0;
        server.Post(kPush, [&](const httplib::Request&, httplib::Response& res) {
            // The second push answers 503 with a JSON message; that message is expected as the
            // sync result's message.
            if (++pushes == 2) {
                res.status = 503;
                res.set_content(R"({"message":"Service surchargé"})", "application/json");
                return;
            }
            res.set_content(R"({"mutation_results":{}})", "application/json");
        });
        server.Get(kPull, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"data":{}})", "application/json");
        });
        // Lets each connection carry one request only, so every batch is sent on a new connection.
        server.set_keep_alive_max_count(1);
        // Binds to a free loopback port first so the harness URL can be built before listening
        // starts on the worker thread.
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread thread([&] { server.listen_after_bind(); });
        // Waits until the server runs so the first push cannot reach a port that is not yet
        // served.
        while (!server.is_running())
            std::this_thread::yield();
        {
            // Inner scope so this harness is destroyed before the server is stopped and its thread
            // joined.
            SyncHarness h(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port), true);
            h.signIn();
            // Two entries per batch split the five into 2, 2 and 1: the first batch is
            // acknowledged, the second fails, and the third is never sent, giving SYNCED, SYNCED
            // and three PENDING.
            h.sync().setPushLimits({2, 2 * 1024 * 1024});
            for (int i = 0; i < 5; ++i)
                QVERIFY(Outbox::insert(h.db(), MutationRequest{"grade", QString("g-%1").arg(i), "UPDATE_GRADE", {}}));
            const SyncResult result = h.syncOnce();
            QCOMPARE(result.statusText(), QString("failed"));
            QCOMPARE(result.message, QString("Service surchargé"));
            QCOMPARE(h.texts("SELECT status FROM offline_mutations ORDER BY id"),
                     (QStringList{"SYNCED", "SYNCED", "PENDING", "PENDING", "PENDING"}));
            // The push counter is now past 2, so the retry sends the three remaining entries in
            // batches of 2 and 1, both acknowledged.
            QCOMPARE(h.syncOnce().statusText(), QString("synced"));
            QCOMPARE(h.texts("SELECT DISTINCT status FROM offline_mutations"), QStringList{"SYNCED"});
        }
        // stop makes listen_after_bind return, so the join after it does not block.
        server.stop();
        thread.join();
    }

    // A re-key that meets a pupil the workstation already holds merges the local copy into it, and
    // the push stays acknowledged instead of failing for ever.
    void rekeyOntoAnExistingPupilMergesTheDuplicate()
    {
        // local-1 is a workstation-only pupil and 900 one already held from the server; each has
        // an attendance on the same day and slot, and each has a balance.
        seedPupil("local-1", 1);
        seedPupil("900");
        m_h->exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES "
                  "('mine', 'local-1', 'c1', 'journee', '2026-03-02', 'absent'), "
                  "('theirs', '900', 'c1', 'journee', '2026-03-02', 'present')");
        m_h->exec("INSERT INTO student_balances (student_id, balance) VALUES ('local-1', -100), ('900', -5000)");
        // The push answer reports the CREATE_STUDENT entry applied with server id 900, which is
        // the id of the pupil already present.
        const QString cmid = queue("student", "local-1", "CREATE_STUDENT");
        m_server->answer("POST", kPush,
                         ok(QJsonObject{{"mutation_results",
                                         QJsonObject{{cmid, QJsonObject{{"status", "applied"}, {"server_eleve_id", 900}}}}}}));
        m_h->network().setOnline(true);
        // The cycle ends synced and the entry SYNCED, rather than failing on the existing id at
        // every retry.
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(m_h->texts("SELECT status FROM offline_mutations"), QStringList{"SYNCED"});
        // The local copy is gone: only pupil 900 remains.
        QCOMPARE(m_h->texts("SELECT id FROM students ORDER BY id"), QStringList{"900"});
        // Of the two marks for the same day and slot, only the local one remains, now pointing at
        // 900.
        QCOMPARE(m_h->texts("SELECT id || ':' || student_id FROM attendances"), QStringList{"mine:900"});
        // The replacement is recorded in sync_metadata under the key derived from the local id,
        // holding the server id.
        QCOMPARE(m_h->texts("SELECT value FROM sync_metadata WHERE key = $1", {LocalRows::replacedPupilKey("local-1")}),
                 QStringList{"900"});
        // foreign_key_check returns no row when nothing dangles, so the scalar read is null.
        QCOMPARE(m_h->scalar("PRAGMA foreign_key_check").isNull(), true);
    }

    // The frame's one line: refused rows first, then the network, then what waits, then the last sync.
    void syncStateLine_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("oldestMinutesAgo");
        QTest::addColumn<bool>("everSynced");
        QTest::addColumn<QString>("text");
        QTest::newRow("synced") << true << 0 << 0 << 0 << true << "Synchronisé à " + kLastSyncLocal;
        QTest::newRow("never") << true << 0 << 0 << 0 << false << "Pas encore synchronisé";
        QTest::newRow("waiting") << true << 0 << 3 << 125 << true
                                 << "3 modifications en attente (la plus ancienne depuis 2 h)";
        QTest::newRow("one waiting") << true << 0 << 1 << 12 << true << "1 modification en attente (depuis 12 min)";
        QTest::newRow("offline") << false << 0 << 3 << 125 << true << "Hors ligne — données locales";
        QTest::newRow("refused, even offline") << false << 2 << 3 << 125 << true
                                               << "2 modifications refusées — voir le diagnostic";
        QTest::newRow("one refused") << true << 1 << 0 << 0 << true << "1 modification refusée — voir le diagnostic";
    }
    void syncStateLine()
    {
        QFETCH(bool, online);
        QFETCH(int, refused);
        QFETCH(int, pending);
        QFETCH(int, oldestMinutesAgo);
        QFETCH(bool, everSynced);
        QFETCH(QString, text);
        // now is fixed so ages are exact; the oldest pending time is now minus oldestMinutesAgo
        // minutes, so 125 gives a time 125 minutes back.
        const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(14, 40), QTimeZone::utc());
        // An invalid QDateTime stands for never synced and gives the "Pas encore synchronisé"
        // text.
        const auto state = SyncStateLine::stateFor(online, false, refused, pending, now.addSecs(-60 * oldestMinutesAgo),
                                                   everSynced ? kLastSync : QDateTime(), now);
        QCOMPARE(state.text, text);
        // The Refused kind is set exactly in the rows with at least one refused entry.
        QCOMPARE(state.kind == SyncStateLine::Kind::Refused, refused > 0);
    }

    // Checks that a change queued offline only waits, then goes in one push with one pull when the
    // network returns, and that a change queued while online starts its own sync.
    void queuedOfflineThenOnePushOnReconnection()
    {
        LogCapture log;
        // Connectivity watches the harness network and triggers the sync service; it starts
        // offline here because init leaves the network off.
        Connectivity connectivity(m_h->sync(), &m_h->network());
        connectivity.start();
        QVERIFY(!connectivity.isOnline());

        const QString id = queue("grade", "g-1", "UPDATE_GRADE");
        QVERIFY(!id.isEmpty());
        QCOMPARE(m_h->texts("SELECT status FROM offline_mutations"), QStringList{"PENDING"});
        QVERIFY(log.contains("[Outbox] Mise en file d'attente de la mutation : UPDATE_GRADE sur grade"));
        // Offline, a sync cycle returns "offline" and sends no request at all, as the empty
        // request list confirms.
        QCOMPARE(m_h->syncOnce().statusText(), QString("offline"));
        QVERIFY(log.contains("[Sync] Réseau indisponible. Synchronisation reportée."));
        QVERIFY(m_server->received().isEmpty());

        // Spies are set before the network comes back so the signals of the reconnection sync are
        // not missed.
        QSignalSpy finished(&m_h->sync(), &SyncService::syncFinished);
        QSignalSpy onlineChanged(&connectivity, &Connectivity::onlineChanged);
        // Coming online changes the connectivity state once and starts a sync that pushes the one
        // entry and pulls once.
        m_h->network().setOnline(true);
        QVERIFY(connectivity.isOnline());
        QCOMPARE(onlineChanged.count(), 1);
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_server->receivedFor(kPush).size(), 1);
        QCOMPARE(m_server->receivedFor(kPull).size(), 1);
        QCOMPARE(m_h->texts("SELECT status FROM offline_mutations"), QStringList{"SYNCED"});
        QVERIFY(log.contains("Réseau rétabli ! Déclenchement de la synchronisation..."));

        // A change queued while online starts its own sync.
        queue("grade", "g-2", "UPDATE_GRADE");
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_server->receivedFor(kPush).size(), 2);
        // The second push body is read to check it carries only the new entry.
        const QJsonArray second =
            QJsonDocument::fromJson(QByteArray::fromStdString(m_server->receivedFor(kPush).last().body)).array();
        QCOMPARE(second.size(), 1); // the SYNCED row is never sent again
    }

    void twoTriggersShareOneCycle_data()
    {
        // Columns: the pull status to script and the expected outcome, with failures written as
        // "failed:" plus the message.
        QTest::addColumn<int>("pullStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both callers get synced") << 200 << "synced";
        QTest::newRow("both callers get the same failure") << 500 << "failed:Service en panne";
    }
    // A sync already running is joined by two more triggers; all three get the same outcome, with
    // one push and one pull in total.
    void twoTriggersShareOneCycle()
    {
        QFETCH(int, pullStatus);
        QFETCH(QString, expected);
        // Only the failing row overrides the default pull answer; the message in the body becomes
        // the failure message.
        if (pullStatus != 200)
            m_server->answer("GET", kPull, {pullStatus, R"({"message":"Service en panne"})"});
        m_h->network().setOnline(true);
        queue("grade", "g-1", "UPDATE_GRADE"); // starts a sync by itself
        // isSyncing is already true right after queueing, so the cycle started by queueing is
        // running when the two triggers arrive.
        QVERIFY(m_h->sync().isSyncing());
        // Both triggers are taken while that cycle runs, so they receive its result instead of
        // starting cycles of their own.
        auto first = m_h->sync().triggerSync();
        auto second = m_h->sync().triggerSync();
        const SyncResult a = QCoro::waitFor(std::move(first));
        const SyncResult b = QCoro::waitFor(std::move(second));
        // Equal results, including the same failure message in the failing row.
        QCOMPARE(a, b);
        // Folds status and message into one string so both rows compare against a single column.
        const QString got = a.status == SyncResult::Status::Failed ? "failed:" + a.message : a.statusText();
        QCOMPARE(got, expected);
        QCOMPARE(m_server->receivedFor(kPush).size(), 1);
        QCOMPARE(m_server->receivedFor(kPull).size(), 1);
    }

    // With the network online, an empty token and a removed token both give "unauthenticated", and
    // no request reaches the server.
    void notAttemptedWithoutTokenOrNetwork()
    {
        m_h->network().setOnline(true);
        m_h->settings().setValue(SyncService::tokenKey(), QString());
        QCOMPARE(m_h->syncOnce().statusText(), QString("unauthenticated"));
        m_h->settings().remove(SyncService::tokenKey());
        QCOMPARE(m_h->syncOnce().statusText(), QString("unauthenticated"));
        QVERIFY(m_server->received().isEmpty());
    }

    // Checks the JSON sent for each entry and that entries go in id order whatever their
    // created_at values.
    void pushWireFormatAndOrder()
    {
        LogCapture log;
        // Three entries; the cash movement has no entity id, so its entity_id is sent as null.
        const QString a = queue("attendance", "att-1", "MARK_ATTENDANCE");
        const QString b = queue("cash_movement", QVariant(), "CREATE_CASH_MOVEMENT");
        const QString c = queue("grade", "g-9", "UPDATE_GRADE");
        // The wall clock can be set back (a row made later stamped earlier): the order is the ids' alone.
        m_h->exec(
            "UPDATE offline_mutations SET created_at = '2026-01-01 10:00:00' WHERE client_mutation_id IN ($1, $2)",
            {a, b});
        // c is stamped an hour before a and b although it was queued last; it must still be sent
        // third.
        m_h->exec("UPDATE offline_mutations SET created_at = '2026-01-01 09:00:00' WHERE client_mutation_id = $1", {c});
        m_h->network().setOnline(true);
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));

        // All three entries fit in one request under the default limits.
        const auto pushes = m_server->receivedFor(kPush);
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().header("Content-Type"), QByteArray("application/json"));
        const QJsonArray body = QJsonDocument::fromJson(QByteArray::fromStdString(pushes.first().body)).array();
        QCOMPARE(body.size(), 3);
        QStringList order;
        for (const QJsonValue& v : body)
            order.append(v.toObject().value("client_mutation_id").toString());
        QCOMPARE(order, (QStringList{a, b, c}));
        const QJsonObject first = body.at(0).toObject();
        // QJsonObject keys come back sorted, so this lists exactly the eight members each entry
        // carries.
        QCOMPARE(first.keys(), (QStringList{"action", "client_mutation_id", "created_at", "entity_id", "entity_type",
                                            "id", "payload", "status"}));
        // The numeric outbox id travels next to the client mutation id.
        QVERIFY(first.value("id").isDouble());
        // The payload is sent as a string holding the serialised object, not as a nested JSON
        // object.
        QCOMPARE(first.value("payload"), QJsonValue(QString(R"({"k":"v"})")));
        // created_at is sent as stored, in the same text form the test wrote.
        QCOMPARE(first.value("created_at").toString(), QString("2026-01-01 10:00:00"));
        QCOMPARE(first.value("status").toString(), QString("PENDING"));
        QCOMPARE(first.value("entity_type").toString(), QString("attendance"));
        QCOMPARE(body.at(2).toObject().value("created_at").toString(), QString("2026-01-01 09:00:00"));
        QVERIFY(body.at(1).toObject().value("entity_id").isNull());
        // Client mutation ids are random UUIDs.
        QVERIFY(QUuid::fromString(a).version() == QUuid::Random);

        // mutation_results was empty: every sent row is SYNCED all the same.
        QCOMPARE(m_h->texts("SELECT DISTINCT status FROM offline_mutations"), QStringList{"SYNCED"});
        QVERIFY(log.contains("[Sync] Début du Push (Envoi des modifications locales)..."));
        QVERIFY(log.contains("[Sync] 3 modification(s) à envoyer à Laravel..."));
        QVERIFY(log.contains("[Sync] Laravel a accusé réception et validé l'idempotence."));
        QVERIFY(log.contains("[Sync] Push terminé avec succès."));
        QVERIFY(log.contains("[Sync] Pull terminé. Base locale à jour."));

        // Nothing pending: no push request at all.
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        // The second cycle found nothing pending and made no push request.
        QCOMPARE(m_server->receivedFor(kPush).size(), 1);
        QVERIFY(log.contains("[Sync] Aucune modification en attente."));
    }

    // A failed push leaves the entry pending, skips the pull, and the next cycle resends the same
    // body.
    void failedPushKeepsEverythingPending()
    {
        LogCapture log;
        queue("grade", "g-1", "UPDATE_GRADE");
        // A 502 with a plain-text body; the failure message is then "HTTP Error 502", built from
        // the status code.
        m_server->answer("POST", kPush, {502, "Bad gateway", "text/plain"});
        m_h->network().setOnline(true);
        const SyncResult result = m_h->syncOnce();
        QCOMPARE(result, SyncResult::failed("HTTP Error 502"));
        QCOMPARE(m_h->texts("SELECT status FROM offline_mutations"), QStringList{"PENDING"});
        QCOMPARE(m_server->receivedFor(kPull).size(), 0); // no pull after a failed push
        // The failure line is accepted with or without an "[error]" prefix.
        QVERIFY(log.contains("[error] [Sync] Échec du push : HTTP Error 502") ||
                log.contains("[Sync] Échec du push : HTTP Error 502"));
        // Searched in the joined log text, so the match does not depend on how lines are split.
        QVERIFY(log.lines().join('\n').contains("[Sync] Erreur lors de la synchronisation globale : HTTP Error 502"));

        // The next sync resends the same row.
        m_server->answer("POST", kPush, ok(QJsonObject{}));
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        QCOMPARE(m_server->receivedFor(kPush).size(), 2);
        // Both pushes carry byte-identical bodies: the same entry with the same id and still
        // PENDING status.
        QCOMPARE(m_server->receivedFor(kPush).at(0).body, m_server->receivedFor(kPush).at(1).body);
    }

    // Columns: the message of a 403 push answer and whether it is treated as a revocation; only
    // "Terminal révoqué" purges, another 403 is a plain failure.
    void revocationOnPush_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("403 Terminal révoqué: purge and restart") << "Terminal révoqué" << true;
        QTest::newRow("403 other message: plain failure, nothing purged") << "Accès refusé" << false;
    }
    // Seeds one row in each of the five sensitive tables (outbox, payments, cash movements, cash
    // closures, pre-registration drafts) and a device id, then lets the push get a 403.
    void revocationOnPush()
    {
        QFETCH(QString, message);
        QFETCH(bool, revoked);
        seedPupil("s1");
        m_h->exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 's1', 5000, "
                  "'especes')");
        m_h->exec("INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES ('m1', 'depot', 100, 'x')");
        m_h->exec("INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart) VALUES "
                  "('k1', '2026-01-01', 1, 1, 0)");
        m_h->exec("INSERT INTO preinscription_drafts (id, payload) VALUES ('d1', '{}')");
        queue("payment", "1", "CREATE_PAYMENT");
        // The device id must survive a revocation purge while the token and user are removed.
        m_h->settings().setValue("orsel_device_id", "device-1");
        m_server->answer("POST", kPush, {403, json(QJsonObject{{"message", message}})});
        QSignalSpy restart(&m_h->sync(), &SyncService::interfaceRestartRequested);
        m_h->network().setOnline(true);
        // The log capture starts here so only lines of this cycle are searched.
        LogCapture log;
        const SyncResult result = m_h->syncOnce();

        // Row counts of the five sensitive tables in a fixed order, compared as one list.
        const QStringList counts = {
            m_h->scalar("SELECT COUNT(*) FROM offline_mutations").toString(),
            m_h->scalar("SELECT COUNT(*) FROM offline_payments").toString(),
            m_h->scalar("SELECT COUNT(*) FROM offline_cash_movements").toString(),
            m_h->scalar("SELECT COUNT(*) FROM offline_cash_closures").toString(),
            m_h->scalar("SELECT COUNT(*) FROM preinscription_drafts").toString(),
        };
        // Revoked: all five tables emptied, one restart request, sign-in settings removed, the
        // device id kept, the cycle abandoned before the pull, and pupils kept as reference data.
        if (revoked) {
            QCOMPARE(counts, QStringList(5, "0"));
            QCOMPARE(restart.count(), 1);
            QVERIFY(!m_h->settings().contains(SyncService::tokenKey()));
            QVERIFY(!m_h->settings().contains(SyncService::userKey()));
            QCOMPARE(m_h->settings().text("orsel_device_id"), QString("device-1"));
            QCOMPARE(result.status, SyncResult::Status::Unauthenticated);
            QCOMPARE(m_server->receivedFor(kPull).size(), 0); // the cycle is abandoned
            QVERIFY(log.lines().join('\n').contains("[Sync] Terminal révoqué — purge des données sensibles locales."));
            QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM students").toInt(), 1); // reference data stays
        } else {
            // Not revoked: every row stays, no restart, the failure carries the server message and
            // the token is kept.
            QCOMPARE(counts, QStringList(5, "1"));
            QCOMPARE(restart.count(), 0);
            QCOMPARE(result, SyncResult::failed(message));
            QVERIFY(m_h->settings().contains(SyncService::tokenKey()));
        }
    }

    // The revoked flag may sit at the top of the pull answer or inside data; each row also carries
    // a classes set to show it is not merged.
    void revocationInPullAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("top level") << R"({"terminal_status":"revoked","data":{"classes":[{"id":"c9","name":"X",)"
                                      R"("school_year":"y","revision_id":1}]}})";
        QTest::newRow("inside data") << R"({"data":{"terminal_status":"revoked","classes":[{"id":"c9","name":"X",)"
                                        R"("school_year":"y","revision_id":1}]}})";
    }
    // The queued entry is pushed with the default answer, then the pull reports the terminal
    // revoked.
    void revocationInPullAnswer()
    {
        QFETCH(QString, answer);
        queue("grade", "g-1", "UPDATE_GRADE");
        m_server->answer("GET", kPull, {200, answer.toStdString()});
        QSignalSpy restart(&m_h->sync(), &SyncService::interfaceRestartRequested);
        m_h->network().setOnline(true);
        const SyncResult result = m_h->syncOnce();
        QCOMPARE(result.status, SyncResult::Status::Unauthenticated);
        QCOMPARE(restart.count(), 1);
        // Zero rows shows the outbox is emptied entirely, including the entry just acknowledged.
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM offline_mutations").toInt(), 0);
        // Class c9 is absent, so the revocation is acted on before any set of that answer is
        // merged.
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM classes WHERE id = 'c9'").toInt(), 0); // nothing merged
        QVERIFY(!m_h->settings().contains(SyncService::tokenKey()));
    }

    void rekeyStudent_data()
    {
        // Columns: the server id returned for the CREATE_STUDENT entry and the id expected in the
        // students table; a number is stored as its text, 1234 as "1234".
        QTest::addColumn<QJsonValue>("serverId");
        QTest::addColumn<QString>("expectedId");
        QTest::newRow("number 1234 becomes text 1234") << QJsonValue(1234) << "1234";
        QTest::newRow("text identifier") << QJsonValue("srv-77") << "srv-77";
    }
    void rekeyStudent()
    {
        QFETCH(QJsonValue, serverId);
        QFETCH(QString, expectedId);
        // A local id in UUID form, standing for a pupil created on the workstation.
        const QString local = "8f0e2a4c-1d2b-4c3a-9e8f-0a1b2c3d4e5f";
        seedPupil(local, 1);
        m_h->exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES ('a1', $1, "
                  "'c1', 'journee', '2026-01-05', 'absent')",
                  {local});
        m_h->exec("INSERT INTO grades (id, student_id, subject, score, date) VALUES ('gr1', $1, 'Maths', 12, "
                  "'2026-01-05')",
                  {local});
        m_h->exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (7, $1, 1000, "
                  "'especes')",
                  {local});
        m_h->exec("INSERT INTO student_balances (student_id, balance) VALUES ($1, -25000)", {local});
        // A record outside the four listed tables must not block the re-keying.
        m_h->exec("INSERT INTO offline_signalements (id, student_id, type, description, date) VALUES ('sg1', $1, "
                  "'autre', 'x', '2026-01-05')",
                  {local});
        const QString cmid = queue("student", local, "CREATE_STUDENT");
        // The result holds only server_eleve_id, without a status member, and the re-key still
        // happens.
        m_server->answer(
            "POST", kPush,
            ok(QJsonObject{{"mutation_results", QJsonObject{{cmid, QJsonObject{{"server_eleve_id", serverId}}}}}}));
        m_h->network().setOnline(true);
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));

        // The pupil keeps its data under the new id with the local-only flag cleared.
        QCOMPARE(m_h->texts("SELECT id FROM students"), QStringList{expectedId});
        QCOMPARE(m_h->scalar("SELECT is_local_only FROM students").toInt(), 0);
        QCOMPARE(m_h->scalar("SELECT first_name FROM students").toString(), QString("Awa"));
        // Every table holding the pupil, including offline_signalements, now refers only to the
        // new id.
        for (const char* table :
             {"attendances", "grades", "offline_payments", "student_balances", "offline_signalements"}) {
            QCOMPARE(m_h->texts(QStringLiteral("SELECT DISTINCT student_id FROM %1").arg(table)),
                     QStringList{expectedId});
        }
        QCOMPARE(m_h->texts("SELECT status FROM offline_mutations"), QStringList{"SYNCED"});
    }

    // Re-keying a pupil onto its own id keeps the row and only clears the local-only flag.
    void rekeyToSameIdentifierOnlyClearsLocalFlag()
    {
        seedPupil("p-5", 1);
        QVERIFY(m_h->sync().reconcileStudentId("p-5", "p-5"));
        QCOMPARE(m_h->texts("SELECT id || ':' || is_local_only FROM students"), QStringList{"p-5:0"});
    }

    // Pulls one answer touching several sets and checks how each is merged against local rows.
    void pullMergeRules()
    {
        seedPupil("s1");
        // Unconfirmed local mark, and a confirmed one that the pull may overwrite.
        m_h->exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) VALUES "
                  "('local-0', 's1', 'c1', 'journee', '2026-02-02', 'absent', 0)");
        // keep-id is confirmed (is_synced 1); the pulled mark for its day and slot overwrites
        // status and revision while the row keeps its own id.
        m_h->exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) VALUES "
                  "('keep-id', 's1', 'c1', 'cr1', '2026-02-03', 'present', 1)");
        // s2 exists only locally; the pulled copy replaces its fields and clears the local-only
        // flag.
        m_h->exec("INSERT INTO students (id, first_name, last_name, is_local_only) VALUES ('s2', 'A', 'B', 1)");
        const QJsonObject data{
            {"students",
             QJsonArray{QJsonObject{{"id", "s2"}, {"first_name", "Ali"}, {"last_name", "Ba"}, {"revision_id", 3}}}},
            {"attendances",
             QJsonArray{
                 QJsonObject{{"student_id", "s1"}, {"date", "2026-02-02"}, {"statut", "present"}},
                 QJsonObject{{"student_id", "s1"},
                             {"date", "2026-02-03"},
                             {"creneau_id", "cr1"},
                             {"statut", "retard"},
                             {"revision_id", 4}},
                 QJsonObject{{"student_id", "s2"}, {"date", "2026-02-04"}, {"creneau_id", ""}, {"statut", "absent"}},
             }},
            {"edt_context", QJsonObject{{"annee_scolaire_id", "ay-2026"}}},
            {"preinscription_niveaux", QJsonArray{QJsonObject{{"id", 5}}, QJsonObject{{"id", "n2"}, {"nom", "6e"}}}},
            {"offline_records",
             QJsonArray{QJsonObject{{"id", "r1"},
                                    {"record_type", "cantine_pointage"},
                                    {"student_id", "s1"},
                                    {"payload", QJsonObject{{"date_repas", "2026-02-02"}, {"a_mange", true}}}},
                        QJsonObject{{"id", "r2"}, {"record_type", "transport_pointage"}, {"student_id", "s1"}}}},
            {"class_seating",
             QJsonArray{QJsonObject{{"class_id", "c1"}, {"student_id", "s1"}, {"row_num", 1}, {"col_num", 2}},
                        QJsonObject{{"class_id", "c1"}, {"student_id", "s1"}, {"row_num", 3}, {"col_num", 4}},
                        QJsonObject{{"class_id", "c1"}}}},
        };
        // server_time becomes the stored last_pull_at value.
        m_server->answer("GET", kPull, ok(QJsonObject{{"server_time", "2026-02-05T08:00:00Z"}, {"data", data}}));
        m_h->network().setOnline(true);
        LogCapture log;
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));

        QCOMPARE(m_h->texts("SELECT status || '/' || is_synced FROM attendances WHERE id = 'local-0'"),
                 QStringList{"absent/0"});
        QCOMPARE(m_h->texts("SELECT status || '/' || is_synced || '/' || server_revision_id FROM attendances "
                            "WHERE id = 'keep-id'"),
                 QStringList{"retard/1/4"});
        // An empty creneau_id is stored as 'journee', and a row without revision_id gets revision
        // 1.
        QCOMPARE(m_h->texts("SELECT creneau_id || '/' || server_revision_id FROM attendances WHERE student_id = 's2'"),
                 QStringList{"journee/1"});
        QCOMPARE(m_h->texts("SELECT first_name || '/' || is_local_only FROM students WHERE id = 's2'"),
                 QStringList{"Ali/0"});
        // A level with only an id gets the default label "Niveau" and revision 1; "nom" fills
        // libelle.
        QCOMPARE(
            m_h->texts("SELECT id || '/' || libelle || '/' || revision_id FROM preinscription_niveaux ORDER BY id"),
            (QStringList{"5/Niveau/1", "n2/6e/1"}));
        // The cantine record lands in its own table with a_mange 1 and an empty menu; only that
        // record is checked here.
        QCOMPARE(m_h->texts("SELECT id || '/' || a_mange || '/' || menu FROM offline_cantine_pointages"),
                 QStringList{"r1/1/"});
        // Of two placements for the same class and pupil, the later one wins under the combined id
        // c1-s1; the row without a pupil is not stored.
        QCOMPARE(m_h->texts("SELECT id || '/' || row_num || '/' || col_num FROM offline_class_seating"),
                 QStringList{"c1-s1/3/4"});
        QCOMPARE(m_h->scalar("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'").toString(),
                 QString("2026-02-05T08:00:00Z"));
        QCOMPARE(m_h->scalar("SELECT value FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'").toString(),
                 QString("ay-2026"));
        // Log counts are of rows received: three attendances although local-0 kept its value, and
        // three placements although one row was stored.
        QVERIFY(log.contains("[PULL] 3 présences synchronisées."));
        QVERIFY(log.contains("[PULL] 1 élèves synchronisés."));
        QVERIFY(log.contains("[PULL] 2 enregistrements vie scolaire synchronisés."));
        QVERIFY(log.contains("[PULL] 3 placements plan de classe synchronisés."));
        QVERIFY(log.contains("[Sync] Début du Pull (Récupération des nouveautés Laravel)..."));
    }

    // A balance for an unknown pupil fails on the foreign key; the sets before it and the balance
    // row before it are kept, the later schedules set is not merged and no metadata is written.
    void balanceForUnknownPupilFailsAfterEarlierSets()
    {
        const QJsonObject data{
            {"classes",
             QJsonArray{QJsonObject{{"id", "c7"}, {"name", "5e B"}, {"school_year", "2026"}, {"revision_id", 1}}}},
            {"students",
             QJsonArray{QJsonObject{
                 {"id", "s7"}, {"first_name", "Fatou"}, {"last_name", "Sow"}, {"class_id", "c7"}, {"revision_id", 1}}}},
            {"attendances",
             QJsonArray{QJsonObject{{"student_id", "s7"}, {"date", "2026-03-01"}, {"statut", "absent"}}}},
            {"employees", QJsonArray{QJsonObject{
                              {"id", "e1"}, {"first_name", "Moussa"}, {"last_name", "Kane"}, {"revision_id", 1}}}},
            {"balances", QJsonArray{QJsonObject{{"student_id", "s7"}, {"balance", -1000}},
                                    QJsonObject{{"student_id", "inconnu"}, {"balance", -5000}}}},
            {"schedules", QJsonArray{QJsonObject{{"id", "sc1"},
                                                 {"class_id", "c7"},
                                                 {"subject_name", "Maths"},
                                                 {"day_of_week", "lundi"},
                                                 {"start_time", "08:00"},
                                                 {"end_time", "09:00"},
                                                 {"revision_id", 1}}}},
        };
        m_server->answer("GET", kPull, ok(QJsonObject{{"server_time", "t1"}, {"data", data}}));
        m_h->network().setOnline(true);
        const SyncResult result = m_h->syncOnce();
        QCOMPARE(result.status, SyncResult::Status::Failed);
        QVERIFY2(result.message.contains("FOREIGN KEY"), qPrintable(result.message));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM classes").toInt(), 1);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM students").toInt(), 1);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM attendances").toInt(), 1);
        // Employees without a kind get 'personnel'.
        QCOMPARE(m_h->texts("SELECT kind FROM employees"), QStringList{"personnel"});
        // Only the balance of the known pupil s7 was written before the failing row.
        QCOMPARE(m_h->texts("SELECT balance FROM student_balances"), QStringList{"-1000"});
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM schedules").toInt(), 0);
        // No sync metadata at all, so last_pull_at is written only after a merge succeeds.
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM sync_metadata").toInt(), 0);
    }

    // An answer with server_time but no data member merges nothing and still counts as synced.
    void answerWithoutDataWritesNothing()
    {
        m_server->answer("GET", kPull, ok(QJsonObject{{"server_time", "2026-02-05T08:00:00Z"}}));
        m_h->network().setOnline(true);
        QCOMPARE(m_h->syncOnce().statusText(), QString("synced"));
        // Only the time of the sync itself, for the frame's sync line.
        QCOMPARE(m_h->texts("SELECT key FROM sync_metadata"), QStringList{"last_synced_at"});
    }

    // Columns: raw answer, expected message part, and the class and pupil counts expected to
    // remain; rows come from addMalformedRows.
    void malformedAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("messagePart");
        QTest::addColumn<int>("classesKept");
        QTest::addColumn<int>("studentsKept");
        addMalformedRows();
    }
    // Every malformed answer fails the cycle with a non-empty message, keeps only the sets merged
    // before the fault, and leaves the database file intact.
    void malformedAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, messagePart);
        QFETCH(int, classesKept);
        QFETCH(int, studentsKept);
        m_server->answer("GET", kPull, {200, answer.toStdString()});
        m_h->network().setOnline(true);
        const SyncResult result = m_h->syncOnce();
        QCOMPARE(result.status, SyncResult::Status::Failed);
        QVERIFY(!result.message.isEmpty());
        QVERIFY2(result.message.contains(messagePart), qPrintable(result.message));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM classes").toInt(), classesKept);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM students").toInt(), studentsKept);
        // integrity_check returns the single text "ok" when the file is sound.
        QCOMPARE(m_h->scalar("PRAGMA integrity_check").toString(), QString("ok"));
    }

    // Column: rows per merge batch; 100000 puts all ten pupils in one batch, 2 splits them into
    // five batches.
    void failedStatementKeepsWhatCameBefore_data()
    {
        QTest::addColumn<int>("batchRows");
        QTest::newRow("inside one batch") << 100000;
        QTest::newRow("across batches") << 2;
    }
    // Fails the sixth pupil insert on a worker connection and checks that the class and the first
    // five pupils remain in both batch sizes, so rows before the failing statement stay even
    // inside one batch.
    void failedStatementKeepsWhatCameBefore()
    {
        QFETCH(int, batchRows);
        QJsonArray students;
        for (int i = 0; i < 10; ++i)
            students.append(QJsonObject{
                {"id", QString("s%1").arg(i)}, {"first_name", "a"}, {"last_name", "b"}, {"revision_id", 1}});
        const QJsonObject data{
            {"classes",
             QJsonArray{QJsonObject{{"id", "c1"}, {"name", "6e"}, {"school_year", "y"}, {"revision_id", 1}}}},
            {"students", students}};
        // A separate worker connection runs the merge; reads through the harness then show only
        // what was committed.
        auto connection = m_h->db().openWorkerConnection();
        QVERIFY(connection);
        int studentStatements = 0;
        (*connection)->setFaultInjector([&](const QString& sql) -> std::optional<QString> {
            // Counts statements starting with the students insert and refuses the sixth, which is
            // pupil s5.
            if (sql.startsWith("INSERT INTO students") && ++studentStatements == 6)
                return QString("disque plein (simulé)");
            return std::nullopt;
        });
        PullMerge merge(**connection, PullMerge::Options{batchRows, 100000});
        // The server time "t" would be stored only on success, which the metadata count checks.
        auto merged = merge.merge(data, QJsonValue("t"));
        QVERIFY(!merged);
        QCOMPARE(merged.error().message, QString("disque plein (simulé)"));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM classes").toInt(), 1);
        QCOMPARE(m_h->texts("SELECT id FROM students ORDER BY id"), (QStringList{"s0", "s1", "s2", "s3", "s4"}));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM sync_metadata").toInt(), 0);
        // The connection is left clean: a new merge works.
        (*connection)->setFaultInjector({});
        QVERIFY(merge.merge(data, QJsonValue("t")));
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM students").toInt(), 10);
    }

    // Columns: network state, answer status and body, and whether a receipt book is stored. A book
    // needs start_number above 0 and an end_number; a service error or offline state stores
    // nothing.
    void allocateReceiptBook_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("book 96-100 stored")
            << true << 200 << R"({"data":{"start_number":96,"end_number":100,"signature":"sig"}})" << true;
        QTest::newRow("no start_number: nothing written") << true << 200 << R"({"data":{"end_number":100}})" << false;
        QTest::newRow("start_number 0") << true << 200
                                        << R"({"data":{"start_number":0,"end_number":9,"signature":"s"}})" << false;
        QTest::newRow("no end_number: nothing written")
            << true << 200 << R"({"data":{"start_number":5,"signature":"s"}})" << false;
        QTest::newRow("service error") << true << 500 << R"({"message":"panne"})" << false;
        QTest::newRow("offline: no request")
            << false << 200 << R"({"data":{"start_number":1,"end_number":2,"signature":"s"}})" << false;
    }
    void allocateReceiptBook()
    {
        QFETCH(bool, online);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        m_server->answer("POST", kBook, {status, answer.toStdString()});
        m_h->network().setOnline(online);
        LogCapture log;
        // allocateReceiptBook returns whether the book was stored.
        QCOMPARE(QCoro::waitFor(m_h->sync().allocateReceiptBook()), stored);
        if (stored) {
            // Four keys: start, end and signature from the answer, and the current number starting
            // at start_number, 96.
            QCOMPARE(
                m_h->texts("SELECT key || '=' || value FROM sync_metadata ORDER BY key"),
                (QStringList{"receipt_current=96", "receipt_end=100", "receipt_signature=sig", "receipt_start=96"}));
            QVERIFY(log.contains("[Finance] Carnet à souches alloué : 96 à 100"));
            // The allocation request carries an empty JSON object as body.
            QCOMPARE(m_server->last().body, std::string("{}"));
        } else {
            QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM sync_metadata").toInt(), 0);
        }
        // Online, exactly one request is made whatever the answer; offline, none.
        QCOMPARE(m_server->receivedFor(kBook).size(), online ? 1 : 0);
    }

    // Columns: the statement prefix to fail (empty for none) and the expected row counts in the
    // local table and the outbox.
    void recordChangeCommitsBothOrNeither_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("localRows");
        QTest::addColumn<int>("outboxRows");
        QTest::newRow("both stored") << "" << 1 << 1;
        QTest::newRow("outbox insert fails: local write undone") << "INSERT INTO offline_mutations" << 0 << 0;
        QTest::newRow("local write fails: no outbox entry") << "INSERT INTO offline_signalements" << 0 << 0;
    }
    // recordChange runs the local write and adds the outbox entry together: if either fails,
    // neither row remains.
    void recordChangeCommitsBothOrNeither()
    {
        QFETCH(QString, failing);
        QFETCH(int, localRows);
        QFETCH(int, outboxRows);
        seedPupil("s1");
        if (!failing.isEmpty()) {
            // The injector refuses any statement starting with the given prefix on the harness's
            // main connection.
            m_h->db().connection()->setFaultInjector([failing](const QString& sql) -> std::optional<QString> {
                if (sql.startsWith(failing))
                    return QString("écriture refusée (simulée)");
                return std::nullopt;
            });
        }
        auto recorded = m_h->sync().recordChange(
            [this]() -> DbResult<void> {
                auto done = m_h->db().execute("INSERT INTO offline_signalements (id, student_id, type, description, "
                                              "date) VALUES ('sg1', 's1', 'autre', 'retards', '2026-01-05')");
                if (!done)
                    return std::unexpected(done.error());
                return {};
            },
            MutationRequest{"signalement", QString("sg1"), "CREATE_SIGNALEMENT", QJsonObject{{"id", "sg1"}}});
        // Removed before the counts so the rest of the test and cleanup run without injected
        // failures.
        m_h->db().connection()->setFaultInjector({});
        QCOMPARE(bool(recorded), failing.isEmpty());
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM offline_signalements").toInt(), localRows);
        QCOMPARE(m_h->scalar("SELECT COUNT(*) FROM offline_mutations").toInt(), outboxRows);
    }

    // Columns: the stored user record and the school id expected. The first present member wins
    // even when it is 0; a null member is skipped; a numeric string is read as a number;
    // unreadable text, a non-numeric value or no record give 0.
    void activeSchool_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<qint64>("school");
        QTest::newRow("first present member wins, even 0")
            << R"({"active_etablissement_id":0,"etablissement_id":7})" << qint64(0);
        QTest::newRow("etablissement_id") << R"({"etablissement_id":7})" << qint64(7);
        QTest::newRow("id of etablissement")
            << R"({"active_etablissement_id":null,"etablissement":{"id":3}})" << qint64(3);
        QTest::newRow("number as text") << R"({"etablissement_id":"12"})" << qint64(12);
        QTest::newRow("not a number") << R"({"etablissement_id":"abc"})" << qint64(0);
        QTest::newRow("unreadable record") << "pas du JSON" << qint64(0);
        QTest::newRow("no record") << "" << qint64(0);
    }
    // An empty row removes the user record instead of storing an empty string.
    void activeSchool()
    {
        QFETCH(QString, user);
        QFETCH(qint64, school);
        if (user.isEmpty())
            m_h->settings().remove(SyncService::userKey());
        else
            m_h->settings().setValue(SyncService::userKey(), user);
        QCOMPARE(activeEtablissementId(m_h->settings()), school);
    }

    // Checks how a snapshot view stores fetched payloads per school, and what it reports for an
    // unreadable copy, a failed request, a missing school and an unreadable database.
    void snapshotPayloadsAndDatabaseTrouble()
    {
        // School 7; the snapshot table rows are keyed by etablissement_id.
        m_h->settings().setValue(SyncService::userKey(), R"({"etablissement_id":7})");
        SnapshotView expenses(SnapshotView::Kind::DepensesList, m_h->api(), m_h->db(), m_h->settings());
        const std::string path = "/api/v1/comptable/depenses";

        // An object whose data is an empty list stores the list; a bare list is stored unchanged.
        m_server->answer("GET", path, ok(QJsonObject{{"data", QJsonArray{}}}));
        // true fetches from the service; the data member of the answer is stored and returned,
        // here an empty list.
        SnapshotDisplay shown = QCoro::waitFor(expenses.loadForDisplay(true));
        QCOMPARE(shown.payload, std::optional<QJsonValue>(QJsonArray{}));
        QCOMPARE(m_h->scalar("SELECT payload FROM depenses_list_snapshot WHERE etablissement_id = 7").toString(),
                 QString("[]"));
        m_server->answer("GET", path, ok(QJsonArray{1, 2}));
        shown = QCoro::waitFor(expenses.loadForDisplay(true));
        QCOMPARE(m_h->scalar("SELECT payload FROM depenses_list_snapshot").toString(), QString("[1,2]"));

        // A stored payload that is not JSON counts as no copy.
        m_h->exec("UPDATE depenses_list_snapshot SET payload = '{pas du json'");
        // false shows the stored copy; unparseable text counts as no copy.
        shown = QCoro::waitFor(expenses.loadForDisplay(false));
        QCOMPARE(shown.error.value_or(QString()), SnapshotView::noCopyMessage());
        m_server->answer("GET", path, {502, "", "text/plain"});
        shown = QCoro::waitFor(expenses.loadForDisplay(true));
        // With the copy unreadable, a failed fetch reports the HTTP error.
        QCOMPARE(shown.error.value_or(QString()), QString("HTTP Error 502"));

        // No school: nothing is asked.
        const int before = int(m_server->receivedFor(path).size());
        m_h->settings().setValue(SyncService::userKey(), R"({"etablissement_id":0})");
        shown = QCoro::waitFor(expenses.loadForDisplay(true));
        QCOMPARE(shown.error.value_or(QString()), SnapshotView::noSchoolMessage());
        QCOMPARE(int(m_server->receivedFor(path).size()), before);

        // An unreadable database: absorbed by the generic view, raised by the steering variant.
        m_h->settings().setValue(SyncService::userKey(), R"({"etablissement_id":7})");
        // A database at a path never opened, passed in place of the harness database.
        DbService closed(m_h->dataDir() + "/jamais-ouverte");
        shown = QCoro::waitFor(expenses.loadForDisplay(false, &closed));
        // The generic view turns the unreadable database into a display message.
        QCOMPARE(shown.error.value_or(QString()), SnapshotView::unreadableMessage());
        SnapshotView steering(SnapshotView::Kind::Pilotage, m_h->api(), m_h->db(), m_h->settings());
        // The steering variant returns the database error itself instead.
        const auto strict = QCoro::waitFor(steering.loadSteeringForDisplay(false, &closed));
        QVERIFY(!strict);
        QCOMPARE(strict.error(), DbService::notInitializedMessage());
        // With the harness database and no stored steering copy, the call succeeds and carries the
        // no-copy message.
        const auto noCopy = QCoro::waitFor(steering.loadSteeringForDisplay(false));
        QVERIFY(noCopy);
        QCOMPARE(noCopy->error.value_or(QString()), SnapshotView::noCopyMessage());
    }

    // Each reconnection starts one sync; a drop and return during a running sync joins it instead
    // of starting another.
    void oneSyncPerReconnection()
    {
        m_h->network().setOnline(true);
        QSignalSpy started(&m_h->sync(), &SyncService::syncStarted);
        QSignalSpy finished(&m_h->sync(), &SyncService::syncFinished);
        Connectivity connectivity(m_h->sync(), &m_h->network());
        // Starting while online starts a sync at once, so the count is 1 before any wait.
        connectivity.start(); // starts online: one sync
        QCOMPARE(started.count(), 1);
        QVERIFY(finished.wait(10000));

        LogCapture log;
        m_h->network().setOnline(false);
        QVERIFY(!connectivity.isOnline());
        // Offline then online again starts the second sync synchronously.
        m_h->network().setOnline(true);
        QCOMPARE(started.count(), 2);
        // Dropped and back again while that sync runs: it joins, no third sync.
        m_h->network().setOnline(false);
        m_h->network().setOnline(true);
        QVERIFY(finished.wait(10000));
        // Processes any queued event so a late third start would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 2);
        QCOMPARE(m_server->receivedFor(kPull).size(), 2);
        // Each loss and each return is logged, twice each, though the second return started no
        // sync.
        QCOMPARE(log.count("Connexion perdue. Passage en mode Hors-Ligne (Phase 2A active)."), 2);
        QCOMPARE(log.count("Réseau rétabli ! Déclenchement de la synchronisation..."), 2);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SyncEngineTest)
#include "tst_sync_engine.moc"
