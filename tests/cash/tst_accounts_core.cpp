/*
 * Tests for the cash models (payment schedule, overpayment settlement, Wave deposits, account
 * statement, receipt duplicates and ledger) against a SyncHarness database. Before each test, init
 * installs a manual clock fixed at 14 December 2026, 23:30 UTC, builds a new harness and seeds one
 * class, three pupils and five deadlines; cleanup deletes the harness and removes the clock. Write
 * tests check the local row, the offline_mutations payload and the balances together. A fault
 * injector on the connection makes chosen SQL fail, to show that refused outbox entries roll back
 * the whole change and that failed reads are logged.
 */
#include "support/SyncHarness.h"

#include "cash/AccountStatementModel.h"
#include "cash/LedgerModel.h"
#include "cash/OverpaymentModel.h"
#include "cash/ReceiptDuplicateModel.h"
#include "cash/PaymentScheduleModel.h"
#include "cash/WaveDepositModel.h"
#include "sync/LocalRows.h"
#include "host/platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class AccountsCoreTest final : public QObject
{
    Q_OBJECT

private:
    // Owned raw pointer: created in init and deleted in cleanup, so no rows or fault injector
    // carry over from one test slot to the next.
    SyncHarness* harness = nullptr;

    // Deadline dates are set against the clock date 2026-12-14, so d1 is one day late and d2 is
    // due on the clock date itself.
    void seed()
    {
        harness->exec(u"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')"_s);
        harness->exec(u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                      "('p1', 'Awa', 'Koné', 'c1'), ('p2', 'Yao', 'Bamba', 'c1'), ('p3', 'Sans', 'Classe', NULL)"_s);
        // Due yesterday and unpaid, due today and unpaid, fully paid long ago, paid NULL, a pupil without class.
        harness->exec(u"INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, due_date, status) "
                      "VALUES ('d1', 'p1', 'Tranche 1', 50000, 0, '2026-12-13', 'en_retard'), "
                      "('d2', 'p2', 'Tranche 2', 30000, 0, '2026-12-14', 'a_venir'), "
                      "('d3', 'p2', 'Inscription', 20000, 20000, '2026-09-01', 'payee'), "
                      "('d4', 'p1', 'Tranche 0', 10000, NULL, '2026-11-30', 'en_retard'), "
                      "('d5', 'p3', 'Tranche 1', 40000, 0, '2026-10-01', 'en_retard')"_s);
    }

    // Credits of 5 000 (Koné) and 12 000 (Bamba); the classless pupil's credit stays out.
    void seedCredits()
    {
        // Koné's 5 000 and Bamba's 12 000 are the credits the overpayment tests expect to see, in
        // the order 12 000 then 5 000.
        harness->exec(u"INSERT INTO student_balances (student_id, balance) VALUES ('p1', 5000), ('p2', 12000), "
                      "('p3', 7000)"_s);
    }

private Q_SLOTS:
    // Runs once, before the first init.
    void initTestCase() { registerLocalRowLinks(); }

    void init()
    {
        // At 23:30 UTC, any zone east of UTC is already on 15 December; the expected dates are the
        // 14th, so a date read from local time would break these tests.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(23, 30), Qt::UTC)));
        harness = new SyncHarness(u"http://127.0.0.1:9/api/v1"_s, false);
        seed();
    }
    void cleanup()
    {
        delete harness;
        harness = nullptr;
        // Installing nullptr removes the manual clock, so it does not stay in place after the
        // test.
        Clock::install(nullptr);
    }

    // Yesterday unpaid is late, today is not yet, fully paid only under "all"; NULL paid counts as 0.
    void deadlinesAgainstTodayUtc()
    {
        // The expected order d3 (09-01), d4 (11-30), d1 (12-13), d2 (12-14) is by ascending due
        // date; d5 is absent because its pupil has no class.
        PaymentScheduleModel model(harness->db(), harness->sync());
        QVERIFY(model.load().has_value());
        QStringList ids;
        for (const ScheduleDeadline& d : model.deadlines())
            ids << d.id;
        QCOMPARE(ids, (QStringList{u"d3"_s, u"d4"_s, u"d1"_s, u"d2"_s}));
        const auto idsOf = [](const QList<ScheduleDeadline>& list) {
            QStringList out;
            for (const ScheduleDeadline& d : list)
                out << d.id;
            return out;
        };
        // d3 is also past due but has nothing left to pay, so only d4 and d1 count as overdue.
        QCOMPARE(idsOf(model.filtered(PaymentScheduleModel::Filter::Overdue)), (QStringList{u"d4"_s, u"d1"_s}));
        QCOMPARE(idsOf(model.filtered(PaymentScheduleModel::Filter::Upcoming)), QStringList{u"d2"_s});
        QCOMPARE(model.overdueCount(), 2);
        // 60 000 is d4's 10 000 with its NULL paid amount taken as 0, plus d1's 50 000.
        QCOMPARE(model.overdueRemainder(), 60000.0);
        // Index 2 is d1 in the order above: 50 000 due, 0 paid.
        QCOMPARE(model.deadlines().at(2).remainder(), 50000.0);
        QCOMPARE(model.deadlines().at(0).remainder(), 0.0);
    }

    // Amounts must be whole and positive; spaces act as thousand separators, so "150 000 000" is
    // read as 150000000 and gets the ceiling message rather than the format one.
    void promiseRefusals_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("fraction") << u"2026-12-20"_s << u"1500.5"_s << u"Montant invalide."_s;
        QTest::newRow("sign") << u"2026-12-20"_s << u"-500"_s << u"Montant invalide."_s;
        QTest::newRow("letters") << u"2026-12-20"_s << u"abc"_s << u"Montant invalide."_s;
        QTest::newRow("nothing") << u"2026-12-20"_s << u""_s << u"Montant invalide."_s;
        QTest::newRow("zero") << u"2026-12-20"_s << u"0"_s << u"Montant invalide."_s;
        QTest::newRow("over 100 000 000") << u"2026-12-20"_s << u"150 000 000"_s << u"Montant trop élevé."_s;
        QTest::newRow("no date") << u"  "_s << u"50000"_s << u"Date de promesse requise."_s;
    }
    void promiseRefusals()
    {
        QFETCH(QString, date);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        PaymentScheduleModel model(harness->db(), harness->sync());
        QVERIFY(model.load().has_value());
        // Index 2 is Koné's late d1; for every row, neither the promise table nor the outbox may
        // gain a row.
        const auto answer = model.recordPromise(model.deadlines().at(2), date, amount, {}, {});
        QVERIFY(!answer.ok);
        QCOMPARE(answer.message, message);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_payment_promises"_s).toInt(), 0);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    // One row and its outbox entry; empty contact and note are stored and sent as null.
    void promiseRecordsRowAndEntry()
    {
        PaymentScheduleModel model(harness->db(), harness->sync());
        QVERIFY(model.load().has_value());
        const ScheduleDeadline late = model.deadlines().at(2);
        // "50 000" is read as 50000 and the contact is trimmed; the blank note becomes NULL.
        const auto answer = model.recordPromise(late, u"2026-12-20"_s, u"50 000"_s, u"  07 12 34 56 78 "_s, u"   "_s);
        QVERIFY2(answer.ok, qPrintable(answer.message));
        QCOMPARE(answer.message, u"✅ Engagement de paiement pour Koné enregistré."_s);
        // All columns are joined with '|' into one string for a single comparison; IFNULL is
        // needed because concatenating NULL in SQLite makes the whole result NULL. The amount is
        // stored as a real, hence 50000.0.
        QCOMPARE(harness->scalar(u"SELECT student_id || '|' || date_promesse || '|' || montant_promis || '|' || "
                                 "contact_parent || '|' || IFNULL(note, 'null') || '|' || is_synced "
                                 "FROM offline_payment_promises"_s)
                     .toString(),
                 u"p1|2026-12-20|50000.0|07 12 34 56 78|null|0"_s);
        const QString promiseId = harness->scalar(u"SELECT id FROM offline_payment_promises"_s).toString();
        // The outbox entry must point at the generated promise id.
        QCOMPARE(harness->scalar(u"SELECT entity_type || '|' || entity_id || '|' || action FROM offline_mutations"_s)
                     .toString(),
                 u"payment_promise|"_s + promiseId + u"|RECORD_PAYMENT_PROMISE"_s);
        const QJsonObject payload =
            QJsonDocument::fromJson(harness->scalar(u"SELECT payload FROM offline_mutations"_s).toByteArray()).object();
        QCOMPARE(payload.value(u"montant_promis"_s).toDouble(), 50000.0);
        QVERIFY(payload.value(u"note"_s).isNull());
        QCOMPARE(payload.value(u"contact_parent"_s).toString(), u"07 12 34 56 78"_s);
    }

    // The outbox refuses the entry: the promise row is rolled back with it and the reason is said.
    void failingOutboxInsertLeavesNoPromise()
    {
        PaymentScheduleModel model(harness->db(), harness->sync());
        QVERIFY(model.load().has_value());
        // The injector returns an error text for matching SQL and nullopt to let the rest run;
        // only the outbox insert fails, so the promise insert before it must be undone.
        harness->db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.contains(u"INSERT INTO offline_mutations"_s))
                return u"disque plein"_s;
            return std::nullopt;
        });
        const auto answer = model.recordPromise(model.deadlines().at(2), u"2026-12-20"_s, u"50000"_s, {}, {});
        // Cleared before the checks so the count queries run on a normal connection.
        harness->db().connection()->setFaultInjector({});
        QVERIFY(!answer.ok);
        // Only the prefix is fixed; the injected reason follows it.
        QVERIFY2(answer.message.startsWith(u"Enregistrement impossible : "_s), qPrintable(answer.message));
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_payment_promises"_s).toInt(), 0);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }


    void overpaidPupilsLargestCreditFirst()
    {
        seedCredits();
        OverpaymentModel model(harness->db(), harness->sync());
        // The result of load is not checked here.
        model.load();
        QCOMPARE(model.overpaid().size(), 2);
        QCOMPARE(model.overpaid().at(0).value(u"student_id"_s).toString(), u"p2"_s);
        // Label is "Last First (class) — +amount F", with U+202F as the thousands separator: 12000
        // gives "+12 000 F".
        QCOMPARE(model.pupilChoices().at(0).label, u"Bamba Yao (6e A) — +12"_s + QChar(0x202F) + u"000 F"_s);
        QCOMPARE(model.pupilChoices().at(1).value, u"p1"_s);
    }

    // 10 000 against a credit of 5 000 is accepted: the balance becomes -5 000, the pupil leaves the list;
    // row, balance and entry are one change; an empty reason takes the default one.
    void settlementAboveTheCreditLowersTheBalance()
    {
        seedCredits();
        OverpaymentModel model(harness->db(), harness->sync());
        model.load();
        // Balance 5 000 minus 10 000 gives -5 000; the blank reason is replaced by the default
        // motif.
        const auto answer = model.record(u"p1"_s, u"10000"_s, u"remboursement_especes"_s, u"   "_s);
        QVERIFY2(answer.ok, qPrintable(answer.message));
        QCOMPARE(answer.message, u"✅ Régularisation du trop-perçu enregistrée et imputée au solde."_s);
        QCOMPARE(harness->scalar(u"SELECT balance FROM student_balances WHERE student_id = 'p1'"_s).toDouble(), -5000.0);
        QCOMPARE(harness->scalar(u"SELECT student_id || '|' || montant || '|' || type_action || '|' || motif || '|' || "
                                 "date_demande || '|' || statut || '|' || is_synced FROM offline_regularisations_trop_percu"_s)
                     .toString(),
                 u"p1|10000.0|remboursement_especes|Régularisation de solde créditeur|2026-12-14|traitee|0"_s);
        const QJsonObject payload =
            QJsonDocument::fromJson(harness->scalar(u"SELECT payload FROM offline_mutations WHERE action = "
                                                    "'RECORD_TROP_PERCU_REGULARISATION' AND entity_type = "
                                                    "'regularisation_trop_percu'"_s)
                                        .toByteArray())
                .object();
        QCOMPARE(payload.value(u"montant"_s).toDouble(), 10000.0);
        QCOMPARE(payload.value(u"date_demande"_s).toString(), u"2026-12-14"_s);
        QCOMPARE(payload.value(u"motif"_s).toString(), u"Régularisation de solde créditeur"_s);
        // Read again: Koné is gone, the history shows the settlement not yet synced.
        QCOMPARE(model.overpaid().size(), 1);
        QCOMPARE(model.settlements().size(), 1);
        QCOMPARE(model.settlements().at(0).value(u"kind_label"_s).toString(), u"Remboursement direct en espèces"_s);
        // The pending mark matches is_synced = 0 on the stored row.
        QCOMPARE(model.settlements().at(0).value(u"synchro"_s).toString(), u"⏳"_s);
    }

    void settlementRefusals_data()
    {
        QTest::addColumn<QString>("student");
        QTest::addColumn<QString>("amount");
        // Every row expects the same message, whether the pupil or the amount is at fault.
        QTest::newRow("no pupil") << QString() << u"5000"_s;
        QTest::newRow("fraction") << u"p1"_s << u"5000.5"_s;
        QTest::newRow("sign") << u"p1"_s << u"-5000"_s;
        QTest::newRow("letters") << u"p1"_s << u"cinq"_s;
        QTest::newRow("nothing") << u"p1"_s << QString();
        QTest::newRow("zero") << u"p1"_s << u"0"_s;
    }
    void settlementRefusals()
    {
        QFETCH(QString, student);
        QFETCH(QString, amount);
        seedCredits();
        OverpaymentModel model(harness->db(), harness->sync());
        model.load();
        // defaultKind is passed so that only the pupil or amount decides the refusal.
        const auto answer = model.record(student, amount, OverpaymentModel::defaultKind(), {});
        QVERIFY(!answer.ok);
        QCOMPARE(answer.message, u"Veuillez sélectionner un élève et un montant valide."_s);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_regularisations_trop_percu"_s).toInt(), 0);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        // Koné's 5 000 credit must be untouched after each refusal.
        QCOMPARE(harness->scalar(u"SELECT balance FROM student_balances WHERE student_id = 'p1'"_s).toDouble(), 5000.0);
    }

    // The outbox refuses the entry: neither the row nor the balance change remains.
    void failingOutboxInsertLeavesTheBalance()
    {
        seedCredits();
        OverpaymentModel model(harness->db(), harness->sync());
        model.load();
        harness->db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.contains(u"INSERT INTO offline_mutations"_s))
                return u"disque plein"_s;
            return std::nullopt;
        });
        const auto answer = model.record(u"p1"_s, u"5000"_s, OverpaymentModel::defaultKind(), {});
        harness->db().connection()->setFaultInjector({});
        QVERIFY(!answer.ok);
        QVERIFY2(answer.message.startsWith(u"Enregistrement impossible : "_s), qPrintable(answer.message));
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_regularisations_trop_percu"_s).toInt(), 0);
        // The balance change made in the same change as the failed insert is rolled back too.
        QCOMPARE(harness->scalar(u"SELECT balance FROM student_balances WHERE student_id = 'p1'"_s).toDouble(), 5000.0);
    }

    // " wv-2026-1 " is stored and sent as "WV-2026-1"; no pupil is null and listed "Non spécifié";
    // balances stay; the same reference again is refused.
    void waveReceiptTrimmedInCapitals()
    {
        // A debt for Koné, to show that a deposit leaves balances untouched.
        harness->exec(u"INSERT INTO student_balances (student_id, balance) VALUES ('p1', -50000)"_s);
        WaveDepositModel model(harness->db(), harness->sync());
        model.load();
        // Pupils are listed as "Last First" without class, Bamba first by last name.
        QCOMPARE(model.pupils().first().label, u"Bamba Yao"_s);
        const auto answer = model.record(u" wv-2026-1 "_s, u"25000"_s, {}, u"  "_s);
        QVERIFY2(answer.ok, qPrintable(answer.message));
        // 25000 is shown with U+202F: "25 000 F".
        QCOMPARE(answer.message, u"✅ Dépôt Wave de 25"_s + QChar(0x202F) + u"000 F enregistré localement."_s);
        QCOMPARE(harness->scalar(u"SELECT reference_transaction || '|' || montant || '|' || IFNULL(telephone_client, "
                                 "'null') || '|' || IFNULL(student_id, 'null') || '|' || date_depot || '|' || statut "
                                 "FROM offline_wave_deposits"_s)
                     .toString(),
                 u"WV-2026-1|25000.0|null|null|2026-12-14|en_attente"_s);
        const QJsonObject payload = QJsonDocument::fromJson(
            harness->scalar(u"SELECT payload FROM offline_mutations WHERE action = 'RECORD_WAVE_DEPOSIT'"_s).toByteArray())
                                        .object();
        QCOMPARE(payload.value(u"reference_transaction"_s).toString(), u"WV-2026-1"_s);
        QVERIFY(payload.value(u"student_id"_s).isNull());
        QVERIFY(payload.value(u"telephone_client"_s).isNull());
        QCOMPARE(harness->scalar(u"SELECT balance FROM student_balances WHERE student_id = 'p1'"_s).toDouble(), -50000.0);
        QCOMPARE(model.recent().size(), 1);
        QCOMPARE(model.recent().at(0).value(u"name"_s).toString(), u"Non spécifié"_s);

        // The reference is already in capitals here, so it equals the stored one; the refusal
        // leaves the count at 1.
        const auto again = model.record(u"WV-2026-1"_s, u"1000"_s, u"p1"_s, {});
        QVERIFY(!again.ok);
        QCOMPARE(again.message, u"Ce dépôt Wave (WV-2026-1) est déjà enregistré."_s);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_wave_deposits"_s).toInt(), 1);
    }

    void waveRefusals_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // An explicit plus sign is refused like a minus sign.
        QTest::newRow("fraction") << u"WV-1"_s << u"100.5"_s << u"Montant invalide."_s;
        QTest::newRow("sign") << u"WV-1"_s << u"+100"_s << u"Montant invalide."_s;
        QTest::newRow("nothing") << u"WV-1"_s << QString() << u"Montant invalide."_s;
        // A blank reference with a bad amount gets the amount message, so the amount is validated
        // before the reference.
        QTest::newRow("amount checked first") << u"  "_s << u"abc"_s << u"Montant invalide."_s;
        QTest::newRow("no reference") << u"   "_s << u"100"_s << u"La référence de transaction Wave est requise."_s;
    }
    void waveRefusals()
    {
        QFETCH(QString, reference);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        WaveDepositModel model(harness->db(), harness->sync());
        model.load();
        const auto answer = model.record(reference, amount, {}, {});
        QVERIFY(!answer.ok);
        QCOMPARE(answer.message, message);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_wave_deposits"_s).toInt(), 0);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    // p1 holds two receipts (one numbered 0), p2 none and no balance row, p3 has no class.
    void statementOfAPupil()
    {
        // A fractional balance, to show it is kept as is (-12500.5).
        harness->exec(u"INSERT INTO student_balances (student_id, balance) VALUES ('p1', -12500.5)"_s);
        harness->exec(u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) VALUES "
                      "(1203, 'p1', 25000, 'especes', '2026-12-01 09:00:00'), "
                      "(0, 'p1', 1500, 'wave', '2026-12-10 11:30:00')"_s);
        harness->exec(u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                      "('ab12cd34ef', 'Ali', 'Diallo', NULL)"_s);
        AccountStatementModel model(harness->db());
        model.load();
        // By last name: Bamba, Classe, Diallo, Koné; the first one is selected.
        QCOMPARE(model.pupils().size(), 4);
        // The first pupil is Bamba, who has no balance row and no receipts, so the balance reads 0
        // and the list is empty. All four pupils are listed, both classless ones included.
        QCOMPARE(model.statement().studentId, u"p2"_s);
        QCOMPARE(model.statement().balance, 0.0);
        QVERIFY(model.statement().payments.isEmpty());
        // The label is last and first name in capitals, a line break, then "MAT-" and the first
        // six characters of the id in capitals; registration() takes eight, giving "MAT-AB12CD34".
        QCOMPARE(AccountStatementModel::pupilLabel(model.pupils().at(2)), u"DIALLO ALI\nMAT-AB12CD"_s);
        QVERIFY(model.select(u"ab12cd34ef"_s));
        QCOMPARE(model.statement().className, u"Classe non assignée"_s);
        QCOMPARE(AccountStatementModel::registration(u"ab12cd34ef"_s), u"MAT-AB12CD34"_s);

        QVERIFY(model.select(u"p1"_s));
        QCOMPARE(model.statement().className, u"6e A"_s);
        QCOMPARE(model.statement().balance, -12500.5);
        // 26 500 is the sum of both receipts, 25 000 + 1 500.
        QCOMPARE(model.statement().collected, 26500.0);
        QCOMPARE(model.statement().payments.size(), 2);
        // Newest first: receipt 0 (12-10) comes before 1203 (12-01), and number 0 is shown as
        // REC-LOCAL.
        QCOMPARE(AccountStatementModel::receiptLabel(model.statement().payments.at(0).value(u"receipt_number"_s)),
                 u"REC-LOCAL"_s);
        QCOMPARE(AccountStatementModel::receiptLabel(model.statement().payments.at(1).value(u"receipt_number"_s)),
                 u"1203"_s);
        // The search ignores case, on last or first name.
        QCOMPARE(model.matching(u"KON"_s).size(), 1);
        QCOMPARE(model.pupils().at(model.matching(u"yao"_s).first()).id, u"p2"_s);
        // A blank query returns every index, in list order.
        QCOMPARE(model.matching(u"  "_s), (QList<qsizetype>{0, 1, 2, 3}));
    }

    // "12" finds receipt 1203 and the pupil whose name holds 12; "%" is looked for literally.
    void duplicatesSearch()
    {
        // A surname that holds "12", so a numeric query also matches by name.
        harness->exec(u"INSERT INTO students (id, first_name, last_name, class_id) VALUES ('p12', 'Awa', 'Koné12', 'c1')"_s);
        harness->exec(u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) VALUES "
                      "(1203, 'p2', 25000, 'especes', '2026-12-01 09:00:00'), "
                      "(77, 'p12', 1500, 'wave', '2026-12-10 11:30:00'), "
                      "(88, 'p1', 1500, 'wave', '2026-12-11 11:30:00')"_s);
        ReceiptDuplicateModel model(harness->db());
        model.load();
        QCOMPARE(model.receipts().size(), 3);
        QCOMPARE(model.selected(), 0);
        // Newest first: 88 (12-11) leads, and the first receipt is selected by default.
        QCOMPARE(model.receipts().first().value(u"receipt_number"_s).toInt(), 88);
        model.search(u"12"_s);
        QStringList numbers;
        for (const QVariantMap& r : model.receipts())
            numbers << r.value(u"receipt_number"_s).toString();
        // "12" matches 77 through the name Koné12 and 1203 through its number; 88 (Koné) does not.
        // Newest first, so 77 comes before 1203.
        QCOMPARE(numbers, (QStringList{u"77"_s, u"1203"_s}));
        model.search(u"kon"_s);
        // Case is ignored, so "kon" finds Koné12's 77 and Koné's 88.
        QCOMPARE(model.receipts().size(), 2);
        model.search(u"%"_s);
        QVERIFY(model.receipts().isEmpty());
        // With no match, the selection drops to -1 and there are no duplicate lines.
        QCOMPARE(model.selected(), -1);
        QVERIFY(model.duplicateLines().isEmpty());
        model.search(u"1203"_s);
        // The lines come from the selected receipt, which is the only match, 1203.
        const QStringList lines = model.duplicateLines();
        QVERIFY(lines.contains(u"*** DUPLICATA OFFICIEL HORS-LIGNE ***"_s));
        QVERIFY(lines.contains(u"Élève :              BAMBA YAO"_s));
        QVERIFY(lines.contains(u"N° Reçu :            1203"_s));
        // Same U+202F separator: "25 000 FCFA".
        QVERIFY(lines.contains(u"MONTANT ENCAISSÉ :   25"_s + QChar(0x202F) + u"000 FCFA"_s));
    }

    // Two receipts of 5 000 and one expense of 1 500; a money-in movement stays out; on equal dates the
    // receipts come first.
    void ledgerEntriesAndTotals()
    {
        // Receipt 0 is dated 12-11, so it leads; receipt 1 and the expense share 12-10 09:00.
        harness->exec(u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) VALUES "
                      "(1, 'p1', 5000, 'especes', '2026-12-10 09:00:00'), (0, 'p2', 5000, 'wave', '2026-12-11 10:00:00')"_s);
        harness->exec(u"INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) VALUES "
                      "('abcdef123', 'retrait', 1500, 'Craies', '2026-12-10 09:00:00'), "
                      "('dep1', 'depot', 20000, 'Fonds de caisse', '2026-12-12 08:00:00')"_s);
        LedgerModel model(harness->db());
        model.load();
        QCOMPARE(model.entries().size(), 3);
        // Receipt 0 is shown as REC-LOCAL, and its wording ends with the pupil's name and the
        // payment method.
        QCOMPARE(model.entries().at(0).pieceRef, u"REC-LOCAL"_s);
        QCOMPARE(model.entries().at(0).libelle, u"Encaissement scolarité — Bamba Yao (wave)"_s);
        QCOMPARE(model.entries().at(1).pieceRef, u"1"_s);
        // The petty cash reference is "PC-" plus the first six characters of the id in capitals.
        QCOMPARE(model.entries().at(2).pieceRef, u"PC-ABCDEF"_s);
        QCOMPARE(model.entries().at(2).libelle, u"Dépense petite caisse — Craies"_s);
        QCOMPARE(model.entries().at(2).credit, 1500.0);
        const QString n = QString(QChar(0x202F));
        // Debits are the two receipts (10 000) and credits the one withdrawal (1 500); the deposit
        // adds to neither.
        QCOMPARE(model.totalsLine(LedgerModel::Filter::All),
                 u"Total Débit : 10"_s + n + u"000 F | Total Crédit : 1"_s + n + u"500 F"_s);
        // The credit filter zeroes the debit side.
        QCOMPARE(model.totalsLine(LedgerModel::Filter::Credits), u"Total Débit : 0 F | Total Crédit : 1"_s + n + u"500 F"_s);
        QCOMPARE(model.filtered(LedgerModel::Filter::Debits).size(), 2);
    }

    // A read that fails is a console line; the book stays empty, the schedules keep what they had.
    void readFailuresAreLoggedAndKeepWhatWasShown_data()
    {
        // Each row makes one ledger read fail; the deadlines read fails in both.
        QTest::addColumn<QString>("table");
        QTest::newRow("receipts") << u"offline_payments"_s;
        QTest::newRow("petty cash") << u"offline_cash_movements"_s;
    }
    void readFailuresAreLoggedAndKeepWhatWasShown()
    {
        QFETCH(QString, table);
        harness->exec(u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) VALUES "
                      "(1, 'p1', 5000, 'especes', '2026-12-10 09:00:00')"_s);
        LedgerModel book(harness->db());
        PaymentScheduleModel schedules(harness->db(), harness->sync());
        QVERIFY(schedules.load().has_value());
        // The deadline count before the failure, to compare after it.
        const qsizetype deadlines = schedules.deadlines().size();
        QVERIFY(deadlines > 0);
        harness->db().connection()->setFaultInjector([table](const QString& sql) -> std::optional<QString> {
            // Any SQL containing "FROM <table>" or reading the deadlines table gets the I/O error.
            if (sql.contains(u"FROM "_s + table) || sql.contains(u"FROM payment_deadlines"_s))
                return u"disk I/O error"_s;
            return std::nullopt;
        });
        // Registered before the call that warns; the anchored pattern requires the exact text.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Erreur chargement grand livre: disk I/O error$"_s));
        book.load();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Erreur chargement échéanciers: disk I/O error$"_s));
        // The failed reload reports an error but leaves the earlier deadlines in place.
        QVERIFY(!schedules.load().has_value());
        harness->db().connection()->setFaultInjector({});
        // One receipt exists and only one of the two reads fails in the "petty cash" row, yet the
        // book shows nothing.
        QVERIFY(book.entries().isEmpty());
        QCOMPARE(schedules.deadlines().size(), deadlines);
    }

    // Only the 15 newest receipts are listed, newest first.
    void waveListKeepsTheFifteenNewest()
    {
        // The seventeen deposits get minutes 01 to 17; padding to two digits (5 gives "05") keeps
        // the text order of created_at equal to time order.
        for (int i = 1; i <= 17; ++i)
            harness->exec(u"INSERT INTO offline_wave_deposits (id, reference_transaction, montant, student_id, "
                          "date_depot, created_at) VALUES ('w%1', 'WV-%1', 100, 'p1', '2026-12-01', "
                          "'2026-12-01 10:%2:00')"_s.arg(i).arg(i, 2, 10, QLatin1Char('0')));
        WaveDepositModel model(harness->db(), harness->sync());
        model.load();
        QCOMPARE(model.recent().size(), 15);
        QCOMPARE(model.recent().first().value(u"reference"_s).toString(), u"WV-17"_s);
        // Newest first, so WV-17 leads and the list stops at WV-3; WV-1 and WV-2 are dropped.
        QCOMPARE(model.recent().last().value(u"reference"_s).toString(), u"WV-3"_s);
        // The name is "Last First".
        QCOMPARE(model.recent().first().value(u"name"_s).toString(), u"Koné Awa"_s);
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(AccountsCoreTest)
#include "tst_accounts_core.moc"
