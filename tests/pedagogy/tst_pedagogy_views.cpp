/*
 * Drives the pedagogy views through a ViewHarness against a seeded school database and checks what
 * each one shows, writes and prints. Each slot builds its own harness, seeds it, opens one route,
 * shows the view and then works its widgets by object name through the helpers in the anonymous
 * namespace. The manual clock installed in init fixes the moment the views read, so shown dates
 * and the certificate year do not depend on when the test runs, and cleanup removes that clock
 * after every slot. Printing goes to the harness's PDF printer, whose files are read back as text
 * with PdfText to check what landed on paper.
 */
#include "PedagogyFixture.h"
#include "support/PdfText.h"
#include "support/ViewHarness.h"

#include "host/platform/Clock.h"
#include "host/platform/Printer.h"
#include "ui/Card.h"
#include "ui/ChoicePicker.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Pupil id that pickers and seat boxes are matched on as item data; the certificate number checked
// later carries its first eight characters upper-cased.
const QString kAwa = u"a1b2c3d4e5f6"_s;

// A miss only logs the name and returns null, so when a later dereference fails, the warning just
// before it names the missing child.
template <typename T> T* child(QWidget* view, const QString& name)
{
    T* found = view->findChild<T*>(name);
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

void choose(QComboBox* box, const QString& value)
{
    // QVERIFY returns from this void helper only, so a failure here is recorded but the calling
    // slot keeps running with the box unchanged.
    QVERIFY(box);
    // Matches on item data, not on the shown text, so callers pass ids such as c1 rather than
    // labels.
    const int index = box->findData(value);
    QVERIFY2(index >= 0, qPrintable(value));
    box->setCurrentIndex(index);
}

Card* cardTitled(QWidget* view, const QString& title)
{
    // Compares the exact title among all descendant cards; if two cards share a title, the first
    // one findChildren yields wins.
    for (Card* card : view->findChildren<Card*>()) {
        if (card->title() == title)
            return card;
    }
    qWarning() << "no card" << title;
    return nullptr;
}

CounterTile* tile(QWidget* view, const QString& caption)
{
    // Same lookup as cardTitled, by exact caption, for counter tiles.
    for (CounterTile* tile : view->findChildren<CounterTile*>()) {
        if (tile->caption() == caption)
            return tile;
    }
    qWarning() << "no tile" << caption;
    return nullptr;
}

bool inErrorStyle(const MessageBand* band)
{
    // The colour comes from Theme rather than a literal, so the check follows any change of the
    // alarm tone; a hidden band never counts, whatever its style.
    return band->isVisible() && band->styleSheet().contains(Theme::toneColor(Theme::Tone::Alarm).name());
}

int rowOfPupil(QAbstractItemModel* model, const QString& name)
{
    // A row matches when column 1 contains the name or column 0 equals it exactly; the first such
    // row wins, and -1 means no row did.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data().toString().contains(name) || model->index(row, 0).data().toString() == name)
            return row;
    }
    return -1;
}
} // namespace

