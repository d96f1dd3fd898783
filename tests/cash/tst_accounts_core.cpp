#include "sync_engine/SyncHarness.h"

#include "cash/PaymentScheduleModel.h"
#include "host/platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

class AccountsCoreTest final : public QObject
{
    Q_OBJECT

private:
    SyncHarness* harness = nullptr;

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

private Q_SLOTS:
    void init()
    {
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(23, 30), Qt::UTC)));
        harness = new SyncHarness(u"http://127.0.0.1:9/api/v1"_s, false);
        seed();
    }
    void cleanup()
    {
        delete harness;
        harness = nullptr;
        Clock::install(nullptr);
    }

    // Yesterday unpaid is late, today is not yet, fully paid only under "all"; NULL paid counts as 0.
    void deadlinesAgainstTodayUtc()
    {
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
        QCOMPARE(idsOf(model.filtered(PaymentScheduleModel::Filter::Overdue)), (QStringList{u"d4"_s, u"d1"_s}));
        QCOMPARE(idsOf(model.filtered(PaymentScheduleModel::Filter::Upcoming)), QStringList{u"d2"_s});
        QCOMPARE(model.overdueCount(), 2);
        QCOMPARE(model.overdueRemainder(), 60000.0);
        QCOMPARE(model.deadlines().at(2).remainder(), 50000.0);
        QCOMPARE(model.deadlines().at(0).remainder(), 0.0);
    }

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
        const auto answer = model.recordPromise(late, u"2026-12-20"_s, u"50 000"_s, u"  07 12 34 56 78 "_s, u"   "_s);
        QVERIFY2(answer.ok, qPrintable(answer.message));
        QCOMPARE(answer.message, u"✅ Engagement de paiement pour Koné enregistré."_s);
        QCOMPARE(harness->scalar(u"SELECT student_id || '|' || date_promesse || '|' || montant_promis || '|' || "
                                 "contact_parent || '|' || IFNULL(note, 'null') || '|' || is_synced "
                                 "FROM offline_payment_promises"_s)
                     .toString(),
                 u"p1|2026-12-20|50000.0|07 12 34 56 78|null|0"_s);
        const QString promiseId = harness->scalar(u"SELECT id FROM offline_payment_promises"_s).toString();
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
        harness->db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.contains(u"INSERT INTO offline_mutations"_s))
                return u"disque plein"_s;
            return std::nullopt;
        });
        const auto answer = model.recordPromise(model.deadlines().at(2), u"2026-12-20"_s, u"50000"_s, {}, {});
        harness->db().connection()->setFaultInjector({});
        QVERIFY(!answer.ok);
        QVERIFY2(answer.message.startsWith(u"Enregistrement impossible : "_s), qPrintable(answer.message));
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_payment_promises"_s).toInt(), 0);
        QCOMPARE(harness->scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(AccountsCoreTest)
#include "tst_accounts_core.moc"
