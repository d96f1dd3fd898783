/*
 * Widget tests for the cash pages. Each test opens a route through ViewHarness over a local
 * database seeded with SQL, finds children by object name, drives clicks and keys, and checks
 * table cells, tiles, message bands and stored rows. Prints go to the harness printer and are read
 * back as text with PdfText. init installs a ManualClock at a fixed morning time, which decides
 * what counts as overdue, today or the printed date, and cleanup removes it so no test sees
 * another's clock.
 */
#include "support/ViewHarness.h"

#include "CashFixture.h"
#include "support/PdfText.h"
#include "cash/AccountBooksViews.h"
#include "host/platform/Printer.h"
#include "cash/DebtorsView.h"
#include "cash/OverpaymentView.h"
#include "cash/PaymentScheduleView.h"
#include "cash/WaveDepositView.h"
#include "host/platform/Clock.h"
#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/StatusButtonGroup.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The character U+202F, which formatted amounts place between thousands groups: 50 000 is expected
// as "50" + nnbsp + "000 F".
const QString nnbsp(QChar(0x202F));

// Returns a marker naming the missing tile instead of dereferencing null, so a failing QCOMPARE
// shows which tile was absent.
QString tileValue(QWidget* view, const QString& name)
{
    auto* tile = view->findChild<CounterTile*>(name);
    return tile ? tile->value() : u"(no tile "_s + name + u')';
}

// Due yesterday unpaid (50 000), due today unpaid, fully paid; today is 14/12/2026 UTC.
void seedDeadlines(DbService& db)
{
    // Adds deadlines to the pupils from seedDebtors: one due the day before the clock and unpaid,
    // one due on the clock's day with a NULL paid_amount, and one fully paid.
    seedDebtors(db);
    execOrFail(db, u"INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, due_date, status) VALUES "
                   "('d1', 'p1', 'Tranche 1', 50000, 0, '2026-12-13', 'en_retard'), "
                   "('d2', 'p2', 'Tranche 2', 30000, NULL, '2026-12-14', 'a_venir'), "
                   "('d3', 'p3', 'Inscription', 20000, 20000, '2026-09-01', 'payee')"_s);
}

// Returns -1 when the query fails or yields no row, so a broken table can never pass a compare
// against 0 or 1.
int countOf(DbService& db, const QString& table)
{
    auto rows = db.select(u"SELECT COUNT(*) AS n FROM "_s + table);
    return rows && !rows->isEmpty() ? rows->first().value("n").toInt() : -1;
}

// Collects the display text of every column of one row, so a whole line can be checked in a single
// QCOMPARE.
QStringList tableRow(DataTable* table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->rowsModel()->columnCount(); ++column)
        cells << table->rowsModel()->cellText(row, column);
    return cells;
}
} // namespace

