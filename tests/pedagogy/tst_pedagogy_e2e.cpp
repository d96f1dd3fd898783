/*
 * End-to-end checks of the offline teaching workflow against a separately started service process.
 * The first test signs a harness in and does its first sync. It then records grades, exam scores,
 * a class council, a lesson and a seating change with the network down, and checks that one
 * reconnect delivers each exactly once. A second sync must leave the local rows unchanged, and a
 * result for an unknown pupil must be refused without blocking the others. The data-driven test
 * pushes a single hand-built mutation straight to the push endpoint and reads back that mutation's
 * own status and message. Both tests share the one service started in initTestCase, and read its
 * stored state through the admin pedagogy endpoint.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "host/platform/Clock.h"
#include "pedagogy/ClassRecords.h"
#include "pedagogy/ExamSessionModel.h"
#include "pedagogy/GradeGridModel.h"
#include "pedagogy/SeatingPlanModel.h"
#include "sync/Connectivity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Finds the grid row showing a pupil by scanning every row in order, and returns -1 when the pupil
// is not on the grid.
int rowOf(const GradeGridModel& grid, const QString& pupilId)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.pupilIdAt(row) == pupilId)
            return row;
    }
    return -1;
}
} // namespace

class PedagogyEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test talks to this service, so a failed start aborts the run and prints the process
    // output to explain why.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void offlineClassWorkReachesTheServiceOnce()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        // The login is bound to the harness's own device id, so the pushes the harness makes later
        // carry a device the service has seen with this token.
        const QString token = m_service.login(u"directeur@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.signIn(token, uR"({"id":5,"role":"directeur"})"_s);
        // This first online sync pulls the seed data, including the seating plans that the queries
        // below read.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        // A class with a pulled seating plan, counted from row 0.
        const QString classId =
            h.scalar(u"SELECT class_id FROM offline_class_seating GROUP BY class_id ORDER BY class_id LIMIT 1"_s)
                .toString();
        QVERIFY(!classId.isEmpty());
        // Checks the pulled plan for one class. Its lowest row and seat are both 0, and it has at
        // most 30 seats; a true comparison renders as 1, giving "0-0|1".
        QCOMPARE(h.scalar(u"SELECT MIN(row_num) || '-' || MIN(col_num) || '|' || (COUNT(*) <= 30) "
                          "FROM offline_class_seating WHERE class_id = $1"_s,
                          {classId})
                     .toString(),
                 u"0-0|1"_s);
        // The three pupils are in last-name, first-name order. Exam rows 0 and 1 below are
        // expected to hold pupils 0 and 1 in this same order.
        const QStringList pupils =
            h.texts(u"SELECT id FROM students WHERE class_id = $1 ORDER BY last_name, first_name LIMIT 3"_s, {classId});
        QCOMPARE(pupils.size(), 3);
        // The pupil on seat 0-0 is later moved to 4-5, which shows whether a saved plan replaces
        // the pulled one.
        const QString seated = h.scalar(u"SELECT student_id FROM offline_class_seating WHERE class_id = $1 "
                                        "AND row_num = 0 AND col_num = 0"_s,
                                        {classId})
                                   .toString();
        QVERIFY(!seated.isEmpty());

        // The network goes away; the class work goes on.
        Connectivity connectivity(h.sync(), &h.network());
        // The network is taken down before the connectivity watcher starts, so nothing can sync
        // until it comes back.
        h.network().setOnline(false);
        connectivity.start();

        GradeGridModel grid(h.db(), h.sync());
        QVERIFY(grid.load());
        QVERIFY(grid.setClass(classId));
        // A comma decimal is accepted here. The second commit for the same pupil is expected to
        // win on the service, which keeps only 16 for that pupil.
        QCOMPARE(grid.commit(rowOf(grid, pupils.at(0)), u"14,5"_s), GradeGridModel::Outcome::Saved);
        QCOMPARE(grid.commit(rowOf(grid, pupils.at(0)), u"16"_s), GradeGridModel::Outcome::Saved);
        QCOMPARE(grid.commit(rowOf(grid, pupils.at(1)), u"9.5"_s), GradeGridModel::Outcome::Saved);

        ExamSessionModel exam(h.db(), h.sync());
        QVERIFY(exam.load());
        QVERIFY(exam.setClass(classId));
        exam.setSession(u"examen_blanc_2"_s);
        exam.setScoreText(0, u"12.25"_s);
        exam.setScoreText(1, u"17"_s);
        // Scores of 12.25 and 17 are expected back on the service with the mentions assez_bien and
        // tres_bien.
        QVERIFY(exam.recordSession().recorded);

        QVERIFY(ClassRecords::recordCouncil(h.db(), h.sync(),
                                            {classId, Clock::todayUtc(), u"16:30"_s, u"Salle 12"_s,
                                             u"Bilan du 1er trimestre"_s, u"Félicitations à la classe"_s}));
        QVERIFY(ClassRecords::recordLesson(h.db(), h.sync(),
                                           {classId, u"Physique-Chimie"_s, Clock::todayUtc(), u"La loi d'Ohm"_s,
                                            u"U = R × I, exercices 1 à 3"_s, u"Exercice 4"_s, u"2026-12-31"_s}));

        SeatingPlanModel plan(h.db(), h.sync());
        QVERIFY(plan.load());
        QVERIFY(plan.setClass(classId));
        plan.place(u"4-5"_s, seated); // moved from 0-0 to the back
        QVERIFY(plan.save());
        // Eight entries wait in the queue: three grade commits (the overwritten mark is not merged
        // locally), two exam scores, one council, one lesson and one seating save.
        QCOMPARE(h.texts(u"SELECT status FROM offline_mutations"_s).count(u"PENDING"_s), 8);
        // Nothing has reached the service while offline.
        QVERIFY(pedagogy(u"?class_id="_s + classId).value("grades").toArray().isEmpty());

        // Back online: one sync carries everything, each once.
        h.network().setOnline(true);
        // Waits up to 20 seconds for every queued entry to be acknowledged. It then waits for the
        // sync to go idle, so the explicit sync below does not overlap it.
        QTRY_COMPARE_WITH_TIMEOUT(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s),
                                  QStringList{u"SYNCED"_s}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 20000);

        const QJsonObject held = pedagogy(u"?class_id="_s + classId);
        QStringList grades;
        for (const QJsonValue& g : held.value("grades").toArray())
            grades.append(u"%1|%2|%3|%4"_s.arg(g["student_id"].toString(), g["subject"].toString(),
                                                QString::number(g["score"].toDouble()), g["date"].toString()));
        // Both grades are listed under MATHEMATIQUES with today's date, even though the test never
        // chose a subject, and the overwritten 14.5 is absent.
        QCOMPARE(grades, (QStringList{pupils.at(0) + u"|MATHEMATIQUES|16|"_s + Clock::todayUtc(),
                                      pupils.at(1) + u"|MATHEMATIQUES|9.5|"_s + Clock::todayUtc()}));
        QStringList results;
        for (const QJsonValue& r : held.value("exam_results").toArray())
            results.append(u"%1|%2|%3|%4"_s.arg(r["student_id"].toString(), r["type_examen"].toString(),
                                                 QString::number(r["score"].toDouble()), r["mention"].toString()));
        QCOMPARE(results, (QStringList{pupils.at(0) + u"|examen_blanc_2|12.25|assez_bien"_s,
                                       pupils.at(1) + u"|examen_blanc_2|17|tres_bien"_s}));
        QCOMPARE(held.value("councils").toArray().size(), 1);
        QCOMPARE(held.value("councils").toArray().first()["heure_debut"].toString(), u"16:30"_s);
        QCOMPARE(held.value("lessons").toArray().size(), 1);
        QCOMPARE(held.value("lessons").toArray().first()["titre_lecon"].toString(), u"La loi d'Ohm"_s);
        // The service's seats must match the local seats exactly, compared as sorted lists.
        QCOMPARE(seatsOf(held), localSeats(h, classId));
        QVERIFY(seatsOf(held).contains(seated + u"@4-5"_s));

        // A second sync: the pulled plan is the one saved here; the rows are neither doubled nor moved.
        const QStringList before = h.texts(u"SELECT id || '|' || row_num || '-' || col_num FROM offline_class_seating "
                                           "WHERE class_id = $1 ORDER BY id"_s,
                                           {classId});
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.texts(u"SELECT id || '|' || row_num || '-' || col_num FROM offline_class_seating "
                         "WHERE class_id = $1 ORDER BY id"_s,
                         {classId}),
                 before);
        QCOMPARE(h.texts(u"SELECT DISTINCT is_synced FROM offline_class_seating WHERE class_id = $1"_s, {classId}),
                 QStringList{u"1"_s});
        QCOMPARE(pedagogy(u"?class_id="_s + classId).value("exam_results").toArray().size(), 2);

        // Local rows follow their acknowledged entries.
        for (const QString table : {u"grades"_s, u"offline_exam_results"_s, u"offline_conseils_classe"_s,
                                    u"offline_cahier_texte"_s})
            QCOMPARE(h.texts(u"SELECT DISTINCT is_synced FROM "_s + table), QStringList{u"1"_s});

        // A result for a pupil the service does not know is refused alone and shown so.
        h.exec(u"INSERT INTO students (id, first_name, last_name, class_id, is_local_only) "
               "VALUES ('eleve-fantome', 'Inconnu', 'Zzz', $1, 1)"_s,
               {classId});
        QVERIFY(exam.setClass(classId));
        exam.setScoreText(exam.rowCount() - 1, u"11"_s);
        QVERIFY(exam.recordSession().recorded);
        // A refused entry does not fail the sync as a whole: the status stays "synced" while that
        // one entry is marked FAILED.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.texts(u"SELECT status FROM offline_mutations WHERE entity_type = 'exam_result' "
                         "ORDER BY id DESC LIMIT 1"_s),
                 QStringList{u"FAILED"_s});
        QVERIFY(exam.reloadRecent());
        // The newest recorded result is shown first with a warning mark, and the older
        // acknowledged one still shows as synced; the service still holds only two results.
        QCOMPARE(exam.recent().first().value(u"synchro"_s).toString(), u"⚠️"_s);
        QCOMPARE(exam.recent().at(1).value(u"synchro"_s).toString(), u"✅"_s);
        QCOMPARE(pedagogy(u"?class_id="_s + classId).value("exam_results").toArray().size(), 2);
    }

    // Each row is one mutation. An empty message means it must be applied; otherwise it must be
    // rejected with exactly that text once placeholders are replaced.
    void theServiceRefusesBadRowsAlone_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("entityId");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("message"); // empty: applied
        const QString day = u"2026-12-16"_s;
        QTest::newRow("mark of an unknown pupil")
            << u"grade"_s << u"inconnu"_s << u"UPDATE_GRADE"_s
            << QJsonObject{{"subject", "ANGLAIS"}, {"score", 12}, {"max_score", 20}, {"date", day}}
            << u"Élève inconnu : inconnu."_s;
        QTest::newRow("mark of an unknown subject")
            << u"grade"_s << u"@pupil"_s << u"UPDATE_GRADE"_s
            << QJsonObject{{"subject", "LATIN"}, {"score", 12}, {"max_score", 20}, {"date", day}}
            << u"Matière inconnue : « LATIN »."_s;
        QTest::newRow("mark above 20")
            << u"grade"_s << u"@pupil"_s << u"UPDATE_GRADE"_s
            << QJsonObject{{"subject", "ANGLAIS"}, {"score", 20.5}, {"max_score", 20}, {"date", day}}
            << u"Note invalide : un nombre de 0 à 20 est attendu."_s;
        QTest::newRow("exam of an unknown session")
            << u"exam_result"_s << u"r1"_s << u"CREATE_EXAM_RESULT"_s
            << QJsonObject{{"student_id", "@pupil"}, {"type_examen", "cap"}, {"score", 12}, {"mention", "admis"},
                           {"date", day}}
            << u"Session d'examen inconnue : « cap »."_s;
        QTest::newRow("exam with an unknown mention")
            << u"exam_result"_s << u"r2"_s << u"CREATE_EXAM_RESULT"_s
            << QJsonObject{{"student_id", "@pupil"}, {"type_examen", "bac"}, {"score", 12}, {"mention", "top"},
                           {"date", day}}
            << u"Mention inconnue : « top »."_s;
        QTest::newRow("council with a short agenda")
            << u"conseil_classe"_s << u"k1"_s << u"CREATE_CONSEIL_CLASSE"_s
            << QJsonObject{{"class_id", "@class"}, {"date_conseil", day}, {"heure_debut", "16:00"}, {"lieu", ""},
                           {"ordre_du_jour", "abcd"}, {"decision_generale", QJsonValue::Null}, {"statut", "tenu"}}
            << u"L'ordre du jour doit compter au moins 5 caractères."_s;
        QTest::newRow("council at 25:00")
            << u"conseil_classe"_s << u"k2"_s << u"CREATE_CONSEIL_CLASSE"_s
            << QJsonObject{{"class_id", "@class"}, {"date_conseil", day}, {"heure_debut", "25:00"}, {"lieu", ""},
                           {"ordre_du_jour", "Bilan du trimestre"}, {"statut", "tenu"}}
            << u"Heure de début invalide : « 25:00 » (attendu HH:MM)."_s;
        QTest::newRow("lesson of an unknown class")
            << u"cahier_texte"_s << u"l1"_s << u"CREATE_CAHIER_TEXTE"_s
            << QJsonObject{{"class_id", "999999"}, {"matiere", "Philosophie"}, {"date_cours", day},
                           {"titre_lecon", "T"}, {"contenu_seance", "C"}}
            << u"Classe inconnue : 999999."_s;
        QTest::newRow("lesson of an unknown subject")
            << u"cahier_texte"_s << u"l2"_s << u"CREATE_CAHIER_TEXTE"_s
            << QJsonObject{{"class_id", "@class"}, {"matiere", "Latin"}, {"date_cours", day}, {"titre_lecon", "T"},
                           {"contenu_seance", "C"}}
            << u"Matière inconnue : « Latin »."_s;
        QTest::newRow("seat key that is not row-seat")
            << u"class_seating"_s << u"@class"_s << u"SAVE_CLASS_SEATING"_s
            << QJsonObject{{"class_id", "@class"}, {"seating", QJsonObject{{"1-x", "@pupil"}}}}
            << u"Place invalide : « 1-x » (attendu rangée-place, par exemple 0-3)."_s;
        QTest::newRow("pupil of another class")
            << u"class_seating"_s << u"@class"_s << u"SAVE_CLASS_SEATING"_s
            << QJsonObject{{"class_id", "@class"}, {"seating", QJsonObject{{"0-0", "@stranger"}}}}
            << u"L'élève @stranger n'est pas inscrit dans cette classe."_s;
        QTest::newRow("pupil seated twice")
            << u"class_seating"_s << u"@class"_s << u"SAVE_CLASS_SEATING"_s
            << QJsonObject{{"class_id", "@class"}, {"seating", QJsonObject{{"0-0", "@pupil"}, {"0-1", "@pupil"}}}}
            << u"L'élève @pupil est placé deux fois dans le plan."_s;
        QTest::newRow("a good mark is applied")
            << u"grade"_s << u"@pupil"_s << u"UPDATE_GRADE"_s
            << QJsonObject{{"subject", "ANGLAIS"}, {"score", 0}, {"max_score", 20}, {"date", day}} << QString();
    }
    void theServiceRefusesBadRowsAlone()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, entityId);
        QFETCH(QString, action);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, message);
        const QString device = u"poste-pedagogie-refus"_s;
        const QString token = m_service.login(u"directeur@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        // The admin endpoint supplies a real pupil and that pupil's class, so rows stay valid
        // whatever ids the seed produced.
        const QJsonObject student = m_service.send("GET", u"/__admin/students/1001"_s).object().value("student").toObject();
        const QString pupil = student.value("id").toString();
        const QString classId = student.value("class_id").toString();
        QVERIFY(!pupil.isEmpty() && !classId.isEmpty());
        // Class sizes are 36 to 44 in the seed: 1101 is never in 1001's class.
        const QString stranger = u"1101"_s;
        QVERIFY(m_service.send("GET", u"/__admin/students/1101"_s)
                    .object()
                    .value("student")
                    .toObject()
                    .value("class_id")
                    .toString() != classId);
        // Placeholders in the row stand for ids the seed decides.
        auto resolve = [&](QString text) {
            return text.replace(u"@pupil"_s, pupil).replace(u"@class"_s, classId).replace(u"@stranger"_s, stranger);
        };
        // The payload is sent as a compact JSON string inside the mutation, not as a nested
        // object.
        const QString payloadText = resolve(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
        // A fresh client mutation id per row keeps rows from being taken for repeats of one
        // another. The reply's results are keyed by this id.
        const QString cmid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // A one-entry batch shaped like a local queue row, with PENDING status.
        const QJsonArray push{QJsonObject{{"id", 1},
                                          {"client_mutation_id", cmid},
                                          {"entity_type", entityType},
                                          {"entity_id", resolve(entityId)},
                                          {"action", action},
                                          {"payload", payloadText},
                                          {"created_at", "2026-12-16 08:00:00"},
                                          {"status", "PENDING"}}};
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(push).toJson(QJsonDocument::Compact),
                           {{"Authorization", "Bearer " + token.toUtf8()},
                            {"X-Device-ID", device.toUtf8()},
                            {"Content-Type", "application/json"}});
        // A refused mutation still gets HTTP 200. The refusal is reported per mutation inside
        // mutation_results.
        QCOMPARE(reply.status, 200);
        const QJsonObject result = reply.object().value("mutation_results").toObject().value(cmid).toObject();
        if (message.isEmpty()) {
            QCOMPARE(result.value("status").toString(), u"applied"_s);
            return;
        }
        QCOMPARE(result.value("status").toString(), u"rejected"_s);
        QCOMPARE(result.value("message").toString(), resolve(message));
    }

private:
    // Fetches the service's stored teaching records; the query string narrows them, here to one
    // class.
    QJsonObject pedagogy(const QString& query) const
    {
        return m_service.send("GET", u"/__admin/pedagogy"_s + query).object();
    }

    // Formats the service's seats as pupil@row-seat and sorts them, so the comparison with the
    // local list does not depend on either side's order.
    static QStringList seatsOf(const QJsonObject& held)
    {
        QStringList seats;
        for (const QJsonValue& s : held.value("seating").toArray())
            seats.append(u"%1@%2-%3"_s.arg(s["student_id"].toString())
                             .arg(s["row_num"].toInteger())
                             .arg(s["col_num"].toInteger()));
        seats.sort();
        return seats;
    }

    // Builds the same pupil@row-seat strings from the local seating table, sorted for a direct
    // comparison with seatsOf.
    static QStringList localSeats(SyncHarness& h, const QString& classId)
    {
        QStringList seats = h.texts(u"SELECT student_id || '@' || row_num || '-' || col_num FROM offline_class_seating "
                                    "WHERE class_id = $1"_s,
                                    {classId});
        seats.sort();
        return seats;
    }

    // The one service process shared by every test, started once in initTestCase.
    ServiceProcess m_service;
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_GUILESS_MAIN(PedagogyEndToEndTest)
#include "tst_pedagogy_e2e.moc"
