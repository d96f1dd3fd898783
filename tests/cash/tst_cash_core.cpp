/*
 * Drives the payment desk model against a scripted HTTP service and a sync harness, checking when
 * a receipt book is allocated, which payment forms are refused, and the four writes that a
 * recorded payment makes together. Each test builds a Desk, which signs in, answers the sync
 * endpoints and seeds debtors. It then creates a PaymentDeskModel, loads it with loadCashDesk and
 * records payments through recordOfflinePayment, blocking on each coroutine. A manual clock is
 * installed before every test, so a payment's created_at is fixed. Allocations are counted from
 * the requests the server received on kAllocate, and written() snapshots the four tables a payment
 * touches, so a refused or failed call can be shown to leave them unchanged.
 */
#include "CashFixture.h"
#include "support/ScriptedServer.h"
#include "support/SyncHarness.h"

#include "cash/PaymentDeskModel.h"
#include "host/platform/Clock.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using Outcome = PaymentResult::Outcome;

namespace {
// The allocate path; the scripted server is answered and counted on this exact string, so the
// answer and the count stay tied to one value.
const std::string kAllocate = "/api/v1/desktop/finance/receipt-book/allocate";

// Builds a 200 answer whose compact body is {"data":{start_number,end_number,signature}}. The
// online cases use book(201, 250, "S2"), so a loaded book at current 201 signed S2 proves that the
// allocation was applied rather than the stored book kept.
ScriptedServer::Answer book(qint64 start, qint64 end, const QString& signature)
{
    const QJsonObject data{{"start_number", start}, {"end_number", end}, {"signature", signature}};
    return {200, QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact).toStdString()};
}

// The engine and the payment desk over a scripted service.
struct Desk
{
    // The harness is built from server.apiBase(), which works only because server is declared
    // before harness below: members initialise in declaration order, so reordering those two
    // fields would hand the harness an unconstructed server.
    explicit Desk(bool online) : harness(server.apiBase(), online)
    {
        harness.signIn();
        // Pushes started by a payment while online are answered, so the cycle ends quietly.
        server.answer("POST", "/api/v1/desktop/sync/push", {200, R"({"mutation_results":{}})"});
        // The pull gets an empty data object, so a cycle started by an online payment finds an
        // answer on both sync routes.
        server.answer("GET", "/api/v1/desktop/sync/pull", {200, R"({"data":{}})"});
        // As the assertions below read them, p1 (Koné Awa) owes 50 000, p2 (Bamba Yao) owes 1 500,
        // and p4 has no balance row at all.
        seedDebtors(harness.db());
    }
    // A cashier's desk unless said otherwise.
    PaymentDeskModel model(bool takesPayments = true)
    {
        // The online check is a lambda read on each call, so harness.network().setOnline(false)
        // later in a test changes what the same model sees without rebuilding it.
        return PaymentDeskModel(harness.db(), harness.sync(), [this] { return harness.network().isOnline(); },
                                takesPayments);
    }
    // Blocks until the load ends, so the allocation count read right after a load includes any
    // request that the load made.
    void load(PaymentDeskModel& m) { QCoro::waitFor(m.loadCashDesk()); }
    PaymentResult pay(PaymentDeskModel& m, const QString& pupil, const QString& amount,
                      const QString& method = u"ESPECES"_s, bool overDebtConfirmed = false)
    {
        // Blocks until the result is known; an amount above the debt comes back as
        // NeedsConfirmation unless overDebtConfirmed is true, and is then recorded on the second
        // call.
        return QCoro::waitFor(m.recordOfflinePayment(pupil, amount, method, overDebtConfirmed));
    }
    // Counts every request that reached the allocate path whatever the answer, so an allocation
    // refused with 500 still counts as one.
    int allocations() const { return int(server.receivedFor(kAllocate).size()); }
    // Everything a payment writes, as one comparable text.
    QString written()
    {
        // Joins four readings with '|': the payment count, every balance in student order, the
        // receipt_current counter and the outbox count. Equal strings before and after a call show
        // that none of the four writes happened, including a partial one.
        return harness.texts(u"SELECT COUNT(*) FROM offline_payments"_s).join(u"") + u'|' +
               harness.texts(u"SELECT balance FROM student_balances ORDER BY student_id"_s).join(u",") + u'|' +
               harness.texts(u"SELECT value FROM sync_metadata WHERE key = 'receipt_current'"_s).join(u"") + u'|' +
               harness.texts(u"SELECT COUNT(*) FROM offline_mutations"_s).join(u"");
    }

