/*
 * Qt Test widget tests for four local cash screens, each opened by route through ViewHarness: the
 * payment journal, petty cash movements, the daily closure and the treasury position. Each test
 * writes its data straight into the harness database with the exec and pay helpers, opens the
 * route, then drives child widgets found by object name and checks CounterTile values, table cells
 * and message bands. Amounts are expected with a narrow no-break space as the thousands separator
 * and a comma before decimals. The journal test drives its poll through an installed ManualClock
 * rather than real time. The treasury test converts the printed PDF with the external pdftotext
 * tool, so that tool must be runnable.
 */
#include "support/ViewHarness.h"

#include "cash/CashClosureView.h"
#include "cash/CashJournalModel.h"
#include "cash/CashJournalView.h"
#include "cash/PettyCashView.h"
#include "cash/TreasuryView.h"
#include "host/platform/Clock.h"
#include "host/platform/ClockTimer.h"
#include "host/platform/Printer.h"
#include "ui/Badge.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Thousands separator expected in every formatted amount, e.g. 120 000 is built as "120" + nnbsp +
// "000".
const QString nnbsp(QChar(0x202F));

// Any failed statement aborts the whole test run with qFatal, so a broken seed never shows up as a
// misleading widget assertion later.
void exec(DbService& db, const QString& sql, const QVariantList& values = {})
{
    if (auto done = db.execute(sql, values); !done)
        qFatal("%s: %s", qPrintable(sql), qPrintable(done.error().message));
}

// One class and one pupil, p1; the pay helper always charges payments to p1, so this must run
// before any pay call.
void seedPupils(DbService& db)
{
    exec(db, u"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')"_s);
    exec(db, u"INSERT INTO students (id, first_name, last_name, class_id) VALUES ('p1', 'Awa', 'Koné', 'c1')"_s);
}

// Defaults give a cash payment on the 14 December 2026 morning; receipt_number doubles as the row
// the journal shows as "#number".
void pay(DbService& db, qint64 number, double amount, const QString& createdAt = u"2026-12-14 08:00:00"_s,
         const QString& method = u"ESPECES"_s)
{
    exec(db,
         u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) "
         "VALUES ($1, 'p1', $2, $3, $4)"_s,
         {number, amount, method, createdAt});
}

// Returns a readable marker instead of crashing when the tile is missing, so a wrong name fails as
// a text mismatch in QCOMPARE.
QString tileValue(QWidget* view, const QString& name)
{
    auto* tile = view->findChild<CounterTile*>(name);
    return tile ? tile->value() : u"(no tile "_s + name + u')';
}
} // namespace

