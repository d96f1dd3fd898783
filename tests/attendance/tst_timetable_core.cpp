/*
 * Checks the timetable and clock-in logic without widgets. Timetable's static helpers are tested
 * for payload ids, labels, form checks and writes. PlagesModel and ClockInModel run under
 * QAbstractItemModelTester, TimetableHubModel is checked for counts and sync messages, and
 * PullMerge for removing rows missing from a pull answer. Most tests build an offline SyncHarness,
 * seed fixtures, call the code and read back schedules, the schedule_* tables,
 * employee_attendances and offline_mutations with SQL. Fault injectors make chosen statements fail
 * so that a local row and its queued entry are shown to be kept or dropped together. init installs
 * a ManualClock at 2026-12-14 09:30 UTC, which sets clock-in times and the current day.
 */
#include "TimetableFixture.h"
#include "support/SyncHarness.h"

#include "attendance/ClockInModel.h"
#include "attendance/PlagesModel.h"
#include "attendance/Timetable.h"
#include "attendance/TimetableHubModel.h"
#include "host/platform/Clock.h"
#include "sync/Connectivity.h"
#include "sync/PullMerge.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kOffline = u"http://127.0.0.1:9/api/v1"_s;
// Used as the id of rows made locally rather than by the service: a created period, and a lesson's
// creneau.
const QString kUuid = u"0b6f1c2e-5a4d-4c1e-9d1a-2f3e4d5c6b7a"_s;

// Reads the payload of the index-th queued entry in insertion order. An index past the end gives
// empty text, and so an empty object.
QJsonObject payloadOf(SyncHarness& h, int index)
{
    const QStringList payloads = h.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s);
    return QJsonDocument::fromJson(payloads.value(index).toUtf8()).object();
}

// QJsonObject keeps its keys sorted, so every expected payload string lists its keys
// alphabetically.
QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A Monday lesson for class c1 with subject 3 and teacher 41, labelled as subjectLabel and
// teacherLabel would build them. The period defaults to 12.
Timetable::LessonChoice mathsOnMonday(const QString& period = u"12"_s)
{
    Timetable::LessonChoice c;
    c.classId = u"c1"_s;
    c.day = u"lundi"_s;
    c.periodId = period;
    c.subjectId = u"3"_s;
    c.subjectLabel = u"Mathématiques (MATH)"_s;
    c.teacherId = u"41"_s;
    c.teacherLabel = u"Koné Awa"_s;
    return c;
}

// Fails only statements whose SQL contains part, and reports "disque plein" for them.
void failStatementsContaining(DbService& db, const QString& part)
{
    db.connection()->setFaultInjector([part](const QString& sql) -> std::optional<QString> {
        if (sql.contains(part))
            return u"disque plein"_s;
        return std::nullopt;
    });
}
} // namespace

class TimetableCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    // Whole-number text and "12.0" both become the number 12, and empty text becomes 0. A UUID or
    // text such as "12a" stays a JSON string.
    void payloadIdentifiers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sent"); // the JSON text of the value
        QTest::newRow("text of a whole number") << u"12"_s << u"12"_s;
        QTest::newRow("a number the pull stored as a real") << u"12.0"_s << u"12"_s;
        QTest::newRow("empty: 0") << QString() << u"0"_s;
        QTest::newRow("a UUID made here: its text, not null") << kUuid << u"\"%1\""_s.arg(kUuid);
        QTest::newRow("digits then letters: text") << u"12a"_s << u"\"12a\""_s;
    }
    void payloadIdentifiers()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sent);
        // QJsonDocument only writes arrays or objects, so the value is wrapped in a one-item array
        // and the brackets are added to the expected text.
        const QJsonArray wrapped{Timetable::payloadId(stored)};
        QCOMPARE(QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact)), u"["_s + sent + u"]"_s);
    }

    void optionLabels()
    {
        // The code goes in parentheses only when present. Teacher parts are joined by a space, and
        // a lone part has no stray space.
        QCOMPARE(Timetable::subjectLabel(u"Mathématiques"_s, u"MATH"_s), u"Mathématiques (MATH)"_s);
        QCOMPARE(Timetable::subjectLabel(u"Anglais"_s, QString()), u"Anglais"_s);
        QCOMPARE(Timetable::teacherLabel(u"Koné"_s, u"Awa"_s), u"Koné Awa"_s);
        QCOMPARE(Timetable::teacherLabel(u"Koné"_s, QString()), u"Koné"_s);
        QCOMPARE(Timetable::teacherLabel(QString(), u"Awa"_s), u"Awa"_s);
    }

    void lastPullInLocalTimeOrRaw_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // The tests run in Africa/Abidjan (UTC+0).
        QTest::newRow("ISO with milliseconds") << u"2026-12-14T08:05:13.250Z"_s << u"14/12/2026 08:05:13"_s;
        // 10:05:13 at +02:00 is 08:05:13 UTC, which is the local time here.
        QTest::newRow("ISO with an offset") << u"2026-12-14T10:05:13+02:00"_s << u"14/12/2026 08:05:13"_s;
        // Text that cannot be read as a date is returned unchanged.
        QTest::newRow("unreadable: as stored") << u"hier soir"_s << u"hier soir"_s;
    }
    void lastPullInLocalTimeOrRaw()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(Timetable::lastPullText(stored), shown);
    }

    void gridColumnsMatchTheDayLowerCased()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        h.exec(u"INSERT INTO schedules (id, class_id, subject_name, day_of_week, start_time, end_time) VALUES "
               "('a', 'c1', 'Maths', 'Mardi', '10:00', '11:00'), ('b', 'c1', 'SVT', 'dimanche', '08:00', '09:00'), "
               "('c', 'c1', 'Anglais', 'mardi', '08:00', '09:00'), ('d', 'c2', 'EPS', 'lundi', '08:00', '09:00'), "
               "('e', 'c1', 'Histoire', 'samedi', '07:30', '08:25')"_s);
        auto lessons = Timetable::lessonsOfClass(h.db(), u"c1"_s);
        QVERIFY(lessons);
        const auto columns = Timetable::byDay(*lessons);
        // Six columns run from lundi to samedi, so "dimanche" has nowhere to go.
        QCOMPARE(columns.size(), 6);
        QStringList seen;
        for (qsizetype d = 0; d < columns.size(); ++d)
            for (const Timetable::Lesson& l : columns.at(d))
                seen.append(Timetable::days().at(d).label + u':' + l.id);
        // "Mardi" goes to Tuesday (after the 08:00 lesson), "dimanche" nowhere, the other class not here.
        QCOMPARE(seen, (QStringList{u"Mardi:c"_s, u"Mardi:a"_s, u"Samedi:e"_s}));
    }

    // The checks run in order: school year, then periods, then the lists. With every list filled,
    // a missing year alone is enough to refuse.
    void newLessonChecks_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("periods");
        QTest::addColumn<bool>("lists");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no school year, every list filled")
            << QString() << true << true << u"Synchronisez d'abord pour récupérer l'année scolaire."_s;
        QTest::newRow("no period") << u"3.0"_s << false << true << u"Ajoutez d'abord un créneau horaire."_s;
        QTest::newRow("no class, subject or teacher")
            << u"3.0"_s << true << false
            << u"Synchronisez d'abord pour récupérer les classes, matières et enseignants."_s;
        QTest::newRow("everything there") << u"3.0"_s << true << true << QString();
    }
    void newLessonChecks()
    {
        QFETCH(QString, year);
        QFETCH(bool, periods);
        QFETCH(bool, lists);
        QFETCH(QString, refusal);
        // The lists flag fills the class, subject and teacher arguments alike. nullopt means
        // accepted, which value_or turns into the empty refusal.
        QCOMPARE(Timetable::checkNewLesson(year, periods, lists, lists, lists).value_or(QString()), refusal);
    }

    void formChecks()
    {
        // A label made only of spaces counts as blank.
        QCOMPARE(*Timetable::checkPeriod(u"  "_s, u"08:00"_s, u"09:00"_s), u"Le libellé est obligatoire."_s);
        // An end equal to the start is refused as well as one before it.
        QCOMPARE(*Timetable::checkPeriod(u"M1"_s, u"09:00"_s, u"09:00"_s),
                 u"L'heure de fin doit être après l'heure de début."_s);
        QCOMPARE(*Timetable::checkPeriod(u"M1"_s, u"10:00"_s, u"09:30"_s),
                 u"L'heure de fin doit être après l'heure de début."_s);
        QVERIFY(!Timetable::checkPeriod(u"M1"_s, u"08:00"_s, u"09:00"_s));
        QCOMPARE(*Timetable::checkRoom(u" "_s), u"Le nom de la salle est obligatoire."_s);
        QVERIFY(!Timetable::checkRoom(u"Salle 9"_s));
    }

    // Seeded period 12 runs 09:00–10:00 and the lesson copies those times. Without a room,
    // salle_id is NULL, room_name is "—" and the payload sends salle_id null. The new row starts
    // at revision 1.
    void newLessonWithoutRoomStoresDashAndSendsNull()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        auto periods = Timetable::periods(h.db());
        QVERIFY(periods);
        auto id = Timetable::createLesson(h.db(), h.sync(), mathsOnMonday(), u"3.0"_s, *periods);
        QVERIFY(id);
        QCOMPARE(h.texts(u"SELECT class_id || '|' || matiere_id || '|' || enseignant_id || '|' || creneau_id || '|' || "
                         "coalesce(salle_id, 'NULL') || '|' || annee_scolaire_id || '|' || teacher_name || '|' || "
                         "subject_name || '|' || room_name || '|' || day_of_week || '|' || start_time || '|' || "
                         "end_time || '|' || revision_id FROM schedules WHERE id = $1"_s,
                         {*id}),
                 QStringList{u"c1|3|41|12|NULL|3.0|Koné Awa|Mathématiques (MATH)|—|lundi|09:00|10:00|1"_s});
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action || '|' || status "
                         "FROM offline_mutations"_s),
                 QStringList{u"schedule_seance|%1|CREATE_SEANCE|PENDING"_s.arg(*id)});
        // The payload carries ids and the day only, without names or times. "3.0" is sent as 3 and
        // the class id stays text.
        QCOMPARE(json(payloadOf(h, 0)),
                 u"{\"annee_scolaire_id\":3,\"classe_id\":\"c1\",\"creneau_id\":12,"
                 "\"enseignant_id\":41,\"jour\":\"lundi\",\"matiere_id\":3,\"salle_id\":null}"_s);
    }

    void lessonInAPeriodMadeHereSendsItsUuid()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        auto periods = Timetable::periods(h.db());
        QVERIFY(periods);
        // Passing the current period count as the position puts the new period after the existing
        // ones.
        auto period = Timetable::createPeriod(h.db(), h.sync(), u"Soir"_s, u"17:00"_s, u"18:00"_s, u"etude"_s,
                                              int(periods->size()));
        QVERIFY(period);
        // Reloaded so the list passed to createLesson contains the new period and its times.
        periods = Timetable::periods(h.db());
        Timetable::LessonChoice choice = mathsOnMonday(*period);
        choice.roomId = u"7"_s;
        choice.roomLabel = u"Salle 7"_s;
        auto id = Timetable::createLesson(h.db(), h.sync(), choice, u"3.0"_s, *periods);
        QVERIFY(id);
        QCOMPARE(h.texts(u"SELECT creneau_id || '|' || salle_id || '|' || room_name || '|' || start_time || '|' || "
                         "end_time FROM schedules"_s),
                 QStringList{*period + u"|7|Salle 7|17:00|18:00"_s});
        // Entry 0 is the period's own creation, so the lesson's entry is entry 1. Its creneau_id
        // is the local id as text and salle_id is the number 7.
        const QJsonObject payload = payloadOf(h, 1);
        QCOMPARE(payload.value("creneau_id").toString(), *period);
        QCOMPARE(payload.value("salle_id").toDouble(), 7.0);
    }

    // With an empty period list the unknown period 404 gets the default 08:00–09:00.
    void unknownPeriodFallsBackToEightToNine()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        QVERIFY(Timetable::createLesson(h.db(), h.sync(), mathsOnMonday(u"404"_s), u"3.0"_s, {}));
        QCOMPARE(h.texts(u"SELECT start_time || '–' || end_time FROM schedules"_s), QStringList{u"08:00–09:00"_s});
    }

    void editingAndDeletingALesson()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        h.exec(
            u"INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, subject_name, "
            "teacher_name, room_name, day_of_week, start_time, end_time) VALUES "
            "('55.0', 'c1', '3', '41', '13', '7', 'Ancien nom', 'Koné Awa', 'Salle 7', 'lundi', '08:00', '09:00')"_s);
        auto periods = Timetable::periods(h.db());
        Timetable::LessonChoice choice = mathsOnMonday();
        choice.day = u"jeudi"_s;
        choice.subjectId.clear(); // no listed subject chosen: the previous name stays
        choice.subjectLabel.clear();
        choice.teacherId.clear();
        choice.teacherLabel.clear();
        // With no subject or teacher chosen, matiere_id becomes NULL, the given previous subject
        // name is kept and teacher_name is empty. The cleared room gives NULL and "—".
        QVERIFY(Timetable::updateLesson(h.db(), h.sync(), u"55.0"_s, choice, u"Ancien nom"_s, *periods));
        QCOMPARE(h.texts(u"SELECT day_of_week || '|' || creneau_id || '|' || coalesce(matiere_id, 'NULL') || '|' || "
                         "subject_name || '|' || teacher_name || '|' || coalesce(salle_id, 'NULL') || '|' || room_name "
                         "|| '|' || start_time || '|' || end_time FROM schedules"_s),
                 QStringList{u"jeudi|12|NULL|Ancien nom||NULL|—|09:00|10:00"_s});
        // Missing subject and teacher ids are sent as 0. The update payload leaves out classe_id
        // and the school year.
        QCOMPARE(json(payloadOf(h, 0)), u"{\"creneau_id\":12,\"enseignant_id\":0,\"jour\":\"jeudi\",\"matiere_id\":0,"
                                        "\"salle_id\":null}"_s);

        // A lesson that is gone: nothing changes here, the entry still goes.
        QVERIFY(Timetable::updateLesson(h.db(), h.sync(), u"gone"_s, mathsOnMonday(), {}, *periods));
        // Deleting removes the row and queues DELETE_SEANCE with an empty payload.
        QVERIFY(Timetable::deleteLesson(h.db(), h.sync(), u"55.0"_s));
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedules"_s).toInt(), 0);
        QCOMPARE(
            h.texts(u"SELECT entity_id || '|' || action || '|' || payload FROM offline_mutations ORDER BY id"_s).mid(1),
            (QStringList{u"gone|UPDATE_SEANCE|"_s + json(payloadOf(h, 1)), u"55.0|DELETE_SEANCE|{}"_s}));
    }

    void newPeriodTakesCountPlusOne()
    {
        SyncHarness h(kOffline, false);
        // The existing ordre values 7, 9 and 12 do not affect the new period's ordre.
        h.exec(u"INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, ordre) VALUES "
               "('1', 'A', '07:00', '08:00', 7), ('2', 'B', '08:00', '09:00', 9), ('3', 'C', '09:00', '10:00', 12)"_s);
        auto listed = Timetable::periods(h.db());
        QCOMPARE(listed->size(), 3);
        // The count passed is 3, so the stored ordre is 3 + 1 = 4.
        auto id = Timetable::createPeriod(h.db(), h.sync(), u"D"_s, u"10:00"_s, u"11:00"_s, u"pause"_s, 3);
        QVERIFY(id);
        QCOMPARE(h.scalar(u"SELECT ordre FROM schedule_creneaux WHERE id = $1"_s, {*id}).toInt(), 4);
        // The payload leaves out ordre.
        QCOMPARE(json(payloadOf(h, 0)),
                 u"{\"heure_debut\":\"10:00\",\"heure_fin\":\"11:00\",\"libelle\":\"D\",\"type\":\"pause\"}"_s);
        // The list is by ordre: the new one (4) comes first.
        listed = Timetable::periods(h.db());
        QCOMPARE(listed->first().libelle, u"D"_s);
    }

    void roomsAndTheirState()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        auto id = Timetable::createRoom(h.db(), h.sync(), u"Salle 9"_s, u"classe"_s);
        QVERIFY(id);
        // With active set to true only active rooms are listed, in name order here.
        auto active = Timetable::rooms(h.db(), true);
        QStringList names;
        for (const auto& r : *active)
            names.append(r.nom);
        QCOMPARE(names, (QStringList{u"Salle 7"_s, u"Salle 9"_s})); // the inactive Labo is not offered
        QVERIFY(Timetable::setRoomActive(h.db(), h.sync(), u"7"_s, false));
        QVERIFY(Timetable::setRoomActive(h.db(), h.sync(), u"8"_s, true));
        QCOMPARE(h.texts(u"SELECT id || ':' || active FROM schedule_salles WHERE id IN ('7', '8') ORDER BY id"_s),
                 (QStringList{u"7:0"_s, u"8:1"_s}));
        // A room's creation sends its name and type. A toggle sends only the new active flag,
        // under the room's id.
        QCOMPARE(h.texts(u"SELECT entity_id || '|' || action || '|' || payload FROM offline_mutations ORDER BY id"_s),
                 (QStringList{*id + u"|CREATE_SALLE|{\"nom\":\"Salle 9\",\"type\":\"classe\"}"_s,
                              u"7|TOGGLE_SALLE|{\"active\":false}"_s, u"8|TOGGLE_SALLE|{\"active\":true}"_s}));
    }

    void emptyPlagesListEveryClassAndSaveOneEntry()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        PlagesModel model(h.db(), h.sync());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // With no saved plages, every class is listed in mode "libre".
        QVERIFY(model.load());
        QCOMPARE(model.plages(),
                 (QList<Timetable::Plage>{{u"c2"_s, u"5e B"_s, u"libre"_s}, {u"c1"_s, u"6e A"_s, u"libre"_s}}));
        QVERIFY(model.setData(model.index(1, PlagesModel::ModeColumn), u"matin"_s));
        // "soir" is not accepted as a mode and leaves the row as it was.
        QVERIFY(!model.setData(model.index(0, PlagesModel::ModeColumn), u"soir"_s));
        // The display text of the mode column is a label, not the stored code.
        QCOMPARE(model.index(1, PlagesModel::ModeColumn).data().toString(), u"Matin seulement"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_plages"_s).toInt(), 0); // only the list changed
        QVERIFY(model.save());
        QCOMPARE(h.texts(u"SELECT classe_id || '|' || classe || '|' || mode || '|' || revision_id FROM schedule_plages "
                         "ORDER BY classe"_s),
                 (QStringList{u"c2|5e B|libre|1"_s, u"c1|6e A|matin|1"_s}));
        // One save queues a single batch entry, "plages-batch", holding every class and its mode.
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action || '|' || payload "
                         "FROM offline_mutations"_s),
                 QStringList{u"schedule_plage|plages-batch|UPDATE_CLASSE_PLAGES|{\"items\":[{\"classe_id\":\"c2\","
                             "\"mode\":\"libre\"},{\"classe_id\":\"c1\",\"mode\":\"matin\"}]}"_s});

        // Saved again: the mode changes, the name and revision of the stored row stay.
        h.exec(u"UPDATE schedule_plages SET classe = 'Sixième A', revision_id = 5 WHERE classe_id = 'c1'"_s);
        // Reload after the external change so the model sees the stored name and revision.
        QVERIFY(model.load());
        QVERIFY(model.setMode(1, u"aucun"_s));
        QVERIFY(model.save());
        // A second save changes only the mode; the stored class name and revision stay.
        QCOMPARE(h.texts(u"SELECT classe || '|' || mode || '|' || revision_id FROM schedule_plages "
                         "WHERE classe_id = 'c1'"_s),
                 QStringList{u"Sixième A|aucun|5"_s});
    }

    void emptyListCannotBeSaved()
    {
        SyncHarness h(kOffline, false);
        PlagesModel model(h.db(), h.sync());
        // With no class there is nothing to list, so canSave is false.
        QVERIFY(model.load());
        QVERIFY(!model.canSave());
        // save still reports success on the empty list, and queues nothing.
        QVERIFY(model.save());
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    // Every write path fails at each of its statements in turn: the local row and its entry are
    // both there or both absent.
    void failedStatementsLeaveNeitherRowNorEntry()
    {
        // failAt counts statements across all six calls, including reads, and each round uses a
        // fresh harness. The loop ends on the first round where every call succeeds, meaning
        // failAt has passed the total number of statements.
        for (int failAt = 1;; ++failAt) {
            SyncHarness h(kOffline, false);
            seedTimetable(h.db());
            auto periods = Timetable::periods(h.db());
            int seen = 0;
            // seen is captured by reference so the count runs across every statement of the round.
            h.db().connection()->setFaultInjector([&seen, failAt](const QString&) -> std::optional<QString> {
                return ++seen == failAt ? std::optional<QString>(u"disque plein"_s) : std::nullopt;
            });
            QList<bool> ok;
            ok << bool(Timetable::createLesson(h.db(), h.sync(), mathsOnMonday(), u"3.0"_s, *periods));
            ok << bool(Timetable::createPeriod(h.db(), h.sync(), u"E"_s, u"10:00"_s, u"11:00"_s, u"cours"_s, 2));
            ok << bool(Timetable::createRoom(h.db(), h.sync(), u"Salle 9"_s, u"classe"_s));
            ok << bool(Timetable::setRoomActive(h.db(), h.sync(), u"7"_s, false));
            ok << bool(Timetable::deletePeriod(h.db(), h.sync(), u"13"_s));
            ok << bool(Timetable::savePlages(h.db(), h.sync(), {{u"c1"_s, u"6e A"_s, u"matin"_s}}));
            h.db().connection()->setFaultInjector({});
            const bool anyFailed = ok.contains(false);
            // One entry per successful call. For example, with failAt 1 the lesson's first
            // statement fails, and the five other calls queue five entries.
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), int(ok.count(true)));
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedules"_s).toInt(), ok.at(0) ? 1 : 0);
            // The fixture seeds 2 periods. createPeriod adds one and deletePeriod removes 13, and
            // each counts only if it succeeded.
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_creneaux"_s).toInt(),
                     2 + (ok.at(1) ? 1 : 0) - (ok.at(4) ? 1 : 0));
            // The fixture seeds 2 rooms with room 7 active. The counts move only when the matching
            // call succeeded.
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_salles"_s).toInt(), ok.at(2) ? 3 : 2);
            QCOMPARE(h.scalar(u"SELECT active FROM schedule_salles WHERE id = '7'"_s).toInt(), ok.at(3) ? 0 : 1);
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_plages"_s).toInt(), ok.at(5) ? 1 : 0);
            if (!anyFailed)
                break;
            // Bounds the loop if writes never stop failing.
            QVERIFY(failAt < 100);
        }
    }

    void hubCountsAndPendingTimetableEntries()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        auto periods = Timetable::periods(h.db());
        QVERIFY(Timetable::createLesson(h.db(), h.sync(), mathsOnMonday(), u"3.0"_s, *periods));
        QVERIFY(Timetable::setRoomActive(h.db(), h.sync(), u"7"_s, false));
        // These two extra entries must not be counted: x1 is an attendance entry and x2 is already
        // SYNCED.
        h.exec(u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, status) "
               "VALUES ('x1', 'attendance', 'p1', 'MARK_ATTENDANCE', '{}', 'PENDING'), "
               "('x2', 'schedule_seance', 's', 'DELETE_SEANCE', '{}', 'SYNCED')"_s);
        Connectivity connectivity(h.sync(), &h.network());
        TimetableHubModel hub(h.db(), h.sync(), connectivity);
        QVERIFY(hub.load());
        // The lesson is the only schedule row.
        QCOMPARE(hub.counts().lessons, 1);
        QCOMPARE(hub.counts().periods, 2);
        // Both rooms are counted even though room 7 was just made inactive.
        QCOMPARE(hub.counts().rooms, 2);
        // The lesson creation and the room toggle are the two PENDING timetable entries.
        QCOMPARE(hub.counts().pending, 2);
        // The notice stays hidden once timetable data exists.
        QVERIFY(!hub.showsStartNotice());
        // Without last_pull_at the line is empty.
        QVERIFY(hub.lastPullLine().isEmpty());
        h.exec(u"INSERT INTO sync_metadata (key, value) VALUES ('last_pull_at', '2026-12-14T08:05:13.000Z')"_s);
        // The hub reads the new metadata only on the next load.
        QVERIFY(hub.load());
        QCOMPARE(hub.lastPullLine(), u"Dernière synchro : 14/12/2026 08:05:13"_s);
        // The harness is offline, so the hub cannot sync.
        QVERIFY(!hub.canSync()); // offline
    }

    void hubStartNoticeWithNothingYet()
    {
        SyncHarness h(kOffline, false);
        Connectivity connectivity(h.sync(), &h.network());
        TimetableHubModel hub(h.db(), h.sync(), connectivity);
        QVERIFY(hub.load());
        // On an empty database the start notice is shown.
        QVERIFY(hub.showsStartNotice());
    }

    void hubMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reloaded");
        QTest::addColumn<QString>("message");
        // Only Synced with reloaded counters gives the success message. Every other case,
        // including Synced without a reload, gives the failure message.
        QTest::newRow("synced") << int(SyncResult::Status::Synced) << true << u"Synchronisation terminée."_s;
        QTest::newRow("synced, counters unreadable")
            << int(SyncResult::Status::Synced) << false << u"Échec de la synchronisation."_s;
        QTest::newRow("failed") << int(SyncResult::Status::Failed) << true << u"Échec de la synchronisation."_s;
        QTest::newRow("offline") << int(SyncResult::Status::Offline) << true << u"Échec de la synchronisation."_s;
        QTest::newRow("unauthenticated") << int(SyncResult::Status::Unauthenticated) << true
                                         << u"Échec de la synchronisation."_s;
    }
    void hubMessages()
    {
        QFETCH(int, status);
        QFETCH(bool, reloaded);
        QFETCH(QString, message);
        QCOMPARE(TimetableHubModel::messageFor(SyncResult{SyncResult::Status(status), {}}, reloaded), message);
    }

    void failedSyncShowsItsMessageForFourSeconds()
    {
        // The harness is marked online so the hub allows a sync; the request then fails.
        SyncHarness h(kOffline, true); // online, but nothing answers there
        h.signIn();
        Connectivity connectivity(h.sync(), &h.network());
        connectivity.start();
        // connectivity.start may set off a sync, so the test waits for it to end before the hub's
        // own sync.
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 10000);
        TimetableHubModel hub(h.db(), h.sync(), connectivity);
        QVERIFY(hub.load());
        QVERIFY(hub.canSync());
        QStringList buttonTexts;
        // Records the button text on each state change, with " (off)" while syncing is not
        // allowed.
        connect(&hub, &TimetableHubModel::syncStateChanged, this,
                [&] { buttonTexts.append(hub.syncButtonText() + (hub.canSync() ? u""_s : u" (off)"_s)); });
        // Once started the button is disabled at once, and it is enabled again once the failure
        // arrives.
        hub.synchronize();
        QVERIFY(!hub.canSync());
        QTRY_COMPARE_WITH_TIMEOUT(hub.message(), u"Échec de la synchronisation."_s, 10000);
        QVERIFY(hub.canSync());
        QVERIFY(buttonTexts.contains(u"Synchronisation… (off)"_s));
        QCOMPARE(buttonTexts.last(), u"Synchroniser"_s);
        // Four seconds on the test's clock, not on the wall.
        ManualClock* clock = ManualClock::installed();
        QVERIFY(clock);
        // The message timer runs on the ManualClock. At 3999 ms the message is still shown, and
        // the next millisecond, 4000 ms, clears it.
        clock->advanceMs(3999);
        QCOMPARE(hub.message(), u"Échec de la synchronisation."_s);
        clock->advanceMs(1);
        QVERIFY(hub.message().isEmpty());
    }

    void pullRemovesRowsTheAnswerNoLongerCarries()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        const QString insertLesson =
            u"INSERT INTO schedules (id, class_id, creneau_id, subject_name, day_of_week, start_time, end_time) "
            "VALUES ($1, 'c1', $2, 'X', 'lundi', '08:00', '09:00')"_s;
        // The lesson rows share period 12 except made-here, whose creneau is the local UUID period
        // inserted below.
        h.exec(insertLesson, {u"5"_s, u"12"_s});           // the service's, in the answer
        h.exec(insertLesson, {u"6"_s, u"12"_s});           // deleted elsewhere
        h.exec(insertLesson, {u"text-9"_s, u"12"_s});      // in the answer under a text id
        h.exec(insertLesson, {u"made-here"_s, kUuid});     // made offline, entry still pending: stays
        h.exec(insertLesson, {u"pushed-here"_s, u"12"_s}); // made here, entry pushed: now held as 5
        h.exec(u"INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin) VALUES "
               "($1, 'Soir', '17:00', '18:00')"_s,
               {kUuid});
        // m1 is still PENDING and its payload names the UUID period. m2 and m3 are already SYNCED.
        h.exec(u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, status) "
               "VALUES ('m1', 'schedule_seance', 'made-here', 'CREATE_SEANCE', $1, 'PENDING'), "
               "('m2', 'schedule_seance', 'pushed-here', 'CREATE_SEANCE', '{}', 'SYNCED'), "
               "('m3', 'schedule_creneau', $2, 'CREATE_CRENEAU', '{}', 'SYNCED')"_s,
               {u"{\"creneau_id\":\"%1\"}"_s.arg(kUuid), kUuid});

        // Builds an answer row with the given id, either a number or text.
        const auto lesson = [](const QJsonValue& id) {
            return QJsonObject{{"id", id},
                               {"class_id", "c1"},
                               {"subject_name", "Maths"},
                               {"day_of_week", "lundi"},
                               {"start_time", "08:00"},
                               {"end_time", "09:00"},
                               {"revision_id", 1}};
        };
        QJsonObject data{
            {"schedules", QJsonArray{lesson(5), lesson(u"text-9"_s)}},
            // Period 13 is gone from the service; 12 arrives as a number and is stored as the integer
            // text "12", the local row's own id; the UUID period holds a pending lesson, so it stays
            // until that lesson is pushed.
            {"schedule_creneaux", QJsonArray{QJsonObject{{"id", 12},
                                                         {"libelle", "M2"},
                                                         {"heure_debut", "09:00"},
                                                         {"heure_fin", "10:00"},
                                                         {"type", "cours"},
                                                         {"ordre", 2},
                                                         {"revision_id", 1}}}},
            {"schedule_salles", QJsonArray{}}, // empty: nothing removed
        };
        // Merges the answer straight into the harness's connection; the second argument is the
        // pull time.
        PullMerge merge(*h.db().connection());
        auto merged = merge.merge(data, QJsonValue(u"2026-12-14T08:00:00Z"_s));
        // On failure the merge error message is printed.
        QVERIFY2(merged, qPrintable(merged ? QString() : merged.error().message));
        // 6 and pushed-here are gone because they are not in the answer and no pending entry holds
        // them. made-here stays because of m1.
        QCOMPARE(h.texts(u"SELECT id FROM schedules ORDER BY id"_s),
                 (QStringList{u"5"_s, u"made-here"_s, u"text-9"_s}));
        // 13 is removed, 12 stays and the UUID period is kept by the pending lesson that names it.
        QCOMPARE(h.texts(u"SELECT id FROM schedule_creneaux ORDER BY id"_s), (QStringList{kUuid, u"12"_s}));
        // The empty rooms set removes nothing, so the seeded rooms 7 and 8 stay.
        QCOMPARE(h.texts(u"SELECT id FROM schedule_salles ORDER BY id"_s), (QStringList{u"7"_s, u"8"_s}));

        // Once the lesson is pushed, the next answer (without the local copies) removes them.
        h.exec(u"UPDATE offline_mutations SET status = 'SYNCED'"_s);
        merged = merge.merge(data, QJsonValue(u"2026-12-14T08:10:00Z"_s));
        QVERIFY2(merged, qPrintable(merged ? QString() : merged.error().message));
        // With m1 synced, made-here is no longer protected and is removed.
        QCOMPARE(h.texts(u"SELECT id FROM schedules ORDER BY id"_s), (QStringList{u"5"_s, u"text-9"_s}));
        // Nothing pending names the UUID period any more, so it goes too.
        QCOMPARE(h.texts(u"SELECT id FROM schedule_creneaux ORDER BY id"_s), (QStringList{u"12"_s}));
    }

    void absentSetsRemoveNothing()
    {
        SyncHarness h(kOffline, false);
        seedTimetable(h.db());
        PullMerge merge(*h.db().connection());
        // Only schedules is present in the answer. Periods and rooms are missing entirely and must
        // be left as seeded.
        QVERIFY(merge.merge(QJsonObject{{"schedules", QJsonArray{}}}, QJsonValue()));
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_creneaux"_s).toInt(), 2);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_salles"_s).toInt(), 2);
    }

    // ---- Clock-in ----

    void clockInStatesAndLatestRowWins()
    {
        // e2 has two arrivals today. e3 arrived yesterday and left today. e1 has no row.
        SyncHarness h(kOffline, false);
        seedStaff(h.db());
        h.exec(u"INSERT INTO employee_attendances (id, employee_id, date, time, type) VALUES "
               "('r1', 'e2', '2026-12-14', '07:40', 'IN'), ('r2', 'e2', '2026-12-14', '07:55', 'IN'), "
               "('r0', 'e3', '2026-12-13', '07:00', 'IN'), ('r3', 'e3', '2026-12-14', '17:00', 'OUT')"_s);
        ClockInModel model(h.db(), h.sync());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.load());
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex i = model.index(r, c);
                // CellRole says whether a cell is a badge, a disabled button or neither,
                // independent of its text.
                const auto cell = i.data(ClockInModel::CellRole).value<ClockInModel::Cell>();
                cells.append(i.data().toString() + (cell == ClockInModel::Cell::Badge            ? u" [badge]"_s
                                                    : cell == ClockInModel::Cell::DisabledButton ? u" [off]"_s
                                                                                                 : u""_s));
            }
            rows.append(cells.join(u" | "_s));
        }
        // e2 shows the later arrival, 07:55. e3's departure badge shows 17:00 while the arrival
        // button is still offered, because yesterday's arrival does not count. e1 cannot leave
        // before arriving.
        QCOMPARE(rows, (QStringList{
                           u"Bamba Aya | secrétaire | Pointer Arrivée | 17:00 [badge]"_s,
                           u"Bamba Yao | gardien | Pointer Arrivée | Pointer Départ [off]"_s,
                           u"Koné Awa | enseignant | 07:55 [badge] | Pointer Départ"_s,
                       }));
    }

    void clockingRecordsOnceWithTheEmployeeAsEntity()
    {
        SyncHarness h(kOffline, false);
        seedStaff(h.db());
        ClockInModel model(h.db(), h.sync());
        QVERIFY(model.load());
        const int yao = model.rowOf(u"e1"_s);
        // Leaving before arriving is refused.
        QCOMPARE(model.clock(yao, ClockInModel::outType()), ClockInModel::Outcome::Refused); // no arrival yet
        QCOMPARE(model.clock(yao, ClockInModel::inType()), ClockInModel::Outcome::Recorded);
        // A second arrival on the same day is refused.
        QCOMPARE(model.clock(yao, ClockInModel::inType()), ClockInModel::Outcome::Refused); // a double click
        // The clock goes back to 08:30, before the 09:30 arrival, so the departure is refused; the
        // next line restores 09:30.
        ManualClock::installed()->advanceSecs(-3600);
        QCOMPARE(model.clock(yao, ClockInModel::outType()), ClockInModel::Outcome::Refused); // before the arrival
        ManualClock::installed()->advanceSecs(3600);
        // Eight hours after 09:30 is 17:30, the recorded departure.
        ManualClock::installed()->advanceSecs(8 * 3600);
        QCOMPARE(model.clock(yao, ClockInModel::outType()), ClockInModel::Outcome::Recorded);
        QCOMPARE(model.clock(yao, ClockInModel::outType()), ClockInModel::Outcome::Refused);
        QCOMPARE(model.arrival(yao), u"09:30"_s);
        QCOMPARE(model.departure(yao), u"17:30"_s);
        QCOMPARE(h.texts(u"SELECT employee_id || '|' || date || '|' || time || '|' || type || '|' || is_synced "
                         "FROM employee_attendances ORDER BY rowid"_s),
                 (QStringList{u"e1|2026-12-14|09:30|IN|0"_s, u"e1|2026-12-14|17:30|OUT|0"_s}));
        // Both entries name the employee, not the row; an empty kind is sent as "personnel".
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action || '|' || payload "
                         "FROM offline_mutations ORDER BY id"_s),
                 (QStringList{u"employee_attendance|e1|MARK_EMPLOYEE_ATTENDANCE|{\"date\":\"2026-12-14\","
                              "\"employee_kind\":\"personnel\",\"time\":\"09:30\",\"type\":\"IN\"}"_s,
                              u"employee_attendance|e1|MARK_EMPLOYEE_ATTENDANCE|{\"date\":\"2026-12-14\","
                              "\"employee_kind\":\"personnel\",\"time\":\"17:30\",\"type\":\"OUT\"}"_s}));
        // Entry 2 is e2's arrival, and e2's kind is sent as is.
        QCOMPARE(model.clock(model.rowOf(u"e2"_s), ClockInModel::inType()), ClockInModel::Outcome::Recorded);
        QCOMPARE(payloadOf(h, 2).value("employee_kind").toString(), u"enseignant"_s);
    }

    void failedClockingRestoresTheButton()
    {
        SyncHarness h(kOffline, false);
        seedStaff(h.db());
        // LogCapture collects the log lines emitted while it exists, which the check below
        // searches.
        LogCapture log;
        ClockInModel model(h.db(), h.sync());
        QVERIFY(model.load());
        QStringList failures;
        connect(&model, &ClockInModel::failed, this, [&](const QString& m) { failures.append(m); });
        failStatementsContaining(h.db(), u"INSERT INTO offline_mutations"_s);
        const int row = model.rowOf(u"e3"_s);
        // Failing the entry insert also leaves no attendance row, and the outcome is Failed.
        QCOMPARE(model.clock(row, ClockInModel::inType()), ClockInModel::Outcome::Failed);
        h.db().connection()->setFaultInjector({});
        // The failed signal carries one user message, while the database error goes only to the
        // log.
        QCOMPARE(failures, QStringList{u"Le pointage n'a pas pu être enregistré."_s});
        QVERIFY(model.arrival(row).isEmpty());
        // The arrival cell shows its button text again.
        QCOMPARE(model.index(row, ClockInModel::ArrivalColumn).data().toString(), u"Pointer Arrivée"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM employee_attendances"_s).toInt(), 0);
        QVERIFY(std::ranges::any_of(log.lines(), [](const QString& l) {
            return l.startsWith(u"Erreur pointage: "_s) && l.contains(u"disque plein"_s);
        }));
        // The button works again.
        QCOMPARE(model.clock(row, ClockInModel::inType()), ClockInModel::Outcome::Recorded);
    }

    // The model loads 2026-12-14, then the clock passes UTC midnight before a click.
    void clickAfterTheUtcDateChangedReloadsTheDay()
    {
        SyncHarness h(kOffline, false);
        seedStaff(h.db());
        h.exec(u"INSERT INTO employee_attendances (id, employee_id, date, time, type) VALUES "
               "('r1', 'e2', '2026-12-14', '07:40', 'IN'), ('r2', 'e1', '2026-12-15', '06:00', 'IN')"_s);
        ClockInModel model(h.db(), h.sync());
        QVERIFY(model.load());
        QCOMPARE(model.arrival(model.rowOf(u"e2"_s)), u"07:40"_s);
        ManualClock::installed()->set(QDateTime(QDate(2026, 12, 15), QTime(0, 5), Qt::UTC));
        // The click records nothing and reports DayChanged; the model reloads 2026-12-15.
        QCOMPARE(model.clock(model.rowOf(u"e3"_s), ClockInModel::inType()), ClockInModel::Outcome::DayChanged);
        QCOMPARE(model.day(), u"2026-12-15"_s);
        QVERIFY(model.arrival(model.rowOf(u"e2"_s)).isEmpty());
        // e1's row for the 15th now shows, and e2's row for the 14th no longer does.
        QCOMPARE(model.arrival(model.rowOf(u"e1"_s)), u"06:00"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    void noEmployeeShowsTheNotice()
    {
        SyncHarness h(kOffline, false);
        ClockInModel model(h.db(), h.sync());
        QVERIFY(model.load());
        // With no employee, one row carries the notice.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data().toString(),
                 u"Aucun employé trouvé. (Veuillez faire un PULL lors d'une connexion réseau)"_s);
        // Clocking on the notice row is refused.
        QCOMPARE(model.clock(0, ClockInModel::inType()), ClockInModel::Outcome::Refused);
    }
};

// The timetable and clock-in models need no widgets, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TimetableCoreTest)
#include "tst_timetable_core.moc"
