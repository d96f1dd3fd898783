/*
 * Starts one service process for the whole run, signs in as a cashier and checks how the service
 * handles the three account mutation kinds. The data-driven test pushes a bad row next to a good
 * row straight to the push endpoint and reads each row's own result. The offline test records a
 * promise, a settlement and a Wave deposit through the models while the harness network is off,
 * syncs twice, then compares the service's admin view of the pupil with the local tables.
 * initTestCase must run first: it starts m_service and reads m_pupil from a first pull, and both
 * tests rely on that pupil.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "cash/OverpaymentModel.h"
#include "cash/PaymentScheduleModel.h"
#include "cash/WaveDepositModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Gives a fresh UUID without braces. It is used for mutation ids, entity ids, device names and
// references, so rows never collide across runs against the same service.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Builds one push row in the shape the push endpoint reads. The payload goes as a compact JSON
// string, not a nested object. The fresh client_mutation_id is the key under which the service
// reports that row's result.
QJsonObject row(const QString& entityType, const QString& action, const QString& entityId, const QJsonObject& payload)
{
    return {{"client_mutation_id", newId()},
            {"entity_type", entityType},
            {"entity_id", entityId},
            {"action", action},
            {"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
            {"created_at", "2026-12-14T08:00:00.000Z"}};
}
} // namespace

// The stand-in applies promises, overpayment settlements and Wave receipts, refusing a bad row alone;
// those taken offline reach it once and the local rows turn synced.
class AccountsEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Nothing below can run without the process, so on failure its captured output is shown to
        // explain why it did not start.
        QVERIFY2(m_service.start(), qPrintable(m_service.output()));
        // A pupil of the demo school, read from a first pull.
        SyncHarness h(m_service.baseUrl(), true);
        h.signIn(m_service.login(u"caissiere@demo.korvane.ci"_s, h.api().deviceId()), uR"({"id":10,"role":"caissiere"})"_s);
        // The first pull fills student_balances; without it the query below finds no pupil and the
        // tests have no target.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // ORDER BY with LIMIT 1 picks the same pupil on each run as long as the service data is
        // unchanged.
        m_pupil = h.scalar(u"SELECT student_id FROM student_balances ORDER BY student_id LIMIT 1"_s).toString();
        QVERIFY(!m_pupil.isEmpty());
    }

    // Each row pairs one malformed mutation with the exact message the service must return. The
    // messages are compared verbatim, so any change of wording on the service side breaks them.
    void standInRefusesABadRowAlone_data()
    {
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("message");
        const QString promise = u"payment_promise"_s, promiseAction = u"RECORD_PAYMENT_PROMISE"_s;
        const QString settle = u"regularisation_trop_percu"_s, settleAction = u"RECORD_TROP_PERCU_REGULARISATION"_s;
        const QString wave = u"wave_deposit"_s, waveAction = u"RECORD_WAVE_DEPOSIT"_s;
        // The same text is expected both for a zero settlement and for a Wave amount sent as text.
        // A fractional promise gets its own "Montant promis" wording.
        const QString amount = u"Montant invalide : un nombre entier de francs CFA supérieur à zéro est attendu."_s;
        QTest::newRow("promise: unknown pupil")
            << row(promise, promiseAction, newId(),
                   {{"student_id", "inconnu-42"}, {"date_promesse", "2026-12-20"}, {"montant_promis", 5000}})
            << u"Élève inconnu : inconnu-42."_s;
        QTest::newRow("promise: fractional amount")
            << row(promise, promiseAction, newId(),
                   {{"student_id", m_pupil}, {"date_promesse", "2026-12-20"}, {"montant_promis", 50.5}})
            << u"Montant promis invalide : un nombre entier de francs CFA supérieur à zéro est attendu."_s;
        // The string is well formed but names a day that does not exist, so the service must check
        // the calendar, not just the pattern.
        QTest::newRow("promise: not a real date")
            << row(promise, promiseAction, newId(),
                   {{"student_id", m_pupil}, {"date_promesse", "2026-02-30"}, {"montant_promis", 5000}})
            << u"Date de promesse invalide : « 2026-02-30 » (attendu AAAA-MM-JJ)."_s;
        QTest::newRow("settlement: unknown kind")
            << row(settle, settleAction, newId(),
                   {{"student_id", m_pupil}, {"montant", 1000}, {"type_action", "cadeau"}, {"motif", "x"},
                    {"date_demande", "2026-12-14"}})
            << u"Nature de régularisation invalide : « cadeau » (attendu remboursement_especes, "
               "report_annee_suivante ou avoir_cantine)."_s;
        QTest::newRow("settlement: zero")
            << row(settle, settleAction, newId(),
                   {{"student_id", m_pupil}, {"montant", 0}, {"type_action", "avoir_cantine"}, {"motif", "x"},
                    {"date_demande", "2026-12-14"}})
            << amount;
        // "5000" is numeric text but a JSON string, and it is refused: amounts must be JSON
        // integers.
        QTest::newRow("wave: amount as text")
            << row(wave, waveAction, newId(),
                   {{"reference_transaction", "WV-TXT-" + newId()}, {"montant", "5000"}, {"date_depot", "2026-12-14"}})
            << amount;
        // A reference made only of spaces counts as missing, so the service trims before it
        // checks.
        QTest::newRow("wave: no reference")
            << row(wave, waveAction, newId(), {{"reference_transaction", "  "}, {"montant", 5000}, {"date_depot", "2026-12-14"}})
            << u"La référence de transaction Wave est requise."_s;
    }
    void standInRefusesABadRowAlone()
    {
        QFETCH(QJsonObject, sent);
        QFETCH(QString, message);
        // Each data row uses a new device and a token issued for it, matching the X-Device-ID
        // header that push() sends.
        const QString device = u"poste-"_s + newId();
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        // The good row has a null student_id, which the service accepts for a Wave deposit. Its
        // reference is unique, so it can never hit the duplicate check.
        const QJsonObject good = row(u"wave_deposit"_s, u"RECORD_WAVE_DEPOSIT"_s, newId(),
                                     {{"reference_transaction", "WV-OK-" + newId()},
                                      {"montant", 1000},
                                      {"student_id", QJsonValue::Null},
                                      {"date_depot", "2026-12-14"}});
        // Both rows go in one request. If the push fails, push() returns an empty object, the
        // lookups give empty statuses and the compares fail.
        const QJsonObject results = push(token, device, {sent, good});
        const QJsonObject mine = results.value(sent.value("client_mutation_id").toString()).toObject();
        QCOMPARE(mine.value("status").toString(), u"rejected"_s);
        QCOMPARE(mine.value("message").toString(), message);
        // The good row is applied although its neighbour was refused: a rejection is per row, not
        // per batch.
        QCOMPARE(results.value(good.value("client_mutation_id").toString()).toObject().value("status").toString(),
                 u"applied"_s);
    }

    // Offline: a promise, a settlement above the pupil's credit and a Wave receipt. Back online they reach the
    // stand-in once, the pulled balance keeps the settlement, the rows turn "✅"; the same reference from a
    // second device is refused while its push still succeeds.
    void offlineEntriesReachTheStandInOnce()
    {
        // A new harness means a new local database, so every local count below starts from this
        // test's own rows.
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        h.signIn(m_service.login(u"caissiere@demo.korvane.ci"_s, device), uR"({"id":10,"role":"caissiere"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        const double before =
            h.scalar(u"SELECT balance FROM student_balances WHERE student_id = $1"_s, {m_pupil}).toDouble();
        // A snapshot of the service's record before going offline. The counts below are checked as
        // growth over it.
        const QJsonObject held = pupil();
        const int promisesBefore = int(held.value("payment_promises").toArray().size());

        // From here the models only write locally and queue mutations; the service sees nothing
        // until the network is back.
        h.network().setOnline(false);
        PaymentScheduleModel schedules(h.db(), h.sync());
        QVERIFY(schedules.load().has_value());
        QVERIFY(!schedules.deadlines().isEmpty());
        // Any deadline will do. Its studentId is overwritten, so the promise targets m_pupil
        // whatever pupil the deadline belonged to.
        ScheduleDeadline deadline = schedules.deadlines().first();
        deadline.studentId = m_pupil;
        QVERIFY(schedules.recordPromise(deadline, u"2026-12-20"_s, u"15000"_s, u"07 12 34 56 78"_s, {}).ok);
        OverpaymentModel settlements(h.db(), h.sync());
        // The local balance drops by 2500 at once, before any sync, even though the amount may
        // exceed the pupil's credit.
        QVERIFY(settlements.record(m_pupil, u"2500"_s, u"avoir_cantine"_s, u"Transfert cantine"_s).ok);
        QCOMPARE(h.scalar(u"SELECT balance FROM student_balances WHERE student_id = $1"_s, {m_pupil}).toDouble(),
                 before - 2500);
        // The reference is entered lowercased with surrounding spaces, yet the service stores the
        // trimmed uppercase form, so the model normalises it before queuing.
        const QString reference = u"WV-E2E-"_s + newId().left(8).toUpper();
        WaveDepositModel deposits(h.db(), h.sync());
        deposits.load();
        QVERIFY(deposits.record(u"  "_s + reference.toLower() + u" "_s, u"40000"_s, m_pupil, {}).ok);
        // While offline, the service's deposit count must not have moved.
        QCOMPARE(pupil().value("wave_deposits").toArray().size(), held.value("wave_deposits").toArray().size());

        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // DISTINCT returns a single SYNCED entry only if every queued mutation carries that
        // status.
        QCOMPARE(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s), QStringList{u"SYNCED"_s});
        // If this second sync resent anything, the counts below would grow by more than one.
        h.syncOnce(); // nothing sent twice

        const QJsonObject now = pupil();
        QCOMPARE(now.value("payment_promises").toArray().size(), promisesBefore + 1);
        // The newest promise is last in the service's list and keeps its integer amount.
        QCOMPARE(now.value("payment_promises").toArray().last().toObject().value("montant_promis").toInteger(), 15000);
        const QJsonArray settled = now.value("overpayment_settlements").toArray();
        QCOMPARE(settled.size(), held.value("overpayment_settlements").toArray().size() + 1);
        QCOMPARE(settled.last().toObject().value("type_action").toString(), u"avoir_cantine"_s);
        const QJsonArray waves = now.value("wave_deposits").toArray();
        QCOMPARE(waves.size(), held.value("wave_deposits").toArray().size() + 1);
        QCOMPARE(waves.last().toObject().value("reference_transaction").toString(), reference);
        QCOMPARE(waves.last().toObject().value("statut").toString(), u"en_attente"_s);
        // The service lowered the balance by the settlement only (the Wave receipt moves nothing), and the pull
        // brought that figure back.
        QCOMPARE(now.value("balance").toDouble(), before - 2500);
        // Service and local balance agree on before − 2500, so the pull neither applied the
        // settlement twice nor dropped it.
        QCOMPARE(h.scalar(u"SELECT balance FROM student_balances WHERE student_id = $1"_s, {m_pupil}).toDouble(),
                 before - 2500);

        // The database is fresh, so exactly one synced promise means the offline one was flagged.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_payment_promises WHERE is_synced = 1"_s).toInt(), 1);
        settlements.load();
        // The reloaded models show the synced mark in their synchro column once their mutation is
        // SYNCED.
        QCOMPARE(settlements.settlements().first().value(u"synchro"_s).toString(), u"✅"_s);
        deposits.load();
        QCOMPARE(deposits.recent().first().value(u"synchro"_s).toString(), u"✅"_s);

        // A second workstation sends the same reference: refused alone, the push answers 200.
        const QString other = u"poste-"_s + newId();
        // Same reference, but a new mutation id and a new device, so only the reference check can
        // refuse it.
        const QJsonObject copy = row(u"wave_deposit"_s, u"RECORD_WAVE_DEPOSIT"_s, newId(),
                                     {{"reference_transaction", reference},
                                      {"montant", 40000},
                                      {"student_id", QJsonValue::Null},
                                      {"date_depot", "2026-12-14"}});
        const QJsonObject refused = push(m_service.login(u"caissiere@demo.korvane.ci"_s, other), other, {copy})
                                        .value(copy.value("client_mutation_id").toString())
                                        .toObject();
        QCOMPARE(refused.value("status").toString(), u"rejected"_s);
        // The refusal quotes the reference in its stored uppercase form.
        QCOMPARE(refused.value("message").toString(), u"Ce dépôt Wave ("_s + reference + u") est déjà enregistré."_s);
        // The service still holds one deposit for that reference.
        QCOMPARE(pupil().value("wave_deposits").toArray().size(), waves.size());
    }

private:
    QJsonObject pupil() const
    {
        // Reads the pupil straight from the service's admin endpoint, bypassing sync. The result
        // is empty if there is no "student" key.
        return m_service.send("GET", u"/__admin/students/"_s + m_pupil).object().value("student").toObject();
    }

    // Sends rows to the push endpoint with the bearer token and device header the service checks.
    // The result maps client_mutation_id to a status and message.
    QJsonObject push(const QString& token, const QString& device, const QJsonArray& rows) const
    {
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(rows).toJson(QJsonDocument::Compact),
                           {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + token.toUtf8()},
                            {"X-Device-ID", device.toUtf8()}});
        // On failure it logs the status and the first 300 bytes of the body, then returns an empty
        // object so that callers' compares fail instead of crashing.
        if (reply.status != 200)
            qWarning() << "push:" << reply.status << reply.body.left(300);
        return reply.status == 200 ? reply.object().value("mutation_results").toObject() : QJsonObject{};
    }

    // Started once in initTestCase and shared by every test and helper.
    ServiceProcess m_service;
    QString m_pupil;
};

// No widgets are created here, only models, so no GUI application is needed.
QTEST_GUILESS_MAIN(AccountsEndToEndTest)
#include "tst_accounts_e2e.moc"
