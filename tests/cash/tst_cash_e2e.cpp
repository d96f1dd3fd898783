#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "cash/PaymentDeskModel.h"
#include "sync/Connectivity.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

// The cashier's event from end to end: a payment taken with no network, the network back, the push
// acknowledged, the pull's balance, and the top-up once five numbers remain.
class CashEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_service.start({u"--receipt-book-size"_s, u"6"_s}), qPrintable(m_service.output()));
    }

    void offlinePaymentReachesTheServiceAndTheBookIsToppedUp()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.signIn(token, uR"({"id":10,"role":"caissiere"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        PaymentDeskModel desk(h.db(), h.sync(), [&h] { return h.network().isOnline(); }, true);
        QCoro::waitFor(desk.loadCashDesk());
        QVERIFY2(desk.book(), "a first book is allocated while online");
        QCOMPARE(desk.book()->remaining(), 6);
        const qint64 first = desk.book()->current;
        QVERIFY(!desk.debtors().isEmpty());
        const Debtor debtor = desk.debtors().first();
        const double serviceBefore = serviceBalance(debtor.id);
        QCOMPARE(debtor.balance, serviceBefore);

        // No network: the payment goes to the local table and the outbox.
        Connectivity connectivity(h.sync(), &h.network());
        h.network().setOnline(false);
        connectivity.start();
        const PaymentResult paid = QCoro::waitFor(desk.recordOfflinePayment(debtor.id, u"5000"_s, u"ESPECES"_s, true));
        QCOMPARE(paid.outcome, PaymentResult::Outcome::Recorded);
        QCOMPARE(paid.receiptNumber, first);
        QCOMPARE(desk.book()->remaining(), 5); // offline: no top-up yet
        QCOMPARE(h.texts(u"SELECT status FROM offline_mutations WHERE entity_type = 'payment'"_s),
                 QStringList{u"PENDING"_s});
        QCOMPARE(servicePayments(device).size(), 0);
        // A stale local figure, so that the pull's replacement shows.
        h.exec(u"UPDATE student_balances SET balance = 1 WHERE student_id = $1"_s, {debtor.id});

        // The network comes back: push acknowledged, row SYNCED, balance replaced by the service's figure.
        h.network().setOnline(true);
        QTRY_COMPARE_WITH_TIMEOUT(h.texts(u"SELECT status FROM offline_mutations WHERE entity_type = 'payment'"_s),
                                  QStringList{u"SYNCED"_s}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 20000);
        const QJsonArray payments = servicePayments(device);
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().toObject().value("receipt_number").toInteger(), first);
        QCOMPARE(serviceBalance(debtor.id), serviceBefore + 5000);
        QCOMPARE(h.scalar(u"SELECT balance FROM student_balances WHERE student_id = $1"_s, {debtor.id}).toDouble(),
                 serviceBefore + 5000);

        // Online with five numbers left: a new book, contiguous and apart from the first.
        QCoro::waitFor(desk.loadCashDesk());
        QVERIFY(desk.book());
        QVERIFY(desk.book()->current > first + 5);
        QCOMPARE(desk.book()->remaining(), 6);
        QCOMPARE(m_service.send("GET", u"/__admin/receipt-books?device_id="_s + device).object().value("count").toInt(),
                 2);
        const qint64 second = desk.book()->current;
        const PaymentResult next = QCoro::waitFor(desk.recordOfflinePayment(debtor.id, u"1000"_s, u"CHEQUE"_s, true));
        QCOMPARE(next.receiptNumber, second);
        QTRY_VERIFY_WITH_TIMEOUT(servicePayments(device).size() == 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 20000);
    }

    // A payment taken while a pull is held keeps its local balance through that pull, and the
    // follow-up cycle pushes it; when that push fails, the balance still shows the payment.
    void paymentDuringAPullKeepsItsBalance()
    {
        QVERIFY(m_service.resetFaults());
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const QString token = m_service.login(u"caissiere@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.signIn(token, uR"({"id":10,"role":"caissiere"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        PaymentDeskModel desk(h.db(), h.sync(), [&h] { return h.network().isOnline(); }, true);
        QCoro::waitFor(desk.loadCashDesk());
        QVERIFY(desk.book());
        QVERIFY(desk.debtors().size() >= 2);
        const Debtor debtor = desk.debtors().at(1);
        const double before = serviceBalance(debtor.id);
        const auto localBalance = [&] {
            return h.scalar(u"SELECT balance FROM student_balances WHERE student_id = $1"_s, {debtor.id}).toDouble();
        };
        QCOMPARE(localBalance(), before);

        QVERIFY(m_service.addFault(
            QJsonObject{{"path", "/api/v1/desktop/sync/pull"}, {"delay_ms", 1500}, {"times", 1}}));
        auto cycle = h.sync().triggerSync();
        QTRY_VERIFY_WITH_TIMEOUT(faultTaken(u"/api/v1/desktop/sync/pull"_s), 20000);
        // The held pull's answer still carries the old balance; the follow-up push will fail.
        QVERIFY(m_service.addFault(QJsonObject{{"path", "/api/v1/desktop/sync/push"}, {"status", 503}}));
        const PaymentResult paid = QCoro::waitFor(desk.recordOfflinePayment(debtor.id, u"7000"_s, u"ESPECES"_s));
        QCOMPARE(paid.outcome, PaymentResult::Outcome::Recorded);
        QCOMPARE(localBalance(), before + 7000);
        QCoro::waitFor(cycle);
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 20000);
        QCOMPARE(h.texts(u"SELECT status FROM offline_payments WHERE receipt_number = $1"_s, {paid.receiptNumber}),
                 QStringList{u"PENDING"_s});
        QCOMPARE(localBalance(), before + 7000); // the pull did not put the old figure back
        QCOMPARE(serviceBalance(debtor.id), before);

        // The service answers again: pushed once, and the pull's figure is the same.
        QVERIFY(m_service.resetFaults());
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.texts(u"SELECT status FROM offline_payments WHERE receipt_number = $1"_s, {paid.receiptNumber}),
                 QStringList{u"SYNCED"_s});
        QCOMPARE(serviceBalance(debtor.id), before + 7000);
        QCOMPARE(localBalance(), before + 7000);
        int held = 0;
        for (const QJsonValue& payment : servicePayments(device))
            held += payment.toObject().value("receipt_number").toInteger() == paid.receiptNumber;
        QCOMPARE(held, 1);
    }

private:
    QJsonArray servicePayments(const QString& device) const
    {
        return m_service.send("GET", u"/__admin/payments?device_id="_s + device).object().value("payments").toArray();
    }
    // A one-time fault leaves the list once it has been taken.
    bool faultTaken(const QString& path) const
    {
        for (const QJsonValue& fault : m_service.send("GET", u"/__admin/faults"_s).object().value("faults").toArray()) {
            if (fault.toObject().value("path").toString() == path)
                return fault.toObject().value("hits").toInt() >= 1;
        }
        return true;
    }
    double serviceBalance(const QString& pupil) const
    {
        return m_service.send("GET", u"/__admin/students/"_s + pupil)
            .object()
            .value("student")
            .toObject()
            .value("balance")
            .toDouble();
    }

    ServiceProcess m_service;
};

QTEST_GUILESS_MAIN(CashEndToEndTest)
#include "tst_cash_e2e.moc"
