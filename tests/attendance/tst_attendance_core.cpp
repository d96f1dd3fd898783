/*
 * Unit tests for the roll call on a local store, with a manual clock set to Monday 2026-12-14 at
 * 09:30 UTC. They cover how a mark becomes an attendance row plus an outbox entry, and how the
 * period's text becomes a number (or not) in the payload. They also check the teacher's period
 * list and weekday classes from the timetable, and the fallbacks for unknown classes and periods.
 * Other tests cover rollback when the outbox write fails, and how route query values are read and
 * encoded. Each test builds its own SyncHarness and seeds the fixture school first.
 */
#include "AttendanceFixture.h"
#include "support/SyncHarness.h"

#include "attendance/RollCall.h"
#include "attendance/RollCallSheetModel.h"
#include "host/platform/Clock.h"
#include "ui/RouteQuery.h"
#include "workspace/Roles.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// kMonday matches the manual clock's date, so any "today" fallback reads as this Monday. kSunday
// is the day before.
const QString kMonday = u"2026-12-14"_s;
const QString kSunday = u"2026-12-13"_s;
const QString kOffline = u"http://127.0.0.1:9/api/v1"_s;

// Payloads are read in outbox id order. An index past the end gives an empty string, which parses
// to an empty object.
QJsonObject payloadOf(SyncHarness& h, int index)
{
    const QStringList payloads = h.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s);
    return QJsonDocument::fromJson(payloads.value(index).toUtf8()).object();
}
} // namespace

class AttendanceCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fixed clock keeps the "today" fallbacks and the weekday lookups the same on every run.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    // Each row pairs the period text given to the sheet with the creneau_id expected in the
    // payload. Leading digits are read, so "12b" gives 12 and "007" gives 7. Zero, negative
    // values, letters and a 21-digit value give no field at all.
    void periodIdentifierInPayload_data()
    {
        QTest::addColumn<QString>("creneau");
        QTest::addColumn<QJsonValue>("sent"); // undefined: no creneau_id field
        QTest::newRow("\"12\" sends the number 12") << u"12"_s << QJsonValue(12);
        QTest::newRow("leading digits are read") << u"12b"_s << QJsonValue(12);
        QTest::newRow("leading zeros") << u"007"_s << QJsonValue(7);
        QTest::newRow("letters send nothing") << u"creneau-matin"_s << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("zero sends nothing") << u"0"_s << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("negative sends nothing") << u"-4"_s << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("too large for an exact number")
            << u"123456789012345678901"_s << QJsonValue(QJsonValue::Undefined);
    }
    void periodIdentifierInPayload()
    {
        QFETCH(QString, creneau);
        QFETCH(QJsonValue, sent);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // One mark on pupil p1 leaves exactly one outbox entry, which payloadOf reads at index 0.
        RollCallSheetModel sheet(h.db(), h.sync(), u"c1"_s, kMonday, creneau);
        QVERIFY(sheet.load());
        QVERIFY(sheet.mark(u"p1"_s, u"present"_s));

        const QJsonObject payload = payloadOf(h, 0);
        QCOMPARE(payload.value("creneau_id"), sent);
        // When a number is sent it is a JSON number, and the text field is left out.
        if (sent.isDouble()) {
            QVERIFY(payload.value("creneau_id").isDouble());
            QVERIFY(!payload.contains("creneau"));
        } else {
            // Without a number the period's text goes along, so the service keeps it apart from the day.
            QCOMPARE(payload.value("creneau").toString(), creneau);
        }
        QCOMPARE(payload.value("date").toString(), kMonday);
        QCOMPARE(payload.value("classe_id").toString(), u"c1"_s);
        QCOMPARE(payload.value("statut").toString(), u"present"_s);
        // The local row keeps the period's text identifier whatever is sent.
        QCOMPARE(h.texts(u"SELECT creneau_id FROM attendances"_s), QStringList{creneau});
    }

    // Two marks on the same pupil, day and sheet update one row. The row keeps the random UUID
    // from the first mark. Each mark still adds its own PENDING outbox entry, with absent then
    // retard in the payloads.
    void absentThenLateLeavesOneRowAndTwoEntries()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RollCallSheetModel sheet(h.db(), h.sync(), u"c1"_s, kMonday, std::nullopt);
        QVERIFY(sheet.load());
        QSignalSpy shown(&sheet, &RollCallSheetModel::markChanged);

        QVERIFY(sheet.mark(u"p1"_s, u"absent"_s));
        const QStringList firstId = h.texts(u"SELECT id FROM attendances"_s);
        QCOMPARE(firstId.size(), 1);
        QCOMPARE(QUuid::fromString(firstId.first()).version(), QUuid::Random);
        QVERIFY(sheet.mark(u"p1"_s, u"retard"_s));

        QCOMPARE(shown.count(), 2);
        QCOMPARE(sheet.statusOf(u"p1"_s), u"retard"_s);
        // After the late mark, the sheet's counts hold a single 1, in the third slot.
        QCOMPARE(sheet.counts(), (QList<int>{0, 0, 1, 0}));
        // A daily sheet (no period) stores "journee" as the row's creneau_id.
        QCOMPARE(h.texts(u"SELECT id || '|' || creneau_id || '|' || status || '|' || is_synced || '|' || class_id "
                         "FROM attendances"_s),
                 QStringList{firstId.first() + u"|journee|retard|0|c1"_s});
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || entity_id || '|' || action || '|' || status "
                         "FROM offline_mutations ORDER BY id"_s),
                 (QStringList{u"attendance|p1|MARK_ATTENDANCE|PENDING"_s, u"attendance|p1|MARK_ATTENDANCE|PENDING"_s}));
        QCOMPARE(payloadOf(h, 0).value("statut").toString(), u"absent"_s);
        QCOMPARE(payloadOf(h, 1).value("statut").toString(), u"retard"_s);
        QVERIFY2(!payloadOf(h, 1).contains("creneau_id"), "the daily payload has no period field");

        // Reopening the sheet reads the mark back from the table.
        RollCallSheetModel reopened(h.db(), h.sync(), u"c1"_s, kMonday, std::nullopt);
        QVERIFY(reopened.load());
        QCOMPARE(reopened.statusOf(u"p1"_s), u"retard"_s);
    }

    // The same pupil marked on the daily sheet and on periods 12 and 13 gives three rows, because
    // the period is part of what tells rows apart. Text ordering puts "12", "13", "journee".
    void dailyAndTwoPeriodsMakeThreeRows()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        for (const std::optional<QString>& period :
             {std::optional<QString>(), std::optional(u"12"_s), std::optional(u"13"_s)}) {
            RollCallSheetModel sheet(h.db(), h.sync(), u"c1"_s, kMonday, period);
            QVERIFY(sheet.load());
            QVERIFY(sheet.mark(u"p2"_s, u"present"_s));
        }
        QCOMPARE(h.texts(u"SELECT creneau_id FROM attendances WHERE student_id = 'p2' ORDER BY creneau_id"_s),
                 (QStringList{u"12"_s, u"13"_s, u"journee"_s}));
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 3);
    }

    // The stored statuses are upper-case. The sheet lower-cases them for display. The period
    // summary only counts an exact "present", so it reports absent 0 and present 1 while still
    // marking period 12 as done.
    void upperCaseStatusShowsOnSheetButNotInPeriodCounts()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        h.exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) VALUES "
               "('a1', 'p1', 'c1', '12', '2026-12-14', 'ABSENT', 1), "
               "('a2', 'p2', 'c1', '12', '2026-12-14', 'present', 1), "
               "('a3', 'p3', 'c1', '12', '2026-12-14', 'JUSTIFIED', 1)");
        RollCallSheetModel sheet(h.db(), h.sync(), u"c1"_s, kMonday, u"12"_s);
        QVERIFY(sheet.load());
        QCOMPARE(sheet.statusOf(u"p1"_s), u"absent"_s);
        QCOMPARE(sheet.statusOf(u"p3"_s), u"justified"_s);
        QCOMPARE(sheet.counts(), (QList<int>{1, 1, 0, 0}));

        auto periods = RollCall::teacherPeriods(h.db(), u"c1"_s, u"41"_s, frenchWeekday(kMonday), kMonday);
        QVERIFY(periods);
        const auto period12 = std::ranges::find(*periods, u"12"_s, &RollCall::PeriodEntry::id);
        QVERIFY(period12 != periods->end());
        QVERIFY(period12->done);
        QCOMPARE(period12->absent, 0);
        QCOMPARE(period12->present, 1);
    }

    // Seeded lessons for teacher 41 on lundi: s1 on period 12 (ordre 2), s2 on period 13 (ordre
    // 1), s3 on period 99 with no period row, and s4 with no period. s5 belongs to another teacher
    // on mardi and is left out. Period 99's label falls back to its lesson times.
    void teacherPeriodsInPeriodOrderWithFallbackLabel()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        auto periods = RollCall::teacherPeriods(h.db(), u"c1"_s, u"41"_s, u"lundi"_s, kMonday);
        QVERIFY(periods);
        QStringList seen;
        for (const RollCall::PeriodEntry& p : *periods)
            seen.append(p.id + u'|' + p.label + u'|' + p.subject + u'|' + (p.done ? u"Fait"_s : u"À faire"_s));
        // The lesson without a period is skipped; the one whose period row is missing sorts first (no ordre).
        QCOMPARE(seen,
                 (QStringList{u"99|11:00–12:00|SVT|À faire"_s, u"13|M1|Français|À faire"_s, u"12|M2|Maths|À faire"_s}));
    }

    // All seeded lessons fall on lundi, so the Sunday date finds no class.
    void teacherClassesFollowTheWeekday_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QStringList>("classes");
        QTest::newRow("Monday: the class of the Monday lessons") << kMonday << QStringList{u"c1"_s};
        QTest::newRow("Sunday without a dimanche lesson: none") << kSunday << QStringList{};
    }
    void teacherClassesFollowTheWeekday()
    {
        QFETCH(QString, date);
        QFETCH(QStringList, classes);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        auto found = RollCall::teacherClassesOn(h.db(), u"41"_s, frenchWeekday(date));
        QVERIFY(found);
        QStringList ids;
        for (const Choice& c : *found)
            ids.append(c.value);
        QCOMPARE(ids, classes);
    }

    // The class "gone" and the period "404" are in no table. The names fall back to "Classe" and
    // "Créneau", the pupil list is empty, and a mark is still stored with those ids.
    void unknownClassAndPeriodUseFallbackNames()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RollCallSheetModel sheet(h.db(), h.sync(), u"gone"_s, kMonday, u"404"_s);
        QVERIFY(sheet.load());
        QCOMPARE(sheet.className(), u"Classe"_s);
        QCOMPARE(sheet.periodLabel(), u"Créneau"_s);
        QVERIFY(sheet.pupils().isEmpty());
        // The sheet still records.
        QVERIFY(sheet.mark(u"p1"_s, u"absent"_s));
        QCOMPARE(h.texts(u"SELECT class_id || '|' || creneau_id FROM attendances"_s), QStringList{u"gone|404"_s});
    }

    // A mark that was not written does not look saved: the stored state is shown again and the view is told.
    void failedWriteShowsTheStoredMarkAgainAndWritesNothing()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        LogCapture log;
        RollCallSheetModel sheet(h.db(), h.sync(), u"c1"_s, kMonday, std::nullopt);
        QVERIFY(sheet.load());
        // The outbox insert fails after the attendance upsert: the transaction takes both back.
        h.db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.contains(u"INSERT INTO offline_mutations"_s))
                return u"disque plein"_s;
            return std::nullopt;
        });
        QSignalSpy failed(&sheet, &RollCallSheetModel::markFailed);
        QVERIFY(!sheet.mark(u"p1"_s, u"absent"_s));
        h.db().connection()->setFaultInjector({});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), u"p1"_s);
        // The empty status shows the sheet went back to the stored state (no mark), not to the
        // value it tried to save.
        QCOMPARE(sheet.statusOf(u"p1"_s), QString());
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM attendances"_s).toInt(), 0);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        QVERIFY(std::ranges::any_of(log.lines(), [](const QString& l) {
            return l.startsWith(u"Erreur sauvegarde appel: "_s) && l.contains(u"disque plein"_s);
        }));
    }

    // Percent-encoding is decoded, so "c%203" reads as "c 3". A date that is missing, written in
    // another format, impossible (30 February) or followed by extra text falls back to today,
    // which is kMonday under the manual clock.
    void routeQueryReading_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("classe");
        QTest::addColumn<QString>("date");
        QTest::newRow("values decoded") << u"classe=c%203&date=2026-12-01"_s << u"c 3"_s << u"2026-12-01"_s;
        QTest::newRow("missing date: today") << u"classe=c1"_s << u"c1"_s << kMonday;
        QTest::newRow("malformed date: today") << u"classe=c1&date=14/12/2026"_s << u"c1"_s << kMonday;
        QTest::newRow("impossible date: today") << u"classe=c1&date=2026-02-30"_s << u"c1"_s << kMonday;
        QTest::newRow("trailing text: today") << u"classe=c1&date=2026-12-01x"_s << u"c1"_s << kMonday;
    }
    void routeQueryReading()
    {
        QFETCH(QString, query);
        QFETCH(QString, classe);
        QFETCH(QString, date);
        const QUrlQuery q(query);
        QCOMPARE(RouteQuery::text(q, u"classe"_s), classe);
        QCOMPARE(RouteQuery::isoDateOrToday(q, u"date"_s), date);
    }

    // The space becomes %20 and the ampersand %26, so a value holding "&" cannot split into a
    // second parameter.
    void linksEncodeTheirValues()
    {
        QCOMPARE(RouteQuery::link(u"/appel/feuille"_s, {{u"classe"_s, u"c 3&x"_s}, {u"date"_s, kMonday}}),
                 u"/appel/feuille?classe=c%203%26x&date=2026-12-14"_s);
    }
};

QTEST_GUILESS_MAIN(AttendanceCoreTest)
#include "tst_attendance_core.moc"
