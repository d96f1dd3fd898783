// The sync engine end to end against the korvane-service stand-in over loopback HTTP, and the
// `korvane sync` command killed in the middle of a push and of a pull.
#include "support/SyncHarness.h"
#include "support/ServiceProcess.h"
#include "sync/Connectivity.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SnapshotView.h"
#include "attendance/RollCallSheetModel.h"
#include "host/platform/Clock.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {
const QString kLogin = QStringLiteral("directeur@demo.korvane.ci");

// Signs the harness in on the stand-in under a device identifier of its own.
QString signIn(SyncHarness& h, const ServiceProcess& service)
{
    // A fresh identifier for each harness keeps one test's changes apart from another's on the
    // shared service, because serviceMutations filters by device_id.
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The device key is written before the token is requested, so the login and the harness's
    // settings name the same device. revocationPurgesAndRestarts relies on this key surviving the
    // purge.
    h.settings().setValue(ApiClient::deviceIdKey(), device);
    const QString token = service.login(kLogin, device);
    // The user record makes school 1 the active one. snapshotFallbackOnlineAndOffline expects its
    // stored navigation copy under that school.
    h.signIn(token, QStringLiteral(R"({"id":6,"active_etablissement_id":1})"));
    return device;
}

// Reads back, through the service's admin route, every mutation recorded for one device. If
// "mutations" is absent or not an array, toArray yields an empty array, which callers see as zero
// changes.
QJsonArray serviceMutations(const ServiceProcess& service, const QString& device)
{
    return service.send("GET", "/__admin/mutations?device_id=" + device).object().value("mutations").toArray();
}

// A mark the stand-in applies: a grid subject, a score out of 20 (for a seeded pupil from 1001).
QJsonObject appliedMark(int score)
{
    // Only the score varies between calls, and callers keep it between 0 and 20. With i % 21,
    // killedSyncLosesNothing's 25 marks get scores 0 to 20, then 0 to 4.
    return QJsonObject{{"subject", "MATHEMATIQUES"}, {"score", score}, {"max_score", 20}, {"date", "2026-12-14"}};
}

// Takes the list by value, so the caller's list keeps its order. Two lists can then be compared as
// multisets, whatever order each side returned.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
} // namespace

// All test functions share one service process, started in initTestCase and stopped in
// cleanupTestCase. Each test builds its own harness and signs in under a new device. Faults set on
// the service persist across functions, so most tests call resetFaults before adding their own.
class SyncE2eTest final : public QObject
{
    Q_OBJECT

private:
    ServiceProcess m_service;

    // What the stand-in holds for the device against what the outbox says it sent.
    void compareServiceWithOutbox(SyncHarness& h, const QString& device)
    {
        // Gathers the client_mutation_id of every change the service recorded for this device.
        QStringList held;
        for (const QJsonValue& m : serviceMutations(m_service, device))
            held.append(m.toObject().value("client_mutation_id").toString());
        // If an id reached the service twice, the list is longer than its set. For example, [a, b,
        // a] has size 3 against a set size of 2, and the check fails.
        QCOMPARE(held.size(), QSet<QString>(held.begin(), held.end()).size()); // each change once
        // Sorted comparison: nothing is missing on either side and nothing extra exists, in any
        // order.
        QCOMPARE(sorted(held), sorted(h.texts("SELECT client_mutation_id FROM offline_mutations")));
        // DISTINCT yields a single "SYNCED" only when every outbox row has that status. An empty
        // outbox gives an empty list and also fails.
        QCOMPARE(h.texts("SELECT DISTINCT status FROM offline_mutations"), QStringList{"SYNCED"});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The message prints the expected path, so a missing service binary is easy to locate.
        QVERIFY2(QFileInfo::exists(ServiceProcess::binary()), qPrintable(ServiceProcess::binary()));
        QVERIFY(m_service.start());
    }

    void queuedOfflineThenOnePushOnReconnectionWithRekeying()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = signIn(h, m_service);
        QVERIFY(!h.settings().text(SyncService::tokenKey()).isEmpty());
        // The first sync downloads the school, which is why more than 100 students are expected
        // afterwards.
        QCOMPARE(h.syncOnce().statusText(), QString("synced")); // the school arrives
        QVERIFY(h.scalar("SELECT COUNT(*) FROM students").toInt() > 100);
        const QString classId = h.scalar("SELECT id FROM classes ORDER BY id LIMIT 1").toString();

