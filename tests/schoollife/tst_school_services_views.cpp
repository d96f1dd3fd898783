/*
 * Drives the school-life screens (agenda, notice board, canteen and bus tap registers, supplies,
 * identity cards) the way a user would, by clicking, typing and pressing keys. It then checks
 * labels, message bands, list models, database rows and printed PDF text. Each test builds its own
 * ViewHarness, seeds rows with SQL, signs in with a JSON user, opens a route and keeps the
 * returned view. init installs a manual clock before every test and cleanup undoes it, so every
 * date-dependent text is fixed. The helpers below find named children, gather label texts, read
 * one SQL value, flatten text for PDF comparison and find a tile row by pupil name.
 */
#include "attendance/AttendanceFixture.h"
#include "support/PdfText.h"
#include "support/ViewHarness.h"

#include "host/platform/Clock.h"
#include "schoollife/SchoolBoardsView.h"
#include "schoollife/TapRegisterView.h"
#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/RecordFormView.h"
#include "ui/Theme.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Returns the first child of type T with this object name, searching recursively, and aborts the
// whole run with qFatal when there is none, so callers never dereference null. An empty name
// matches any object name, which the tests use to fetch a MessageBand without knowing its name.
template <typename T>
T* child(QObject* parent, const QString& name)
{
    auto* found = parent->findChild<T*>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Gathers the text of every QLabel with this name under parent, in findChildren order. An empty
// result means no such label was built, which the tests use to check that an optional label is
// absent.
QStringList texts(QObject* parent, const QString& name)
{
    QStringList shown;
    for (QLabel* label : parent->findChildren<QLabel*>(name))
        shown << label->text();
    return shown;
}

// Returns the first value of the first row as a string. When the select fails or yields no rows it
// returns a null QString, so a broken query fails any comparison with non-empty expected text.
QString scalarText(DbService& db, const char* sql)
{
    auto rows = db.select(QString::fromUtf8(sql));
    return rows && !rows->isEmpty() ? rows->first().values().value(0).toString() : QString();
}

// Letters and digits only: the PDF's text layer drops some punctuation glyphs (hyphens).
QString flat(QString text)
{
    // Each non-letter, non-digit character becomes a space, and simplified() then trims and
    // collapses the runs. For example, "MAT-ABCDEF12" becomes "MAT ABCDEF12"; because both the PDF
    // text and the expected strings go through this, dropped hyphens cannot cause a mismatch.
    for (QChar& c : text)
        if (!c.isLetterOrNumber())
            c = u' ';
    return text.simplified();
}

// Tile texts start with a one-character status mark and a space (for example "✅ " or "⚪ "), so
// mid(2) skips them before the name prefix is matched. Returns -1 when no row in column 0 matches.
int rowOf(QAbstractItemModel* model, const QString& startsWithName)
{
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString().mid(2).startsWith(startsWithName))
            return row;
    return -1;
}
} // namespace

class SchoolServicesViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Loads the theme's fonts once, before any test builds a view, so layout and printed text use
    // them.
    void initTestCase() { Theme::loadFonts(); }
    void init()
    {
        // Pins the current time to a fixed morning instant in UTC before every test; dates shown
        // or stored by the views, such as the agenda's date block, the handover date and the
        // derived school year, come from it.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    // Installs nullptr after each test, undoing the clock that init put in place.
    void cleanup() { Clock::install(nullptr); }

    // The form dialog is reused between openings. Cancel hides it without clearing the typed
    // title, a second New shows the same text, and Return in the title field submits. Only the
    // successful save empties the field, as the last check shows.
    void calendarDialogKeepsWhatWasTyped()
    {
        ViewHarness h;
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/agenda"_s);
        QVERIFY(view);
        // Before any event exists, the view shows only the empty-state label.
        QCOMPARE(texts(view.get(), u"emptyLabel"_s), QStringList{u"Aucun événement programmé dans l'agenda."_s});
        auto* dialog = child<QDialog>(view.get(), u"formDialog"_s);
        QVERIFY(!dialog->isVisible());
        child<QPushButton>(view.get(), u"newButton"_s)->click();
        QVERIFY(dialog->isVisible());
        auto* title = child<QLineEdit>(dialog, u"title"_s);
        QTest::keyClicks(title, u"Examen Blanc"_s);
        child<QPushButton>(dialog, u"cancelButton"_s)->click();
        QVERIFY(!dialog->isVisible());
        child<QPushButton>(view.get(), u"newButton"_s)->click();
        QCOMPARE(title->text(), u"Examen Blanc"_s);
        QTest::keyClick(title, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        // Fetches the view's MessageBand with an empty name, which matches whichever band
        // findChild meets first.
        QCOMPARE(child<MessageBand>(view.get(), {})->text(), u"✅ Événement « Examen Blanc » ajouté à l'agenda."_s);
        QCOMPARE(texts(view.get(), u"title"_s), QStringList{u"Examen Blanc"_s});
        QCOMPARE(texts(view.get(), u"syncFlag"_s), QStringList{u"⏳ Non synchronisé"_s});
        // Only a title was typed, so the date block shows the fixed clock's month and day.
        QCOMPARE(texts(view.get(), u"dateBlock"_s), QStringList{u"DÉC.\n14"_s});
        QVERIFY(texts(view.get(), u"detail"_s).isEmpty()); // same day, no place
        // isVisibleTo is used because the view itself is never shown in this test; it checks that
        // the empty label is hidden relative to the view.
        QVERIFY(!child<QLabel>(view.get(), u"emptyLabel"_s)->isVisibleTo(view.get()));
        QCOMPARE(title->text(), QString());
    }

    // The stored content's embedded newline must reach the label unchanged. A row stored with
    // is_synced = 1 shows no sync flag. Submitting with a title but no content keeps the dialog
    // open and shows the refusal in the dialog's own MessageBand, not in the view's.
    void noticeBoardKeepsLineBreaks()
    {
        ViewHarness h;
        // is_synced is 1 here, which is why the check below expects no sync flag.
        execOrFail(h.db(), "INSERT INTO offline_annonces (id, titre, contenu, type, audience, date_publication, "
                           "is_synced) VALUES ('a1', 'Kermesse', 'Samedi\nà 9 h', 'evenement', 'tous', '2026-12-10', 1)");
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/annonces"_s);
        QVERIFY(view);
        QCOMPARE(texts(view.get(), u"content"_s), QStringList{u"Samedi\nà 9 h"_s});
        QCOMPARE(texts(view.get(), u"badge"_s), QStringList{u"Vie de l'École"_s});
        QCOMPARE(texts(view.get(), u"audience"_s), QStringList{u"Audience : tous"_s});
        QVERIFY(texts(view.get(), u"syncFlag"_s).isEmpty());
        auto* dialog = child<QDialog>(view.get(), u"formDialog"_s);
        child<QPushButton>(view.get(), u"newButton"_s)->click();
        QTest::keyClicks(child<QLineEdit>(dialog, u"titre"_s), u"Sans contenu"_s);
        child<QPushButton>(dialog, u"submitButton"_s)->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(child<MessageBand>(dialog, {})->text(), u"Titre et contenu obligatoires."_s);
    }

    // Choosing class c1 fills three tiles. Return on the current tile marks that pupil and sets
    // the counter to one; a mouse click on the same tile then cancels the mark and brings the
    // counter back to zero, so a tap toggles.
    void canteenTapsFromTheKeyboard()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/cantine"_s);
        QVERIFY(view);
        auto* classes = child<ChoicePicker>(view.get(), u"classChoice"_s);
        classes->setCurrentValue(u"c1"_s);
        auto* tiles = child<QListView>(view.get(), u"tiles"_s);
        QCOMPARE(tiles->model()->rowCount(), 3);
        const int koné = rowOf(tiles->model(), u"KONÉ AWA"_s);
        QVERIFY(koné >= 0);
        // The view must be shown and exposed before key and mouse events reach the list and before
        // visualRect returns real geometry.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        tiles->setFocus();
        // The list has focus and this is its current index, so the Return below acts on this tile.
        tiles->setCurrentIndex(tiles->model()->index(koné, 0));
        QTest::keyClick(tiles, Qt::Key_Return);
        QCOMPARE(tiles->model()->index(koné, 0).data().toString(), u"✅ KONÉ AWA\nMAT-P1"_s);
        QCOMPARE(child<MessageBand>(view.get(), {})->text(), u"✅ Repas validé pour cet élève."_s);
        QCOMPARE(child<QLabel>(view.get(), u"counterLabel"_s)->text(), u"1 repas servis aujourd'hui"_s);
        const QRect tile = tiles->visualRect(tiles->model()->index(koné, 0));
        QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tile.center());
        QCOMPARE(child<MessageBand>(view.get(), {})->text(), u"⚪ Pointage repas annulé."_s);
        QCOMPARE(child<QLabel>(view.get(), u"counterLabel"_s)->text(), u"0 repas servis aujourd'hui"_s);
        // Three to a line.
        const QRect second = tiles->visualRect(tiles->model()->index(1, 0));
        const QRect third = tiles->visualRect(tiles->model()->index(2, 0));
        QCOMPARE(second.top(), third.top());
        QVERIFY(third.left() > second.left());
    }

    // Three tiles to a line once the page is on screen, whatever the window's width (the list gets its
    // width from the page's layout after the page's own resize), and still three after a resize.
    void tilesThreeToALine_data()
    {
        // Each data row gives a route and a starting window width; the test checks the layout
        // again after widening the window by 300 pixels.
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("width");
        QTest::newRow("/cantine 1024") << u"/cantine"_s << 1024;
        QTest::newRow("/cantine 1600") << u"/cantine"_s << 1600;
        QTest::newRow("/transport 1024") << u"/transport"_s << 1024;
        QTest::newRow("/transport 1600") << u"/transport"_s << 1600;
    }
    void tilesThreeToALine()
    {
        QFETCH(QString, address);
        QFETCH(int, width);
        ViewHarness h;
        seedSchool(h.db());
        // Five more pupils in class c1 give at least six tiles, enough for a second line to start
        // at row 3.
        execOrFail(h.db(), "INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('x1', 'Ali', 'Zadi', 'c1'), ('x2', 'Bintou', 'Zadi', 'c1'), ('x3', 'Cheick', 'Zadi', 'c1'), "
                           "('x4', 'Dramane', 'Zadi', 'c1'), ('x5', 'Ever', 'Zadi', 'c1')");
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(address);
        QVERIFY(view);
        // Uses findChild rather than child, so a view without a class picker goes on instead of
        // aborting the run.
        if (auto* classes = view->findChild<ChoicePicker*>(u"classChoice"_s))
            classes->setCurrentValue(u"c1"_s);
        auto* tiles = child<QListView>(view.get(), u"tiles"_s);
        QVERIFY(tiles->model()->rowCount() >= 6);
        // Processes pending events first so that the layout settles after a resize. Rows 0 to 2
        // must share one top edge, and row 3 must start a new line at row 0's left edge.
        const auto checkThree = [&] {
            QCoreApplication::processEvents();
            const auto rect = [&](int row) { return tiles->visualRect(tiles->model()->index(row, 0)); };
            QCOMPARE(rect(1).top(), rect(0).top());
            QCOMPARE(rect(2).top(), rect(0).top());
            QVERIFY(rect(3).top() > rect(0).top());
            QCOMPARE(rect(3).left(), rect(0).left());
            // The three fill the line: no room left for a fourth.
            QVERIFY(rect(2).right() + rect(0).width() > tiles->viewport()->width());
        };
        // Sizes the window before the first show, then widens it after exposure, so both the first
        // layout and a later relayout are checked.
        view->resize(width, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        checkThree();
        view->resize(width + 300, 700);
        checkThree();
    }

    // The unfiltered list holds four tiles, and typing "dia" into the search leaves one. Tapping
    // it records a boarding with the default line, stop and "matin" trip. Switching the trip to
    // "soir" shows that tile unmarked and the counter at zero, so the records are kept per trip.
    void busSearchAndTrip()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/transport"_s);
        QVERIFY(view);
        auto* tiles = child<QListView>(view.get(), u"tiles"_s);
        QCOMPARE(tiles->model()->rowCount(), 4);
        QTest::keyClicks(child<QLineEdit>(view.get(), u"search"_s), u"dia"_s);
        QCOMPARE(tiles->model()->rowCount(), 1);
        // Calls tapRow directly on the view instead of simulating a click, so no window needs to
        // be shown.
        qobject_cast<TapRegisterView*>(view.get())->tapRow(0);
        QCOMPARE(child<MessageBand>(view.get(), {})->text(), u"✅ Montée à bord enregistrée."_s);
        // The single pointage row joins line, stop and trip with '|', which shows all three
        // defaults in one comparison.
        QCOMPARE(scalarText(h.db(), "SELECT ligne_bus || '|' || arret || '|' || type_trajet FROM "
                                    "offline_transport_pointages"),
                 u"Ligne 1 — Plateau / Cocody|Arrêt Principal|matin"_s);
        child<ChoicePicker>(view.get(), u"tripChoice"_s)->setCurrentValue(u"soir"_s);
        QCOMPARE(tiles->model()->index(0, 0).data().toString().left(1), u"⚪"_s);
        QCOMPARE(child<QLabel>(view.get(), u"counterLabel"_s)->text(), u"0 élèves montés à bord"_s);
    }

    void suppliesButtonAndHandover()
    {
        ViewHarness h;
        seedSchool(h.db());
        execOrFail(h.db(), "INSERT INTO school_supplies (id, class_id, libelle, quantite_recommandee, est_obligatoire) "
                           "VALUES ('f1', 'c1', 'Cahier 200 pages', 4, 1), ('f2', 'c1', 'Atlas', 1, 0)");
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/fournitures"_s);
        QVERIFY(view);
        auto* classes = child<ChoicePicker>(view.get(), u"classChoice"_s);
        // "4e C" comes first and has no supply list.
        QCOMPARE(classes->currentValue(), u"c 3"_s);
        auto* submit = child<QPushButton>(view.get(), u"submitButton"_s);
        // The submit button stays disabled while the current class has no supply list.
        QVERIFY(!submit->isEnabled());
        QVERIFY(child<QLabel>(view.get(), u"emptySupplies"_s)->isVisibleTo(view.get()));
        QCOMPARE(child<QLabel>(view.get(), u"countLabel"_s)->text(), u"(0 articles référencés pour cette classe)"_s);
        classes->setCurrentValue(u"c1"_s);
        QVERIFY(submit->isEnabled());
        // The badges come in list order, optional first, and the supply choice defaults to that
        // first entry, f2.
        QCOMPARE(texts(view.get(), u"badge"_s), (QStringList{u"Optionnel"_s, u"Obligatoire"_s}));
        QCOMPARE(child<ChoicePicker>(view.get(), u"supplyChoice"_s)->currentValue(), u"f2"_s);
        QCOMPARE(child<ChoicePicker>(view.get(), u"pupilChoice"_s)->currentText(), u"Bamba Aya"_s);
        auto* remark = child<QLineEdit>(view.get(), u"remarkEdit"_s);
        // A remark made only of spaces is stored as NULL, which IFNULL turns into 'null' below;
        // Return in the remark field submits the handover.
        QTest::keyClicks(remark, u"   "_s);
        QTest::keyClick(remark, Qt::Key_Return);
        QCOMPARE(child<MessageBand>(view.get(), {})->text(), u"✅ Remise de matériel enregistrée pour cet élève."_s);
        // est_complet is 1 and date_remise is the fixed clock's day.
        QCOMPARE(scalarText(h.db(), "SELECT supply_id || '|' || est_complet || '|' || date_remise || '|' || "
                                    "IFNULL(remarque, 'null') FROM offline_supply_distributions"),
                 u"f2|1|2026-12-14|null"_s);
        // A successful handover empties the remark field.
        QCOMPARE(remark->text(), QString());
    }

    void identityCardPrintsAlone()
    {
        ViewHarness h;
        seedSchool(h.db());
        // An empty school_year makes the card fall back to a year derived from the clock.
        execOrFail(h.db(), "UPDATE classes SET school_year = '' WHERE id = 'c1'");
        execOrFail(h.db(), "INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('abcdef123456', 'Fanta', 'Ouédraogo', 'c1')");
        // The establishment name in the signed-in user's JSON is expected on the printed card.
        h.signInAs(uR"({"id":14,"role":"educateur","etablissement":{"nom":"Lycée Les Palmiers"}})"_s);
        auto view = h.open(u"/cartes-scolaires"_s);
        QVERIFY(view);
        child<ChoicePicker>(view.get(), u"classChoice"_s)->setCurrentValue(u"c1"_s);
        child<ChoicePicker>(view.get(), u"pupilChoice"_s)->setCurrentValue(u"abcdef123456"_s);
        QCOMPARE(child<QLabel>(view.get(), u"cardName"_s)->text(), u"Ouédraogo Fanta"_s);
        // The matricule is "MAT-" followed by the first eight characters of the pupil id in upper
        // case: "abcdef123456" gives "MAT-ABCDEF12".
        QCOMPARE(child<QLabel>(view.get(), u"cardMatricule"_s)->text(), u"MAT-ABCDEF12"_s);
        // No school year on the class: the current one, turned in August.
        QCOMPARE(child<QLabel>(view.get(), u"cardYear"_s)->text(), u"Année : 2026-2027"_s);
        auto* print = child<QPushButton>(view.get(), u"printButton"_s);
        QVERIFY(!print->isHidden());
        print->click();
        // The harness printer records each printed file; exactly one PDF must come out of one
        // click.
        QCOMPARE(h.printer().printedFiles.size(), 1);
        const QString pdf = h.printer().printedFiles.first();
        QCOMPARE(PdfText::pages(pdf), 1);
        // Both the PDF text and each expected string go through flat, so punctuation missing from
        // the text layer cannot cause a mismatch.
        const QString text = flat(PdfText::text(pdf));
        for (const QString& expected : {u"CARTE D'IDENTITÉ SCOLAIRE"_s, u"RÉPUBLIQUE DE CÔTE D'IVOIRE"_s,
                                        u"Ouédraogo Fanta"_s, u"6e A"_s, u"MAT-ABCDEF12"_s, u"Année : 2026-2027"_s,
                                        u"VALIDE"_s, u"Lycée Les Palmiers"_s})
            QVERIFY2(text.contains(flat(expected)), qPrintable(expected + u" missing in\n"_s + text));
        // Labels that belong only to the window must be absent, proving that the card alone was
        // rendered.
        QVERIFY2(!text.contains(u"Élève sélectionné"_s) && !text.contains(u"Photo"_s), "the window is not printed");

        child<ChoicePicker>(view.get(), u"classChoice"_s)->setCurrentValue(u"c2"_s); // no pupil
        // With no pupil selected, the print button is hidden and the no-pupil label is shown
        // instead.
        QVERIFY(print->isHidden());
        QVERIFY(child<QLabel>(view.get(), u"noPupilLabel"_s)->isVisibleTo(view.get()));
    }
};

QTEST_MAIN(SchoolServicesViewsTest)
#include "tst_school_services_views.moc"