// Every slot builds its own ViewHarness, so no database or view state carries from one test to the
// next.
class CashRegisterViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::loadFonts(); }

    void journalShowsANewPaymentAtTheNextTickKeepingScrollAndSelection()
    {
        // The 5 s poll follows the test's clock: each tick is the clock moving on, no sleeping.
        ManualClock& clock = ManualClock::install(QDateTime::currentDateTimeUtc());
        // Runs on every return, including the early return a failing QCOMPARE makes, so the manual
        // clock never leaks into later tests.
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        ViewHarness h(false);
        seedPupils(h.db());
        // 120 payments of 1 000 give the 120 000 FCFA total checked below and enough rows for the
        // table to scroll.
        for (int i = 1; i <= 120; ++i)
            pay(h.db(), i, 1000);
        auto view = h.open(u"/journal-caisse"_s);
        QVERIFY(view);
        view->resize(1100, 700);
        view->show();
        // The view is expected to be the concrete CashJournalView, which exposes its poll timer.
        auto* journal = qobject_cast<CashJournalView*>(view.get());
        QVERIFY(journal);
        ClockTimer* poll = journal->pollTimer();
        QVERIFY(poll->isActive());
        QCOMPARE(poll->interval(), 5000);
        auto* badge = view->findChild<Badge*>(u"offlineBadge"_s);
        QCOMPARE(badge->text(), u"Mode Hors-Ligne"_s);
        QVERIFY(badge->isVisible());
        QCOMPARE(tileValue(view.get(), u"totalCard"_s), u"120"_s + nnbsp + u"000 FCFA"_s);

        auto* table = view->findChild<QTableView*>(u"journalTable"_s);
        auto* model = qobject_cast<CashJournalModel*>(table->model());
        // Counts model reloads so the next tick can prove that unchanged data causes no reload.
        const int reloads = model->reloads();
        // Rows come newest first: row 0 is #120, so row 40 is #80.
        table->selectRow(40);
        table->verticalScrollBar()->setValue(30);
        // Kept by receipt label, not row number, because the new payment will shift #80 down one
        // row.
        const QString selected = table->currentIndex().siblingAtColumn(0).data().toString();
        QCOMPARE(selected, u"#80"_s);

        // Unchanged figures: the tick reads, nothing is redrawn.
        clock.advanceSecs(5);
        QCOMPARE(model->reloads(), reloads);

        // A fractional mobile money payment with a later time becomes receipt #121 and must land
        // on top.
        pay(h.db(), 121, 2500.5, u"2026-12-14 09:30:00"_s, u"MOBILE_MONEY"_s);
        clock.advanceSecs(5);
        // 120 seeded rows plus the new one.
        QCOMPARE(model->rowCount(), 121);
        QCOMPARE(table->model()->index(0, 0).data().toString(), u"#121"_s);
        QCOMPARE(table->model()->index(0, CashJournalModel::CreatedAt).data().toString(), u"14/12/2026 09:30:00"_s);
        // The reload must keep the scroll offset and selection even though every existing row
        // moved down by one.
        QCOMPARE(table->verticalScrollBar()->value(), 30);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().first().data().toString(), selected);
        // 120 000 + 2 500,5 = 122 500,5, with a comma for the fraction.
        QCOMPARE(tileValue(view.get(), u"totalCard"_s), u"122"_s + nnbsp + u"500,5 FCFA"_s);
        // The pending tile matches the total here because none of these payments has been synced.
        QCOMPARE(tileValue(view.get(), u"pendingCard"_s), u"122"_s + nnbsp + u"500,5 FCFA"_s);

        // Left: the poll stops; back: it starts again.
        view->hide();
        // Hiding the view must stop the poll, and showing it again must restart it.
        QVERIFY(!poll->isActive());
        view->show();
        QVERIFY(poll->isActive());
    }

    // Uses ViewHarness(true), unlike the other journal test, and expects the offline badge hidden.
    void journalWithoutPayments()
    {
        ViewHarness h(true);
        auto view = h.open(u"/journal-caisse"_s);
        view->show();
        auto* empty = view->findChild<QLabel*>(u"journalEmpty"_s);
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), u"Aucun paiement encaissé sur cette machine locale."_s);
        // With no rows the empty-state label replaces the table rather than showing an empty grid.
        QVERIFY(!view->findChild<QTableView*>(u"journalTable"_s)->isVisible());
        QVERIFY(!view->findChild<Badge*>(u"offlineBadge"_s)->isVisible());
    }

    // Exercises the petty cash form: a refused amount, then a successful deposit and its row in
    // the movements table.
    void pettyCashForm()
    {
        ViewHarness h(false);
        auto view = h.open(u"/mouvements-caisse"_s);
        view->show();
        auto* type = view->findChild<QComboBox*>(u"typePicker"_s);
        auto* amount = view->findChild<QLineEdit*>(u"amountInput"_s);
        auto* motif = view->findChild<QLineEdit*>(u"motifInput"_s);
        auto* who = view->findChild<QLineEdit*>(u"beneficiaireInput"_s);
        auto* message = view->findChild<MessageBand*>(u"pageMessage"_s);
        // isVisibleTo checks visibility relative to the view, so it holds even before the
        // top-level window is mapped.
        QVERIFY(!view->findChild<DataTable*>(u"movementsTable"_s)->isVisibleTo(view.get()));

        QTest::keyClicks(amount, u"1500.5"_s);
        QTest::keyClicks(motif, u"Achat de craie"_s);
        QTest::keyClick(motif, Qt::Key_Return);
        // A fractional amount is refused and the typed motif is kept for correction.
        QCOMPARE(message->text(), u"Montant invalide."_s);
        QCOMPARE(motif->text(), u"Achat de craie"_s);

        // Index 1 carries the data "depot", labelled "Apport" in the success message.
        type->setCurrentIndex(1);
        amount->setText(u"15000"_s);
        QTest::keyClicks(who, u"M. Yao (Intendant)"_s);
        QTest::keyClick(who, Qt::Key_Return);
        QCOMPARE(message->text(), u"✅ Mouvement de caisse (Apport) de 15"_s + nnbsp + u"000 F enregistré."_s);
        // All three text fields are emptied after a successful save.
        QCOMPARE(amount->text() + motif->text() + who->text(), QString());
        // The movement type is not reset after saving, unlike the text fields.
        QCOMPARE(type->currentData().toString(), u"depot"_s);
        QCOMPARE(tileValue(view.get(), u"depositsCard"_s), u"+15"_s + nnbsp + u"000 F"_s);
        auto* table = view->findChild<DataTable*>(u"movementsTable"_s);
        QVERIFY(table->isVisibleTo(view.get()));
        QStringList cells;
        // Columns 1 to 4: direction, motif with beneficiary on a second line, signed amount, and
        // an hourglass status.
        for (int c = 1; c < 5; ++c)
            cells << table->rowsModel()->cellText(0, c);
        QCOMPARE(cells, (QStringList{u"Entrée"_s, u"Achat de craie\nPour : M. Yao (Intendant)"_s,
                                     u"+15"_s + nnbsp + u"000 F"_s, u"⏳"_s}));
    }

    // The system total is today's takings, so the payment is dated today in UTC to be counted.
    void closureTotalsAtEveryKeystroke()
    {
        ViewHarness h(false);
        seedPupils(h.db());
        const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
        pay(h.db(), 1, 30000, today + u" 08:00:00"_s);
        auto view = h.open(u"/cloture-caisse"_s);
        view->show();
        // One payment of 30 000 and nothing counted yet gives a 30 000 deficit.
        QCOMPARE(tileValue(view.get(), u"systemCard"_s), u"30"_s + nnbsp + u"000 F"_s);
        auto* gap = view->findChild<CounterTile*>(u"gapCard"_s);
        QCOMPARE(gap->value(), u"-30"_s + nnbsp + u"000 F"_s);
        QCOMPARE(gap->note(), u"Déficit"_s);

        auto* tens = view->findChild<QLineEdit*>(u"notes10000"_s);
        auto* fives = view->findChild<QLineEdit*>(u"notes500"_s);
        auto* coins = view->findChild<QLineEdit*>(u"coinsInput"_s);
        // Three 10 000 notes equal the system total exactly, so the gap becomes zero after a
        // single keystroke.
        QTest::keyClicks(tens, u"3"_s);
        QCOMPARE(gap->note(), u"Parfait (Zéro écart)"_s);
        QCOMPARE(gap->value(), u"0 F"_s);
        QTest::keyClicks(fives, u"1"_s);
        QTest::keyClicks(coins, u"2a5b0"_s); // letters refused by the field
        QCOMPARE(coins->text(), u"250"_s);
        // 3 × 10 000 + 1 × 500 + 250 in coins = 30 750, which is 750 above the system total.
        QCOMPARE(tileValue(view.get(), u"countedCard"_s), u"30"_s + nnbsp + u"750 F"_s);
        QCOMPARE(gap->value(), u"+750 F"_s);
        QCOMPARE(gap->note(), u"Surplus"_s);
        // Typed after the existing "3", so only six more digits fit: "3123456".
        QTest::keyClicks(tens, u"12345678"_s); // seven digits at most
        QCOMPARE(tens->text(), u"3123456"_s);
        // Restores the count to 30 750 before submitting.
        tens->setText(u"3"_s);

        auto* submit = view->findChild<QPushButton*>(u"submitButton"_s);
        QTest::keyClick(coins, Qt::Key_Return);
        auto* message = view->findChild<MessageBand*>(u"pageMessage"_s);
        QCOMPARE(message->text(), u"✅ Clôture de caisse enregistrée et prête pour transmission."_s);
        // The fields keep their values: no second closure until something changes.
        QCOMPARE(coins->text(), u"250"_s);
        // After saving, the button stays disabled until a field changes, so the second Enter just
        // below must not add a row.
        QVERIFY(!submit->isEnabled());
        QTest::keyClick(coins, Qt::Key_Return);
        auto* table = view->findChild<DataTable*>(u"closuresTable"_s);
        // Exactly one closure despite the two Enter presses.
        QCOMPARE(table->rowsModel()->rows().size(), 1);
        QCOMPARE(table->rowsModel()->cellText(0, 3), u"+750 F"_s);
        // Even a surplus is toned as an alarm in the closures table.
        QCOMPARE(table->rowsModel()->cellTone(0, 3), Theme::Tone::Alarm);
        QTest::keyClicks(view->findChild<QPlainTextEdit*>(u"commentInput"_s), u"Monnaie rendue en trop"_s);
        // Editing the comment counts as a change and re-enables submission.
        QVERIFY(submit->isEnabled());
    }

    // Seeds three payments, two cash movements and one earlier closure, checks the tiles, then
    // prints and reads the PDF text back.
    void treasuryPrintsTheDocumentOnOnePage()
    {
        ViewHarness h(false);
        seedPupils(h.db());
        // 30 000 + 12 500 + 7 500 gives the 50 000 received; the two mobile money payments make 20
        // 000 in 2 transactions.
        pay(h.db(), 1, 30000);
        pay(h.db(), 2, 12500, u"2026-12-14 09:00:00"_s, u"MOBILE_MONEY"_s);
        pay(h.db(), 3, 7500, u"2026-12-14 09:00:00"_s, u"MOBILE_MONEY"_s);
        exec(h.db(), u"INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES "
                     "('m1', 'retrait', 4000, 'Achat de craie'), ('m2', 'depot', 9000, 'Monnaie')"_s);
        // One closure row, which the net tile's note counts as "1 clôtures".
        exec(h.db(), u"INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart) "
                     "VALUES ('c1', '2026-12-13', 0, 0, 0)"_s);
        auto view = h.open(u"/tresorerie-locale"_s);
        view->resize(1100, 700);
        view->show();
        QCOMPARE(tileValue(view.get(), u"receivedCard"_s), u"50"_s + nnbsp + u"000 FCFA"_s);
        QCOMPARE(tileValue(view.get(), u"netCard"_s), u"46"_s + nnbsp + u"000 FCFA"_s);
        QCOMPARE(view->findChild<CounterTile*>(u"netCard"_s)->note(), u"1 clôtures de caisse opérées"_s);
        auto* mobile = view->findChild<CounterTile*>(u"method_MOBILE_MONEY"_s);
        QCOMPARE(mobile->value() + u" / "_s + mobile->note(), u"20"_s + nnbsp + u"000 F / 2 transaction(s)"_s);

        auto* button = view->findChild<QPushButton*>(u"printButton"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        // The harness printer only records file paths, so the test reads the produced PDF itself.
        QCOMPARE(h.printer().printedFiles.size(), 1);
        QProcess tool;
        // -layout keeps the visual order of the page so label and value stay on one line; "-"
        // sends the text to stdout.
        tool.start(u"pdftotext"_s, {u"-layout"_s, h.printer().printedFiles.first(), u"-"_s});
        // Waits up to 30 seconds for the conversion before reading its output.
        QVERIFY(tool.waitForFinished(30000));
        // simplified(): the layout's runs of spaces, and the narrow no-break spaces of amounts, become one space.
        const QString printed = QString::fromUtf8(tool.readAllStandardOutput()).simplified();
        // One page, the position whole; the title bar and the button are not printed.
        QVERIFY2(printed.contains(u"Page 1 / 1"_s), qPrintable(printed));
        // A second page would mean the position overflowed one sheet.
        QVERIFY(!printed.contains(u"Page 1 / 2"_s));
        for (const QString& expected : {u"Position de trésorerie locale"_s, u"Solde Net Théorique 46 000 FCFA"_s,
                                        u"1 clôtures de caisse opérées"_s, u"MOBILE_MONEY 20 000 F 2 transaction(s)"_s,
                                        u"Total 50 000 F 3 transaction(s)"_s})
            QVERIFY2(printed.contains(expected), qPrintable(expected + u" in: "_s + printed));
        // Neither the print button nor the screen's title bar may appear in the printed document.
        QVERIFY(!printed.contains(u"Imprimer"_s));
        QVERIFY(!printed.contains(u"Trésorerie & Solde des Encaisses Locales"_s));
    }
};

QTEST_MAIN(CashRegisterViewsTest)
#include "tst_cash_register_views.moc"