        // Going offline before the connectivity watcher starts means the only transition it sees
        // is the later switch to online. The test expects that switch to start exactly one sync.
        h.network().setOnline(false);
        Connectivity connectivity(h.sync(), &h.network());
        connectivity.start();
        const QString local = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // recordChange receives the local write as a callback together with the mutation to queue.
        // The callback turns a failed insert into an unexpected result rather than reporting
        // success.
        auto registered = h.sync().recordChange(
            [&]() -> DbResult<void> {
                // is_local_only = 1 marks a pupil the service has not yet assigned. After the
                // re-key this test expects 0.
                auto done = h.db().execute("INSERT INTO students (id, first_name, last_name, class_id, is_local_only) "
                                           "VALUES ($1, 'Aya', 'Traoré', $2, 1)",
                                           {local, classId});
                if (!done)
                    return std::unexpected(done.error());
                return {};
            },
            MutationRequest{"student", local, "CREATE_STUDENT",
                            QJsonObject{{"first_name", "Aya"}, {"last_name", "Traoré"}, {"class_id", classId}}});
        QVERIFY(registered);
        // The attendance row is inserted under the local pupil id, so the re-key has to move its
        // student_id to the service's id.
        h.exec("INSERT INTO attendances (id, student_id, class_id, date, status) VALUES ('att-local', $1, $2, "
               "'2026-01-12', 'absent')",
               {local, classId});
        // Queued against the local pupil id, as the attendance entity for that pupil.
        QVERIFY(
            h.sync().queueMutation("attendance", local, "MARK_ATTENDANCE",
                                   QJsonObject{{"date", "2026-01-12"}, {"classe_id", classId}, {"statut", "absent"}}));
        QVERIFY(h.sync().queueMutation("cash_movement", QString("6d1f0c3e-0b0e-4a5e-9c1d-0000000000e1"),
                                       "CREATE_CASH_MOVEMENT",
                                       QJsonObject{{"type", "depot"}, {"amount", 5000}, {"motif", "fonds de caisse"}}));
        QCOMPARE(serviceMutations(m_service, device).size(), 0); // nothing left the workstation offline

        // Both spies exist before going online, so the signals of the sync triggered by
        // reconnection cannot be missed.
        QSignalSpy started(&h.sync(), &SyncService::syncStarted);
        QSignalSpy finished(&h.sync(), &SyncService::syncFinished);
        h.network().setOnline(true);
        QVERIFY(finished.wait(30000));
        QCOMPARE(started.count(), 1);
        // The first emission's first argument carries the SyncResult.
        QCOMPARE(finished.first().first().value<SyncResult>().statusText(), QString("synced"));
        compareServiceWithOutbox(h, device);

