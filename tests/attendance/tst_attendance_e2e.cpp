/*
 * End-to-end tests that drive the roll call against a real service process, started once for the
 * whole class and shared by both tests. Each test signs a workstation in with a device id and
 * token, then pulls once to fill the local students. It then marks pupils through
 * RollCallSheetModel and checks what the service received and what later pulls leave in the local
 * attendances table. The first test covers marks queued offline, sent once when connectivity
 * returns, then overwritten by another workstation's push. The second shows that a non-numeric
 * period and the daily mark are stored apart on the service.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "attendance/RollCall.h"
#include "attendance/RollCallSheetModel.h"
#include "host/platform/Clock.h"
#include "sync/Connectivity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

class AttendanceEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The service's output is the failure message, so a start-up error is visible in the test log.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void offlineMarksReachTheServiceOnceAndSurviveAPull()
    {
        // Signing in needs the token issued for this harness's own device id, and the first sync
        // must succeed before any class exists locally.
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const QString token = m_service.login(u"educateur@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.signIn(token, uR"({"id":14,"role":"educateur"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        // A class with at least two pupils is chosen, so that pupil and other are two different
        // students.
        const QString classId = h.scalar(u"SELECT class_id FROM students WHERE class_id IS NOT NULL "
                                         "GROUP BY class_id HAVING COUNT(*) >= 2 ORDER BY class_id LIMIT 1"_s)
                                    .toString();
        QVERIFY(!classId.isEmpty());
        const QStringList pupils =
            h.texts(u"SELECT id FROM students WHERE class_id = $1 ORDER BY last_name, first_name "
                    "LIMIT 2"_s,
                    {classId});
        const QString pupil = pupils.value(0);
        const QString other = pupils.value(1);
        // No manual clock is installed here, so the marks use the real current UTC date.
        const QString today = Clock::todayUtc();

        // The network goes away; the roll call goes on.
        Connectivity connectivity(h.sync(), &h.network());
        h.network().setOnline(false);
        connectivity.start();
        RollCallSheetModel sheet(h.db(), h.sync(), classId, today, std::nullopt);
        QVERIFY(sheet.load());
        QVERIFY(sheet.mark(pupil, u"absent"_s));
        QVERIFY(sheet.mark(pupil, u"retard"_s));
        QCOMPARE(h.texts(u"SELECT status FROM offline_mutations"_s), (QStringList{u"PENDING"_s, u"PENDING"_s}));
        QCOMPARE(receivedMarks(device).size(), 0);

        // Back online: one sync carries both entries.
        h.network().setOnline(true);
        // Going online lets connectivity start a sync by itself. The test waits up to 20 s for
        // both entries to be SYNCED, then for the sync to finish, so that the next syncOnce does
        // not overlap it.
        QTRY_COMPARE_WITH_TIMEOUT(h.texts(u"SELECT status FROM offline_mutations"_s),
                                  (QStringList{u"SYNCED"_s, u"SYNCED"_s}), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.sync().isSyncing(), 20000);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        const QJsonArray received = receivedMarks(device);
        // After a second sync the service still holds exactly two marks from this device, so
        // acknowledged entries are not sent again.
        QCOMPARE(received.size(), 2); // each entry once, even after another sync
        QCOMPARE(QJsonDocument::fromJson(received.at(1).toObject().value("payload").toString().toUtf8())
                     .object()
                     .value("statut")
                     .toString(),
                 u"retard"_s);

        // Another workstation marks the same pupil, day and period "present" and another pupil "absent".
        const QString otherDevice = u"poste-vie-scolaire-2"_s;
        const QString otherToken = m_service.login(u"secretaire@demo.korvane.ci"_s, otherDevice);
        QVERIFY(!otherToken.isEmpty());
        // The second workstation pushes straight over HTTP, with its own token and X-Device-ID.
        // The entries are built with the same payload builder the app uses.
        const QJsonArray push{mark(pupil, classId, today, u"present"_s), mark(other, classId, today, u"absent"_s)};
        const ServiceReply pushed =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(push).toJson(QJsonDocument::Compact),
                           {{"Authorization", "Bearer " + otherToken.toUtf8()},
                            {"X-Device-ID", otherDevice.toUtf8()},
                            {"Content-Type", "application/json"}});
        QCOMPARE(pushed.status, 200);

        // The local mark followed its acknowledged entry: it is synced...
        QCOMPARE(h.texts(u"SELECT status || '|' || is_synced FROM attendances WHERE student_id = $1 AND date = $2 "
                         "AND creneau_id = 'journee'"_s,
                         {pupil, today}),
                 QStringList{u"retard|1"_s});
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // ...so the service's later correction replaces it; the mark only the service knew arrives as confirmed.
        QCOMPARE(h.texts(u"SELECT status || '|' || is_synced FROM attendances WHERE student_id = $1 AND date = $2 "
                         "AND creneau_id = 'journee'"_s,
                         {pupil, today}),
                 QStringList{u"present|1"_s});
        QCOMPARE(h.texts(u"SELECT status || '|' || is_synced FROM attendances WHERE student_id = $1 AND date = $2 "
                         "AND creneau_id = 'journee'"_s,
                         {other, today}),
                 QStringList{u"absent|1"_s});
    }

    // A daily mark and a mark on the non-numeric period "creneau-matin" for the same pupil and
    // date must stay as two separate records on both sides.
    void aPeriodWithoutNumberKeepsTheWholeDayMark()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const QString token = m_service.login(u"educateur@demo.korvane.ci"_s, device);
        QVERIFY(!token.isEmpty());
        h.signIn(token, uR"({"id":14,"role":"educateur"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // The highest class id and its lowest pupil id are picked, and the fixed date 2026-11-30
        // keeps these marks apart from those of the first test.
        const QString classId =
            h.scalar(u"SELECT class_id FROM students WHERE class_id IS NOT NULL ORDER BY class_id DESC LIMIT 1"_s)
                .toString();
        const QString pupil =
            h.scalar(u"SELECT id FROM students WHERE class_id = $1 ORDER BY id LIMIT 1"_s, {classId}).toString();
        QVERIFY(!pupil.isEmpty());
        const QString date = u"2026-11-30"_s;

        RollCallSheetModel day(h.db(), h.sync(), classId, date, std::nullopt);
        QVERIFY(day.load());
        QVERIFY(day.mark(pupil, u"absent"_s));
        RollCallSheetModel period(h.db(), h.sync(), classId, date, u"creneau-matin"_s);
        QVERIFY(period.load());
        QVERIFY(period.mark(pupil, u"present"_s));
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        // The service holds both marks, each under its own period...
        const QJsonArray held =
            m_service.send("GET", u"/__admin/attendances?student_id="_s + pupil).object().value("attendances").toArray();
        QStringList marks;
        // Only rows for this date are kept, so marks from other tests on the shared service do not
        // get in.
        for (const QJsonValue& row : held) {
            if (row.toObject().value("date").toString() == date)
                marks << row.toObject().value("creneau_id").toString() + u'|' + row.toObject().value("statut").toString();
        }
        marks.sort();
        QCOMPARE(marks, (QStringList{u"creneau-matin|present"_s, u"journee|absent"_s}));
        // ...and the next pull leaves both local rows as they were.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.texts(u"SELECT creneau_id || '|' || status || '|' || is_synced FROM attendances "
                         "WHERE student_id = $1 AND date = $2 ORDER BY creneau_id"_s,
                         {pupil, date}),
                 (QStringList{u"creneau-matin|present|1"_s, u"journee|absent|1"_s}));
    }

private:
    // The admin endpoint lists every mutation received from a device. Only MARK_ATTENDANCE entries
    // are kept, in the order the service returns them.
    QJsonArray receivedMarks(const QString& device) const
    {
        const ServiceReply reply = m_service.send("GET", u"/__admin/mutations?device_id="_s + device);
        QJsonArray marks;
        for (const QJsonValue& m : reply.object().value("mutations").toArray()) {
            if (m.toObject().value("action").toString() == u"MARK_ATTENDANCE"_s)
                marks.append(m);
        }
        return marks;
    }

    // Builds one push entry shaped like a local outbox row. The static counter gives increasing
    // ids across calls, and each entry gets a fresh client_mutation_id. The payload is a daily
    // mark stored as a compact JSON string.
    static QJsonObject mark(const QString& pupil, const QString& classId, const QString& date, const QString& status)
    {
        static int sequence = 0;
        const QJsonObject payload = RollCall::markPayload(date, classId, status, std::nullopt);
        return QJsonObject{{"id", ++sequence},
                           {"client_mutation_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {"entity_type", "attendance"},
                           {"entity_id", pupil},
                           {"action", "MARK_ATTENDANCE"},
                           {"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                           {"created_at", "2026-12-14 08:00:00"},
                           {"status", "PENDING"}};
    }

    // One service process serves both tests, so data one test pushed is still there for the other.
    ServiceProcess m_service;
};

// The test runs without a GUI application, since no widgets are created.
QTEST_GUILESS_MAIN(AttendanceEndToEndTest)
#include "tst_attendance_e2e.moc"
