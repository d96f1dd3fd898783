/*
 * Qt Test suite that drives the timetable hub, grid, lesson, period, room and plage views and the
 * clock-in desk through a ViewHarness backed by a seeded database. Each test builds its own
 * harness, signs in with a JSON user, opens a route and then checks widgets, recorded navigations,
 * confirmation prompts, printed files and rows written to the database, including queued offline
 * mutations. init installs a manual clock before every test and cleanup removes it, so recorded
 * times, dates shown on screen and message timeouts follow the test's clock rather than the wall
 * clock. The helpers in the anonymous namespace read single-column query results, find named
 * children and click table cells.
 */
#include "TimetableFixture.h"
#include "support/ViewHarness.h"

#include "attendance/ClockInModel.h"
#include "attendance/ClockInView.h"
#include "attendance/PlagesModel.h"
#include "attendance/TimetableGridView.h"
#include "host/platform/Clock.h"
#include "host/platform/Dialogs.h"
#include "ui/Badge.h"
#include "ui/CounterTile.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"
#include "workspace/Router.h"
#include "workspace/WorkspaceSetup.h"

#include <QComboBox>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

using namespace Qt::StringLiterals;

namespace {
const QString kDirecteur = uR"({"role":"directeur"})"_s;
const QString kSecretaire = uR"({"role":"secretaire"})"_s;

// Runs a query and returns, for each row, the value of the row's first entry as a string. Callers
// therefore select one expression and join fields with ||. A failed query becomes a single "ERROR
// …" entry, so the QCOMPARE that follows fails and shows the database message.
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

// Looks up a descendant of type T by object name. A missing widget logs its name and returns null,
// so a crash on the next call can be traced to the name. An empty name matches the first
// descendant of that type.
template <typename T> T* child(QWidget* view, const QString& name)
{
    T* found = view->findChild<T*>(name);
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Collects the text of every non-empty label under parent, in findChildren order. isHidden checks
// only the label's own flag, so labels count even before their window is shown, and labels left
// explicitly hidden from an earlier class are skipped.
QStringList visibleLabels(QWidget* parent)
{
    QStringList out;
    for (QLabel* label : parent->findChildren<QLabel*>())
        if (!label->isHidden() && !label->text().isEmpty())
            out.append(label->text());
    return out;
}

// Clicks inside a cell in viewport coordinates: 20 px right of the left edge and halfway down,
// which keeps the click off the cell border. The view must be laid out, so callers resize it and
// wait for it to be exposed first.
void clickCell(QTableView* table, int row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(20, cell.height() / 2));
}
} // namespace

