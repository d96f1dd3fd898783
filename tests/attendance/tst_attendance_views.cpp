/*
 * Drives the attendance views through ViewHarness. Most tests seed a school, sign in with a JSON
 * user and open an address. They then check the opened view's widgets, the rows written to
 * attendances and offline_mutations, or the landing and navigations the harness records. The
 * helpers find named children, click a pupil's status button, read the summary counts and read the
 * first value of each SQL row. Before each test init installs a ManualClock at Monday 2026-12-14
 * 09:30 UTC, and cleanup removes it, so default dates and weekday-based lists are fixed.
 */
#include "AttendanceFixture.h"
#include "support/ViewHarness.h"

#include "attendance/AttendanceRoutes.h"
#include "attendance/RollCallSheetView.h"
#include "host/platform/Clock.h"
#include "ui/Badge.h"
#include "ui/ChoicePicker.h"
#include "ui/CounterTile.h"
#include "ui/MessageBand.h"
#include "ui/StatusButtonGroup.h"
#include "ui/SummaryCardRow.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QApplication>
#include <QDateEdit>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// JSON users passed to signInAs. kTeacher carries a linked enseignant profile with id 41.
// kUnlinkedTeacher has an empty profiles object, which the redirect table uses to show that an
// enseignant without a profile is sent home.
const QString kSecretaire = uR"({"role":"secretaire"})"_s;
const QString kEducateur = uR"({"role":"educateur"})"_s;
const QString kTeacher = uR"({"role":"enseignant","profiles":{"enseignant":{"id":41}}})"_s;
const QString kUnlinkedTeacher = uR"({"role":"enseignant","profiles":{}})"_s;

// Collects the first entry of each row as text; every query here selects a single column. A failed
// query returns one "ERROR …" entry instead of an empty list, so a comparison fails and shows the
// database message.
QStringList texts(DbService& db, const QString& sql)
{
    QStringList out;
    auto rows = db.select(sql);
    if (!rows)
        return {u"ERROR "_s + rows.error().message};
    for (const DbRow& row : *rows)
        out.append(row.constBegin().value().toString());
    return out;
}

// When nothing matches it logs "no child" with the object name before returning null, so a failed
// lookup can be traced in the test output.
template <typename T> T* child(QWidget* view, const QString& name)
{
    T* found = view->findChild<T*>(name);
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Clicks the button for status in the group named statusButtons_<pupil>. If the group is missing,
// QVERIFY records the failure and returns from this helper only, and the calling test goes on.
void click(QWidget* view, const QString& pupil, const QString& status)
{
    auto* group = child<StatusButtonGroup>(view, u"statusButtons_"_s + pupil);
    QVERIFY(group);
    QTest::mouseClick(group->button(status), Qt::LeftButton);
}

// Reads the counts in the order present, absent, retard, excuse. For example, marking p1 absent
// gives {0, 1, 0, 0}. It returns an empty list when the sheet has no summary row, as on a class
// without pupils.
QList<int> summary(QWidget* view)
{
    auto* row = child<SummaryCardRow>(view, u"summaryCards"_s);
    return row ? row->counts() : QList<int>{};
}
} // namespace

