/*
 * Drives a running sync service end to end. Some tests post queued mutation rows straight to its
 * push endpoint; one runs a full offline client through SyncHarness. Each then reads the service's
 * admin views of the timetable, mutations and clockings to check the outcome. entry builds rows in
 * the queue shape the endpoint accepts, and push sends them with the token and device set up in
 * initTestCase. timetable fetches the service's whole timetable for before-and-after comparisons.
 * The service is started once for the whole class, so each test compares against snapshots taken
 * inside that test rather than against fixed contents.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "attendance/ClockInModel.h"
#include "attendance/Timetable.h"
#include "host/platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Builds one queued mutation row as the push endpoint receives it, with the payload serialised to
// compact JSON text and stored as a string rather than nested. The id comes from a static counter
// shared by every call, so it keeps rising across tests and data rows. client_mutation_id is a
// fresh UUID, and results are looked up by that UUID, so each row's result is found whatever its
// position in the push.
QJsonObject entry(const QString& type, const QString& entityId, const QString& action, const QJsonObject& payload)
{
    static int sequence = 0;
    return QJsonObject{{"id", ++sequence},
                       {"client_mutation_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"entity_type", type},
                       {"entity_id", entityId},
                       {"action", action},
                       {"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                       {"created_at", "2026-12-14 08:00:00"},
                       {"status", "PENDING"}};
}
} // namespace

// QTest runs the slots in declaration order, and every slot after initTestCase relies on
// m_service, m_token, m_device and m_year being set there.
class TimetableEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failed start aborts the whole class, with the service's captured output shown as the
        // failure message.
        QVERIFY2(m_service.start(), qPrintable(m_service.output()));
        m_device = u"poste-direction-edt"_s;
        // The token is issued for this device name, and push sends both, so they must stay paired.
        m_token = m_service.login(u"directeur@demo.korvane.ci"_s, m_device);
        QVERIFY(!m_token.isEmpty());
        // The current school year is read from the service instead of being assumed; the lesson
        // payloads and the 'another year' message both depend on it.
        m_year = m_service.send("GET", u"/__admin/timetable"_s).object().value("annee_scolaire_id").toString();
        QVERIFY(!m_year.isEmpty());
    }
    // Removes any ManualClock a test installed, so a fixed time never leaks into the next test.
    void cleanup() { Clock::install(nullptr); }

    // Refusals come back one row at a time, in French, and change nothing.
    void theServiceRefusesBadRowsAlone_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("message");
        // Starts from a lesson payload meant to be valid (current year, Monday, class 1, subject
        // 1, the teacher of the service's first lesson, period 1, no room) and overrides only the
        // given keys, so each row isolates one bad field.
        const auto lesson = [this](QJsonObject changes) {
            QJsonObject p{{"annee_scolaire_id", m_year.toInt()},
                          {"jour", "lundi"},
                          {"classe_id", "1"},
                          {"matiere_id", 1},
                          {"enseignant_id", firstTeacher()},
                          {"creneau_id", 1},
                          {"salle_id", QJsonValue::Null}};
            // QJsonObject::insert replaces an existing key, so each change overwrites the base
            // value instead of adding a second entry.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                p.insert(it.key(), it.value());
            // A fresh UUID as entity id makes every lesson row a creation of a new lesson.
            return entry(u"schedule_seance"_s, QUuid::createUuid().toString(QUuid::WithoutBraces), u"CREATE_SEANCE"_s,
                         p);
        };
        QTest::newRow("unknown class") << lesson({{"classe_id", 999}}) << u"Classe inconnue : 999."_s;
        QTest::newRow("unknown subject") << lesson({{"matiere_id", 999}}) << u"Matière inconnue : 999."_s;
        QTest::newRow("unknown teacher") << lesson({{"enseignant_id", 0}}) << u"Enseignant inconnu : 0."_s;
        // The period id is a non-numeric string, and the expected message echoes it exactly as
        // sent.
        QTest::newRow("unknown period") << lesson({{"creneau_id", "pas-un-creneau"}})
                                        << u"Créneau inconnu : pas-un-creneau."_s;
        QTest::newRow("unknown room") << lesson({{"salle_id", 999}}) << u"Salle inconnue : 999."_s;
        QTest::newRow("Sunday") << lesson({{"jour", "dimanche"}})
                                << u"Jour invalide : « dimanche » (lundi à samedi)."_s;
        // Year 1 is taken to differ from the current year; the expected message embeds m_year as
        // text.
        QTest::newRow("another year") << lesson({{"annee_scolaire_id", 1}})
                                      << u"Année scolaire 1 : seule l'année en cours (%1) peut être modifiée."_s.arg(
                                             m_year);
        QTest::newRow("period ending at its start")
            << entry(u"schedule_creneau"_s, u"p-x"_s, u"CREATE_CRENEAU"_s,
                     {{"libelle", "X"}, {"heure_debut", "10:00"}, {"heure_fin", "10:00"}, {"type", "cours"}})
            << u"L'heure de fin (10:00) doit être après l'heure de début (10:00)."_s;
        QTest::newRow("period type outside its list")
            << entry(u"schedule_creneau"_s, u"p-y"_s, u"CREATE_CRENEAU"_s,
                     {{"libelle", "X"}, {"heure_debut", "10:00"}, {"heure_fin", "11:00"}, {"type", "sieste"}})
            << u"Type de créneau inconnu : « sieste » (cours, pause ou etude)."_s;
        QTest::newRow("room type outside its list")
            << entry(u"schedule_salle"_s, u"r-x"_s, u"CREATE_SALLE"_s, {{"nom", "Cave"}, {"type", "cave"}})
            << u"Type de salle inconnu : « cave » (classe, laboratoire ou amphitheatre)."_s;
        // The expected count is computed from the service's lessons in period 1 when the data is
        // built, so the message matches whatever the service holds at that moment.
        QTest::newRow("deleting a period in use")
            << entry(u"schedule_creneau"_s, u"1"_s, u"DELETE_CRENEAU"_s, {})
            << u"Créneau utilisé par %1 séance(s) : suppression impossible."_s.arg(lessonsInPeriod1());
        // An empty payload is refused because the active field is required for a toggle.
        QTest::newRow("room toggled without its state") << entry(u"schedule_salle"_s, u"1"_s, u"TOGGLE_SALLE"_s, {})
                                                        << u"Champ « active » manquant : vrai ou faux attendu."_s;
        // The batch is a single row whose first item is valid and whose second has an unknown
        // mode. The whole row is rejected, and the before/after comparison in the test then proves
        // class 1's range was not changed either.
        QTest::newRow("one bad class in the ranges: none applied")
            << entry(u"schedule_plage"_s, u"plages-batch"_s, u"UPDATE_CLASSE_PLAGES"_s,
                     {{"items", QJsonArray{QJsonObject{{"classe_id", 1}, {"mode", "aucun"}},
                                           QJsonObject{{"classe_id", 2}, {"mode", "soir"}}}}})
            << u"Plage inconnue pour la classe 2 : « soir » (libre, matin, apres_midi ou aucun)."_s;
        // Employee 1 has no arrival on that day, so an OUT alone is refused.
        QTest::newRow("departure before any arrival")
            << entry(u"employee_attendance"_s, u"1"_s, u"MARK_EMPLOYEE_ATTENDANCE"_s,
                     {{"date", "2026-12-01"}, {"time", "17:00"}, {"type", "OUT"}, {"employee_kind", "personnel"}})
            << u"Départ refusé : aucune arrivée pointée le 2026-12-01."_s;
        // The date has the right shape but is not a real calendar day, so validation must go
        // beyond the format.
        QTest::newRow("bad date") << entry(u"employee_attendance"_s, u"1"_s, u"MARK_EMPLOYEE_ATTENDANCE"_s,
                                           {{"date", "2026-02-30"}, {"time", "07:00"}, {"type", "IN"}})
                                  << u"Date invalide : 2026-02-30 (attendu AAAA-MM-JJ)."_s;
        QTest::newRow("bad time") << entry(u"employee_attendance"_s, u"1"_s, u"MARK_EMPLOYEE_ATTENDANCE"_s,
                                           {{"date", "2026-12-01"}, {"time", "25:00"}, {"type", "IN"}})
                                  << u"Heure invalide : 25:00 (attendu HH:MM)."_s;
        QTest::newRow("clocking type outside its list")
            << entry(u"employee_attendance"_s, u"1"_s, u"MARK_EMPLOYEE_ATTENDANCE"_s,
                     {{"date", "2026-12-01"}, {"time", "07:00"}, {"type", "PAUSE"}})
            << u"Type de pointage inconnu : « PAUSE » (IN ou OUT)."_s;
    }
    // Pushes each bad row together with a valid room creation in one request, to prove that
    // rejection is per row. The bad row's result must be exactly status and message, and the good
    // row must be applied. The timetable afterwards must equal the one before, except for the
    // single new room.
    void theServiceRefusesBadRowsAlone()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, message);
        // Taken before the push, so the only expected difference afterwards is the witness room.
        const QJsonObject before = timetable();
        const QJsonObject good = entry(u"schedule_salle"_s, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       u"CREATE_SALLE"_s, {{"nom", "Salle témoin"}, {"type", "classe"}});
        // The bad row comes first, so a service that stopped at the first failure would leave the
        // good row unapplied and fail the next check.
        const QJsonObject results = push({row, good});
        QCOMPARE(results.value(row.value("client_mutation_id").toString()).toObject(),
                 (QJsonObject{{"status", "rejected"}, {"message", message}}));
        // The good row of the same push is applied.
        QCOMPARE(results.value(good.value("client_mutation_id").toString()).toObject().value("status").toString(),
                 u"applied"_s);
        QJsonObject after = timetable();
        QJsonArray rooms = after.value("salles").toArray();
        // The new room is expected to be the last entry of salles; removing it should restore the
        // earlier snapshot exactly.
        QCOMPARE(rooms.last().toObject().value("nom").toString(), u"Salle témoin"_s);
        rooms.removeLast();
        after.insert("salles", rooms);
        // Any other change, such as class 1's range from the batch row, makes this comparison
        // fail.
        QCOMPARE(after, before);
    }

    // Sends five clockings for employee 2 on one day in a single push, and checks that each row is
    // judged against what the earlier rows of the same push recorded.
    void clockingRulesAtTheService()
    {
        const auto clock = [](const QString& type, const QString& time) {
            return entry(u"employee_attendance"_s, u"2"_s, u"MARK_EMPLOYEE_ATTENDANCE"_s,
                         {{"date", "2026-12-02"}, {"time", time}, {"type", type}, {"employee_kind", ""}});
        };
        // Trace: IN 07:30 is recorded; IN 07:35 duplicates that arrival; OUT 07:00 is before the
        // 07:30 arrival and refused; OUT 17:00 is recorded; OUT 17:05 duplicates that departure.
        const QList<QJsonObject> rows = {clock(u"IN"_s, u"07:30"_s), clock(u"IN"_s, u"07:35"_s),
                                         clock(u"OUT"_s, u"07:00"_s), clock(u"OUT"_s, u"17:00"_s),
                                         clock(u"OUT"_s, u"17:05"_s)};
        const QJsonObject results = push(QList<QJsonObject>(rows));
        QStringList seen;
        // Messages are gathered in push order by UUID lookup, so the comparison also checks the
        // sequence of outcomes.
        for (const QJsonObject& r : rows)
            seen.append(results.value(r.value("client_mutation_id").toString()).toObject().value("message").toString());
        QCOMPARE(seen, (QStringList{u"Arrivée enregistrée."_s, u"Arrivée déjà pointée le 2026-12-02 à 07:30."_s,
                                    u"Départ refusé : 07:00 est avant l'arrivée (07:30)."_s, u"Départ enregistré."_s,
                                    u"Départ déjà pointé le 2026-12-02 à 17:00."_s}));
    }

    // Deleting an unknown lesson is reported as applied with an 'already deleted' message rather
    // than rejected, so a replayed delete does not fail.
    void deletingAnAbsentLessonIsANoOp()
    {
        const QJsonObject row = entry(u"schedule_seance"_s, u"n-existe-pas"_s, u"DELETE_SEANCE"_s, {});
        const QJsonObject results = push({row});
        QCOMPARE(results.value(row.value("client_mutation_id").toString()).toObject(),
                 (QJsonObject{{"status", "applied"}, {"message", "Séance déjà supprimée."}}));
    }

    // Runs a full offline round trip. A client syncs once, makes six local changes offline, then
    // syncs online. The test checks that the service applied each change once and that local
    // temporary ids were replaced by the service's ids. It also checks that a further sync changes
    // nothing on either side.
    void offlineTimetableAndClockingsReachTheServiceOnce()
    {
        // The clock starts at 07:45 UTC, so the clock-in time is fixed and can be advanced for the
        // departure.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(7, 45), Qt::UTC)));
        // The harness has its own device id, and a token is issued for that id so the service
        // attributes its mutations to this device.
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const QString token = m_service.login(u"directeur@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.signIn(token, uR"({"id":9,"role":"directeur"})"_s);
        // The first sync pulls the service's data, so the offline edits have periods, subjects,
        // teachers, rooms and ranges to work on.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        const int lessonsBefore = h.scalar(u"SELECT COUNT(*) FROM schedules"_s).toInt();
        QVERIFY(lessonsBefore > 0);
        // The pulled lesson texts follow the option labels.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedules s JOIN schedule_matieres m ON m.id = s.matiere_id "
                          "WHERE s.subject_name <> m.nom || CASE WHEN coalesce(m.code, '') <> '' "
                          "THEN ' (' || m.code || ')' ELSE '' END"_s)
                     .toInt(),
                 0);
        // teacher_name must equal nom and prenom joined by a space, trimmed so that a missing
        // prenom leaves no trailing space.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedules s JOIN schedule_enseignants e ON e.id = s.enseignant_id "
                          "WHERE s.teacher_name <> trim(e.nom || ' ' || coalesce(e.prenom, ''))"_s)
                     .toInt(),
                 0);

        // Offline: a period, a lesson in it, a room off, a class range, an arrival and a departure.
        h.network().setOnline(false);
        auto periods = Timetable::periods(h.db());
        QVERIFY(periods);
        // The current period count is both the ordre given to the new period and the baseline for
        // the service-side ordre check below.
        const int periodCount = int(periods->size());
        // Returns the new period's local id, which the service later reports as origin_local_id.
        auto period = Timetable::createPeriod(h.db(), h.sync(), u"Soutien du soir"_s, u"17:15"_s, u"18:10"_s,
                                              u"etude"_s, periodCount);
        QVERIFY(period);
        // Reread so that the list passed to createLesson contains the new period.
        periods = Timetable::periods(h.db());
        const QString classId = h.scalar(u"SELECT id FROM classes ORDER BY name LIMIT 1"_s).toString();
        auto subjects = Timetable::subjects(h.db());
        auto teachers = Timetable::teachers(h.db());
        Timetable::LessonChoice choice;
        choice.classId = classId;
        choice.day = u"mercredi"_s;
        choice.periodId = *period;
        // The first subject and teacher options are used, and their labels become the lesson's
        // display texts.
        choice.subjectId = subjects->first().value;
        choice.subjectLabel = subjects->first().label;
        choice.teacherId = teachers->first().value;
        choice.teacherLabel = teachers->first().label;
        auto year = Timetable::schoolYear(h.db());
        auto lesson = Timetable::createLesson(h.db(), h.sync(), choice, *year, *periods);
        QVERIFY(lesson);
        const QString roomId =
            h.scalar(u"SELECT id FROM schedule_salles WHERE active = 1 ORDER BY nom LIMIT 1"_s).toString();
        // Switches off the first active room by name; its id is checked on the service and locally
        // after the sync.
        QVERIFY(Timetable::setRoomActive(h.db(), h.sync(), roomId, false));
        auto plages = Timetable::plages(h.db());
        QVERIFY(plages && !plages->isEmpty());
        (*plages)[0].mode = u"matin"_s;
        QVERIFY(Timetable::savePlages(h.db(), h.sync(), *plages));
        ClockInModel desk(h.db(), h.sync());
        QVERIFY(desk.load());
        const int row = 0;
        const QString employee = desk.employeeId(row);
        QCOMPARE(desk.clock(row, ClockInModel::inType()), ClockInModel::Outcome::Recorded);
        // Clock::instance is the ManualClock installed above, so the cast holds; nine hours move
        // it from 07:45 to 16:45, after the arrival.
        static_cast<ManualClock&>(const_cast<Clock&>(Clock::instance())).advanceSecs(9 * 3600);
        QCOMPARE(desk.clock(row, ClockInModel::outType()), ClockInModel::Outcome::Recorded);
        // The six pending rows are the period, the lesson, the room toggle, the range save, the
        // arrival and the departure, so the range save queues a single row.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'"_s).toInt(), 6);

        // Online: one push carries the six entries; each is applied once.
        h.network().setOnline(true);
        // One sync both pushes the six rows and pulls back the service's state.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        const QJsonArray received =
            m_service.send("GET", u"/__admin/mutations?device_id="_s + device).object().value("mutations").toArray();
        // Exactly six rows on the service means none was duplicated or dropped.
        QCOMPARE(received.size(), 6);
        for (const QJsonValue& m : received)
            QVERIFY2(m.toObject().value("outcome").toString() == u"applied"_s,
                     qPrintable(QString::fromUtf8(QJsonDocument(m.toObject()).toJson())));

        const QJsonObject held = timetable();
        // Collects the service rows of one set that were created from a given local id; a count of
        // 1 shows the row was created once.
        const auto made = [&](const QString& set, const QString& localId) {
            QJsonArray rows;
            for (const QJsonValue& r : held.value(set).toArray())
                if (r.toObject().value("origin_local_id").toString() == localId)
                    rows.append(r);
            return rows;
        };
        const QJsonArray servicePeriod = made(u"creneaux"_s, *period);
        QCOMPARE(servicePeriod.size(), 1);
        const QString periodServiceId = servicePeriod.first().toObject().value("id").toString();
        // For example, with 5 periods before, the local ordre was 5 and the service must store 6.
        QCOMPARE(servicePeriod.first().toObject().value("ordre").toInt(), periodCount + 1);
        const QJsonArray serviceLesson = made(u"seances"_s, *lesson);
        QCOMPARE(serviceLesson.size(), 1);
        // The lesson points at the service's period id, so the local period reference was
        // translated when the row was applied.
        QCOMPARE(serviceLesson.first().toObject().value("creneau_id").toString(), periodServiceId);
        QCOMPARE(serviceLesson.first().toObject().value("class_id").toString(), classId);
        // No room was chosen, so salle_id stays null.
        QVERIFY(serviceLesson.first().toObject().value("salle_id").isNull());
        for (const QJsonValue& r : held.value("salles").toArray())
            if (r.toObject().value("id").toString() == roomId)
                QCOMPARE(r.toObject().value("active").toInt(), 0);
        for (const QJsonValue& r : held.value("plages").toArray())
            if (r.toObject().value("classe_id").toString() == plages->first().classId)
                QCOMPARE(r.toObject().value("mode").toString(), u"matin"_s);
        const QJsonArray clockings =
            m_service.send("GET", u"/__admin/clockings?device_id="_s + device).object().value("clockings").toArray();
        // Exactly one IN then one OUT must be stored for this device.
        QCOMPARE(clockings.size(), 2);
        QCOMPARE(clockings.at(0).toObject().value("employee_id").toString(), employee);
        QCOMPARE(clockings.at(0).toObject().value("type").toString(), u"IN"_s);
        QCOMPARE(clockings.at(1).toObject().value("type").toString(), u"OUT"_s);

        // Locally each once, under the service's identifiers.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedule_creneaux WHERE id = $1"_s, {*period}).toInt(), 0);
        // The temporary period id no longer exists locally, and only the service's id remains for
        // this label.
        QCOMPARE(h.texts(u"SELECT id FROM schedule_creneaux WHERE libelle = 'Soutien du soir'"_s),
                 QStringList{periodServiceId});
        // Likewise the temporary lesson id is gone. The one lesson in the new period shows its
        // class, Wednesday, the period's 17:15 start and a dash for no room.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedules WHERE id = $1"_s, {*lesson}).toInt(), 0);
        QCOMPARE(h.texts(u"SELECT class_id || '|' || day_of_week || '|' || start_time || '|' || room_name "
                         "FROM schedules WHERE creneau_id = $1"_s,
                         {periodServiceId}),
                 QStringList{classId + u"|mercredi|17:15|—"_s});
        // Exactly one lesson more than after the first pull, so the service's copy replaced the
        // local one instead of sitting beside it.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM schedules"_s).toInt(), lessonsBefore + 1);
        QCOMPARE(h.scalar(u"SELECT active FROM schedule_salles WHERE id = $1"_s, {roomId}).toInt(), 0);
        // The acknowledged clockings are marked synced.
        QCOMPARE(h.texts(u"SELECT type || ':' || is_synced FROM employee_attendances ORDER BY rowid"_s),
                 (QStringList{u"IN:1"_s, u"OUT:1"_s}));
        QCOMPARE(
            h.scalar(u"SELECT mode FROM schedule_plages WHERE classe_id = $1"_s, {plages->first().classId}).toString(),
            u"matin"_s);

        // A second sync changes nothing.
        const QStringList snapshot = localTimetable(h);
        // Repeating the sync must leave the local tables, the service's mutation log and its
        // timetable unchanged.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(localTimetable(h), snapshot);
        QCOMPARE(m_service.send("GET", u"/__admin/mutations?device_id="_s + device)
                     .object()
                     .value("mutations")
                     .toArray()
                     .size(),
                 6);
        // held was taken right after the first online sync.
        QCOMPARE(timetable(), held);
    }

private:
    // Posts the rows as one JSON array with the bearer token and device id from initTestCase.
    // Returns mutation_results, an object keyed by client_mutation_id. A non-200 reply is only
    // logged, leaving the caller's checks to fail on the missing results.
    QJsonObject push(const QList<QJsonObject>& rows) const
    {
        QJsonArray body;
        for (const QJsonObject& r : rows)
            body.append(r);
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(body).toJson(QJsonDocument::Compact),
                           {{"Authorization", "Bearer " + m_token.toUtf8()},
                            {"X-Device-ID", m_device.toUtf8()},
                            {"Content-Type", "application/json"}});
        if (reply.status != 200)
            qWarning() << reply.status << reply.body;
        return reply.object().value("mutation_results").toObject();
    }

    // Each call fetches a fresh copy from the service.
    QJsonObject timetable() const { return m_service.send("GET", u"/__admin/timetable"_s).object(); }

    int firstTeacher() const
    {
        // The id arrives as a string and is converted to a number for the lesson payload.
        return timetable().value("seances").toArray().first().toObject().value("enseignant_id").toString().toInt();
    }

    int lessonsInPeriod1() const
    {
        int n = 0;
        for (const QJsonValue& s : timetable().value("seances").toArray())
            n += s.toObject().value("creneau_id").toString() == u"1"_s;
        return n;
    }

    // Dumps every row of the four local timetable tables as text, for equality checks before and
    // after a sync. SQLite's quote() renders each value as a literal, so NULL and an empty string
    // stay distinct. ORDER BY 1 sorts by the first column's quoted text, so the dump does not
    // depend on insertion order.
    static QStringList localTimetable(SyncHarness& h)
    {
        const QList<std::pair<const char*, QStringList>> tables = {
            {"schedules",
             {u"id"_s, u"class_id"_s, u"matiere_id"_s, u"enseignant_id"_s, u"creneau_id"_s, u"salle_id"_s,
              u"annee_scolaire_id"_s, u"teacher_name"_s, u"subject_name"_s, u"room_name"_s, u"day_of_week"_s,
              u"start_time"_s, u"end_time"_s, u"revision_id"_s}},
            {"schedule_creneaux",
             {u"id"_s, u"libelle"_s, u"heure_debut"_s, u"heure_fin"_s, u"type"_s, u"ordre"_s, u"revision_id"_s}},
            {"schedule_salles", {u"id"_s, u"nom"_s, u"type"_s, u"active"_s, u"revision_id"_s}},
            {"schedule_plages", {u"classe_id"_s, u"classe"_s, u"mode"_s, u"revision_id"_s}},
        };
        QStringList rows;
        for (const auto& [table, columns] : tables) {
            QStringList quoted;
            for (const QString& c : columns)
                quoted.append(u"quote("_s + c + u")"_s);
            // Each row becomes one string of quoted values joined by '|', for example
            // 'X'|'classe'|1|… for a room.
            rows += h.texts(u"SELECT %1 FROM %2 ORDER BY 1"_s.arg(quoted.join(u" || '|' || "_s), QLatin1String(table)));
        }
        return rows;
    }

    // One service process for the whole class, started in initTestCase.
    ServiceProcess m_service;
    QString m_device;
    QString m_token;
    // Current school year id as text, read from the service's admin timetable.
    QString m_year;
};

// Creates a QCoreApplication rather than a GUI application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TimetableEndToEndTest)
#include "tst_timetable_e2e.moc"