class AccountsViewsTest final : public QObject
{
    Q_OBJECT
    ManualClock* m_clock = nullptr;

private Q_SLOTS:
    // Loads fonts once, so layouts and printed text use the same faces in every test.
    void initTestCase() { Theme::loadFonts(); }
    void init()
    {
        auto clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC));
        m_clock = clock.get();
        Clock::install(std::move(clock));
    }
    void cleanup()
    {
        Clock::install(nullptr);
        m_clock = nullptr;
    }

    // Yesterday unpaid: late, tinted, red date with "⚠️"; today: upcoming; fully paid: green, no action,
    // only under "Toutes".
    void schedulesCardsFiltersAndLines()
    {
        ViewHarness h(false);
        seedDeadlines(h.db());
        auto view = h.open(u"/echeanciers"_s);
        QVERIFY(qobject_cast<PaymentScheduleView*>(view.get()));
        auto* table = view->findChild<DataTable*>(u"deadlinesTable"_s);
        auto* filters = view->findChild<StatusButtonGroup*>(u"deadlineFilters"_s);
        QVERIFY(table && filters);
        // Three deadlines, one overdue: the one due on the clock's day is not late yet. The
        // overdue amount is Tranche 1's 50 000 minus its 0 paid.
        QCOMPARE(tileValue(view.get(), u"deadlineCountCard"_s), u"3"_s);
        QCOMPARE(tileValue(view.get(), u"overdueCountCard"_s), u"1"_s);
        QCOMPARE(tileValue(view.get(), u"overdueAmountCard"_s), u"50"_s + nnbsp + u"000 F"_s);
        QCOMPARE(filters->button(u"toutes"_s)->text(), u"Toutes (3)"_s);
        QCOMPARE(filters->button(u"en_retard"_s)->text(), u"⚠️ En retard (1)"_s);
        QCOMPARE(filters->button(u"a_venir"_s)->text(), u"⏳ À venir"_s);

        RowsTableModel* rows = table->rowsModel();
        // Rows come out by ascending due date: Inscription, Tranche 1, Tranche 2.
        QCOMPARE(rows->rowCount(), 3);
        // With nothing left to pay, the action cell is empty.
        QCOMPARE(tableRow(table, 0), (QStringList{u"Diallo Ali\n6e A"_s, u"Inscription"_s, u"01/09/2026"_s,
                                                  u"20"_s + nnbsp + u"000 F"_s, u"20"_s + nnbsp + u"000 F"_s, QString()}));
        QCOMPARE(tableRow(table, 1), (QStringList{u"Koné Awa\n6e A"_s, u"Tranche 1"_s, u"13/12/2026 ⚠️"_s,
                                                  u"50"_s + nnbsp + u"000 F"_s, u"0 F"_s, u"+ Promesse"_s}));
        QCOMPARE(tableRow(table, 2).at(2), u"14/12/2026"_s);
        QCOMPARE(tableRow(table, 2).at(5), u"+ Promesse"_s);
        // The overdue line is tinted, its date in red; the paid amount is green once nothing remains.
        QCOMPARE(rows->cellTone(1, 2), Theme::Tone::Alarm);
        // The overdue line gets a FillRole tint on its whole row; the line due today gets no fill
        // and no date tone.
        QCOMPARE(rows->data(rows->index(1, 0), RowsTableModel::FillRole).toInt(), int(Theme::Tone::Alarm));
        QVERIFY(!rows->data(rows->index(2, 0), RowsTableModel::FillRole).isValid());
        QVERIFY(!rows->cellTone(2, 2));
        // The paid amount turns green only when it covers the amount (20 000 of 20 000); Tranche
        // 1's 0 F stays untoned.
        QCOMPARE(rows->cellTone(0, 4), Theme::Tone::Good);
        QVERIFY(!rows->cellTone(1, 4));
        // triggerAction reports false on a row with no remainder, so no promise can be made for
        // it.
        QVERIFY(!table->triggerAction(0, 5)); // nothing remains: no promise

        // A filter click refilters the same model in place, and selected() follows the last
        // button.
        filters->button(u"en_retard"_s)->click();
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(tableRow(table, 0).at(1), u"Tranche 1"_s);
        filters->button(u"a_venir"_s)->click();
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(tableRow(table, 0).at(1), u"Tranche 2"_s);
        QCOMPARE(filters->selected(), u"a_venir"_s);
    }

    // Only a fully paid deadline is seeded, so the "en_retard" filter leaves the table empty and
    // the category's empty text shows.
    void schedulesEmptyFilter()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        execOrFail(h.db(), u"INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, due_date, status) "
                           "VALUES ('d3', 'p3', 'Inscription', 20000, 20000, '2026-09-01', 'payee')"_s);
        auto view = h.open(u"/echeanciers"_s);
        auto* table = view->findChild<DataTable*>(u"deadlinesTable"_s);
        view->findChild<StatusButtonGroup*>(u"deadlineFilters"_s)->button(u"en_retard"_s)->click();
        QVERIFY(table->isShowingEmptyText());
        QCOMPARE(table->emptyText(), u"Aucune échéance dans cette catégorie."_s);
    }

    // The action cell opens the dialog with the remainder; a refusal stays in the open dialog; a promise
    // closes it, clears it and says so on the page; the deadlines are not read again.
    void promiseDialogFromTheActionCell()
    {
        ViewHarness h(false);
        seedDeadlines(h.db());
        auto view = h.open(u"/echeanciers"_s);
        view->show();
        auto* page = qobject_cast<PaymentScheduleView*>(view.get());
        auto* table = view->findChild<DataTable*>(u"deadlinesTable"_s);
        QVERIFY(page && table);
        // Enter on the overdue row reaches its "+ Promesse".
        table->setCurrentIndex(table->rowsModel()->index(1, 0));
        QTest::keyClick(table, Qt::Key_Return);
        PromiseDialog* dialog = page->promiseDialog();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->headline(), u"Engagement de Paiement — Koné Awa"_s);
        QCOMPARE(dialog->deadlineLine(), u"Échéance : Tranche 1 (6e A)"_s);
        // The amount is prefilled with the remainder, 50 000 − 0, and the date starts blank.
        QCOMPARE(dialog->amountField()->text(), u"50000"_s);
        QVERIFY(dialog->dateField()->text().isEmpty());
        QCOMPARE(dialog->contactField()->placeholderText(), u"ex: 07 12 34 56 78"_s);
        QCOMPARE(dialog->noteField()->placeholderText(), u"ex: Le père passe en fin de semaine après la paie"_s);

        // The missing date is refused first; the dialog stays open with the message in its own
        // band and nothing is written.
        dialog->saveButton()->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->band()->text(), u"Date de promesse requise."_s);
        // The date is typed as dd/MM/yyyy and stored in ISO form, as checked below.
        dialog->dateField()->setText(u"20/12/2026"_s);
        // A fractional amount is refused even with a valid date, and the table stays empty.
        dialog->amountField()->setText(u"1500.5"_s);
        dialog->saveButton()->click();
        QCOMPARE(dialog->band()->text(), u"Montant invalide."_s);
        QCOMPARE(countOf(h.db(), u"offline_payment_promises"_s), 0);

        dialog->amountField()->setText(u"20000"_s);
        dialog->contactField()->setText(u" 07 12 34 56 78 "_s);
        // Return in the amount field submits just like the save button.
        QTest::keyClick(dialog->amountField(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(page->messages()->text(), u"✅ Engagement de paiement pour Koné enregistré."_s);
        // The dialog is cleared after a success, so the next opening starts blank.
        QVERIFY(dialog->amountField()->text().isEmpty());
        QCOMPARE(countOf(h.db(), u"offline_payment_promises"_s), 1);
        auto stored = h.db().select(u"SELECT date_promesse, montant_promis, contact_parent FROM offline_payment_promises"_s);
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE(stored->first().value("date_promesse").toString(), u"2026-12-20"_s);
        QCOMPARE(stored->first().value("montant_promis").toDouble(), 20000.0);
        // The contact is stored trimmed.
        QCOMPARE(stored->first().value("contact_parent").toString(), u"07 12 34 56 78"_s);
        // The page does not reload deadlines after a promise, so Tranche 1 still shows 0 F paid.
        QCOMPARE(tableRow(table, 1).at(4), u"0 F"_s); // not re-read, not changed

        // A click on the drawn button opens it too; "Annuler" writes nothing.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->rowsModel()->index(2, 5)).center());
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->amountField()->text(), u"30000"_s);
        dialog->dateField()->setText(u"2026-12-30"_s);
        // Cancel closes without saving, even with a date filled in; the count stays at 1.
        dialog->cancelButton()->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(countOf(h.db(), u"offline_payment_promises"_s), 1);
    }

    // A click picks the pupil; number 0 reads "REC-LOCAL"; a debt is red; the print holds the statement
    // alone (no list, no search).
    void statementSearchSelectAndPrint()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        // Koné gets two payments, 1 500 and 20 000, so the collected total below is 21 500.
        // Receipt number 0 is the one shown as "REC-LOCAL".
        execOrFail(h.db(), u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) VALUES "
                           "(0, 'p1', 1500, 'especes', '2026-12-10 11:30:00'), (1203, 'p1', 20000, 'wave', "
                           "'2026-12-01 09:00:00')"_s);
        auto view = h.open(u"/releves-compte"_s);
        QVERIFY(qobject_cast<AccountStatementView*>(view.get()));
        auto* search = view->findChild<QLineEdit*>(u"pupilSearch"_s);
        auto* pupils = view->findChild<DataTable*>(u"statementPupils"_s);
        auto* payments = view->findChild<DataTable*>(u"statementPayments"_s);
        auto* print = view->findChild<QPushButton*>(u"printStatement"_s);
        QVERIFY(search && pupils && payments && print);
        // All four pupils are listed, and one is shown before any click.
        QCOMPARE(pupils->rowsModel()->rowCount(), 4);
        QCOMPARE(view->findChild<QLabel*>(u"statementName"_s)->text(), u"BAMBA YAO"_s);
        // Typing narrows the list to names containing the text; a click is still needed to switch
        // the statement.
        QTest::keyClicks(search, u"KON"_s);
        QCOMPARE(pupils->rowsModel()->rowCount(), 1);
        QCOMPARE(pupils->rowsModel()->cellText(0, 0), u"KONÉ AWA\nMAT-P1"_s);
        QTest::mouseClick(pupils->viewport(), Qt::LeftButton, {}, pupils->visualRect(pupils->rowsModel()->index(0, 0)).center());
        QCOMPARE(view->findChild<QLabel*>(u"statementName"_s)->text(), u"KONÉ AWA"_s);
        QCOMPARE(view->findChild<QLabel*>(u"statementRegistration"_s)->text(), u"Matricule: MAT-P1"_s);
        QCOMPARE(view->findChild<QLabel*>(u"statementClass"_s)->text(), u"6e A"_s);
        QCOMPARE(view->findChild<QLabel*>(u"statementCollected"_s)->text(), u"21"_s + nnbsp + u"500 FCFA"_s);
        auto* balance = view->findChild<QLabel*>(u"statementBalance"_s);
        // The −50 000 from seedDebtors shows as a negative figure, and its style sheet carries the
        // alarm tone's colour.
        QCOMPARE(balance->text(), u"-50"_s + nnbsp + u"000 FCFA"_s);
        QVERIFY(balance->styleSheet().contains(Theme::toneColor(Theme::Tone::Alarm).name()));
        // The later payment is listed first, receipt 0 reads "REC-LOCAL", and the method is
        // uppercased.
        QCOMPARE(tableRow(payments, 0), (QStringList{u"10/12/2026"_s, u"REC-LOCAL"_s, u"ESPECES"_s, u"1"_s + nnbsp + u"500 F"_s}));
        // The statement date comes from the installed clock, not the system time.
        QCOMPARE(view->findChild<QLabel*>(u"statementDate"_s)->text(), u"Date : 14/12/2026"_s);

        print->click();
        QCOMPARE(h.printer().printedFiles.size(), 1);
        const QString text = PdfText::text(h.printer().printedFiles.first());
        QVERIFY2(text.contains(u"Relevé de compte individuel"_s), qPrintable(text));
        QVERIFY(text.contains(u"KONÉ AWA"_s));
        // pdftotext reads this font's hyphen back as a space.
        QVERIFY2(text.contains(QRegularExpression(u"REC.LOCAL"_s)), qPrintable(text));
        QVERIFY(text.contains(u"1203"_s));
        QVERIFY(text.contains(u"Page 1 / 1"_s));
        // The print holds only the selected statement: no other pupil and no search field.
        QVERIFY(!text.contains(u"BAMBA"_s));
        QVERIFY(!text.contains(u"Rechercher"_s));
    }

    // "12" finds receipt 1203; a receipt picked from the list shows its duplicate, which prints alone.
    void duplicatesSearchAndPrint()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        execOrFail(h.db(), u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) VALUES "
                           "(1203, 'p2', 25000, 'especes', '2026-12-01 09:00:00'), "
                           "(88, 'p1', 1500, 'wave', '2026-12-11 11:30:00')"_s);
        auto view = h.open(u"/duplicatas"_s);
        QVERIFY(qobject_cast<ReceiptDuplicateView*>(view.get()));
        auto* search = view->findChild<QLineEdit*>(u"receiptSearch"_s);
        auto* list = view->findChild<DataTable*>(u"receiptList"_s);
        auto* duplicate = view->findChild<QPlainTextEdit*>(u"duplicateText"_s);
        auto* print = view->findChild<QPushButton*>(u"printDuplicate"_s);
        QVERIFY(search && list && duplicate && print);
        QCOMPARE(list->rowsModel()->rows().size(), 2);
        // Before any search, the preselected duplicate is Koné's receipt 88.
        QVERIFY(duplicate->toPlainText().contains(u"KONÉ AWA"_s));
        // "12" matches inside 1203 but not 88, leaving one receipt, which becomes the shown
        // duplicate.
        QTest::keyClicks(search, u"12"_s);
        QCOMPARE(list->rowsModel()->rows().size(), 1);
        QCOMPARE(list->rowsModel()->cellText(0, 0),
                 u"1203  ·  25"_s + nnbsp + u"000 F\nBamba Yao\n01/12/2026 - ESPECES"_s);
        QVERIFY(duplicate->toPlainText().contains(u"BAMBA YAO"_s));
        print->click();
        QCOMPARE(h.printer().printedFiles.size(), 1);
        const QString text = PdfText::text(h.printer().printedFiles.first());
        QVERIFY2(text.contains(u"DUPLICATA OFFICIEL HORS-LIGNE"_s), qPrintable(text));
        QVERIFY(text.contains(u"1203"_s));
        // Only the selected receipt is printed; the other pupil's receipt does not appear.
        QVERIFY(!text.contains(u"KONÉ"_s));
        // With no match, the list shows its empty text, the duplicate reverts to its prompt and
        // the print button hides.
        search->setText(u"zzz"_s);
        QVERIFY(list->isShowingEmptyText());
        QCOMPARE(list->emptyText(), u"Aucun reçu trouvé."_s);
        QCOMPARE(duplicate->toPlainText(), u"Sélectionnez un reçu pour afficher le duplicata."_s);
        QVERIFY(print->isHidden());
    }

    // 300 entries print on several pages, whole, down to the oldest one.
    void ledgerFiltersAndLongPrint()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        // 299 hourly payments with receipt numbers 5000 to 5298, plus one withdrawal dated before
        // all of them, make 300 entries. The "depot" movement is not a ledger entry and never
        // appears.
        for (int i = 0; i < 299; ++i)
            execOrFail(h.db(), u"INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) "
                               "VALUES ($1, 'p1', 5000, 'especes', $2)"_s,
                       {5000 + i, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(3600LL * i)
                                      .toString(u"yyyy-MM-dd HH:mm:ss"_s)});
        execOrFail(h.db(), u"INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) VALUES "
                           "('zz9', 'retrait', 1500, 'Craies', '2025-12-31 08:00:00'), "
                           "('in1', 'depot', 9000, 'Fonds', '2026-02-01 08:00:00')"_s);
        auto view = h.open(u"/grand-livre"_s);
        QVERIFY(qobject_cast<LedgerView*>(view.get()));
        auto* filters = view->findChild<StatusButtonGroup*>(u"ledgerFilters"_s);
        auto* totals = view->findChild<QLabel*>(u"ledgerTotals"_s);
        auto* table = view->findChild<DataTable*>(u"ledgerTable"_s);
        QVERIFY(filters && totals && table);
        QCOMPARE(filters->button(u"toutes"_s)->text(), u"Toutes les écritures (300)"_s);
        QCOMPARE(table->rowsModel()->rowCount(), 300);
        // The withdrawal is the oldest entry, so it is the last row. Its id is uppercased behind
        // "PC-".
        QCOMPARE(tableRow(table, 299), (QStringList{u"31/12/2025"_s, u"PC-ZZ9"_s, u"Dépense petite caisse — Craies"_s,
                                                    u"-"_s, u"1"_s + nnbsp + u"500 F"_s}));
        // Only the withdrawal is a credit: one row, 0 debit and 1 500 credit.
        filters->button(u"credits"_s)->click();
        QCOMPARE(table->rowsModel()->rowCount(), 1);
        QCOMPARE(totals->text(), u"Total Débit : 0 F | Total Crédit : 1"_s + nnbsp + u"500 F"_s);
        filters->button(u"toutes"_s)->click();
        // The debit total is 299 × 5 000 = 1 495 000 from the payments; the credit is the 1 500
        // withdrawal.
        QCOMPARE(totals->text(), u"Total Débit : 1"_s + nnbsp + u"495"_s + nnbsp + u"000 F | Total Crédit : 1"_s + nnbsp
                                     + u"500 F"_s);

        // The print goes a slice at a time (32 lines each here), the page telling how far it is.
        qobject_cast<LedgerView*>(view.get())->setPrintSliceMs(0);
        auto* print = view->findChild<QPushButton*>(u"printLedger"_s);
        auto* progress = view->findChild<QLabel*>(u"printProgress"_s);
        QVERIFY(progress && progress->isHidden());
        print->click();
        // While printing, the progress label shows and the button is disabled, so a second print
        // cannot start.
        QVERIFY(!progress->isHidden());
        QVERIFY(!print->isEnabled());
        QCoreApplication::processEvents();
        // One turn prepares one slice: 32 of 300 lines, and no file exists yet.
        QCOMPARE(progress->text(), u"Préparation de l'impression… 32 / 300 lignes"_s);
        QVERIFY(h.printer().printedFiles.isEmpty());
        QStringList seen;
        // The cap of 1000 turns keeps a stalled print from hanging the test.
        while (h.printer().printedFiles.isEmpty() && seen.size() < 1000) {
            QCoreApplication::processEvents();
            seen << progress->text();
        }
        // The label moves from the preparing phase to the printing phase; 288 is nine slices of
        // 32.
        QVERIFY(seen.contains(u"Impression… 288 / 300 lignes"_s));
        QCOMPARE(h.printer().printedFiles.size(), 1);
        QVERIFY(progress->isHidden());
        QVERIFY(print->isEnabled());
        const QString pdf = h.printer().printedFiles.first();
        const int pages = PdfText::pages(pdf);
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        // The first page's footer carries the total page count.
        QVERIFY(PdfText::text(pdf, 1).contains(u"Page 1 / "_s + QString::number(pages)));
        const QString last = PdfText::text(pdf, pages);
        // The oldest entry reaches the last page, so long prints are not cut short.
        QVERIFY2(last.contains(QRegularExpression(u"PC.ZZ9"_s)), qPrintable(last.right(600)));
        // Receipt 5000 is the oldest payment; finding it shows the print reaches the start of the
        // book.
        QVERIFY(PdfText::text(pdf).contains(u"5000"_s)); // the oldest receipt
        QVERIFY(!PdfText::text(pdf).contains(u"Fonds"_s));
    }

    // Koné 5 000 and Bamba 12 000 in credit: Bamba first, amount prefilled; a settlement of 10 000 on Koné
    // is accepted and Koné leaves the list; the form returns to Bamba; a double click records once.
    void settlementFormAndHistory()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        // Positive balances are credit: Koné 5 000 and Bamba 12 000. The largest credit, Bamba's,
        // is preselected, with its amount prefilled and the default kind being carry-over.
        execOrFail(h.db(), u"UPDATE student_balances SET balance = 5000 WHERE student_id = 'p1'"_s);
        execOrFail(h.db(), u"UPDATE student_balances SET balance = 12000 WHERE student_id = 'p2'"_s);
        auto view = h.open(u"/trop-percus"_s);
        QVERIFY(qobject_cast<OverpaymentView*>(view.get()));
        auto* pupil = view->findChild<ChoicePicker*>(u"overpaidPupil"_s);
        auto* amount = view->findChild<QLineEdit*>(u"settlementAmount"_s);
        auto* kind = view->findChild<QComboBox*>(u"settlementKind"_s);
        auto* reason = view->findChild<QLineEdit*>(u"settlementReason"_s);
        auto* save = view->findChild<QPushButton*>(u"settlementSave"_s);
        auto* history = view->findChild<DataTable*>(u"settlementsTable"_s);
        QVERIFY(pupil && amount && kind && reason && save && history);
        QCOMPARE(pupil->currentValue(), u"p2"_s);
        QCOMPARE(amount->text(), u"12000"_s);
        QCOMPARE(kind->currentData().toString(), u"report_annee_suivante"_s);
        QCOMPARE(kind->currentText(), u"Report en avoir / Année suivante (N+1)"_s);
        // The history table stays hidden until a settlement exists.
        QVERIFY(history->isHidden());
        // Switching pupil refills the amount with that pupil's credit.
        pupil->setCurrentValue(u"p1"_s);
        QCOMPARE(amount->text(), u"5000"_s);

        // Fractional amounts are refused with the page-level message, and nothing is stored.
        amount->setText(u"5000.5"_s);
        save->click();
        QCOMPARE(qobject_cast<Page*>(view.get())->messages()->text(), u"Veuillez sélectionner un élève et un montant valide."_s);

        // 10 000 is more than Koné's 5 000 credit and is still accepted, so the balance becomes 5
        // 000 − 10 000 = −5 000.
        amount->setText(u"10000"_s);
        kind->setCurrentIndex(0);
        reason->setText(u"Double versement Wave"_s);
        save->click();
        // The second click of a double click records nothing: exactly one settlement row is
        // stored.
        save->click();
        QCOMPARE(qobject_cast<Page*>(view.get())->messages()->text(),
                 u"✅ Régularisation du trop-perçu enregistrée et imputée au solde."_s);
        QCOMPARE(countOf(h.db(), u"offline_regularisations_trop_percu"_s), 1);
        auto balance = h.db().select(u"SELECT balance FROM student_balances WHERE student_id = 'p1'"_s);
        QCOMPARE(balance->first().value("balance").toDouble(), -5000.0);
        // Koné is no longer in credit and leaves the picker. The form moves to Bamba with 12 000,
        // and the reason is cleared.
        QCOMPARE(pupil->choices().size(), 1);
        QCOMPARE(pupil->currentValue(), u"p2"_s);
        QCOMPARE(amount->text(), u"12000"_s);
        QVERIFY(reason->text().isEmpty());
        QVERIFY(!history->isHidden());
        // The history row shows the label of kind index 0, the reason with its request date, and ⏳
        // until synced.
        QCOMPARE(tableRow(history, 0), (QStringList{u"Koné Awa"_s, u"10"_s + nnbsp + u"000 F"_s,
                                                    u"Remboursement direct en espèces"_s,
                                                    u"Double versement Wave\n2026-12-14"_s, u"⏳"_s}));
        // Koné is now among the debtors.
        auto debtors = h.open(u"/debiteurs"_s);
        // At −5 000, Koné now heads the debtors list.
        QCOMPARE(tableRow(debtors->findChild<DataTable*>(u"debtorsTable"_s), 0).at(1), u"Koné Awa"_s);
    }

    void settlementWithoutOverpaidPupil()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        auto view = h.open(u"/trop-percus"_s);
        // seedDebtors leaves no pupil in credit, so the notice shows and the form hides.
        QVERIFY(!view->findChild<QWidget*>(u"noOverpayment"_s)->isHidden());
        QVERIFY(view->findChild<QWidget*>(u"settlementForm"_s)->isHidden());
    }

    // " wv-2026-1 " is shown in capitals, stored trimmed; no pupil reads "Non spécifié"; the form is cleared.
    void waveReceiptForm()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        auto view = h.open(u"/depots-wave"_s);
        QVERIFY(qobject_cast<WaveDepositView*>(view.get()));
        auto* reference = view->findChild<QLineEdit*>(u"waveReference"_s);
        auto* amount = view->findChild<QLineEdit*>(u"waveAmount"_s);
        auto* pupil = view->findChild<ChoicePicker*>(u"wavePupil"_s);
        auto* save = view->findChild<QPushButton*>(u"waveSave"_s);
        auto* recent = view->findChild<DataTable*>(u"waveDepositsTable"_s);
        QVERIFY(reference && amount && pupil && save && recent);
        QVERIFY(recent->isHidden());
        // Every pupil is offered, and none is selected by default.
        QCOMPARE(pupil->choices().size(), 4);
        QCOMPARE(pupil->currentValue(), QString());
        QTest::keyClicks(reference, u" wv-2026-1 "_s);
        // Typing is uppercased in the field while the spaces stay; the stored reference, shown
        // below, is trimmed.
        QCOMPARE(reference->text(), u" WV-2026-1 "_s);
        // A comma decimal is refused like a dot decimal.
        amount->setText(u"50000,5"_s);
        save->click();
        auto* page = qobject_cast<Page*>(view.get());
        QCOMPARE(page->messages()->text(), u"Montant invalide."_s);
        amount->setText(u"50000"_s);
        // Return in the amount field submits.
        QTest::keyClick(amount, Qt::Key_Return);
        QCOMPARE(page->messages()->text(), u"✅ Dépôt Wave de 50"_s + nnbsp + u"000 F enregistré localement."_s);
        QVERIFY(reference->text().isEmpty() && amount->text().isEmpty());
        QVERIFY(!recent->isHidden());
        // A deposit without a pupil reads "Non spécifié" and shows ⏳ until synced.
        QCOMPARE(tableRow(recent, 0), (QStringList{u"WV-2026-1"_s, u"Non spécifié"_s, u"50"_s + nnbsp + u"000 F"_s, u"⏳"_s}));
        // The same reference again is refused in the error style.
        reference->setText(u"WV-2026-1"_s);
        amount->setText(u"100"_s);
        // Saving stays disabled for a double-click interval after the last save, measured on the
        // installed clock. Advancing the manual clock past it re-enables the button.
        QVERIFY(!save->isEnabled());
        m_clock->advanceMs(QApplication::doubleClickInterval() + 1);
        QVERIFY(save->isEnabled());
        save->click();
        // The duplicate reference is refused locally with the same wording the service uses.
        QCOMPARE(page->messages()->text(), u"Ce dépôt Wave (WV-2026-1) est déjà enregistré."_s);
        QCOMPARE(countOf(h.db(), u"offline_wave_deposits"_s), 1);
        // A Wave deposit creates no payment row.
        QCOMPARE(countOf(h.db(), u"offline_payments"_s), 0);
    }

    // Koné owes 50 000 and Bamba 1 500; the settled pupil, the pupil without a balance row and a debtor
    // without a class stay out.
    void debtorsLargestDebtFirstWithTheTotalOwed()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        // p9 has the largest debt but no class, and must still stay out of the list.
        execOrFail(h.db(), u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('p9', 'Sans', 'Classe', NULL)"_s);
        execOrFail(h.db(), u"INSERT INTO student_balances (student_id, balance) VALUES ('p9', -99000)"_s);
        auto view = h.open(u"/debiteurs"_s);
        QVERIFY(qobject_cast<DebtorsView*>(view.get()));
        auto* table = view->findChild<DataTable*>(u"debtorsTable"_s);
        QVERIFY(table);
        // Two debtors: the settled pupil and the pupil without a balance row from seedDebtors are
        // left out.
        QCOMPARE(table->rowsModel()->rows().size(), 2);
        // The largest debt comes first, and the first column numbers the rank.
        QCOMPARE(tableRow(table, 0), (QStringList{u"1"_s, u"Koné Awa"_s, u"6e A"_s, u"50"_s + nnbsp + u"000 F"_s}));
        QCOMPARE(tableRow(table, 1), (QStringList{u"2"_s, u"Bamba Yao"_s, u"6e A"_s, u"1"_s + nnbsp + u"500 F"_s}));
        QCOMPARE(tileValue(view.get(), u"debtorCountCard"_s), u"2"_s);
        // The total owed is 50 000 + 1 500 = 51 500.
        QCOMPARE(tileValue(view.get(), u"debtTotalCard"_s), u"51"_s + nnbsp + u"500 FCFA"_s);
    }

    void debtorsWithoutAnyDebt()
    {
        ViewHarness h(false);
        execOrFail(h.db(), u"INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027')"_s);
        execOrFail(h.db(), u"INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('p1', 'Awa', 'Koné', 'c1')"_s);
        execOrFail(h.db(), u"INSERT INTO student_balances (student_id, balance) VALUES ('p1', 2500)"_s);
        auto view = h.open(u"/debiteurs"_s);
        auto* table = view->findChild<DataTable*>(u"debtorsTable"_s);
        QVERIFY(table);
        QVERIFY(table->isShowingEmptyText());
        // A pupil only in credit counts as no debt: the empty text shows and both tiles read zero.
        QCOMPARE(table->emptyText(), u"✅ Aucun impayé détecté dans la base locale."_s);
        QCOMPARE(tileValue(view.get(), u"debtorCountCard"_s), u"0"_s);
        QCOMPARE(tileValue(view.get(), u"debtTotalCard"_s), u"0 FCFA"_s);
    }

    // Offline the sync answers at once; the button still reads the local tables again, so a balance
    // pulled meanwhile shows, and a fractional debt keeps its decimals.
    void refreshReadsAgainAfterTheSync()
    {
        ViewHarness h(false);
        seedDebtors(h.db());
        auto view = h.open(u"/debiteurs"_s);
        auto* table = view->findChild<DataTable*>(u"debtorsTable"_s);
        auto* refresh = view->findChild<QPushButton*>(u"refreshButton"_s);
        QVERIFY(table && refresh);
        QCOMPARE(refresh->text(), u"🔄 Actualiser"_s);
        QVERIFY(!refresh->accessibleName().isEmpty());
        // The database changes behind the open page, and the table keeps its two rows until
        // refreshed.
        execOrFail(h.db(), u"UPDATE student_balances SET balance = -1250.5 WHERE student_id = 'p3'"_s);
        QCOMPARE(table->rowsModel()->rows().size(), 2);
        refresh->click();
        // The refresh goes through the sync, which completes asynchronously, so the rows and the
        // re-enabled button are awaited.
        QTRY_COMPARE(table->rowsModel()->rows().size(), 3);
        QTRY_VERIFY(refresh->isEnabled());
        // −1 250,5 is the smallest debt, so it comes last and keeps its decimal with a comma. The
        // total becomes 51 500 + 1 250,5 = 52 750,5.
        QCOMPARE(tableRow(table, 2).last(), u"1"_s + nnbsp + u"250,5 F"_s);
        QCOMPARE(tileValue(view.get(), u"debtTotalCard"_s), u"52"_s + nnbsp + u"750,5 FCFA"_s);
    }
};

// Widget tests need a full QApplication, unlike the end-to-end test.
QTEST_MAIN(AccountsViewsTest)
#include "tst_accounts_views.moc"