// QtTest runs init before and cleanup after every test slot below, so each test starts with a
// fresh ManualClock and builds its own harness and database.
class AttendanceViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pupils are listed by name: Bamba Aya (p3), Bamba Yao (p2), Koné Awa (p1). P, R and A
    // therefore mark p3 present, p2 retard and p1 absent, and the rows ordered by student_id read
    // p1:absent, p2:retard, p3:present.
    void aWholeClassIsMarkedWithTheKeyboardAlone()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kSecretaire);
        auto view = h.open(u"/appel/feuille?classe=c1&date=2026-12-14"_s);
        view->show();
        view->activateWindow();
        // Focus and Tab only reach widgets of the active window, so the keyboard part waits until
        // the window is active.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // Tab from the back link reaches the first pupil's buttons (Bamba Aya, then Bamba Yao, then Koné Awa).
        child<QPushButton>(view.get(), u"backLink"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* first = child<StatusButtonGroup>(view.get(), u"statusButtons_p3"_s);
        QCOMPARE(QApplication::focusWidget(), first->button(u"present"_s));
        QCOMPARE(first->button(u"present"_s)->accessibleName(), u"Présent : Bamba Aya"_s);

        // One letter a pupil: P, then R, then A; each moves on to the next pupil.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        // QTRY_COMPARE retries until the rows match or the timeout expires. The check therefore
        // does not depend on the write finishing within the key event itself.
        QTRY_COMPARE(texts(h.db(), u"SELECT student_id || ':' || status FROM attendances ORDER BY student_id"_s),
                     (QStringList{u"p1:absent"_s, u"p2:retard"_s, u"p3:present"_s}));
        // One pupil each is present, absent and retard, and none is excused.
        QCOMPARE(summary(view.get()), (QList<int>{1, 1, 1, 0}));

        // Arrows move between buttons and pupils; Enter and Space choose.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        auto* second = child<StatusButtonGroup>(view.get(), u"statusButtons_p2"_s);
        QCOMPARE(QApplication::focusWidget(), second->button(u"excuse"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(texts(h.db(), u"SELECT student_id || ':' || status FROM attendances ORDER BY student_id"_s),
                     (QStringList{u"p1:retard"_s, u"p2:excuse"_s, u"p3:present"_s}));
    }

    // The class picker starts on c1, so Enter alone opens that class's sheet. Only the address
    // prefix is checked because the date comes from the clock.
    void enterOpensTheSheetFromTheFirstStep()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kEducateur);
        auto view = h.open(u"/appel"_s);
        QTest::keyClick(child<ChoicePicker>(view.get(), u"classPicker"_s), Qt::Key_Return);
        // navigations records each address a view asks to open after it has been shown.
        QCOMPARE(h.navigations.size(), 1);
        QVERIFY(h.navigations.first().startsWith(u"/appel/feuille?classe=c1&date="_s));
    }

    // Loads the theme fonts once for the whole run, before any view is built.
    void initTestCase() { Theme::loadFonts(); }
    void init()
    {
        // 2026-12-14 is a Monday; the period start test relies on this to offer c1 without
        // changing the date.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    // The exact order of the five route patterns is part of the contract.
    void exportsTheFiveRoutes()
    {
        QStringList patterns;
        for (const Route& route : attendanceRoutes())
            patterns.append(route.pattern);
        QCOMPARE(patterns, (QStringList{u"/appel"_s, u"/appel/feuille"_s, u"/appel-creneau"_s,
                                        u"/appel-creneau/liste"_s, u"/appel-creneau/feuille"_s}));
    }

    // Rows whose expected value is "/" are refused outright. Rows that expect "/appel" or
    // "/appel-creneau" lack a needed parameter and fall back to that step. An empty expected value
    // means the address opens as it is.
    void refusedOrIncompleteAddressesRedirect_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // where the address lands; empty: the view opens
        QTest::newRow("teacher without profile on /appel-creneau")
            << kUnlinkedTeacher << u"/appel-creneau"_s << u"/"_s;
        QTest::newRow("secretaire on /appel-creneau") << kSecretaire << u"/appel-creneau"_s << u"/"_s;
        QTest::newRow("enseignant on /appel") << kTeacher << u"/appel"_s << u"/"_s;
        QTest::newRow("enseignant on the daily sheet") << kTeacher << u"/appel/feuille?classe=c1"_s << u"/"_s;
        QTest::newRow("caissier on /appel") << uR"({"role":"caissier"})"_s << u"/appel"_s << u"/"_s;
        QTest::newRow("nobody signed in") << QString() << u"/appel"_s << u"/"_s;
        QTest::newRow("secretaire on the period list")
            << kSecretaire << u"/appel-creneau/liste?classe=c1"_s << u"/"_s;
        QTest::newRow("daily sheet without a class")
            << kSecretaire << u"/appel/feuille?date=2026-12-14"_s << u"/appel"_s;
        QTest::newRow("period list without a class")
            << kTeacher << u"/appel-creneau/liste"_s << u"/appel-creneau"_s;
        QTest::newRow("period sheet without a period")
            << kTeacher << u"/appel-creneau/feuille?classe=c1"_s << u"/appel-creneau"_s;
        QTest::newRow("educateur opens /appel") << kEducateur << u"/appel"_s << QString();
        QTest::newRow("fondateur opens the daily sheet")
            << uR"({"role":"fondateur"})"_s << u"/appel/feuille?classe=c1"_s << QString();
        QTest::newRow("linked teacher opens /appel-creneau") << kTeacher << u"/appel-creneau"_s << QString();
    }
    void refusedOrIncompleteAddressesRedirect()
    {
        QFETCH(QString, user);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        ViewHarness h;
        seedSchool(h.db());
        if (!user.isEmpty())
            h.signInAs(user);
        auto view = h.open(address);
        // When nothing redirects, the landing is the requested address itself.
        QCOMPARE(h.landing, expected.isEmpty() ? address : expected);
        // The refused address never gets a view of its own: the landing's view, or the home's.
        QCOMPARE(view != nullptr, expected != u"/"_s);
        // Redirects show only in landing; they add no navigation.
        QVERIFY(h.navigations.isEmpty());
    }

    // A mark that could not be written is reported on the sheet, and the sheet shows what is stored.
    void aFailedMarkIsReportedOnTheSheet()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kSecretaire);
        auto view = h.open(u"/appel/feuille?classe=c1&date=2026-12-14"_s);
        view->show();
        click(view.get(), u"p1"_s, u"present"_s);
        // Fails every non-SELECT statement on attendances, so the absent mark cannot be written
        // while the sheet can still reread what is stored.
        h.db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.contains(u"attendances"_s) && !sql.trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive))
                return u"disk I/O error"_s;
            return std::nullopt;
        });
        click(view.get(), u"p1"_s, u"absent"_s);
        auto* band = child<MessageBand>(view.get(), u"pageMessage"_s);
        QVERIFY(band->isVisible());
        // Koné Awa is p1; the message names the pupil whose mark was lost.
        QCOMPARE(band->text(), u"Le pointage de Koné Awa n'a pas été enregistré sur ce poste. Réessayez."_s);
        // The badge, the checked button and the counts all stay on the stored "present", not on
        // the refused "absent".
        QCOMPARE(child<Badge>(view.get(), u"statusBadge_p1"_s)->text(), u"present"_s);
        QVERIFY(child<StatusButtonGroup>(view.get(), u"statusButtons_p1"_s)->button(u"present"_s)->isChecked());
        QCOMPARE(summary(view.get()), (QList<int>{1, 0, 0, 0}));
        // Removes the injector so the closing read and the rest of the test run without faults.
        h.db().connection()->setFaultInjector({});
        QCOMPARE(texts(h.db(), u"SELECT status FROM attendances WHERE student_id = 'p1'"_s),
                 QStringList{u"present"_s});
    }

    void dailySheetMarksAndCounts()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kSecretaire);
        auto view = h.open(u"/appel/feuille?classe=c1&date=2026-12-14"_s);
        view->show();
        auto* header = view->findChild<ViewHeader*>();
        // The title carries the class name and the second line carries the step and the date from
        // the address.
        QCOMPARE(header->title(), u"Feuille d'appel — 6e A"_s);
        QCOMPARE(header->line(), u"Étape 2/2 · 2026-12-14"_s);
        auto* table = child<QTableWidget>(view.get(), u"sheetTable"_s);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(0, 0)->text(), u"Bamba Aya"_s);
        QCOMPARE(table->item(2, 0)->text(), u"Koné Awa"_s);
        // An unmarked pupil shows "—" and is not counted anywhere.
        QCOMPARE(child<Badge>(view.get(), u"statusBadge_p1"_s)->text(), u"—"_s);
        QCOMPARE(summary(view.get()), (QList<int>{0, 0, 0, 0}));

        click(view.get(), u"p1"_s, u"absent"_s);
        QCOMPARE(child<Badge>(view.get(), u"statusBadge_p1"_s)->text(), u"absent"_s);
        QCOMPARE(child<Badge>(view.get(), u"statusBadge_p1"_s)->tone(), Theme::Tone::Alarm);
        QVERIFY(child<StatusButtonGroup>(view.get(), u"statusButtons_p1"_s)->button(u"absent"_s)->isChecked());
        QCOMPARE(summary(view.get()), (QList<int>{0, 1, 0, 0}));
        // Keeps the id of the row created by the first mark. Later marks must update that row
        // rather than add one.
        const QStringList firstId = texts(h.db(), u"SELECT id FROM attendances"_s);

        click(view.get(), u"p1"_s, u"retard"_s);
        click(view.get(), u"p2"_s, u"excuse"_s);
        auto* buttons = child<StatusButtonGroup>(view.get(), u"statusButtons_p1"_s);
        QVERIFY(buttons->button(u"retard"_s)->isChecked());
        QVERIFY(!buttons->button(u"absent"_s)->isChecked());
        QCOMPARE(child<Badge>(view.get(), u"statusBadge_p1"_s)->tone(), Theme::Tone::Caution);
        QCOMPARE(summary(view.get()), (QList<int>{0, 0, 1, 1}));

        // p1 still has a single row with its first id, the last status "retard", creneau_id
        // "journee" for a daily sheet and is_synced 0.
        QCOMPARE(texts(h.db(), u"SELECT id || '|' || status || '|' || creneau_id || '|' || is_synced FROM attendances "
                               "WHERE student_id = 'p1'"_s),
                 QStringList{firstId.value(0) + u"|retard|journee|0"_s});
        // Every click queues its own entry, even a second mark for the same pupil: three clicks
        // give p1, p1, p2.
        QCOMPARE(texts(h.db(), u"SELECT entity_id FROM offline_mutations ORDER BY id"_s),
                 (QStringList{u"p1"_s, u"p1"_s, u"p2"_s}));
    }

    void storedUpperCaseStatusSelectsItsButton()
    {
        ViewHarness h;
        seedSchool(h.db());
        // The stored status is upper case and already marked as synced; the sheet must still match
        // it to the absent button and count it.
        execOrFail(h.db(), "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
                           "VALUES ('a1', 'p1', 'c1', 'journee', '2026-12-14', 'ABSENT', 1)");
        h.signInAs(kSecretaire);
        auto view = h.open(u"/appel/feuille?classe=c1&date=2026-12-14"_s);
        QVERIFY(child<StatusButtonGroup>(view.get(), u"statusButtons_p1"_s)->button(u"absent"_s)->isChecked());
        QCOMPARE(child<Badge>(view.get(), u"statusBadge_p1"_s)->text(), u"absent"_s);
        QCOMPARE(summary(view.get()), (QList<int>{0, 1, 0, 0}));
    }

    // An unknown class id makes the title fall back to "Classe". A date in dd-MM-yyyy form is not
    // read, so the clock's date is shown instead. The table holds one message row and there is no
    // summary row.
    void unknownClassAndBadDateFallBack()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kSecretaire);
        auto view = h.open(u"/appel/feuille?classe=inconnue&date=14-12-2026"_s);
        auto* header = view->findChild<ViewHeader*>();
        QCOMPARE(header->title(), u"Feuille d'appel — Classe"_s);
        QCOMPARE(header->line(), u"Étape 2/2 · 2026-12-14"_s);
        auto* table = child<QTableWidget>(view.get(), u"sheetTable"_s);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), u"Aucun élève pour cette classe. Synchronisez si besoin."_s);
        QVERIFY(!view->findChild<SummaryCardRow*>());

        // Signing in again on the same harness switches the user. An unknown creneau "abc" is
        // shown as "Créneau" in the step line.
        h.signInAs(kTeacher);
        auto period = h.open(u"/appel-creneau/feuille?classe=inconnue&date=2026-12-14&creneau=abc"_s);
        QCOMPARE(period->findChild<ViewHeader*>()->title(), u"Appel créneau — Classe"_s);
        QCOMPARE(period->findChild<ViewHeader*>()->line(), u"Étape 3/3 · Créneau · 2026-12-14"_s);
    }

    // Creneau 12 is the seeded period labelled M2. The queued payload must carry it as the JSON
    // number 12 while the attendance row stores the text "12".
    void periodSheetSendsTheNumberAndLinksBack()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kTeacher);
        auto view = h.open(u"/appel-creneau/feuille?classe=c1&date=2026-12-14&creneau=12"_s);
        QCOMPARE(view->findChild<ViewHeader*>()->title(), u"Appel créneau — 6e A"_s);
        QCOMPARE(view->findChild<ViewHeader*>()->line(), u"Étape 3/3 · M2 · 2026-12-14"_s);
        click(view.get(), u"p3"_s, u"present"_s);
        const QJsonObject payload =
            QJsonDocument::fromJson(texts(h.db(), u"SELECT payload FROM offline_mutations"_s).value(0).toUtf8())
                .object();
        QCOMPARE(payload.value("creneau_id"), QJsonValue(12));
        QCOMPARE(texts(h.db(), u"SELECT creneau_id FROM attendances"_s), QStringList{u"12"_s});

        // The back link returns to the period list, keeping the class and date of this sheet.
        QTest::mouseClick(child<QPushButton>(view.get(), u"backLink"_s), Qt::LeftButton);
        QCOMPARE(h.navigations, QStringList{u"/appel-creneau/liste?classe=c1&date=2026-12-14"_s});
    }

    void dailyStartListsClassesAndBuildsTheLink()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kEducateur);
        auto view = h.open(u"/appel"_s);
        auto* picker = child<ChoicePicker>(view.get(), u"classPicker"_s);
        auto* open = child<QPushButton>(view.get(), u"openLink"_s);
        QCOMPARE(view->findChild<ViewHeader*>()->title(), u"Choisir la classe et la date"_s);
        // Item 0 is the placeholder, so four items mean three classes. The expected order 6e A, 5e
        // B, 4e C is by level, not alphabetical.
        QCOMPARE(picker->itemText(0), u"Sélectionner une classe"_s);
        QCOMPARE(picker->count(), 4);
        // From 6ème to Terminale, not by name.
        QCOMPARE((QStringList{picker->itemText(1), picker->itemText(2), picker->itemText(3)}),
                 (QStringList{u"6e A"_s, u"5e B"_s, u"4e C"_s}));
        QCOMPARE(picker->currentValue(), u"c1"_s);
        QCOMPARE(open->text(), u"Ouvrir la feuille d'appel →"_s);
        QVERIFY(open->isEnabled());

        // An empty value means no class is chosen, and the open button is then disabled.
        picker->setCurrentValue(QString());
        QVERIFY(!open->isEnabled());
        picker->setCurrentValue(u"c 3"_s);
        child<QDateEdit>(view.get(), u"dateInput"_s)->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(open, Qt::LeftButton);
        // The space in the class id "c 3" is percent-encoded as %20 in the query.
        QCOMPARE(h.navigations, QStringList{u"/appel/feuille?classe=c%203&date=2026-12-01"_s});
    }

    void periodStartFollowsTheWeekday()
    {
        ViewHarness h;
        seedSchool(h.db());
        h.signInAs(kTeacher);
        auto view = h.open(u"/appel-creneau"_s);
        view->show();
        auto* picker = child<ChoicePicker>(view.get(), u"classPicker"_s);
        auto* open = child<QPushButton>(view.get(), u"openLink"_s);
        auto* notice = child<QLabel>(view.get(), u"noLessonNotice"_s);
        QCOMPARE(picker->currentValue(), u"c1"_s);
        QVERIFY(notice->isHidden());
        QVERIFY(open->isEnabled());

        auto* date = child<QDateEdit>(view.get(), u"dateInput"_s);
        // With no Sunday lesson no class is offered. Only the placeholder remains, the notice
        // shows and the button is disabled.
        date->setDate(QDate(2026, 12, 13)); // a Sunday: no "dimanche" lesson
        QCOMPARE(picker->count(), 1);
        QVERIFY(picker->currentValue().isEmpty());
        QVERIFY(!notice->isHidden());
        QVERIFY(!open->isEnabled());

        // Back on Monday, c1 is offered and selected again.
        date->setDate(QDate(2026, 12, 14));
        QCOMPARE(picker->currentValue(), u"c1"_s);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(h.navigations, QStringList{u"/appel-creneau/liste?classe=c1&date=2026-12-14"_s});
    }

    void periodListShowsDoneAndToDo()
    {
        ViewHarness h;
        seedSchool(h.db());
        // Both rows belong to period 12, and the second stores its status in upper case.
        execOrFail(h.db(), "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES "
                           "('a1', 'p1', 'c1', '12', '2026-12-14', 'present'), "
                           "('a2', 'p2', 'c1', '12', '2026-12-14', 'ABSENT')");
        h.signInAs(kTeacher);
        auto view = h.open(u"/appel-creneau/liste?classe=c1&date=2026-12-14"_s);
        QCOMPARE(view->findChild<ViewHeader*>()->title(), u"Mes créneaux — 6e A"_s);
        QCOMPARE(view->findChild<ViewHeader*>()->line(), u"Étape 2/3 · 2026-12-14"_s);
        QStringList order;
        for (QPushButton* b : view->findChildren<QPushButton*>()) {
            if (b->objectName().startsWith(u"period_"_s))
                order.append(b->objectName());
        }
        // Only buttons named period_* are collected, in the order the view created them.
        QCOMPARE(order, (QStringList{u"period_99"_s, u"period_13"_s, u"period_12"_s}));
        auto* done = child<QPushButton>(view.get(), u"period_12"_s);
        QCOMPARE(done->findChild<Badge*>(u"periodState"_s)->text(), u"Fait"_s);
        // Period 12 has rows and so is done, and the line shows its present, absent and retard
        // counts.
        QCOMPARE(done->findChild<QLabel*>(u"periodCounts"_s)->text(), u"1 présent · 0 absent · 0 retard"_s);
        auto* todo = child<QPushButton>(view.get(), u"period_13"_s);
        QCOMPARE(todo->findChild<Badge*>(u"periodState"_s)->text(), u"À faire"_s);
        // A period without rows shows "À faire" and has no counts label at all.
        QVERIFY(!todo->findChild<QLabel*>(u"periodCounts"_s));

        QTest::mouseClick(done, Qt::LeftButton);
        QCOMPARE(h.navigations, QStringList{u"/appel-creneau/feuille?classe=c1&date=2026-12-14&creneau=12"_s});

        // c2 has no lesson for this teacher on the day, so the list shows the notice instead of
        // buttons.
        auto empty = h.open(u"/appel-creneau/liste?classe=c2&date=2026-12-14"_s);
        QCOMPARE(child<QLabel>(empty.get(), u"noPeriodNotice"_s)->text(),
                 u"Vous n'avez pas de cours dans cette classe ce jour-là (EDT local)."_s);
    }

    // Each view builds the offline badge. It is shown while offline on every step except the
    // period list, where hasBadge is false.
    void offlineBadgeFollowsTheNetwork_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("hasBadge");
        QTest::newRow("/appel") << kSecretaire << u"/appel"_s << true;
        QTest::newRow("/appel/feuille") << kSecretaire << u"/appel/feuille?classe=c1"_s << true;
        QTest::newRow("/appel-creneau") << kTeacher << u"/appel-creneau"_s << true;
        QTest::newRow("/appel-creneau/feuille") << kTeacher << u"/appel-creneau/feuille?classe=c1&creneau=12"_s << true;
        QTest::newRow("/appel-creneau/liste") << kTeacher << u"/appel-creneau/liste?classe=c1"_s << false;
    }
    void offlineBadgeFollowsTheNetwork()
    {
        QFETCH(QString, user);
        QFETCH(QString, address);
        QFETCH(bool, hasBadge);
        // The harness starts offline, so the badge is expected visible when the view opens.
        ViewHarness h(false);
        seedSchool(h.db());
        h.signInAs(user);
        auto view = h.open(address);
        auto* badge = view->findChild<Badge*>(u"offlineBadge"_s);
        QVERIFY(badge);
        QCOMPARE(badge->text(), u"Mode hors-ligne actif"_s);
        QCOMPARE(!badge->isHidden(), hasBadge);
        // Going online hides the badge on every view, and going offline again restores the
        // expected state.
        h.network().setOnline(true);
        QVERIFY(badge->isHidden());
        h.network().setOnline(false);
        QCOMPARE(!badge->isHidden(), hasBadge);
    }
};

// QTEST_MAIN creates a QApplication, which the widget views and focus tests need.
QTEST_MAIN(AttendanceViewsTest)
#include "tst_attendance_views.moc"