    ScriptedServer server;
    SyncHarness harness;
};

// The debtor picker's labels in model order, shaped 'Name · class · matricule (Reste : amount
// FCFA)' with a narrow no-break space as the thousands separator.
QStringList labels(const PaymentDeskModel& m)
{
    QStringList out;
    for (const Choice& c : m.debtorChoices())
        out.append(c.label);
    return out;
}
} // namespace

class CashCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fixed clock for every test; the payment payload's created_at is read from it, which is
        // why the payload below shows 2026-12-14T08:05:03.250Z.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 3, 250), Qt::UTC)));
    }
    // Uninstalls the clock, so each test starts again from the one init installs.
    void cleanup() { Clock::install(nullptr); }

    // A row gives the stored book as start, end and current (current past end means spent),
    // whether the network is up, whether allocate answers 200, and the expected count and book.
    // The rows fix the top-up rule: online, with 5, 3 or 0 numbers left, one book is requested;
    // 95–100 at 95 leaves 6 and asks for none. Offline never asks, and a refused allocation keeps
    // whatever book was stored.
    void receiptBookState_data()
    {
        QTest::addColumn<QList<qint64>>("stored"); // start, end, current; empty: no book
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("allocationAnswers");
        QTest::addColumn<int>("allocations");
        QTest::addColumn<QList<qint64>>("state"); // current, end; empty: none
        QTest::addColumn<QString>("signature");
        const QList<qint64> none;
        QTest::newRow("never online: none") << none << false << true << 0 << none << QString();
        QTest::newRow("book 100-100 spent, offline: exhausted")
            << QList<qint64>{100, 100, 101} << false << true << 0 << none << QString();
        QTest::newRow("book 100-100 spent, online: a new book")
            << QList<qint64>{100, 100, 101} << true << true << 1 << QList<qint64>{201, 250} << u"S2"_s;
        QTest::newRow("book 96-100 online: top-up requested")
            << QList<qint64>{96, 100, 96} << true << true << 1 << QList<qint64>{201, 250} << u"S2"_s;
        QTest::newRow("book 95-100 online: no top-up")
            << QList<qint64>{95, 100, 95} << true << true << 0 << QList<qint64>{95, 100} << u"S1"_s;
        QTest::newRow("book 96-100 offline: kept")
            << QList<qint64>{96, 100, 96} << false << true << 0 << QList<qint64>{96, 100} << u"S1"_s;
        QTest::newRow("top-up refused: the old book stays")
            << QList<qint64>{96, 100, 98} << true << false << 1 << QList<qint64>{98, 100} << u"S1"_s;
        QTest::newRow("no book, allocation refused: none") << none << true << false << 1 << none << QString();
    }
    void receiptBookState()
    {
        QFETCH(QList<qint64>, stored);
        QFETCH(bool, online);
        QFETCH(bool, allocationAnswers);
        QFETCH(int, allocations);
        QFETCH(QList<qint64>, state);
        QFETCH(QString, signature);
        Desk desk(online);
        // The 500 stands for a refused allocation; the answer is registered before the load, so
        // the load's request finds it.
        desk.server.answer("POST", kAllocate,
                           allocationAnswers ? book(201, 250, u"S2"_s)
                                             : ScriptedServer::Answer{500, R"({"message":"x"})"});
        // The stored book is signed S1 and the allocated one S2, so the signature shows which book
        // the model kept.
        if (!stored.isEmpty())
            storeBook(desk.harness.db(), stored[0], stored[1], stored[2], u"S1"_s);
        PaymentDeskModel m = desk.model();
        desk.load(m);
        QCOMPARE(desk.allocations(), allocations);
        if (state.isEmpty()) {
            QVERIFY(!m.book());
        } else {
            QVERIFY(m.book());
            // Compared as {current, end}: a new book is used from its first number, so 201 with
            // end 250.
            QCOMPARE((QList<qint64>{m.book()->current, m.book()->end}), state);
            QCOMPARE(m.book()->signature, signature);
        }
    }

    // The model built with takesPayments false never allocates on opening, not even for a spent or
    // nearly empty book. It asks for a book only when a payment needs a number it doesn't have: 96
    // comes from the stored book, and 201 comes from a book allocated by the payment itself.
    void aRoleThatTakesNoPaymentsGetsABookOnlyToPay_data()
    {
        QTest::addColumn<QList<qint64>>("stored"); // start, end, current; empty: no book
        QTest::addColumn<int>("onOpening");
        QTest::addColumn<qint64>("receipt");
        QTest::newRow("no book: none on opening, one at the payment") << QList<qint64>{} << 0 << qint64(201);
        QTest::newRow("book 96-100: no top-up, its numbers are spent") << QList<qint64>{96, 100, 96} << 0 << qint64(96);
        QTest::newRow("exhausted book: a new one at the payment") << QList<qint64>{100, 100, 101} << 0 << qint64(201);
    }
    void aRoleThatTakesNoPaymentsGetsABookOnlyToPay()
    {
        QFETCH(QList<qint64>, stored);
        QFETCH(int, onOpening);
        QFETCH(qint64, receipt);
        Desk desk(true);
        desk.server.answer("POST", kAllocate, book(201, 250, u"S2"_s));
        if (!stored.isEmpty())
            storeBook(desk.harness.db(), stored[0], stored[1], stored[2], u"S1"_s);
        PaymentDeskModel m = desk.model(false);
        desk.load(m);
        QCOMPARE(desk.allocations(), onOpening);
        // Declining the over-debt question takes no book either.
        QCOMPARE(desk.pay(m, u"p2"_s, u"9000"_s).outcome, Outcome::NeedsConfirmation);
        QCOMPARE(desk.allocations(), onOpening);
        // p1 owes 50 000, so 1 000 is recorded without a question.
        const PaymentResult paid = desk.pay(m, u"p1"_s, u"1000"_s);
        QCOMPARE(paid.outcome, Outcome::Recorded);
        QCOMPARE(paid.receiptNumber, receipt);
        // Exactly one allocation when the number came from the new book (201), and none when the
        // stored book supplied it.
        QCOMPARE(desk.allocations(), receipt == 201 ? 1 : 0);
    }

    // With allocate answering 500, the first payment asks once and is Blocked; offline, the second
    // is Blocked without asking again, and neither attempt changes any of the four tables.
    void withoutNetworkOrBookTheRoleCannotPay()
    {
        Desk desk(true);
        desk.server.answer("POST", kAllocate, ScriptedServer::Answer{500, R"({"message":"x"})"});
        PaymentDeskModel m = desk.model(false);
        desk.load(m);
        const QString before = desk.written();
        QCOMPARE(desk.pay(m, u"p1"_s, u"1000"_s).outcome, Outcome::Blocked);
        QCOMPARE(desk.allocations(), 1);
        // A Blocked payment also clears the busy flag.
        QVERIFY(!m.isBusy());
        desk.harness.network().setOnline(false);
        QCOMPARE(desk.pay(m, u"p1"_s, u"1000"_s).outcome, Outcome::Blocked);
        QCOMPARE(desk.allocations(), 1);
        QCOMPARE(desk.written(), before);
    }

    // Offline with the one-number book 100–100 at 100, p2's whole debt of 1 500 is paid by
    // MOBILE_MONEY, and each of the four records is checked on its own.
    void paymentWritesTheFourRecordsTogether()
    {
        Desk desk(false);
        storeBook(desk.harness.db(), 100, 100, 100, u"SIG-100"_s);
        PaymentDeskModel m = desk.model();
        desk.load(m);
        QCOMPARE(labels(m),
                 (QStringList{u"Bamba Yao · 6e A · MAT-P2 (Reste : 1\u202F500 FCFA)"_s, u"Koné Awa · 6e A · MAT-P1 (Reste : 50\u202F000 FCFA)"_s}));

        const PaymentResult paid = desk.pay(m, u"p2"_s, u"1500"_s, u"MOBILE_MONEY"_s);
        QCOMPARE(paid.outcome, Outcome::Recorded);
        // The receipt takes the book's current number, 100, signed SIG-100.
        QCOMPARE(paid.receiptNumber, qint64(100));
        QCOMPARE(desk.harness.texts(u"SELECT receipt_number || '|' || student_id || '|' || amount || '|' || method || "
                                    "'|' || status FROM offline_payments"_s),
                 QStringList{u"100|p2|1500.0|MOBILE_MONEY|PENDING"_s});
        QCOMPARE(desk.harness.scalar(u"SELECT balance FROM student_balances WHERE student_id = 'p2'"_s).toDouble(),
                 0.0);
        // The counter moves to 101, one past the end of 100, which is what makes the book read as
        // spent on the reload.
        QCOMPARE(desk.harness.texts(u"SELECT value FROM sync_metadata WHERE key = 'receipt_current'"_s),
                 QStringList{u"101"_s});
        QCOMPARE(
            desk.harness.texts(u"SELECT entity_type || '|' || entity_id || '|' || action FROM offline_mutations"_s),
            QStringList{u"payment|p2|CREATE_PAYMENT"_s});
        const QJsonObject payload =
            QJsonDocument::fromJson(desk.harness.texts(u"SELECT payload FROM offline_mutations"_s).value(0).toUtf8())
                .object();
        // The payload carries the book's number and signature, the amount, the method and the
        // clock's time in ISO form with milliseconds and Z.
        QCOMPARE(payload, (QJsonObject{{"receipt_number", 100},
                                       {"signature", "SIG-100"},
                                       {"amount", 1500},
                                       {"method", "MOBILE_MONEY"},
                                       {"created_at", "2026-12-14T08:05:03.250Z"}}));

        // The reload: the debt is settled, the receipt is listed, the one-number book is spent.
        QCOMPARE(labels(m), QStringList{u"Koné Awa · 6e A · MAT-P1 (Reste : 50\u202F000 FCFA)"_s});
        QCOMPARE(m.receipts().size(), 1);
        QCOMPARE(m.receipts().first().number, 100);
        // With 101 past the end and no network, there is no book, so the next payment is Blocked
        // and the payment count stays at 1.
        QVERIFY(!m.book());
        QCOMPARE(desk.pay(m, u"p1"_s, u"1000"_s).outcome, Outcome::Blocked);
        QCOMPARE(desk.harness.scalar(u"SELECT COUNT(*) FROM offline_payments"_s).toInt(), 1);
    }

    void overpaymentLeavesAPositiveBalance()
    {
        Desk desk(false);
        // Book 1–50 at 7: the three payments recorded below take 7, 8 and 9, and the two questions
        // take none.
        storeBook(desk.harness.db(), 1, 50, 7, u"S"_s);
        PaymentDeskModel m = desk.model();
        desk.load(m);
        // More than the 1 500 owed: asked first, nothing written until the cashier says yes.
        const QString before = desk.written();
        // "2 000" with a grouping space reads as 2 000, which is more than p2's 1 500, so the
        // model asks and quotes both amounts with narrow no-break spaces.
        const PaymentResult asked = desk.pay(m, u"p2"_s, u"2 000"_s);
        QCOMPARE(asked.outcome, Outcome::NeedsConfirmation);
        QCOMPARE(asked.message, u"Le montant dépasse le reste à payer (1\u202F500 FCFA). Encaisser 2\u202F000 FCFA ?"_s);
        QCOMPARE(desk.written(), before);
        // Once confirmed, the balance is credited by 2 000 and ends at 500.0, so p2 no longer owes
        // and leaves the debtor list.
        QCOMPARE(desk.pay(m, u"p2"_s, u"2 000"_s, u"ESPECES"_s, true).outcome, Outcome::Recorded);
        QCOMPARE(desk.harness.scalar(u"SELECT balance FROM student_balances WHERE student_id = 'p2'"_s).toDouble(),
                 500.0);
        QCOMPARE(labels(m), QStringList{u"Koné Awa · 6e A · MAT-P1 (Reste : 50\u202F000 FCFA)"_s});
        // Exactly the debt needs no question.
        QCOMPARE(desk.pay(m, u"p1"_s, u"50 000"_s).outcome, Outcome::Recorded);
        // A pupil without a balance row owes nothing known here: asked, then no balance row is made.
        QCOMPARE(desk.pay(m, u"p4"_s, u"300"_s).outcome, Outcome::NeedsConfirmation);
        // Confirmed for p4, the payment is recorded, but no balance row is created for it.
        QCOMPARE(desk.pay(m, u"p4"_s, u"300"_s, u"ESPECES"_s, true).outcome, Outcome::Recorded);
        QCOMPARE(desk.harness.scalar(u"SELECT COUNT(*) FROM student_balances WHERE student_id = 'p4'"_s).toInt(), 0);
        // Three recorded payments used 7, 8 and 9 in order; the two NeedsConfirmation answers
        // spent no number.
        QCOMPARE(desk.harness.texts(u"SELECT receipt_number FROM offline_payments ORDER BY id"_s),
                 (QStringList{u"7"_s, u"8"_s, u"9"_s}));
    }

    void formRefusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("pupil");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("withBook");
        QTest::addColumn<Outcome>("outcome");
        // Amounts must be whole positive francs in plain digits: a fraction, a decimal comma,
        // zero, a negative, an exponent and 10^12 are all InvalidAmount. A blank amount or a
        // missing pupil is Ignored, and a valid form offline without a book is Blocked.
        QTest::newRow("fractional 1500.5") << u"p1"_s << u"1500.5"_s << true << Outcome::InvalidAmount;
        QTest::newRow("decimal comma") << u"p1"_s << u"1500,5"_s << true << Outcome::InvalidAmount;
        QTest::newRow("zero") << u"p1"_s << u"0"_s << true << Outcome::InvalidAmount;
        QTest::newRow("negative") << u"p1"_s << u"-200"_s << true << Outcome::InvalidAmount;
        QTest::newRow("exponent") << u"p1"_s << u"1e3"_s << true << Outcome::InvalidAmount;
        QTest::newRow("a thousand billion") << u"p1"_s << u"1000000000000"_s << true << Outcome::InvalidAmount;
        QTest::newRow("empty amount: nothing happens") << u"p1"_s << u"  "_s << true << Outcome::Ignored;
        QTest::newRow("no pupil: nothing happens") << QString() << u"1500"_s << true << Outcome::Ignored;
        QTest::newRow("no book: blocked") << u"p1"_s << u"1500"_s << false << Outcome::Blocked;
    }
    void formRefusalsWriteNothing()
    {
        QFETCH(QString, pupil);
        QFETCH(QString, amount);
        QFETCH(bool, withBook);
        QFETCH(Outcome, outcome);
        Desk desk(false);
        if (withBook)
            storeBook(desk.harness.db(), 1, 50, 1, u"S"_s);
        PaymentDeskModel m = desk.model();
        desk.load(m);
        const QString before = desk.written();
        QCOMPARE(desk.pay(m, pupil, amount).outcome, outcome);
        // Whatever the outcome, the four tables are as before and the model is not left busy.
        QCOMPARE(desk.written(), before);
        QVERIFY(!m.isBusy());
        // The debtors are shown whatever the book.
        QCOMPARE(m.debtors().size(), 2);
    }

    void aFailedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("failing");
        // Each row makes one of a payment's four statements fail, matched on the start of its SQL
        // text.
        QTest::newRow("payment row") << u"INSERT INTO offline_payments"_s;
        QTest::newRow("balance credit") << u"UPDATE student_balances"_s;
        QTest::newRow("counter advance") << u"UPDATE sync_metadata"_s;
        QTest::newRow("outbox entry") << u"INSERT INTO offline_mutations"_s;
    }
    void aFailedWriteLeavesNothing()
    {
        QFETCH(QString, failing);
        Desk desk(false);
        storeBook(desk.harness.db(), 1, 50, 10, u"S"_s);
        PaymentDeskModel m = desk.model();
        desk.load(m);
        const QString before = desk.written();
        LogCapture log;
        // The injector sees each SQL text before it runs and returns an error message only for the
        // statement that matches; the others run normally.
        desk.harness.db().connection()->setFaultInjector([failing](const QString& sql) -> std::optional<QString> {
            return sql.startsWith(failing) ? std::optional(u"coupure de courant"_s) : std::nullopt;
        });
        const PaymentResult failed = desk.pay(m, u"p1"_s, u"5000"_s);
        // Removed right after the payment, so the snapshot and the retry below run without faults.
        desk.harness.db().connection()->setFaultInjector({});
        QCOMPARE(failed.outcome, Outcome::Failed);
        // Failed, with all four tables unchanged, whichever statement failed: the writes land
        // together or not at all, and the error is logged with the injected message.
        QCOMPARE(desk.written(), before);
        QVERIFY(!m.isBusy());
        QVERIFY(log.lines().contains(u"Erreur lors de l'encaissement : coupure de courant"_s));
        // The number was not spent: the next payment takes it.
        QCOMPARE(desk.pay(m, u"p1"_s, u"5000"_s).receiptNumber, qint64(10));
    }

    // A slow service never holds the desk: the receipt shows at once and the next book is asked for
    // in the background.
    void theReceiptShowsAtOnceAndTheNextBookArrivesInTheBackground()
    {
        Desk desk(true);
        desk.server.answer("POST", kAllocate, book(201, 250, u"S2"_s));
        // Book 90–100 at 95 leaves six numbers, so opening asks for nothing.
        storeBook(desk.harness.db(), 90, 100, 95, u"S1"_s);
        PaymentDeskModel m = desk.model();
        desk.load(m);
        QCOMPARE(desk.allocations(), 0);
        // The first payment leaves five numbers: its reload asks for a new book, over the network.
        auto first = m.recordOfflinePayment(u"p1"_s, u"1000"_s, u"ESPECES"_s);
        // The coroutine has already finished when the call returns: the payment and its reload
        // complete without waiting for the network, while the allocation runs on its own.
        QVERIFY(first.isReady());
        QCOMPARE(QCoro::waitFor(first).receiptNumber, qint64(95));
        QVERIFY(!m.isBusy());
        QCOMPARE(m.receipts().value(0).number, qint64(95));
        // Right after the payment the old book still holds: current 96 of 100, five left, which is
        // what starts the background request.
        QCOMPARE(m.book()->current, qint64(96));
        QTRY_COMPARE_WITH_TIMEOUT(desk.allocations(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m.book() && m.book()->current == 201, 5000);
        // Waits for any sync cycle that the payment started to end before the next payment.
        QTRY_VERIFY_WITH_TIMEOUT(!desk.harness.sync().isSyncing(), 5000);
        // The next receipt carries the new book's first number and its signature.
        QCOMPARE(desk.pay(m, u"p1"_s, u"1000"_s).receiptNumber, qint64(201));
        // Still one allocation: the new book 201–250 has plenty of numbers left.
        QCOMPARE(desk.allocations(), 1);
        QCOMPARE(desk.harness.texts(u"SELECT receipt_number FROM offline_payments ORDER BY id"_s),
                 (QStringList{u"95"_s, u"201"_s}));
        // The second outbox payload carries S2, the new book's signature.
        QVERIFY(
            desk.harness.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s).value(1).contains(u"\"S2\""_s));
        QTRY_VERIFY_WITH_TIMEOUT(!desk.harness.sync().isSyncing(), 5000);
    }

    void twoDesksNeverSpendOneNumberTwice()
    {
        Desk desk(false);
        storeBook(desk.harness.db(), 1, 50, 40, u"S"_s);
        PaymentDeskModel a = desk.model();
        // Two models over one database, each holding the book state from its own last load.
        PaymentDeskModel b = desk.model();
        desk.load(a);
        desk.load(b);
        QCOMPARE(desk.pay(a, u"p1"_s, u"100"_s).receiptNumber, qint64(40));
        // b still holds number 40 from its last load: refused rather than spent twice.
        QCOMPARE(desk.pay(b, u"p1"_s, u"100"_s).outcome, Outcome::Failed);
        // Reloading b reads the counter at 41, written by a's payment.
        desk.load(b);
        QCOMPARE(desk.pay(b, u"p1"_s, u"100"_s).receiptNumber, qint64(41));
        // No number is recorded twice, and b's failed attempt wrote no row.
        QCOMPARE(desk.harness.texts(u"SELECT receipt_number FROM offline_payments ORDER BY id"_s),
                 (QStringList{u"40"_s, u"41"_s}));
    }
};

QTEST_GUILESS_MAIN(CashCoreTest)
#include "tst_cash_core.moc"
