/*
 * Qt Test widget tests for the payment desk opened at /finances: receipt book allocation by role,
 * the first-pull notice, the debtor picker, amount parsing and the over-debt confirmation.
 * ScriptedServer returns canned JSON for a given method and path and records what it receives; the
 * harness records dialog notices and confirmations and replays queued answers. Form gathers the
 * desk's widgets by object name and fills the pupil and amount through real keystrokes, and
 * texts() reads database state back for the assertions. Receipt books come either from the
 * scripted allocate endpoint or from storeBook, and the payment outcome is then checked in
 * offline_payments and offline_mutations.
 */
#include "CashFixture.h"
#include "support/ViewHarness.h"
#include "support/ScriptedServer.h"

#include "cash/PaymentDeskModel.h"
#include "cash/PaymentDeskView.h"
#include "cash/CashRoutes.h"
#include "host/platform/Clock.h"
#include "host/platform/Dialogs.h"
#include "sync/SyncService.h"
#include "ui/ChoiceModel.h"
#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Returns the first column of each row as text, or an empty list when the select fails, so queries
// here select a single column.
QStringList texts(DbService& db, const QString& sql)
{
    QStringList out;
    auto rows = db.select(sql);
    for (const DbRow& row : rows.value_or(QList<DbRow>{}))
        out.append(row.constBegin().value().toString());
    return out;
}

// Finds the desk's widgets once by object name; a missing one stays null and fails at first use.
struct Form
{
    explicit Form(QWidget* view)
        : pupil(view->findChild<ChoicePicker*>(u"pupilPicker"_s)),
          amount(view->findChild<QLineEdit*>(u"amountInput"_s)), method(view->findChild<QComboBox*>(u"methodPicker"_s)),
          submit(view->findChild<QPushButton*>(u"submitButton"_s)), message(view->findChild<MessageBand*>(u"pageMessage"_s))
    {
    }
    // Clears before typing so repeated fills never append to an earlier amount, and uses key
    // clicks so the field's input handling sees each character.
    void fill(const QString& pupilId, const QString& typed)
    {
        pupil->setCurrentValue(pupilId);
        amount->clear();
        QTest::keyClicks(amount, typed);
    }
    ChoicePicker* pupil;
    QLineEdit* amount;
    QComboBox* method;
    QPushButton* submit;
    MessageBand* message;
};
} // namespace

class CashViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Theme::loadFonts();
    }

    // Three finance roles get a book at opening; the others get one only when they first take a
    // payment.
    void onlyPaymentRolesGetABookOnOpening_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("allocations");
        QTest::newRow("caissiere") << u"caissiere"_s << 1;
        QTest::newRow("caissier") << u"caissier"_s << 1;
        QTest::newRow("comptable") << u"comptable"_s << 1;
        QTest::newRow("educateur") << u"educateur"_s << 0;
        QTest::newRow("enseignant") << u"enseignant"_s << 0;
        QTest::newRow("secretaire") << u"secretaire"_s << 0;
        QTest::newRow("directeur") << u"directeur"_s << 0;
        QTest::newRow("fondateur") << u"fondateur"_s << 0;
    }
    void onlyPaymentRolesGetABookOnOpening()
    {
        QFETCH(QString, role);
        QFETCH(int, allocations);
        ScriptedServer server;
        // Answers with the range 301 to 350, so the first receipt must be 301.
        const std::string allocate = "/api/v1/desktop/finance/receipt-book/allocate";
        server.answer("POST", allocate, {200, R"({"data":{"start_number":301,"end_number":350,"signature":"S3"}})"});
        server.answer("POST", "/api/v1/desktop/sync/push", {200, R"({"mutation_results":{}})"});
        server.answer("GET", "/api/v1/desktop/sync/pull", {200, R"({"data":{}})"});
        ViewHarness h(true, server.apiBase());
        seedDebtors(h.db());
        h.signInAs(u"{\"role\":\"%1\"}"_s.arg(role));
        auto view = h.open(u"/finances"_s);
        QVERIFY(view);
        // QTRY_ waits because allocation happens asynchronously after the view opens.
        QTRY_COMPARE(int(server.receivedFor(allocate).size()), allocations);

        // Whoever takes a payment gets the book's first number: a book is asked for at that moment.
        Form form(view.get());
        // The space in "1 500" is accepted like a thousands separator.
        form.fill(u"p2"_s, u"1 500"_s);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices.size(), 1);
        QCOMPARE(texts(h.db(), u"SELECT receipt_number FROM offline_payments"_s), QStringList{u"301"_s});
        // Still one request in total: roles served at opening do not ask again, the others ask
        // exactly once at payment.
        QCOMPARE(int(server.receivedFor(allocate).size()), 1);
    }

    // 40 students, 40 balances and 1 class make the 81 rows counted in the progress text.
    void aFirstPullIsSaidWhileItRuns()
    {
        // Forty pupils owing money arrive with the workstation's first pull.
        QJsonArray students;
        QJsonArray balances;
        for (int i = 0; i < 40; ++i) {
            const QString id = u"s%1"_s.arg(i);
            students.append(QJsonObject{{"id", id}, {"first_name", "Awa"}, {"last_name", u"Koné %1"_s.arg(i)},
                                        {"class_id", "c1"}, {"revision_id", 1}});
            balances.append(QJsonObject{{"student_id", id}, {"balance", -1000}});
        }
        const QJsonObject data{
            {"classes", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "6e A"}, {"school_year", "y"}, {"revision_id", 1}}}},
            {"students", students},
            {"balances", balances}};
        ScriptedServer server;
        server.answer("POST", "/api/v1/desktop/sync/push", {200, R"({"mutation_results":{}})"});
        server.answer("GET", "/api/v1/desktop/sync/pull",
                      {200, QJsonDocument(QJsonObject{{"data", data}, {"server_time", "2026-12-14T08:00:00Z"}})
                                .toJson(QJsonDocument::Compact)
                                .toStdString()});
        ViewHarness h(true, server.apiBase());
        h.settings().setValue(u"orsel_auth_token"_s, u"t"_s);
        h.signInAs(uR"({"role":"secretaire"})"_s);
        PullMerge::Options options;
        options.batchRows = 10;
        // With 10 rows per batch the first progress reports are 0 / 81 and then 10 / 81.
        options.batchMillis = 60000; // batches by count alone, so the figures are known
        h.services().sync().setMergeOptions(options);
        auto view = h.open(u"/finances"_s);
        auto* notice = view->findChild<QLabel*>(u"firstPullNotice"_s);
        QVERIFY(notice);
        QVERIFY(notice->isHidden());

        // The notice must be visible as soon as the call returns, before any waiting.
        auto running = h.services().sync().triggerSync();
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), u"Première synchronisation en cours…"_s);
        QStringList shown;
        // Connected after the sync started yet still sees "0 / 81", so progress is reported only
        // once the event loop runs.
        connect(&h.services().sync(), &SyncService::pullProgress, notice, [&] { shown.append(notice->text()); });
        QCOMPARE(QCoro::waitFor(running).statusText(), u"synced"_s);
        QTRY_VERIFY(notice->isHidden());
        QVERIFY(shown.contains(u"Première synchronisation en cours… 0 / 81 lignes"_s));
        QVERIFY(shown.contains(u"Première synchronisation en cours… 10 / 81 lignes"_s));

        // Later syncs are not the first: the notice stays hidden.
        auto again = h.services().sync().triggerSync();
        QVERIFY(notice->isHidden());
        QCoro::waitFor(again);
    }

    // No book is stored here, so the payment is refused with the blocked message and nothing is
    // written.
    void withoutBookThePaymentIsBlockedAndDebtorsShow()
    {
        ViewHarness h;
        seedDebtors(h.db());
        auto view = h.open(u"/finances"_s);
        QVERIFY(view);
        Form form(view.get());
        QCOMPARE(form.pupil->itemText(0), u"Sélectionnez un élève"_s);
        // A placeholder plus the two seeded debtors; rows are sorted by surname, so Bamba comes
        // first.
        QCOMPARE(form.pupil->count(), 3);
        QCOMPARE(form.pupil->itemText(1), u"Bamba Yao · 6e A · MAT-P2 (Reste : 1\u202F500 FCFA)"_s);
        QCOMPARE(form.method->currentData().toString(), u"ESPECES"_s);
        QCOMPARE(view->findChild<QLabel*>(u"noReceipt"_s)->text(),
                 u"Aucun encaissement réalisé sur ce poste récemment."_s);

        form.fill(u"p2"_s, u"1500"_s);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices, QStringList{PaymentDeskModel::blockedMessage()});
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_payments"_s), QStringList{u"0"_s});
        // The typed amount is kept after the refusal so the cashier can retry.
        QCOMPARE(form.amount->text(), u"1500"_s);
    }

    void aPaymentIsConfirmedAndListed()
    {
        ViewHarness h;
        seedDebtors(h.db());
        // A book holding the single number 100, per the comment further down.
        storeBook(h.db(), 100, 100, 100, u"S"_s);
        auto view = h.open(u"/finances"_s);
        Form form(view.get());
        form.fill(u"p2"_s, u"1500"_s);
        // Index 2 is the cheque method, checked in the stored row just below.
        form.method->setCurrentIndex(2);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices,
                     QStringList{u"Paiement enregistré hors-ligne (Reçu #100). Il sera synchronisé dès le retour "
                                 "d'Internet."_s});
        QCOMPARE(texts(h.db(), u"SELECT method FROM offline_payments"_s), QStringList{u"CHEQUE"_s});
        // The settled pupil left the list; the form is cleared; the receipt is shown.
        QCOMPARE(form.pupil->count(), 2);
        QVERIFY(form.pupil->currentValue().isEmpty());
        QVERIFY(form.amount->text().isEmpty());
        QWidget* line = view->findChild<QWidget*>(u"receipt_100"_s);
        QVERIFY(line);
        QCOMPARE(line->findChild<QLabel*>(u"receiptAmount"_s)->text(), u"+1\u202F500 FCFA"_s);
        // The empty-receipts label is removed once a receipt exists.
        QVERIFY(!view->findChild<QLabel*>(u"noReceipt"_s));
        // The form stays usable after success.
        QVERIFY(form.submit->isEnabled());
        QCOMPARE(form.submit->text(), u"Encaisser && Imprimer"_s); // shown as "Encaisser & Imprimer"

        // The one-number book is spent: offline, the next attempt is blocked.
        form.fill(u"p1"_s, u"2000"_s);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().notices.size(), 2);
        QCOMPARE(h.dialogs().notices.last(), PaymentDeskModel::blockedMessage());
    }

    // Two pupils with the same name in different classes must be distinguishable, and a local-only
    // pupil gets no school number.
    void homonymsAreToldApartAndFoundByTyping()
    {
        ViewHarness h;
        seedDebtors(h.db());
        execOrFail(h.db(), u"INSERT INTO classes (id, name, school_year) VALUES ('c2', '3e B', '2026-2027')"_s);
        execOrFail(h.db(), u"INSERT INTO students (id, first_name, last_name, class_id, is_local_only) VALUES "
                           "('f1a2b3c4d5', 'Fousseni', 'Kouadio', 'c1', 0), ('f9e8d7', 'Fousseni', 'Kouadio', 'c2', 0), "
                           "('tmp-42', 'Émile', 'Zadi', 'c2', 1)"_s);
        execOrFail(h.db(), u"INSERT INTO student_balances (student_id, balance) VALUES ('f1a2b3c4d5', -140000), "
                           "('f9e8d7', -90000), ('tmp-42', -500)"_s);
        auto view = h.open(u"/finances"_s);
        Form form(view.get());
        // The number is "MAT-" and the first six characters of the id in upper case: f1a2b3c4d5
        // gives MAT-F1A2B3, p1 gives MAT-P1.
        QCOMPARE(form.pupil->itemText(3), u"Kouadio Fousseni · 6e A · MAT-F1A2B3 (Reste : 140\u202F000 FCFA)"_s);
        QCOMPARE(form.pupil->itemText(4), u"Kouadio Fousseni · 3e B · MAT-F9E8D7 (Reste : 90\u202F000 FCFA)"_s);
        // A pupil registered here has no school number yet.
        QCOMPARE(form.pupil->itemText(5), u"Zadi Émile · 3e B (Reste : 500 FCFA)"_s);

        // Typing narrows the list: surname first, accents and case ignored, the class as a word.
        auto offered = [&form](const QString& typed) {
            // Clears before each search so the filters never stack up.
            form.pupil->lineEdit()->clear();
            QTest::keyClicks(form.pupil->lineEdit(), typed);
            QStringList labels;
            for (int row = 0; row < form.pupil->filterModel()->rowCount(); ++row)
                labels.append(form.pupil->filterModel()->index(row, 0).data().toString());
            return labels;
        };
        QCOMPARE(offered(u"kone"_s), QStringList{u"Koné Awa · 6e A · MAT-P1 (Reste : 50\u202F000 FCFA)"_s});
        // "3e" is matched against the class, which leaves only the 3e B homonym.
        QCOMPARE(offered(u"kouadio 3e"_s),
                 QStringList{u"Kouadio Fousseni · 3e B · MAT-F9E8D7 (Reste : 90\u202F000 FCFA)"_s});
        QCOMPARE(offered(u"zadi emile"_s).size(), 1);
    }

    // Spaces between digit groups are accepted; fractions and amounts above 100 000 000 are
    // refused with a message.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("recorded"); // the stored amount, empty when refused
        QTest::addColumn<QString>("message");
        QTest::newRow("15 000, as people type it") << u"15 000"_s << u"15000.0"_s << QString();
        QTest::newRow("digits only") << u"15000"_s << u"15000.0"_s << QString();
        // A fractional amount is refused even though the petty cash form words its refusal
        // differently.
        QTest::newRow("fractional 1500.5") << u"1500.5"_s << QString()
                                           << u"Saisissez un montant entier de 1 FCFA ou plus."_s;
        // The ceiling check fires before the over-debt question, since no confirmation is ever
        // asked.
        QTest::newRow("a thousand billion for a pupil owing 50 000")
            << u"1 000 000 000 000"_s << QString() << u"Montant trop élevé."_s;
        QTest::newRow("just above 100 000 000") << u"100 000 001"_s << QString() << u"Montant trop élevé."_s;
    }
    void typedAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, recorded);
        QFETCH(QString, message);
        ViewHarness h;
        seedDebtors(h.db());
        // A fresh book per row, so any accepted amount gets a receipt without contacting a server.
        storeBook(h.db(), 1, 50, 1, u"S"_s);
        auto view = h.open(u"/finances"_s);
        Form form(view.get());
        form.fill(u"p1"_s, typed);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        if (recorded.isEmpty()) {
            QTRY_COMPARE(form.message->text(), message);
            QVERIFY(h.dialogs().notices.isEmpty());
            // A refused amount is left exactly as typed, spaces included.
            QCOMPARE(form.amount->text(), typed);
        } else {
            QTRY_COMPARE(h.dialogs().notices.size(), 1);
        }
        // Concatenating with '' turns the stored number into text, so 15 000 reads "15000.0".
        QCOMPARE(texts(h.db(), u"SELECT amount || '' FROM offline_payments"_s),
                 recorded.isEmpty() ? QStringList{} : QStringList{recorded});
        // Each recorded payment queues exactly one mutation; a refused one queues none.
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_mutations"_s),
                 QStringList{recorded.isEmpty() ? u"0"_s : u"1"_s});
        QVERIFY(h.dialogs().confirmations.isEmpty());
    }

    // Paying 2 000 against a 1 500 debt asks first; declining keeps the form, accepting records
    // the payment.
    void moreThanTheDebtIsConfirmedFirst()
    {
        ViewHarness h;
        seedDebtors(h.db());
        storeBook(h.db(), 1, 50, 1, u"S"_s);
        auto view = h.open(u"/finances"_s);
        Form form(view.get());
        const QString question = u"Le montant dépasse le reste à payer (1\u202F500 FCFA). Encaisser 2\u202F000 FCFA ?"_s;

        // Declined: nothing written, the form keeps what was typed.
        h.dialogs().confirmAnswers.enqueue(false);
        form.fill(u"p2"_s, u"2 000"_s);
        // Index 1 is mobile money, the method stored once the payment is accepted.
        form.method->setCurrentIndex(1);
        QTest::mouseClick(form.submit, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().confirmations, QStringList{question});
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_payments"_s), QStringList{u"0"_s});
        QCOMPARE(form.amount->text(), u"2 000"_s);
        QCOMPARE(form.pupil->currentValue(), u"p2"_s);

        // Accepted, submitted with Enter from the amount: recorded, and the method is back to cash.
        h.dialogs().confirmAnswers.enqueue(true);
        QTest::keyClick(form.amount, Qt::Key_Return);
        QTRY_COMPARE(h.dialogs().notices.size(), 1);
        // The question is asked again on the second attempt, hence two confirmations.
        QCOMPARE(h.dialogs().confirmations.size(), 2);
        QCOMPARE(texts(h.db(), u"SELECT amount || '|' || method FROM offline_payments"_s),
                 QStringList{u"2000.0|MOBILE_MONEY"_s});
        // After a recorded payment the method returns to cash.
        QCOMPARE(form.method->currentData().toString(), u"ESPECES"_s);
        QCOMPARE(form.method->currentText(), u"Espèces"_s);
    }
};

QTEST_MAIN(CashViewsTest)
#include "tst_cash_views.moc"