        // The pupil now carries the service's identifier, and so do its marks of attendance.
        const QString cmid = h.scalar("SELECT client_mutation_id FROM offline_mutations WHERE action = "
                                      "'CREATE_STUDENT'")
                                 .toString();
        // Filtering the admin route by this one client_mutation_id and finding a single record
        // shows the creation was applied once.
        const QJsonArray held = m_service.send("GET", "/__admin/mutations?client_mutation_id=" + cmid)
                                    .object()
                                    .value("mutations")
                                    .toArray();
        QCOMPARE(held.size(), 1);
        // The service's identifier for the pupil is read from the recorded result. If the field is
        // missing, the string is empty and the next check fails.
        const QString serverId = held.first().toObject().value("result").toObject().value("server_eleve_id").toString();
        QVERIFY(!serverId.isEmpty());
        // The local id no longer names any pupil. The same row now exists under the service id
        // with is_local_only cleared.
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM students WHERE id = $1", {local}).toInt(), 0);
        QCOMPARE(h.texts("SELECT first_name || '/' || is_local_only FROM students WHERE id = $1", {serverId}),
                 QStringList{"Aya/0"});
        QCOMPARE(h.texts("SELECT student_id FROM attendances WHERE id = 'att-local'"), QStringList{serverId});
        // The mark followed its acknowledged entry through the re-key.
        QCOMPARE(h.texts("SELECT is_synced FROM attendances WHERE id = 'att-local'"), QStringList{"1"});
        // The service itself knows the pupil under that id.
        QCOMPARE(m_service.send("GET", "/__admin/students/" + serverId).status, 200);
        // The re-key rewrote primary and foreign ids, so the database's consistency is checked
        // afterwards.
        QCOMPARE(h.scalar("PRAGMA integrity_check").toString(), QString("ok"));
    }

    void unconfirmedAttendanceSurvivesPull()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, m_service);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        // Two attendances already confirmed by the first pull. Ordering by id makes the choice
        // repeatable.
        const QStringList ids = h.texts("SELECT id FROM attendances WHERE is_synced = 1 ORDER BY id LIMIT 2");
        QCOMPARE(ids.size(), 2);
        // The pulled status of the second row is kept so the test can check that the next pull
        // writes it back.
        const QString pulledStatus = h.scalar("SELECT status FROM attendances WHERE id = $1", {ids.at(1)}).toString();
        // A roll call changed the first mark on the workstation; the second was altered but is confirmed.
        h.exec("UPDATE attendances SET status = 'marque-ici', is_synced = 0 WHERE id = $1", {ids.at(0)});
        // is_synced stays 1 on this row, so the pull may overwrite the local edit.
        h.exec("UPDATE attendances SET status = 'ecrase-par-le-pull' WHERE id = $1", {ids.at(1)});
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        // The unconfirmed row keeps both its local status and its unsynced flag through the pull.
        QCOMPARE(h.texts("SELECT status || '/' || is_synced FROM attendances WHERE id = $1", {ids.at(0)}),
                 QStringList{"marque-ici/0"});
        QCOMPARE(h.texts("SELECT status FROM attendances WHERE id = $1", {ids.at(1)}), QStringList{pulledStatus});
        // A successful pull records when it ran.
        QVERIFY(!h.scalar("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'").toString().isEmpty());
    }

    void revocationPurgesAndRestarts()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = signIn(h, m_service);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        // Rows in local-only tables that the purge is expected to empty.
        h.exec("INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES ('m1', 'retrait', 100, 'craie')");
        h.exec("INSERT INTO preinscription_drafts (id, payload) VALUES ('d1', '{}')");
        // Watched from the start: the sync the queued change starts may already meet the revocation.
        QSignalSpy restart(&h.sync(), &SyncService::interfaceRestartRequested);
        // Queueing the change starts a sync by itself, which is why the test waits for isSyncing
        // to clear below.
        QVERIFY(h.sync().queueMutation("cash_movement", QString("m1"), "CREATE_CASH_MOVEMENT",
                                       QJsonObject{{"type", "retrait"}, {"amount", 100}, {"motif", "craie blanche"}}));
        QVERIFY(m_service.revokeDevice(device));
        // QTRY_VERIFY polls with its default timeout until the automatic sync has ended.
        QTRY_VERIFY(!h.sync().isSyncing()); // the sync started by the queued change ends in the purge
        // An explicit sync after revocation must also report Unauthenticated.
        const SyncResult result = h.syncOnce();
        QCOMPARE(result.status, SyncResult::Status::Unauthenticated);
        // At least one restart request is expected. Both the automatic sync and the explicit one
        // can emit it.
        QVERIFY(restart.count() >= 1);
        // Every offline table and the drafts must be empty after the purge.
        for (const char* table : {"offline_mutations", "offline_payments", "offline_cash_movements",
                                  "offline_cash_closures", "preinscription_drafts"})
            QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
        QVERIFY(!h.settings().contains(SyncService::tokenKey()));
        QVERIFY(!h.settings().contains(SyncService::userKey()));
        // Token and user are removed, but the device identifier is kept.
        QCOMPARE(h.settings().text(ApiClient::deviceIdKey()), device);
        // Puts the device back on the shared service process.
        QVERIFY(m_service.restoreDevice(device));
    }

    void snapshotFallbackOnlineAndOffline()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, m_service);
        // The navigation snapshot view reads through the API client, stores copies in the database
        // and finds the school in settings.
        SnapshotView navigation(SnapshotView::Kind::Navigation, h.api(), h.db(), h.settings());

        // Offline before any fetch: nothing to show yet.
        const SnapshotDisplay none = QCoro::waitFor(navigation.loadForDisplay(false));
        // value_or(QString()) turns a missing error into an empty string, which then fails the
        // comparison with the expected message.
        QCOMPARE(none.error.value_or(QString()), SnapshotView::noCopyMessage());

        // The argument says whether the workstation is online. Here a real fetch is expected.
        const SnapshotDisplay fresh = QCoro::waitFor(navigation.loadForDisplay(true));
        QVERIFY2(fresh.payload.has_value(), qPrintable(fresh.error.value_or(QString())));
        QVERIFY(!fresh.fromCache);
        // The fetch time is stored as a UTC timestamp, hence the trailing Z.
        QVERIFY(fresh.fetchedAt->endsWith('Z'));
        // One stored copy for school 1 after the successful fetch.
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM navigation_snapshot WHERE etablissement_id = 1").toInt(), 1);

        // Online but the service fails: the stored copy, with its own time.
        QVERIFY(m_service.addFault(QJsonObject{{"path", "/api/v1/desktop/navigation"},
                                               {"status", 500},
                                               {"body", QJsonObject{{"message", "Panne simulée"}}}}));
        const SnapshotDisplay cached = QCoro::waitFor(navigation.loadForDisplay(true));
        QVERIFY(cached.fromCache);
        QCOMPARE(cached.payload, fresh.payload);
        // The cached display carries the time of the original fetch, not the time of this attempt.
        QCOMPARE(cached.fetchedAt, fresh.fetchedAt);
        QVERIFY(!cached.error);

        // Another school with no copy, online and failing: the service's message.
        h.settings().setValue(SyncService::userKey(), R"({"etablissement_id":2})");
        const SnapshotDisplay failing = QCoro::waitFor(navigation.loadForDisplay(true));
        QCOMPARE(failing.error.value_or(QString()), QString("Panne simulée"));
        QVERIFY(!failing.payload);
        // Clears the fault so it does not reach later tests.
        QVERIFY(m_service.resetFaults());

        // Offline for the first school: the stored copy.
        h.settings().setValue(SyncService::userKey(), R"({"etablissement":{"id":1}})");
        const SnapshotDisplay offline = QCoro::waitFor(navigation.loadForDisplay(false));
        QVERIFY(offline.fromCache);
        QCOMPARE(offline.payload, fresh.payload);
    }

    void killedSyncLosesNothing_data()
    {
        // Each row holds the service path that will be delayed, so the kill lands in a push or in
        // a pull.
        QTest::addColumn<QString>("slowPath");
        QTest::newRow("killed during the push") << "/api/v1/desktop/sync/push";
        QTest::newRow("killed during the pull") << "/api/v1/desktop/sync/pull";
    }
    void killedSyncLosesNothing()
    {
        QFETCH(QString, slowPath);
        // The client program's path comes from a build-time macro. A missing program skips the
        // test instead of failing it.
        const QString client = QStringLiteral(KORVANE_CLIENT_BINARY);
        if (!QFileInfo::exists(client))
            QSKIP("the korvane program is not built");
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), false);
        const QString device = signIn(h, m_service);
        // 25 pending grade changes for pupils 1001 to 1025, queued before any sync.
        for (int i = 0; i < 25; ++i)
            QVERIFY(h.sync().queueMutation("grade", QString::number(1001 + i), "UPDATE_GRADE", appliedMark(i % 21)));

        // Channels are merged, so readAll later sees stdout and stderr together, and the last line
        // is the command's result. Both runs use the same data directory and service.
        auto run = [&](QProcess& process) {
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(
                client, {"sync", "--data-dir", h.dataDir(), "--api-base", m_service.baseUrl(), "--network", "online"});
            return process.waitForStarted(30000);
        };

        // The service holds the request long enough for the child to be killed inside it.
        QVERIFY(m_service.addFault(QJsonObject{{"path", slowPath}, {"delay_ms", 4000}}));
        QProcess victim;
        QVERIFY(run(victim));
        // Reads the hit count of the first listed fault. After resetFaults only this one fault
        // exists.
        const auto hits = [this] {
            return m_service.send("GET", "/__admin/faults")
                .object()
                .value("faults")
                .toArray()
                .first()
                .toObject()
                .value("hits")
                .toInt();
        };
        // Waits until the child's request has actually reached the service before killing it.
        QTRY_VERIFY_WITH_TIMEOUT(hits() >= 1, 30000);
        victim.kill(); // SIGKILL
        QVERIFY(victim.waitForFinished(10000));
        // The second run must go through without delay.
        QVERIFY(m_service.resetFaults());

        // Checkpoints the write-ahead log left behind by the killed process before the integrity
        // check and the counts.
        h.db().connection()->executeScript("PRAGMA wal_checkpoint");
        QCOMPARE(h.scalar("PRAGMA integrity_check").toString(), QString("ok"));
        // The outbox still holds all 25 rows after the kill.
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM offline_mutations").toInt(), 25); // no outbox row lost

        QProcess again;
        QVERIFY(run(again));
        QVERIFY(again.waitForFinished(120000));
        // The last output line is the command's result.
        QCOMPARE(QString::fromUtf8(again.readAll()).trimmed().split('\n').last(), QString("synced"));
        QCOMPARE(again.exitCode(), 0);
        // Whether or not the killed request had been applied, every change is on the service
        // exactly once and every outbox row is SYNCED.
        compareServiceWithOutbox(h, device);
        QCOMPARE(h.scalar("PRAGMA integrity_check").toString(), QString("ok"));
    }

    void headlessCommandExitCodes_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<int>("exitCode");
        // Each row maps a situation to the line the command prints last and to its exit code.
        QTest::newRow("synced: 0") << "online" << true << "synced" << 0;
        QTest::newRow("offline: 3") << "offline" << true << "offline" << 3;
        QTest::newRow("unauthenticated: 4") << "online" << false << "unauthenticated" << 4;
        QTest::newRow("failed: 1") << "online" << true << "failed: Maintenance en cours" << 1;
    }
    void headlessCommandExitCodes()
    {
        QFETCH(QString, network);
        QFETCH(bool, token);
        QFETCH(QString, printed);
        QFETCH(int, exitCode);
        const QString client = QStringLiteral(KORVANE_CLIENT_BINARY);
        if (!QFileInfo::exists(client))
            QSKIP("the korvane program is not built");
        QVERIFY(m_service.resetFaults());
        // Only the failure row makes the pull answer 503. The message is expected to appear after
        // "failed: " in the output.
        if (exitCode == 1)
            QVERIFY(m_service.addFault(QJsonObject{{"path", "/api/v1/desktop/sync/pull"},
                                                   {"status", 503},
                                                   {"body", QJsonObject{{"message", "Maintenance en cours"}}}}));
        QString dataDir;
        {
            SyncHarness h(m_service.baseUrl(), false);
            // Without sign-in there is no token, which gives the unauthenticated row.
            if (token)
                signIn(h, m_service);
            dataDir = h.dataDir();
            QProcess process;
            // The network flag comes from the row. "offline" is expected to print "offline" and
            // exit 3.
            process.start(client,
                          {"sync", "--data-dir", dataDir, "--api-base", m_service.baseUrl(), "--network", network});
            QVERIFY(process.waitForFinished(120000));
            // Channels are not merged here, so only stdout is read, and its last line is compared.
            QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n').last(), printed);
            QCOMPARE(process.exitCode(), exitCode);
        }
        QVERIFY(m_service.resetFaults());
    }

    // A payment outside the device's books is refused alone: it ends FAILED with the service's reason,
    // its local row stays unsynced, `korvane sync` says so and exits 5.
    void refusedPaymentIsKeptWithItsReason()
    {
        const QString client = QStringLiteral(KORVANE_CLIENT_BINARY);
        if (!QFileInfo::exists(client))
            QSKIP("the korvane program is not built");
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), false);
        signIn(h, m_service);
        // Syncing online first brings the pupils, then going offline lets the payment be queued
        // without being sent.
        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        h.network().setOnline(false);
        const QString pupil = h.scalar("SELECT id FROM students ORDER BY id LIMIT 1").toString();
        // The receipt number is one the service refuses. The expected reason below names it.
        auto paid = h.sync().recordChange(
            [&]() -> DbResult<void> {
                auto done = h.db().execute("INSERT INTO offline_payments (receipt_number, student_id, amount, method) "
                                           "VALUES (987654, $1, 15000, 'ESPECES')",
                                           {pupil});
                if (!done)
                    return std::unexpected(done.error());
                return {};
            },
            MutationRequest{"payment", pupil, "CREATE_PAYMENT",
                            QJsonObject{{"receipt_number", 987654}, {"signature", "x"}, {"amount", 15000},
                                        {"method", "ESPECES"}}});
        QVERIFY(paid);
        // A good change beside it goes through.
        QVERIFY(h.sync().queueMutation("grade", QString("1001"), "UPDATE_GRADE", appliedMark(12)));

        QProcess process;
        process.start(client, {"sync", "--data-dir", h.dataDir(), "--api-base", m_service.baseUrl(), "--network",
                               "online"});
        QVERIFY(process.waitForFinished(120000));
        const QString reason = QStringLiteral("Le reçu n°987654 n'appartient à aucun carnet attribué à ce poste.");
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        // The two last lines are the overall status, then one line per refusal in the form
        // "refused: <entity> <action>: <reason>".
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{"synced", "refused: payment CREATE_PAYMENT: " + reason}));
        // A refusal inside an otherwise successful sync gives exit code 5.
        QCOMPARE(process.exitCode(), 5);

        QCOMPARE(h.texts("SELECT action || ':' || status FROM offline_mutations ORDER BY id"),
                 (QStringList{"CREATE_PAYMENT:FAILED", "UPDATE_GRADE:SYNCED"}));
        // The local payment row is not marked as synced after the refusal.
        QCOMPARE(h.texts("SELECT status FROM offline_payments"), QStringList{"PENDING"});
        // The refusal reason is stored in sync_metadata under a key derived from the mutation's
        // id.
        QCOMPARE(h.texts("SELECT value FROM sync_metadata WHERE key = $1", {Outbox::refusalKey(*paid)}),
                 QStringList{reason});
        // The pupil is flagged as having a refused payment.
        QCOMPARE(LocalRows::refusedEntityIds(h.db(), "payment").value(), QSet<QString>{pupil});

        // Renvoyer: a copy under a new identifier, refused again for the same reason; the first stays.
        auto copy = h.sync().resendRefused(*paid);
        QVERIFY(copy);
        QVERIFY(*copy != *paid);
        h.network().setOnline(true);
        const SyncResult again = h.syncOnce();
        QCOMPARE(again.statusText(), QString("synced"));
        // The resend is refused again, and the sync reports it as a single refusal with the same
        // reason.
        QCOMPARE(again.refused, (QList<SyncRefusal>{{"payment", "CREATE_PAYMENT", reason}}));
        const auto refused = Outbox::refused(h.db());
        QVERIFY(refused);
        QCOMPARE(refused->size(), 1); // the copy; the first was sent again and leaves the list
        QCOMPARE(refused->first().entry.clientMutationId, *copy);
        // Ignorer: the row leaves the list, stays in the outbox as history and keeps its mark.
        QVERIFY(h.sync().ignoreRefused(*copy));
        QCOMPARE(Outbox::refused(h.db())->size(), 0);
        // The original and the copy both stay FAILED in the outbox.
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status = 'FAILED'").toInt(), 2);
        // Ignoring removes the entry from the refused list but not the pupil's flag.
        QCOMPARE(LocalRows::refusedEntityIds(h.db(), "payment").value(), QSet<QString>{pupil});
    }

    // 5 000 offline marks go in batches, in order; a kill between two batches loses and repeats nothing.
    void manyMarksGoInOrderedBatchesAndSurviveAKill()
    {
        const QString client = QStringLiteral(KORVANE_CLIENT_BINARY);
        if (!QFileInfo::exists(client))
            QSKIP("the korvane program is not built");
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), false);
        const QString device = signIn(h, m_service);
        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        h.network().setOnline(false);
        // 100 pupils over 50 days give the 5000 marks counted below.
        const QStringList pupils = h.texts("SELECT id FROM students ORDER BY id LIMIT 100");
        QCOMPARE(pupils.size(), 100);
        // All marks use the first pupil's class.
        const QString classId = h.scalar("SELECT class_id FROM students WHERE id = $1", {pupils.first()}).toString();
        // All 5000 rows go in one transaction. A failed insert returns its error, which the
        // QVERIFY then fails on.
        QVERIFY(h.db().transaction([&]() -> DbResult<void> {
            for (int day = 0; day < 50; ++day) {
                // Each iteration advances one day from the same starting day, so the 50 dates are
                // consecutive and distinct.
                const QString date = QDate(2026, 3, 1).addDays(day).toString(Qt::ISODate);
                for (const QString& pupil : pupils) {
                    auto queued = Outbox::insert(h.db(), MutationRequest{"attendance", pupil, "MARK_ATTENDANCE",
                                                                         QJsonObject{{"date", date},
                                                                                     {"classe_id", classId},
                                                                                     {"statut", "absent"}}});
                    if (!queued)
                        return std::unexpected(queued.error());
                }
            }
            return {};
        }));
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'").toInt(), 5000);

        auto run = [&](QProcess& process) {
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(
                client, {"sync", "--data-dir", h.dataDir(), "--api-base", m_service.baseUrl(), "--network", "online"});
            return process.waitForStarted(30000);
        };
        // Every push waits a little: the second one is caught in the act, the first one long acknowledged.
        QVERIFY(m_service.addFault(QJsonObject{{"path", "/api/v1/desktop/sync/push"}, {"delay_ms", 1500}}));
        QProcess victim;
        QVERIFY(run(victim));
        const auto hits = [this] {
            return m_service.send("GET", "/__admin/faults").object().value("faults").toArray().first().toObject().value(
                "hits").toInt();
        };
        // A second hit means the second push reached the service, so the first batch's answer has
        // already been processed.
        QTRY_VERIFY_WITH_TIMEOUT(hits() >= 2, 60000);
        victim.kill(); // SIGKILL, between the first batch's marking and the second's answer
        QVERIFY(victim.waitForFinished(10000));
        QVERIFY(m_service.resetFaults());
        h.db().connection()->executeScript("PRAGMA wal_checkpoint");
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM offline_mutations").toInt(), 5000);
        // The assertions expect the first batch to hold exactly 500 changes.
        QCOMPARE(h.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status = 'SYNCED'").toInt(), 500);
        // The synced ones are the first 500 by id.
        QCOMPARE(h.scalar("SELECT MAX(id) FROM offline_mutations WHERE status = 'SYNCED'").toLongLong(),
                 h.scalar("SELECT MIN(id) FROM offline_mutations").toLongLong() + 499);

        QProcess again;
        QVERIFY(run(again));
        QVERIFY(again.waitForFinished(180000));
        QCOMPARE(QString::fromUtf8(again.readAll()).trimmed().split('\n').last(), QString("synced"));
        QCOMPARE(again.exitCode(), 0);
        compareServiceWithOutbox(h, device);
        // The service received them in the order they were made.
        qint64 previous = 0;
        // Once ordered becomes false it stays false, so a single inversion fails the test.
        bool ordered = true;
        for (const QJsonValue& m : serviceMutations(m_service, device)) {
            const qint64 local = m.toObject().value("local_id").toInteger();
            ordered = ordered && local > previous;
            previous = local;
        }
        QVERIFY(ordered);
    }

    // A stalled service ends the sync "failed" within the timeout, and the next trigger runs.
    void stalledServiceEndsFailedWithinTheTimeout()
    {
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, m_service);
        // A 1500 ms client timeout against an 8000 ms hold forces the timeout to end the request.
        h.api().setTimeoutMs(1500);
        // "times": 1 applies the hold only once, so the next sync runs normally.
        QVERIFY(m_service.addFault(QJsonObject{{"path", "/api/v1/desktop/sync/pull"}, {"delay_ms", 8000}, {"times", 1}}));
        QElapsedTimer timer;
        timer.start();
        const SyncResult stalled = h.syncOnce();
        QCOMPARE(stalled.statusText(), QString("failed"));
        QCOMPARE(stalled.message, ApiClient::timeoutMessage());
        // Under 6000 ms shows the timeout cut the request short instead of waiting out the 8000 ms
        // hold.
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        // A timed-out cycle must leave the engine idle, or the next trigger would not run.
        QVERIFY(!h.sync().isSyncing());
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        QVERIFY(m_service.resetFaults());
    }

    // A change recorded while a cycle's pull is in flight is pushed by the follow-up cycle, and the
    // trigger's caller gets the result after it.
    void changeDuringAPullIsPushedByTheFollowUpCycle()
    {
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = signIn(h, m_service);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        QVERIFY(m_service.addFault(QJsonObject{{"path", "/api/v1/desktop/sync/pull"}, {"delay_ms", 1500}, {"times", 1}}));
        // The cycle is kept as a task and awaited later, while its pull is held.
        auto cycle = h.sync().triggerSync();
        // An empty fault list counts as a hit, so the wait also ends if the single-use fault is no
        // longer listed.
        const auto pullHits = [this] {
            const QJsonArray faults = m_service.send("GET", "/__admin/faults").object().value("faults").toArray();
            return faults.isEmpty() ? 1 : faults.first().toObject().value("hits").toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pullHits() >= 1, 20000);
        // Queued while the pull is held: the running push never saw it.
        const auto queued = h.sync().queueMutation("grade", QString("1002"), "UPDATE_GRADE", appliedMark(9));
        QVERIFY(queued);
        // The awaited result is expected only after the follow-up cycle has pushed the late
        // change.
        const SyncResult result = QCoro::waitFor(cycle);
        QCOMPARE(result.statusText(), QString("synced"));
        // The change queued mid-pull ends SYNCED, through the follow-up cycle.
        QCOMPARE(h.texts("SELECT status FROM offline_mutations WHERE client_mutation_id = $1", {*queued}),
                 QStringList{"SYNCED"});
        compareServiceWithOutbox(h, device);
    }

    // A sheet opened before the re-key marks the service's pupil, not the vanished local one.
    void sheetOpenedBeforeTheRekeyMarksTheServicePupil()
    {
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), false);
        const QString device = signIn(h, m_service);
        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        h.network().setOnline(false);
        // The first class by id receives the new local pupil.
        const QString classId = h.scalar("SELECT id FROM classes ORDER BY id LIMIT 1").toString();
        const QString local = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(h.sync().recordChange(
            [&]() -> DbResult<void> {
                auto done = h.db().execute("INSERT INTO students (id, first_name, last_name, class_id, is_local_only) "
                                           "VALUES ($1, 'Awa', 'Koné', $2, 1)",
                                           {local, classId});
                if (!done)
                    return std::unexpected(done.error());
                return {};
            },
            MutationRequest{"student", local, "CREATE_STUDENT",
                            QJsonObject{{"first_name", "Awa"}, {"last_name", "Koné"}, {"class_id", classId}}}));
        // The sheet and the later attendance query both use the same UTC day.
        const QString today = Clock::todayUtc();
        RollCallSheetModel sheet(h.db(), h.sync(), classId, today, std::nullopt);
        // The sheet is loaded while the pupil still exists only under its local id.
        QVERIFY(sheet.load());

        h.network().setOnline(true);
        // This sync re-keys the pupil to the service's id.
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        // The re-key leaves a mapping from the local id to the service id in sync_metadata.
        const QString serverId = h.scalar("SELECT value FROM sync_metadata WHERE key = $1",
                                          {LocalRows::replacedPupilKey(local)})
                                     .toString();
        QVERIFY(!serverId.isEmpty());
        // Offline again, so the mark below is queued instead of being sent.
        h.network().setOnline(false);

        QVERIFY(sheet.mark(local, "absent")); // the sheet still holds the local id
        // The mark is written under the service id. No row exists under the local id.
        QCOMPARE(h.texts("SELECT student_id FROM attendances WHERE date = $1 AND status = 'absent' AND student_id IN "
                         "($2, $3)",
                         {today, local, serverId}),
                 QStringList{serverId});
        // The queued attendance change also targets the service id.
        QCOMPARE(h.texts("SELECT entity_id FROM offline_mutations WHERE action = 'MARK_ATTENDANCE'"),
                 QStringList{serverId});
        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), QString("synced"));
        compareServiceWithOutbox(h, device);
        // After the final sync, the mark for the service pupil on that day is confirmed.
        QCOMPARE(h.texts("SELECT is_synced FROM attendances WHERE student_id = $1 AND date = $2", {serverId, today}),
                 QStringList{"1"});
    }

    // Stops the shared service once every test function has run.
    void cleanupTestCase() { m_service.stop(); }
};

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(SyncE2eTest)
#include "tst_sync_e2e.moc"
