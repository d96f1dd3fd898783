/*
 * Drives two staff screens through a ViewHarness with a seeded database and a signed-in user, then
 * checks them from the keyboard. One test covers the staff directory, where the role filter and
 * the search box narrow the card list. The other covers the library's recent-loans table, where
 * Return on the action cell marks a book returned. Each test builds its own harness and seeds its
 * own rows. init installs a ManualClock fixed at one moment before every test and cleanup removes
 * it, so any view that reads the clock sees the same time in every run.
 */
#include "attendance/AttendanceFixture.h"
#include "support/ViewHarness.h"

#include "host/platform/Clock.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;

class StaffViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test rather than per test, so every view built later finds the
    // theme's fonts loaded.
    void initTestCase() { Theme::loadFonts(); }
    void init()
    {
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    void directoryFiltersFromTheKeyboard()
    {
        ViewHarness h;
        // Emptying the table first makes the total exactly the three rows inserted next; one of
        // them has an empty role, which the filter is expected to list under the third entry.
        execOrFail(h.db(), "DELETE FROM employees");
        execOrFail(h.db(), "INSERT INTO employees (id, first_name, last_name, role) VALUES "
                           "('e1', 'Marie', 'Adou', 'comptable'), ('e2', 'Paul', 'Kouassi', ''), "
                           "('e3', 'Jean', 'Zadi', 'enseignant')");
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/annuaire"_s);
        QVERIFY(view);
        QCOMPARE(view->findChild<QLabel*>(u"totalLabel"_s)->text(), u"Total : 3 collaborateurs"_s);
        auto* cards = view->findChild<QListView*>(u"cards"_s);
        auto* role = view->findChild<QComboBox*>(u"roleFilter"_s);
        QCOMPARE(role->itemText(0), u"Tous les corps de métier"_s);
        QCOMPARE(role->itemText(2), u"Personnel"_s);
        // Index 2 is the entry checked just above; selecting it leaves only the employee with the
        // empty role, whose card text is last name, first name, then the role label on its own
        // line.
        role->setCurrentIndex(2);
        QCOMPARE(cards->model()->rowCount(), 1);
        QVERIFY(cards->model()->index(0, 0).data().toString().contains(u"Kouassi Paul\nPersonnel"_s));
        auto* search = view->findChild<QLineEdit*>(u"search"_s);
        // No card matches this text, so the view must hide the emptied list and show the empty
        // label in its place.
        QTest::keyClicks(search, u"zzz"_s);
        QVERIFY(view->findChild<QLabel*>(u"emptyLabel"_s)->isVisibleTo(view.get()));
        QVERIFY(!cards->isVisibleTo(view.get()));
    }

    void libraryReturnFromTheKeyboard()
    {
        ViewHarness h;
        seedSchool(h.db());
        execOrFail(h.db(), "INSERT INTO offline_book_loans (id, student_id, titre_livre, code_isbn_ou_cote, "
                           "date_emprunt, date_retour_prevue, statut, is_synced) VALUES "
                           "('l1', 'p1', 'Maths 6e', 'M6', '2026-12-01', '2026-12-20', 'en_cours', 1)");
        h.signInAs(uR"({"id":14,"role":"educateur"})"_s);
        auto view = h.open(u"/bibliotheque"_s);
        QVERIFY(view);
        auto* table = view->findChild<DataTable*>(u"recentTable"_s);
        // The action column is the last one, so its index follows the model's column count instead
        // of a fixed number.
        const int action = table->model()->columnCount() - 1;
        QCOMPARE(table->rowsModel()->cellText(0, action), u"Marquer Rendu"_s);
        // Key events reach only the focused widget of the active window, so the view is shown and
        // the test waits for activation before focusing the table.
        view->show();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, action));
        // Return on the action cell performs the return; the band then confirms it, the action
        // cell goes blank because the loan is no longer open, and column 3 reads the returned
        // status.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(view->findChild<MessageBand*>()->text(), u"✅ Livre marqué comme restitué."_s);
        QCOMPARE(table->rowsModel()->cellText(0, action), QString());
        QCOMPARE(table->rowsModel()->cellText(0, 3), u"Rendu"_s);
    }
};

QTEST_MAIN(StaffViewsTest)
#include "tst_staff_views.moc"