// Each slot is a separate Qt test. The _data slot feeds one row per user to its matching test.
class TimetableViewsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Loads the theme fonts once for the whole run, before any view is built.
    void initTestCase() { Theme::loadFonts(); }
    void init()
    {
        // Every test starts at the same instant, 07:45 UTC. That is why the clock-in desk records
        // 07:45 and the printed grid carries the clock's date.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(7, 45), Qt::UTC)));
    }
    // Uninstalls the manual clock so that no test's clock state carries into the next test.
    void cleanup() { Clock::install(nullptr); }

    // One row per user JSON, with whether that user may open the editing routes. fondateur needs
    // is_gerant and gestionnaire needs is_mandataire. secretaire and enseignant are always
    // refused.
    void routesFollowTheEditGuard_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("editor");
        QTest::newRow("directeur") << kDirecteur << true;
        QTest::newRow("super_admin") << uR"({"role":"super_admin"})"_s << true;
        QTest::newRow("directeur_adjoint") << uR"({"role":"directeur_adjoint"})"_s << true;
        QTest::newRow("fondateur without is_gerant") << uR"({"role":"fondateur"})"_s << false;
        QTest::newRow("fondateur gérant") << uR"({"role":"fondateur","is_gerant":true})"_s << true;
        QTest::newRow("gestionnaire with is_mandataire")
            << uR"({"role":"gestionnaire","is_mandataire":true})"_s << true;
        QTest::newRow("gestionnaire without is_mandataire") << uR"({"role":"gestionnaire"})"_s << false;
        QTest::newRow("secretaire") << kSecretaire << false;
        QTest::newRow("enseignant") << uR"({"role":"enseignant"})"_s << false;
    }
    // For every guarded address a fresh harness is seeded and opened. Editors land on the address
    // itself and get a view other than the grid. Everyone else is redirected to the grid, and
    // h.landing shows which route finally resolved.
    void routesFollowTheEditGuard()
    {
        QFETCH(QString, user);
        QFETCH(bool, editor);
        for (const QString& address :
             {u"/emploi-du-temps/seance/nouvelle?classe=c1"_s, u"/emploi-du-temps/seance/s1"_s,
              u"/emploi-du-temps/creneaux"_s, u"/emploi-du-temps/salles"_s, u"/emploi-du-temps/plages"_s}) {
            ViewHarness h;
            seedTimetable(h.db());
            h.signInAs(user);
            auto view = h.open(address);
            QVERIFY(view);
            if (editor) {
                QCOMPARE(h.landing, address);
                QVERIFY2(!qobject_cast<TimetableGridView*>(view.get()), qPrintable(address));
            } else {
                // Refused: the grid instead, the guarded address never in the history.
                QCOMPARE(h.landing, u"/emploi-du-temps/grille"_s);
                QVERIFY(qobject_cast<TimetableGridView*>(view.get()));
            }
        }
        // The hub, the grid and the clock-in desk open for every signed-in user.
        for (const QString& address : {u"/emploi-du-temps"_s, u"/emploi-du-temps/grille"_s, u"/pointage"_s}) {
            ViewHarness h;
            h.signInAs(user);
            auto view = h.open(address);
            QCOMPARE(h.landing, address);
            QVERIFY(view);
        }
    }

    // Uses a Router directly with the application's route resolver for a secretaire. Both refused
    // addresses resolve to the grid, so the history holds the hub followed by grid entries. Two
    // steps back return to the hub, and no history entry may contain a refused path.
    void backNeverReturnsToAGuardedPath()
    {
        const OptionalUser user = SessionUser(QJsonObject{{"role", "secretaire"}});
        Router router([&](const QString& target) { return applicationRoutes().resolve(target, user); });
        router.navigate(u"/emploi-du-temps"_s);
        router.navigate(u"/emploi-du-temps/salles"_s);
        QCOMPARE(router.current(), u"/emploi-du-temps/grille"_s);
        router.navigate(u"/emploi-du-temps/seance/12"_s);
        QVERIFY(router.back());
        QVERIFY(router.back());
        QCOMPARE(router.current(), u"/emploi-du-temps"_s);
        for (const QString& entry : router.history())
            QVERIFY2(!entry.contains(u"salles"_s) && !entry.contains(u"seance"_s), qPrintable(entry));
    }

    // One lesson is added to the seeded data, plus two pending mutations of different entity types
    // and a last-pull timestamp. The counters show the seeded periods and rooms, and only one of
    // the two pending mutations counts as waiting for sync.
    void hubShowsCountersAndEditorLinks()
    {
        ViewHarness h;
        seedTimetable(h.db());
        execOrFail(h.db(), "INSERT INTO schedules (id, class_id, subject_name, day_of_week, start_time, end_time) "
                           "VALUES ('s1', 'c1', 'Maths', 'lundi', '08:00', '09:00')");
        execOrFail(h.db(), "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, "
                           "payload, status) VALUES ('a', 'schedule_salle', '7', 'TOGGLE_SALLE', '{}', 'PENDING'), "
                           "('b', 'attendance', 'p1', 'MARK_ATTENDANCE', '{}', 'PENDING')");
        execOrFail(h.db(), "INSERT INTO sync_metadata (key, value) VALUES ('last_pull_at', '2026-12-14T07:05:13Z')");
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps"_s);
        view->show();
        // An empty name matches the first ViewHeader under the view.
        QCOMPARE(child<ViewHeader>(view.get(), {})->title(), u"Emploi du temps"_s);
        QCOMPARE(view->findChild<ViewHeader*>()->line(), u"Hub EDT — consultation et configuration hors-ligne."_s);
        QVERIFY(view->findChild<ViewHeader*>()->offlineBadge()->isVisible());
        QCOMPARE(view->findChild<ViewHeader*>()->offlineBadge()->text(), u"Mode hors-ligne"_s);
        QStringList counters;
        for (const QString& name : {u"lessonsCounter"_s, u"periodsCounter"_s, u"roomsCounter"_s, u"pendingCounter"_s}) {
            auto* tile = child<CounterTile>(view.get(), name);
            counters.append(tile->caption() + u'=' + tile->value());
        }
        QCOMPARE(counters, (QStringList{u"Séances=1"_s, u"Créneaux=2"_s, u"Salles=2"_s, u"En attente sync=1"_s}));
        // The stored UTC timestamp is shown as day/month/year with the time unchanged, because the
        // test runs in UTC.
        QCOMPARE(child<QLabel>(view.get(), u"lastPull"_s)->text(), u"Dernière synchro : 14/12/2026 07:05:13"_s);
        // The start notice stays hidden here because the database already holds timetable data.
        // hubStartNotice covers the empty case.
        QVERIFY(!child<QLabel>(view.get(), u"startNotice"_s)->isVisible());
        auto* sync = child<QPushButton>(view.get(), u"syncButton"_s);
        QCOMPARE(sync->text(), u"Synchroniser"_s);
        QVERIFY(!sync->isEnabled()); // offline
        for (const QString& link : {u"gridLink"_s, u"periodsLink"_s, u"roomsLink"_s, u"plagesLink"_s})
            QVERIFY2(child<QPushButton>(view.get(), link), qPrintable(link));
        QVERIFY(child<QLabel>(view.get(), u"offlineEditorNote"_s)->isVisible());
        // Clicking a link does not open a view. The harness records the target in h.navigations.
        child<QPushButton>(view.get(), u"roomsLink"_s)->click();
        QCOMPARE(h.navigations, QStringList{u"/emploi-du-temps/salles"_s});

        // Signing in again on the same harness and reopening the hub as a non-editor. Only the
        // grid link is built, and the editor links and offline note are never created, not just
        // hidden.
        h.signInAs(kSecretaire);
        auto plain = h.open(u"/emploi-du-temps"_s);
        plain->show();
        QVERIFY(plain->findChild<QPushButton*>(u"gridLink"_s));
        QVERIFY(!plain->findChild<QPushButton*>(u"periodsLink"_s));
        QVERIFY(!plain->findChild<QLabel*>(u"offlineEditorNote"_s));
    }

    // With nothing seeded, even a non-editor sees the notice asking them to connect and sync.
    void hubStartNotice()
    {
        ViewHarness h;
        h.signInAs(kSecretaire);
        auto view = h.open(u"/emploi-du-temps"_s);
        view->show();
        QVERIFY(child<QLabel>(view.get(), u"startNotice"_s)->isVisible());
        QCOMPARE(child<QLabel>(view.get(), u"startNotice"_s)->text(),
                 u"Connectez-vous et synchronisez pour commencer."_s);
    }

    // Adds a class whose id contains a space and an ampersand, to check URL encoding. Its lessons
    // use a capitalised day name, times with seconds and a Sunday entry.
    void gridShowsTheWeekOfTheSelectedClass()
    {
        ViewHarness h;
        seedTimetable(h.db());
        execOrFail(h.db(), "INSERT INTO classes (id, name, school_year) VALUES ('c 3&x', '4e C', '2026-2027')");
        execOrFail(h.db(), "INSERT INTO schedules (id, class_id, subject_name, teacher_name, room_name, day_of_week, "
                           "start_time, end_time) VALUES "
                           "('s1', 'c 3&x', 'Mathématiques (MATH)', 'Koné Awa', 'Salle 7', 'Mardi', '08:00:00', "
                           "'09:00:00'), ('s2', 'c 3&x', 'SVT', 'X', '—', 'dimanche', '10:00', '11:00'), "
                           "('s3', 'c1', 'Anglais', '', '—', 'lundi', '09:00', '10:00')");
        // Signs in as an editor so the add and edit buttons are present.
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/grille"_s);
        view->show();
        auto* grid = qobject_cast<TimetableGridView*>(view.get());
        QVERIFY(grid);
        auto* classes = child<QComboBox>(view.get(), u"classPicker"_s);
        QCOMPARE(classes->count(), 3); // no empty entry
        QStringList order;
        for (int i = 0; i < classes->count(); ++i)
            order.append(classes->itemText(i));
        QCOMPARE(order, (QStringList{u"6e A"_s, u"5e B"_s, u"4e C"_s})); // by level, the first shown
        QCOMPARE(classes->currentText(), u"6e A"_s);
        // Class ids are the combo's item data, so findData selects by id rather than by display
        // name.
        classes->setCurrentIndex(classes->findData(u"c 3&x"_s));
        // Matching "Mardi" to the mardi column ignores case, and "08:00:00" is shown trimmed to
        // hours and minutes. The teacher and room lines carry their icon prefixes.
        QCOMPARE(
            visibleLabels(child<QFrame>(view.get(), u"day_mardi"_s)),
            (QStringList{u"Mardi"_s, u"08:00 – 09:00"_s, u"Mathématiques (MATH)"_s, u"👤 Koné Awa"_s, u"📍 Salle 7"_s}));
        // Widgets added to a shown view appear on the next turn of the event loop.
        QTRY_COMPARE(visibleLabels(child<QFrame>(view.get(), u"day_lundi"_s)),
                     (QStringList{u"Lundi"_s, u"Pas de cours"_s}));
        // "dimanche" shows nowhere.
        int cards = 0;
        // Cards from the previously shown class may still be in the widget tree, so only visible
        // ones are counted. Just the Tuesday lesson qualifies.
        for (QFrame* f : view->findChildren<QFrame*>(u"lessonCard"_s))
            cards += f->isVisible();
        QCOMPARE(cards, 1);
        // The add link carries the current class id percent-encoded: the space becomes %20 and the
        // ampersand %26. The edit button opens the lesson by its id.
        child<QPushButton>(view.get(), u"addLessonLink"_s)->click();
        child<QPushButton>(view.get(), u"editLesson"_s)->click();
        QCOMPARE(h.navigations, (QStringList{u"/emploi-du-temps/seance/nouvelle?classe=c%203%26x"_s,
                                             u"/emploi-du-temps/seance/s1"_s}));

        // Switching to c1 rebuilds the days. An empty teacher name still keeps its icon prefix,
        // and the room shows the dash stored in room_name.
        classes->setCurrentIndex(classes->findData(u"c1"_s));
        QCOMPARE(visibleLabels(child<QFrame>(view.get(), u"day_lundi"_s)),
                 (QStringList{u"Lundi"_s, u"09:00 – 10:00"_s, u"Anglais"_s, u"👤 "_s, u"📍 —"_s}));

        // A non-editor's grid creates neither the add link nor the edit buttons.
        h.signInAs(kSecretaire);
        auto plain = h.open(u"/emploi-du-temps/grille"_s);
        QVERIFY(!plain->findChild<QPushButton*>(u"addLessonLink"_s));
        QVERIFY(!plain->findChild<QPushButton*>(u"editLesson"_s));
    }

    // Prints c1's grid as a secretaire, whose session JSON carries the school name used in the
    // heading. One lesson falls on a capitalised Samedi so that Saturday appears on the page.
    void printedGridIsOneLandscapePage()
    {
        ViewHarness h;
        seedTimetable(h.db());
        execOrFail(h.db(), "INSERT INTO schedules (id, class_id, subject_name, teacher_name, room_name, day_of_week, "
                           "start_time, end_time) VALUES "
                           "('s1', 'c1', 'Mathématiques (MATH)', 'Koné Awa', 'Salle 7', 'mardi', '08:00', '09:00'), "
                           "('s2', 'c1', 'Anglais', 'Bamba Yao', '—', 'Samedi', '08:00', '09:00'), "
                           "('s3', 'c1', 'SVT', 'Koné Awa', 'Labo', 'lundi', '10:00', '11:00')");
        h.signInAs(uR"({"role":"secretaire","etablissement":{"nom":"Lycée Les Palmiers"}})"_s);
        auto view = h.open(u"/emploi-du-temps/grille"_s);
        auto* classes = child<QComboBox>(view.get(), u"classPicker"_s);
        classes->setCurrentIndex(classes->findData(u"c1"_s));
        child<QPushButton>(view.get(), u"printGridButton"_s)->click();
        // The harness printer collects the paths of the PDFs it was handed instead of sending them
        // to a device.
        QCOMPARE(h.printer().printedFiles.size(), 1);
        const QString pdf = h.printer().printedFiles.first();
        QProcess info;
        // Needs the poppler pdfinfo and pdftotext tools on the path. If a tool is missing,
        // waitForFinished returns false and the test fails.
        info.start(u"pdfinfo"_s, {pdf});
        QVERIFY(info.waitForFinished(30000));
        const QString about = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(about.contains(QRegularExpression(u"Pages:\\s+1\\n"_s)), qPrintable(about));
        // 842 x 595 points is A4 in landscape. Together with the single page this proves the whole
        // week fits on one sheet.
        QVERIFY2(about.contains(QRegularExpression(u"Page size:\\s+842 x 595"_s)), qPrintable(about));
        QProcess text;
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        for (const QString& part :
             {u"Lycée Les Palmiers"_s, u"Emploi du temps — 6e A"_s, u"Classe : 6e A · Année scolaire 2026-2027"_s,
              u"08:00 – 09:00"_s, u"10:00 – 11:00"_s, u"Samedi"_s, u"Mathématiques"_s, u"14/12/2026"_s})
            QVERIFY2(printed.contains(part), qPrintable(part + u"\n"_s + printed));
    }

    // An unknown class id in the query falls back to the first class by level. The other choices
    // open on their first entries, and the room starts at none.
    void newLessonForm()
    {
        ViewHarness h;
        seedTimetable(h.db());
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/seance/nouvelle?classe=inconnue"_s);
        view->show();
        QCOMPARE(child<QComboBox>(view.get(), u"classChoice"_s)->currentText(), u"6e A"_s); // the first class by level
        QCOMPARE(child<QComboBox>(view.get(), u"dayChoice"_s)->currentText(), u"Lundi"_s);
        QCOMPARE(child<QComboBox>(view.get(), u"periodChoice"_s)->currentText(), u"M1"_s);
        QCOMPARE(child<QComboBox>(view.get(), u"subjectChoice"_s)->currentText(), u"Anglais"_s);
        QCOMPARE(child<QComboBox>(view.get(), u"teacherChoice"_s)->currentText(), u"Koné Awa"_s);
        auto* room = child<QComboBox>(view.get(), u"roomChoice"_s);
        QCOMPARE(room->currentText(), u"— Aucune —"_s);
        // The two entries are "— Aucune —" and the one active seeded room.
        QCOMPARE(room->count(), 2); // the inactive room is not offered
        // Index 3 is the fourth day, Jeudi, counted from Lundi at 0.
        child<QComboBox>(view.get(), u"dayChoice"_s)->setCurrentIndex(3);
        // Enter submits the form.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        child<QComboBox>(view.get(), u"dayChoice"_s)->setFocus();
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCOMPARE(h.navigations, QStringList{u"/emploi-du-temps/grille"_s});
        // The saved row stores the day in lower case, the chosen period's id and its start time,
        // and "—" as the room name when no room was picked.
        QCOMPARE(texts(h.db(), u"SELECT class_id || '|' || day_of_week || '|' || creneau_id || '|' || subject_name || "
                               "'|' || room_name || '|' || start_time FROM schedules"_s),
                 QStringList{u"c1|jeudi|13|Anglais|—|08:00"_s});
    }

    void newLessonWithoutSchoolYearIsRefused()
    {
        ViewHarness h;
        // Passing false seeds without a school year, which is what the save check rejects.
        seedTimetable(h.db(), false);
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/seance/nouvelle?classe=c1"_s);
        view->show();
        QCOMPARE(child<QComboBox>(view.get(), u"classChoice"_s)->currentText(), u"6e A"_s);
        child<QPushButton>(view.get(), u"saveButton"_s)->click();
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(),
                 u"Synchronisez d'abord pour récupérer l'année scolaire."_s);
        // The refusal neither navigates nor queues an offline mutation.
        QVERIFY(h.navigations.isEmpty());
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_mutations"_s), QStringList{u"0"_s});
    }

    // The lesson is seeded with ids for subject, teacher, period and room, so the form can select
    // matching entries. The period id 12 maps to M2.
    void editingAndDeletingALesson()
    {
        ViewHarness h;
        seedTimetable(h.db());
        execOrFail(h.db(), "INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, "
                           "subject_name, teacher_name, room_name, day_of_week, start_time, end_time) VALUES "
                           "('s1', 'c1', '3', '41', '12', '7', 'Maths', 'Koné Awa', 'Salle 7', 'Mardi', '09:00', "
                           "'10:00')");
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/seance/s1"_s);
        view->show();
        // Editing keeps the lesson's class, so no class combo is built.
        QCOMPARE(view->findChild<ViewHeader*>()->title(), u"Modifier la séance"_s);
        QVERIFY(!view->findChild<QComboBox*>(u"classChoice"_s));
        QCOMPARE(child<QComboBox>(view.get(), u"dayChoice"_s)->currentText(), u"Mardi"_s);
        QCOMPARE(child<QComboBox>(view.get(), u"periodChoice"_s)->currentText(), u"M2"_s);
        QCOMPARE(child<QComboBox>(view.get(), u"roomChoice"_s)->currentText(), u"Salle 7"_s);
        // Index 0 is the no-room entry. After saving, salle_id is NULL and room_name is "—". The
        // day is stored in lower case, and the subject name is rewritten from the subject chosen
        // by id.
        child<QComboBox>(view.get(), u"roomChoice"_s)->setCurrentIndex(0);
        child<QPushButton>(view.get(), u"saveButton"_s)->click();
        QCOMPARE(texts(h.db(), u"SELECT day_of_week || '|' || subject_name || '|' || coalesce(salle_id, 'NULL') || '|' "
                               "|| room_name FROM schedules"_s),
                 QStringList{u"mardi|Mathématiques (MATH)|NULL|—"_s});

        // The first confirmation is answered no and the lesson stays. The second has no queued
        // answer and goes through, as the count of 0 shows.
        h.dialogs().confirmAnswers.enqueue(false);
        child<QPushButton>(view.get(), u"deleteButton"_s)->click();
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM schedules"_s), QStringList{u"1"_s});
        child<QPushButton>(view.get(), u"deleteButton"_s)->click();
        QCOMPARE(h.dialogs().confirmations,
                 (QStringList{u"Supprimer cette séance ?"_s, u"Supprimer cette séance ?"_s}));
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM schedules"_s), QStringList{u"0"_s});
        // The refused delete queued nothing, so only the update and the delete appear, in that
        // order.
        QCOMPARE(texts(h.db(), u"SELECT action FROM offline_mutations ORDER BY id"_s),
                 (QStringList{u"UPDATE_SEANCE"_s, u"DELETE_SEANCE"_s}));
        QCOMPARE(h.navigations, (QStringList{u"/emploi-du-temps/grille"_s, u"/emploi-du-temps/grille"_s}));
    }

    // For a missing lesson id, the view shows only its notice and a button back to the grid, with
    // no form fields.
    void unknownLessonShowsOnlyItsNotice()
    {
        ViewHarness h;
        seedTimetable(h.db());
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/seance/disparue"_s);
        view->show();
        QCOMPARE(child<QLabel>(view.get(), u"lessonMissing"_s)->text(), u"Séance introuvable."_s);
        QStringList buttons;
        for (QPushButton* b : view->findChildren<QPushButton*>())
            buttons.append(b->text());
        QCOMPARE(buttons, QStringList{u"← Grille"_s});
        QVERIFY(!view->findChild<QComboBox*>());
    }

    // Starts from the two seeded periods. A period's label reads as its time range followed by its
    // kind.
    void periodsListAddAndDelete()
    {
        ViewHarness h;
        seedTimetable(h.db());
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/creneaux"_s);
        view->show();
        QCOMPARE(view->findChildren<QFrame*>(u"periodRow"_s).size(), 2);
        QVERIFY(visibleLabels(view.get()).contains(u"08:00 – 09:00 · cours"_s));
        auto* add = child<QPushButton>(view.get(), u"addButton"_s);
        // The form stays hidden until Add is pressed, and the Add button hides while the form is
        // open.
        QVERIFY(!child<QWidget>(view.get(), u"periodForm"_s)->isVisible());
        add->click();
        QVERIFY(!add->isVisible());
        QTest::keyClicks(child<QLineEdit>(view.get(), u"labelField"_s), u"Étude"_s);
        child<QTimeEdit>(view.get(), u"startField"_s)->setTime(QTime(17, 0));
        child<QTimeEdit>(view.get(), u"endField"_s)->setTime(QTime(16, 0));
        // An end time before the start time is refused with a page message, and nothing is
        // written.
        child<QPushButton>(view.get(), u"saveButton"_s)->click();
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(),
                 u"L'heure de fin doit être après l'heure de début."_s);
        child<QTimeEdit>(view.get(), u"endField"_s)->setTime(QTime(18, 0));
        // Return in the label field saves the period. The form then closes, the label is cleared
        // and the times keep their values. The new period takes the next order, 3.
        QTest::keyClick(child<QLineEdit>(view.get(), u"labelField"_s), Qt::Key_Return);
        QVERIFY(add->isVisible());
        QVERIFY(child<QLineEdit>(view.get(), u"labelField"_s)->text().isEmpty());
        QCOMPARE(child<QTimeEdit>(view.get(), u"startField"_s)->time(), QTime(17, 0)); // times keep their values
        QCOMPARE(texts(h.db(), u"SELECT libelle || '|' || heure_debut || '|' || heure_fin || '|' || ordre FROM "
                               "schedule_creneaux ORDER BY ordre"_s),
                 (QStringList{u"M1|08:00|09:00|1"_s, u"M2|09:00|10:00|2"_s, u"Étude|17:00|18:00|3"_s}));
        // The list is rebuilt asynchronously, so the new row is awaited.
        QTRY_COMPARE(view->findChildren<QFrame*>(u"periodRow"_s).size(), 3);

        // Deletes the first row, M1. The confirmation quotes the period's label and is accepted
        // because no answer is queued.
        view->findChildren<QFrame*>(u"periodRow"_s).first()->findChild<QPushButton*>(u"deleteButton"_s)->click();
        QCOMPARE(h.dialogs().confirmations, QStringList{u"Supprimer le créneau « M1 » ?"_s});
        QTRY_COMPARE(view->findChildren<QFrame*>(u"periodRow"_s).size(), 2);
        // Only the valid create and the delete were queued; the refused save added no mutation.
        QCOMPARE(texts(h.db(), u"SELECT action FROM offline_mutations ORDER BY id"_s),
                 (QStringList{u"CREATE_CRENEAU"_s, u"DELETE_CRENEAU"_s}));
    }

    // The seeded rooms are an inactive laboratory and an active classroom. Each toggle button
    // offers the opposite of its room's current state.
    void roomsToggleAndRefuseBlankNames()
    {
        ViewHarness h;
        seedTimetable(h.db());
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/salles"_s);
        view->show();
        QStringList states;
        for (QLabel* l : view->findChildren<QLabel*>(u"roomState"_s))
            states.append(l->text());
        QCOMPARE(states, (QStringList{u"laboratoire · Inactive"_s, u"classe · Active"_s}));
        auto toggles = view->findChildren<QPushButton*>(u"toggleButton"_s);
        QCOMPARE(toggles.at(0)->text(), u"Activer"_s);
        QCOMPARE(toggles.at(1)->text(), u"Désactiver"_s);
        // Deactivating the active room rebuilds its row and queues a mutation whose payload holds
        // only the new state.
        toggles.at(1)->click();
        QTRY_COMPARE(view->findChildren<QPushButton*>(u"toggleButton"_s).at(1)->text(), u"Activer"_s);
        QCOMPARE(texts(h.db(), u"SELECT payload FROM offline_mutations"_s), QStringList{u"{\"active\":false}"_s});

        // Saving an empty name is refused with a message. Typing a name and pressing Return in the
        // field adds a third row.
        child<QPushButton>(view.get(), u"addButton"_s)->click();
        child<QPushButton>(view.get(), u"saveButton"_s)->click();
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(), u"Le nom de la salle est obligatoire."_s);
        QTest::keyClicks(child<QLineEdit>(view.get(), u"nameField"_s), u"Amphi B"_s);
        QTest::keyClick(child<QLineEdit>(view.get(), u"nameField"_s), Qt::Key_Return);
        QCOMPARE(view->findChildren<QFrame*>(u"roomRow"_s).size(), 3);
    }

    // The plages table lists one row per class. Row 0 turns out to be 5e B, as the stored result
    // shows.
    void plagesSaveEveryListedClass()
    {
        ViewHarness h;
        seedTimetable(h.db());
        h.signInAs(kDirecteur);
        auto view = h.open(u"/emploi-du-temps/plages"_s);
        view->show();
        auto* table = child<QTableView>(view.get(), u"plagesTable"_s);
        QCOMPARE(table->model()->rowCount(), 2);
        // Edits go through the model, which accepts the mode's key as the value of column 1.
        table->model()->setData(table->model()->index(0, 1), u"apres_midi"_s);
        auto* save = child<QPushButton>(view.get(), u"saveButton"_s);
        QCOMPARE(save->text(), u"Enregistrer les plages"_s);
        save->click();
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(), u"Plages enregistrées."_s);
        // Saving writes every listed class, including the unchanged 6e A with its libre mode, but
        // queues a single offline mutation for the whole save.
        QCOMPARE(texts(h.db(), u"SELECT classe || ':' || mode FROM schedule_plages ORDER BY classe"_s),
                 (QStringList{u"5e B:apres_midi"_s, u"6e A:libre"_s}));
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM offline_mutations"_s), QStringList{u"1"_s});
        // Three seconds on the test's clock, not on the wall.
        ManualClock::installed()->advanceMs(PlagesModel::messageClearMs - 1);
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(), u"Plages enregistrées."_s);
        ManualClock::installed()->advanceMs(1);
        QVERIFY(child<MessageBand>(view.get(), u"pageMessage"_s)->text().isEmpty());

        // With no classes, there is nothing to save and the button is disabled.
        ViewHarness empty;
        empty.signInAs(kDirecteur);
        auto none = empty.open(u"/emploi-du-temps/plages"_s);
        QVERIFY(!child<QPushButton>(none.get(), u"saveButton"_s)->isEnabled());
    }

    // The view is sized and exposed so that visualRect gives real geometry for the mouse clicks.
    // Employee e1's row is located through the model.
    void clockInDeskButtonsAndBadges()
    {
        ViewHarness h;
        seedStaff(h.db());
        h.signInAs(kSecretaire);
        auto view = h.open(u"/pointage"_s);
        view->resize(1000, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto* desk = qobject_cast<ClockInView*>(view.get());
        QVERIFY(desk);
        QCOMPARE(desk->header()->title(), u"⏱️ Pointage RH (Hors-Ligne)"_s);
        QVERIFY(desk->header()->offlineBadge()->isVisible());
        QCOMPARE(desk->header()->offlineBadge()->text(), u"Mode Hors-Ligne Actif"_s);
        QTableView* table = desk->table();
        ClockInModel* model = desk->model();
        const int yao = model->rowOf(u"e1"_s);
        const auto cell = [&](int column) {
            return table->model()->index(yao, column).data(ClockInModel::CellRole).value<ClockInModel::Cell>();
        };
        // Departure is disabled until an arrival is recorded, and clicking it writes nothing.
        QCOMPARE(cell(ClockInModel::DepartureColumn), ClockInModel::Cell::DisabledButton);
        clickCell(table, yao, ClockInModel::DepartureColumn); // disabled: nothing
        QCOMPARE(texts(h.db(), u"SELECT COUNT(*) FROM employee_attendances"_s), QStringList{u"0"_s});
        // The first click records the arrival at the manual clock's 07:45. The cell then turns
        // into a badge showing the time, and the departure becomes a live button.
        clickCell(table, yao, ClockInModel::ArrivalColumn);
        clickCell(table, yao, ClockInModel::ArrivalColumn); // the badge now: a second click records nothing
        QCOMPARE(cell(ClockInModel::ArrivalColumn), ClockInModel::Cell::Badge);
        QCOMPARE(table->model()->index(yao, ClockInModel::ArrivalColumn).data().toString(), u"07:45"_s);
        QCOMPARE(cell(ClockInModel::DepartureColumn), ClockInModel::Cell::Button);
        // The keyboard reaches the departure: Enter on the focused cell.
        table->setFocus();
        // Return on the current departure cell acts like a click. The manual clock has not moved,
        // so the departure is also 07:45.
        table->setCurrentIndex(table->model()->index(yao, ClockInModel::DepartureColumn));
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(cell(ClockInModel::DepartureColumn), ClockInModel::Cell::Badge);
        QCOMPARE(texts(h.db(), u"SELECT type || ' ' || time FROM employee_attendances ORDER BY rowid"_s),
                 (QStringList{u"IN 07:45"_s, u"OUT 07:45"_s}));
    }

    void failedClockingShowsItsMessage()
    {
        ViewHarness h;
        seedStaff(h.db());
        h.signInAs(kSecretaire);
        auto view = h.open(u"/pointage"_s);
        view->resize(1000, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto* desk = qobject_cast<ClockInView*>(view.get());
        // Every statement touching employee_attendances fails with a message, so the click's write
        // fails. The injector is removed right after the click so later checks can read the
        // database.
        h.db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.contains(u"employee_attendances"_s))
                return u"disque plein"_s;
            return std::nullopt;
        });
        const int row = desk->model()->rowOf(u"e2"_s);
        clickCell(desk->table(), row, ClockInModel::ArrivalColumn);
        h.db().connection()->setFaultInjector({});
        QCOMPARE(child<MessageBand>(view.get(), u"pageMessage"_s)->text(),
                 u"Le pointage n'a pas pu être enregistré."_s);
        // The failed write leaves the arrival as its button text instead of a badge.
        QCOMPARE(desk->model()->index(row, ClockInModel::ArrivalColumn).data().toString(), u"Pointer Arrivée"_s);
    }

    // With no employees, the model holds one placeholder row whose message cell spans all four
    // columns.
    void clockInDeskWithoutEmployees()
    {
        ViewHarness h;
        h.signInAs(kSecretaire);
        auto view = h.open(u"/pointage"_s);
        auto* desk = qobject_cast<ClockInView*>(view.get());
        QCOMPARE(desk->table()->model()->rowCount(), 1);
        QCOMPARE(desk->table()->columnSpan(0, 0), 4);
        QCOMPARE(desk->table()->model()->index(0, 0).data().toString(),
                 u"Aucun employé trouvé. (Veuillez faire un PULL lors d'une connexion réseau)"_s);
    }
};

// The class is declared in this .cpp file, so its moc output is included here. QTEST_MAIN builds
// the application and runs every slot.
QTEST_MAIN(TimetableViewsTest)
#include "tst_timetable_views.moc"