// Every slot is self-contained: its own harness, seed and views, with the clock reset around it by
// init and cleanup.
class PedagogyViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    // Who may open the nine routes is in the route × role table (tests/workspace); here, what they show offline.
    void offlineBadgeOnTheGradeGridOnly()
    {
        // The offline badge must show on the grade grid and stay hidden on the council view.
        // show() comes first because isVisible is false for any widget whose window was never
        // shown.
        ViewHarness h;
        seedSchool(h.db());
        auto grid = h.open(u"/pedagogie"_s);
        grid->show();
        QVERIFY(grid->findChild<QWidget*>(u"offlineBadge"_s)->isVisible());
        auto council = h.open(u"/conseils-classe"_s);
        council->show();
        QVERIFY(!council->findChild<QWidget*>(u"offlineBadge"_s)->isVisible());
    }

    void gradeGridCommitsWhenTheFieldIsLeft()
    {
        ViewHarness h;
        seedSchool(h.db());
        auto view = h.open(u"/pedagogie"_s);
        view->show();
        // The grid lists pupils only once a class is picked; c1 is expected to hold three of them.
        auto* picker = child<ChoicePicker>(view.get(), u"classPicker"_s);
        picker->setCurrentValue(u"c1"_s);
        auto* table = child<QTableView>(view.get(), u"gradeTable"_s);
        QAbstractItemModel* model = table->model();
        QCOMPARE(model->rowCount(), 3);
        const int awa = rowOfPupil(model, u"Koné, Awa"_s);
        QVERIFY(awa >= 0);

        // Column 1 holds the mark and column 2 the row's status, where both the save result and
        // the refusal are reported.
        const QModelIndex mark = model->index(awa, 1);
        table->setCurrentIndex(mark);
        // edit() opens the delegate's editor as a child of the table, which is why it is looked up
        // on the table by name.
        table->edit(mark);
        auto* editor = table->findChild<QLineEdit*>(u"markEditor"_s);
        QVERIFY(editor);
        QCOMPARE(editor->placeholderText(), u"Ex: 14.5"_s);
        QTest::keyClicks(editor, u"14.5"_s);
        // Nothing is written while typing.
        QCOMPARE(h.db().select(u"SELECT 1 FROM grades"_s)->size(), 0);
        // Tab leaves the field, and leaving it is what commits. QTRY_COMPARE polls because the
        // write may land only after the event loop turns.
        QTest::keyClick(editor, Qt::Key_Tab);
        QTRY_COMPARE(h.db().select(u"SELECT score FROM grades"_s)->size(), 1);
        QCOMPARE(h.db().select(u"SELECT score FROM grades"_s)->first().value(u"score"_s).toDouble(), 14.5);
        // A saved mark also queues exactly one UPDATE_GRADE entry in the outbox.
        QCOMPARE(h.db().select(u"SELECT 1 FROM offline_mutations WHERE action = 'UPDATE_GRADE'"_s)->size(), 1);
        QCOMPARE(model->index(awa, 2).data().toString(), u"✓ Enregistré"_s);

        // A mark out of the scale: said in the row's status, nothing written.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        // The same cell is edited again, so the refusal is tested over a mark that is already
        // saved.
        table->setCurrentIndex(mark);
        table->edit(mark);
        editor = table->findChild<QLineEdit*>(u"markEditor"_s);
        QVERIFY(editor);
        // selectAll makes the typed 21 replace the stored 14.5; without it the keys would be
        // appended to the old text.
        editor->selectAll();
        QTest::keyClicks(editor, u"21"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // 21 is above the 0 to 20 scale, so the status names the range and the outbox still holds
        // only the entry from the first save.
        QTRY_COMPARE(model->index(awa, 2).data().toString(), u"Note hors barème (0 à 20)"_s);
        QCOMPARE(h.db().select(u"SELECT 1 FROM offline_mutations"_s)->size(), 1);

        // "Sélectionner une classe" empties the grid.
        picker->setCurrentValue(QString());
        QCOMPARE(model->rowCount(), 0);
    }

    void examSessionFromTheView()
    {
        ViewHarness h;
        seedSchool(h.db());
        auto view = h.open(u"/examens"_s);
        view->show();
        // Unlike the grid's ChoicePicker, the exam view's picker is a plain QComboBox, chosen by
        // item data.
        choose(child<QComboBox>(view.get(), u"classPicker"_s), u"c1"_s);
        auto* table = child<QTableView>(view.get(), u"examTable"_s);
        QAbstractItemModel* model = table->model();
        QCOMPARE(model->rowCount(), 3);
        // The card title carries the head count of the chosen class, three for c1.
        QVERIFY(cardTitled(view.get(), u"Saisie des Notes & Mentions (3 élèves)"_s));
        auto* band = child<MessageBand>(view.get(), u"pageMessage"_s);
        auto* save = child<QPushButton>(view.get(), u"saveButton"_s);

        // Row 0, column 2 is the score, and column 3 is the mention derived from it.
        const QModelIndex score = model->index(0, 2);
        table->setCurrentIndex(score);
        table->edit(score);
        auto* editor = table->findChild<QLineEdit*>(u"scoreEditor"_s);
        QVERIFY(editor);
        // A comma decimal is accepted. The mention is expected to update while typing, before the
        // editor is left.
        QTest::keyClicks(editor, u"14,5"_s);
        // The mention follows the typed value at once.
        QCOMPARE(model->index(0, 3).data().toString(), u"Bien"_s);
        QTest::keyClick(editor, Qt::Key_Tab);
        // The first save stores the one typed result. The second finds no score left to send, so
        // it is refused and the results table still holds one row.
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(band->text(), u"✅ 1 résultat(s) d'examen enregistrés et prêts à synchroniser."_s);
        QVERIFY(cardTitled(view.get(), u"Derniers résultats saisis localement"_s)->isVisible());
        // The locally saved result shows its mention in column 3 of the recent table.
        QCOMPARE(child<DataTable>(view.get(), u"recentTable"_s)->rowsModel()->cellText(0, 3), u"Bien"_s);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(band->text(), u"⚠️ Veuillez renseigner au moins une note."_s);
        QCOMPARE(h.db().select(u"SELECT 1 FROM offline_exam_results"_s)->size(), 1);
    }

    void councilAndLessonRefusalsInTheErrorStyle()
    {
        ViewHarness h;
        seedSchool(h.db());
        auto council = h.open(u"/conseils-classe"_s);
        council->show();
        auto* agenda = child<QLineEdit>(council.get(), u"agendaInput"_s);
        // A four-character agenda draws the agenda-required message, in the error style, so text
        // that short does not count as an agenda. Enter in the field submits like the button.
        agenda->setText(u"abcd"_s);
        QTest::keyClick(agenda, Qt::Key_Return); // Enter submits
        auto* band = child<MessageBand>(council.get(), u"pageMessage"_s);
        QCOMPARE(band->text(), u"L'ordre du jour est requis."_s);
        QVERIFY(inErrorStyle(band));
        // The place is cleared before the accepted save, so a council saves without one.
        child<QLineEdit>(council.get(), u"placeInput"_s)->clear();
        agenda->setText(u"Bilan du trimestre"_s);
        QTest::mouseClick(child<QPushButton>(council.get(), u"saveButton"_s), Qt::LeftButton);
        QCOMPARE(band->text(), u"✅ PV de Conseil de classe enregistré localement."_s);
        QVERIFY(cardTitled(council.get(), u"Conseils de classe tenus localement"_s)->isVisible());
        // Column 1 of the newest council is the manual clock's day, written day/month/year.
        QCOMPARE(child<DataTable>(council.get(), u"recentTable"_s)->rowsModel()->cellText(0, 1), u"16/12/2026"_s);

        auto lesson = h.open(u"/cahier-texte"_s);
        lesson->show();
        // The untouched lesson form is refused with all three required fields named in one
        // message.
        QTest::mouseClick(child<QPushButton>(lesson.get(), u"saveButton"_s), Qt::LeftButton);
        band = child<MessageBand>(lesson.get(), u"pageMessage"_s);
        QCOMPARE(band->text(), u"Classe, titre de la leçon et déroulement de séance sont requis."_s);
        QVERIFY(inErrorStyle(band));
    }

    void seatingPlanFromTheView()
    {
        ViewHarness h;
        seedSchool(h.db());
        auto view = h.open(u"/plan-classe"_s);
        view->show();
        choose(child<QComboBox>(view.get(), u"classPicker"_s), u"c1"_s);
        // The count label follows the chosen class: three pupils in c1.
        QCOMPARE(child<QLabel>(view.get(), u"pupilCount"_s)->text(), u"(3 élèves inscrits)"_s);
        // Seat boxes are named seat_<row>-<column> counting from zero, while the accessible name
        // counts from one: seat_0-0 is row 1, place 1.
        auto* seat = child<QComboBox>(view.get(), u"seat_0-0"_s);
        // Entry 0 is the empty seat; pupil entries carry the id as data and a short name as text.
        QCOMPARE(seat->itemText(0), u"(Vide)"_s);
        QCOMPARE(seat->accessibleName(), u"Rangée 1, place 1"_s);
        const int awa = seat->findData(kAwa);
        QCOMPARE(seat->itemText(awa), u"Koné A."_s);
        seat->setCurrentIndex(awa);
        // setCurrentIndex never emits activated, which Qt raises only for a user's choice, so the
        // signal is emitted by hand to reach the view's handler.
        Q_EMIT seat->activated(awa);
        // seat_2-3 is row 3, place 4 in the accessible naming.
        auto* back = child<QComboBox>(view.get(), u"seat_2-3"_s);
        back->setCurrentIndex(awa);
        Q_EMIT back->activated(awa);
        // Placing the same pupil at a second seat empties the first, so a pupil holds one seat at
        // a time.
        QCOMPARE(seat->currentData().toString(), QString()); // the former seat is emptied
        QTest::mouseClick(child<QPushButton>(view.get(), u"saveButton"_s), Qt::LeftButton);
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(), u"✅ Plan de classe sauvegardé localement."_s);
        // row_num and col_num are joined as text. A single stored row reading 2-3 shows that seats
        // are stored zero-based, as in the widget names, and that the freed seat is not saved.
        auto rows = h.db().select(u"SELECT row_num || '-' || col_num AS seat FROM offline_class_seating"_s);
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->first().value(u"seat"_s).toString(), u"2-3"_s);
    }

    void documentsShowAndPrint()
    {
        ViewHarness h;
        seedSchool(h.db());
        // Each print appends one file to printedFiles; its text is read back through PdfText.
        PdfPrinter* pdf = &h.printer();

        auto card = h.open(u"/bulletins"_s);
        card->resize(1100, 900);
        card->show();
        choose(child<QComboBox>(card.get(), u"classPicker"_s), u"c1"_s);
        choose(child<QComboBox>(card.get(), u"pupilPicker"_s), kAwa);
        auto* document = child<QWidget>(card.get(), u"reportCardDocument"_s);
        QVERIFY(document);
        // The report card table is expected to hold eight rows for this pupil.
        QCOMPARE(child<DataTable>(document, u"reportCardTable"_s)->rowsModel()->rowCount(), 8);
        QTest::mouseClick(child<QPushButton>(card.get(), u"printButton"_s), Qt::LeftButton);
        QCOMPARE(pdf->printedFiles.size(), 1);
        // The document only: its lines, never the view's buttons or pickers.
        const QString cardText = PdfText::text(pdf->printedFiles.first());
        QVERIFY2(cardText.contains(u"BULLETIN DE NOTES DU 1ER TRIMESTRE"_s), qPrintable(cardText));
        QVERIFY(cardText.contains(u"KONÉ AWA"_s));
        QVERIFY(cardText.contains(u"Appréciation du Professeur"_s));
        // The general average reads N/A / 20 on the printed card for this pupil.
        QVERIFY(cardText.contains(u"Moyenne Générale : N/A / 20"_s));
        QVERIFY(!cardText.contains(u"Imprimer le Bulletin"_s));
        QVERIFY(!cardText.contains(u"Période / Trimestre"_s));
        // An empty class: no card to print.
        choose(child<QComboBox>(card.get(), u"classPicker"_s), u"c2"_s);
        // For the empty class the document widget is gone, not merely hidden, and the placeholder
        // label shows in its place.
        QVERIFY(!card->findChild<QWidget*>(u"reportCardDocument"_s));
        QVERIFY(child<QLabel>(card.get(), u"placeholder"_s)->isVisible());

        auto certificate = h.open(u"/certificats"_s);
        certificate->resize(1100, 900);
        certificate->show();
        choose(child<QComboBox>(certificate.get(), u"classPicker"_s), u"c1"_s);
        choose(child<QComboBox>(certificate.get(), u"pupilPicker"_s), kAwa);
        // Worked: the expected number is CS-, then the pupil id's first eight characters
        // upper-cased (a1b2c3d4 gives A1B2C3D4), then the clock's year.
        QCOMPARE(child<QLabel>(certificate.get(), u"certificateNumber"_s)->text(), u"N° CS-A1B2C3D4-2026"_s);
        auto* purpose = child<QLineEdit>(certificate.get(), u"purposeInput"_s);
        // Typed markup is escaped in the on-screen label, where a rich-text QLabel would otherwise
        // render it, yet the printed text keeps it exactly as typed.
        purpose->setText(u"<b>Bourse</b> « d'études »"_s);
        QVERIFY(child<QLabel>(certificate.get(), u"purposeLine"_s)->text().contains(u"&lt;b&gt;Bourse"_s));
        QTest::mouseClick(child<QPushButton>(certificate.get(), u"printButton"_s), Qt::LeftButton);
        QCOMPARE(pdf->printedFiles.size(), 2);
        const QString certificateText = PdfText::text(pdf->printedFiles.last());
        QVERIFY2(certificateText.contains(u"N° CS-A1B2C3D4-2026"_s), qPrintable(certificateText));
        QVERIFY(certificateText.contains(u"<b>Bourse</b> « d'études »."_s)); // as typed
        // The printed certificate carries a SHA256 fingerprint line, and the on-screen label for
        // the pupil stays out of the printout.
        QVERIFY(certificateText.contains(u"Empreinte SHA256: "_s));
        QVERIFY(!certificateText.contains(u"Élève bénéficiaire"_s));
        choose(child<QComboBox>(certificate.get(), u"classPicker"_s), u"c2"_s);
        // Switching to the empty class hides the print button, so no certificate without a pupil
        // can be printed.
        QVERIFY(child<QPushButton>(certificate.get(), u"printButton"_s)->isHidden());
    }

    void signInSheetOfALargeClass()
    {
        ViewHarness h;
        seedSchool(h.db());
        // Seventy pupils are added to c2, with ids and last names zero-padded to two digits, so
        // their text order matches their numeric order (00 to 69).
        for (int i = 0; i < 70; ++i)
            execOrFail(h.db(), u"INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, 'c2')"_s,
                       {u"big-%1"_s.arg(i, 2, 10, QChar(u'0')), u"Prénom"_s, u"Nom %1"_s.arg(i, 2, 10, QChar(u'0'))});
        auto view = h.open(u"/emargement"_s);
        view->show();
        choose(child<QComboBox>(view.get(), u"classPicker"_s), u"c2"_s);
        auto* table = child<DataTable>(view.get(), u"sheetTable"_s);
        QCOMPARE(table->rowsModel()->rowCount(), 70);
        // Names show as the upper-cased last name, then the first name; the registration column is
        // MAT- followed by the id upper-cased.
        QCOMPARE(table->rowsModel()->cellText(69, 1), u"NOM 69 PRÉNOM"_s);
        QCOMPARE(table->rowsModel()->cellText(69, 2), u"MAT-BIG-69"_s);
        auto* title = child<QLineEdit>(view.get(), u"titleInput"_s);
        title->setText(u"Examen « blanc » <n°2>"_s);
        // The title label shows the typed text verbatim, guillemets and angle brackets included.
        QCOMPARE(child<QLabel>(view.get(), u"sheetTitle"_s)->text(), u"Examen « blanc » <n°2>"_s);

        // Seventy pupils print on several readable A4 pages, every pupil once.
        QTest::mouseClick(child<QPushButton>(view.get(), u"printButton"_s), Qt::LeftButton);
        QCOMPARE(h.printer().printedFiles.size(), 1);
        const QString pdf = h.printer().printedFiles.first();
        // Seventy rows must not fit on one page, so more than one page is required.
        const int pages = PdfText::pages(pdf);
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        QVERIFY(PdfText::text(pdf, 1).contains(u"Examen « blanc » <n°2>"_s));
        QVERIFY(PdfText::text(pdf, 1).contains(u"NOM 00 PRÉNOM"_s));
        // The last pupil and the direction's visa line both fall on the final page.
        QVERIFY(PdfText::text(pdf, pages).contains(u"NOM 69 PRÉNOM"_s));
        QVERIFY(PdfText::text(pdf, pages).contains(u"Visa de la Direction des Études :"_s));
        const QString all = PdfText::text(pdf);
        // Each pupil appears exactly once across all pages: a page break neither repeats nor drops
        // a row.
        for (int i = 0; i < 70; ++i)
            QCOMPARE(all.count(u"NOM %1 PRÉNOM"_s.arg(i, 2, 10, QChar(u'0'))), 1);
        // The footer counts total pages, so the last page reads Page N / N, with N being the page
        // count.
        QVERIFY(all.contains(u"Page %1 / %1"_s.arg(pages)));
    }

    void classSheetCards()
    {
        ViewHarness h;
        seedSchool(h.db());
        // Pupil a1b2c3d4e5f6 gets 12 and 8, and p2 gets 16. The class average of 12.00 is the mean
        // of the three marks, (12+8+16)/3 = 12, not the mean of the pupil averages, which would be
        // (10+16)/2 = 13.
        execOrFail(h.db(), u"INSERT INTO grades (id, student_id, subject, score, date) VALUES "
                           "('g1', 'a1b2c3d4e5f6', 'ANGLAIS', 12, '2026-10-01'), "
                           "('g2', 'a1b2c3d4e5f6', 'ANGLAIS', 8, '2026-10-02'), ('g3', 'p2', 'ANGLAIS', 16, '2026-10-01')"_s);
        auto view = h.open(u"/fiche-classe"_s);
        view->show();
        choose(child<QComboBox>(view.get(), u"classPicker"_s), u"c1"_s);
        QCOMPARE(tile(view.get(), u"Effectif Total"_s)->value(), u"3"_s);
        QCOMPARE(tile(view.get(), u"Moyenne de la Classe"_s)->value(), u"12.00 / 20"_s);
        // Amounts use U+202F, a narrow no-break space, as the thousands separator. The total is 50
        // 000 + 300 000 = 350 000.
        QCOMPARE(child<QLabel>(view.get(), u"feesText"_s)->text(),
                 u"Inscription : 50\u202F000 F\nScolarité annuelle : 300\u202F000 F\nTotal indicatif : 350\u202F000 F"_s);
        auto* table = child<DataTable>(view.get(), u"pupilTable"_s);
        // Row 2 is the pupil with 12 and 8, averaging 10.00; row 0 has no grade and shows a dash.
        QCOMPARE(table->rowsModel()->cellText(2, 2), u"10.00 / 20"_s);
        QCOMPARE(table->rowsModel()->cellText(0, 2), u"-"_s);
        choose(child<QComboBox>(view.get(), u"classPicker"_s), u"c2"_s);
        // c2 has no grade, so its class average is N/A, and the pupil table falls back to its
        // empty text.
        QCOMPARE(tile(view.get(), u"Moyenne de la Classe"_s)->value(), u"N/A"_s);
        QVERIFY(table->isShowingEmptyText());
    }
};

// QTEST_MAIN with QApplication included builds a QApplication, which the widgets need.
QTEST_MAIN(PedagogyViewsTest)
#include "tst_pedagogy_views.moc"
