/*
 * Checks the school-life services against a local database on a fixed clock. The services covered
 * are the event and notice boards read as cards, the record forms that validate input, store a row
 * and queue an offline mutation, the canteen and bus tap registers, and the supply handover. Each
 * test builds its own SyncHarness, seeds rows with SQL, drives the model, then reads the tables
 * and the queued mutation payloads back. A fault injector makes chosen statements fail, to show
 * that a failed local write leaves no row and keeps the user's input. init installs the clock that
 * the default dates rely on, and cleanup removes it.
 */
#include "attendance/AttendanceFixture.h"
#include "support/SyncHarness.h"

#include "host/platform/Clock.h"
#include "schoollife/PupilServices.h"
#include "schoollife/SchoolBoards.h"
#include "schoollife/TapRegister.h"
#include "ui/RecordForm.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Base URL passed to each harness in this file; the checks here read only the local tables and the
// mutation queue.
const QString kOffline = u"http://127.0.0.1:9/api/v1"_s;

// Returns the payload of the mutation with the highest id, parsed as a JSON object. An empty queue
// gives an empty object, so later value() lookups yield undefined values instead of failing.
QJsonObject lastPayload(SyncHarness& h)
{
    const QStringList all = h.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s);
    return all.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(all.last().toUtf8()).object();
}

// Makes each later SQL statement that starts with prefix fail with the given error text until the
// injector is replaced; returning nullopt lets every other statement run. Tests reset it with an
// empty injector right after the call meant to fail, so their later reads of the database still
// work.
void failWhen(SyncHarness& h, const QString& prefix)
{
    h.db().connection()->setFaultInjector([prefix](const QString& sql) -> std::optional<QString> {
        if (sql.startsWith(prefix))
            return u"disque plein"_s;
        return std::nullopt;
    });
}
} // namespace

class SchoolServicesCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts on the same manual clock, so form default dates, today's date in the
    // registers and the notice publication date are predictable.
    void init()
    {
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    // Removes the manual clock so it does not carry into another test.
    void cleanup() { Clock::install(nullptr); }

    // Rows cover the date and place cases of an event card. Detail is empty when both dates are
    // equal and there is no place, and it shows only the place when the dates are equal. A period
    // shows both dates and then the place. An unknown type falls back to the generic badge, and a
    // start date that cannot be parsed gives '?' for month and day while its raw text still
    // appears in the detail.
    void eventCards_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("detail");
        QTest::newRow("equal dates, no place") << u"examen"_s << u"2026-12-16"_s << u"2026-12-16"_s << QString()
                                               << u"DÉC."_s << u"16"_s << u"Examen / Évaluation"_s << QString();
        QTest::newRow("a period and a place")
            << u"vacances"_s << u"2027-02-03"_s << u"2027-02-10"_s << u"Campus"_s << u"FÉVR."_s << u"3"_s
            << u"Vacances / Congés"_s << u"📅 Du 03/02/2027 au 10/02/2027    📍 Campus"_s;
        QTest::newRow("place only") << u"ferie"_s << u"2026-08-07"_s << u"2026-08-07"_s << u"Mairie"_s << u"AOÛT"_s
                                    << u"7"_s << u"Jour Férié"_s << u"📍 Mairie"_s;
        QTest::newRow("unknown type") << u"kermesse"_s << u"2026-05-01"_s << u"2026-05-01"_s << QString() << u"MAI"_s
                                      << u"1"_s << u"Autre Événement"_s << QString();
        QTest::newRow("malformed date") << u"reunion"_s << u"bientôt"_s << u"2026-05-01"_s << QString() << u"?"_s
                                        << u"?"_s << u"Réunion / Conseil"_s << u"📅 Du bientôt au 01/05/2026"_s;
    }
    void eventCards()
    {
        QFETCH(QString, type);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, place);
        SyncHarness h(kOffline, false);
        // An empty place is stored as NULL rather than as an empty string.
        h.exec(u"INSERT INTO school_events (id, title, type, date_start, date_end, description, lieu, is_synced) "
               "VALUES ('e1', 'Titre', $1, $2, $3, NULL, $4, 1)"_s,
               {type, start, end, place.isEmpty() ? QVariant() : QVariant(place)});
        const auto cards = SchoolBoards::events(h.db());
        QCOMPARE(cards.size(), 1);
        QTEST(cards.first().month, "month");
        QTEST(cards.first().day, "day");
        QTEST(cards.first().badge, "badge");
        QTEST(cards.first().detail, "detail");
        // The seed sets is_synced = 1, so the card must not be flagged unsynced.
        QVERIFY(!cards.first().unsynced);
    }

    void eventDialogRecordsTheEvent()
    {
        SyncHarness h(kOffline, false);
        RecordFormModel form(h.db(), h.sync(), SchoolBoards::eventForm());
        // load() fills the defaults: the first type, and the clock's day as both start and end.
        form.load();
        QCOMPARE(form.text(u"type"_s), u"examen"_s);
        QCOMPARE(form.text(u"date_start"_s), u"2026-12-14"_s);
        QCOMPARE(form.text(u"date_end"_s), u"2026-12-14"_s);
        // A title made only of spaces counts as empty, so the required check must trim first.
        form.setValue(u"title"_s, u"   "_s);
        QCOMPARE(form.submit()->text, u"Titre obligatoire."_s);
        form.setValue(u"title"_s, u"  Conseil « 1er » trimestre 😀 "_s);
        // End before start is refused even though the title is now valid; neither refusal writes a
        // row, as the count below checks.
        form.setValue(u"date_end"_s, u"2026-12-13"_s);
        QCOMPARE(form.submit()->text, u"La date de fin doit être après la date de début."_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM school_events"_s).toInt(), 0);

        form.setValue(u"date_end"_s, u"2026-12-18"_s);
        form.setValue(u"type"_s, u"reunion"_s);
        form.setValue(u"lieu"_s, u"Salle A"_s);
        const auto shown = form.submit();
        QCOMPARE(shown->text, u"✅ Événement « Conseil « 1er » trimestre 😀 » ajouté à l'agenda."_s);
        QCOMPARE(shown->clearAfterMs, 5000);
        // The stored title is trimmed but keeps its inner guillemets and emoji; description stays
        // NULL, and is_synced 0 with revision_id 0 mark a local row awaiting sync.
        QCOMPARE(h.texts(u"SELECT title || '|' || type || '|' || date_start || '|' || date_end || '|' || "
                         "lieu || '|' || IFNULL(description, 'null') || '|' || is_synced || '|' || revision_id "
                         "FROM school_events"_s),
                 QStringList{u"Conseil « 1er » trimestre 😀|reunion|2026-12-14|2026-12-18|Salle A|null|0|0"_s});
        // The queued payload mirrors the row: trimmed title, null description.
        const QJsonObject payload = lastPayload(h);
        QCOMPARE(payload.value(u"title"_s).toString(), u"Conseil « 1er » trimestre 😀"_s);
        QVERIFY(payload.value(u"description"_s).isNull());
        QCOMPARE(payload.value(u"lieu"_s).toString(), u"Salle A"_s);
        // Exactly one CREATE_SCHOOL_EVENT mutation is queued, and its entity_id is the new event's
        // id.
        QCOMPARE(h.texts(u"SELECT entity_type || '|' || action || '|' || (entity_id = (SELECT id FROM school_events)) "
                         "FROM offline_mutations"_s),
                 QStringList{u"school_event|CREATE_SCHOOL_EVENT|1"_s});
        // Title, place and description emptied; type and dates stay.
        QCOMPARE(form.text(u"title"_s), QString());
        QCOMPARE(form.text(u"lieu"_s), QString());
        QCOMPARE(form.text(u"type"_s), u"reunion"_s);
        QCOMPARE(form.text(u"date_end"_s), u"2026-12-18"_s);
        // The new local row shows on the board as unsynced.
        QVERIFY(SchoolBoards::events(h.db()).first().unsynced);
    }

    void refusedEventSaysSo()
    {
        SyncHarness h(kOffline, false);
        h.exec(u"INSERT INTO school_events (id, title, type, date_start, date_end, is_synced) VALUES "
               "('e1', 'Refusé', 'examen', '2026-12-16', '2026-12-16', 0), "
               "('e2', 'En attente', 'examen', '2026-12-17', '2026-12-17', 0)"_s);
        h.exec(u"INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, status) "
               "VALUES ('m1', 'school_event', 'e1', 'CREATE_SCHOOL_EVENT', '{}', 'FAILED'), "
               "('m2', 'school_event', 'e2', 'CREATE_SCHOOL_EVENT', '{}', 'PENDING')"_s);
        // A FAILED mutation for e1 marks its card refused, while e2's PENDING mutation leaves it
        // only unsynced.
        const auto cards = SchoolBoards::events(h.db());
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards.at(0).refused);
        QVERIFY(!cards.at(1).refused);
        QVERIFY(cards.at(1).unsynced);
    }

    void noticeBoard()
    {
        SyncHarness h(kOffline, false);
        h.exec(u"INSERT INTO offline_annonces (id, titre, contenu, type, audience, date_publication, is_synced, "
               "created_at) VALUES ('a', 'Ancienne', 'x', 'evenement', 'parents', '2026-12-01', 1, '2026-12-01 08:00:00'), "
               "('b', 'Même jour, avant', 'x', 'urgent', 'tous', '2026-12-10', 1, '2026-12-10 08:00:00'), "
               "('c', 'Même jour, après', 'x', 'bizarre', 'direction', '2026-12-10', 0, '2026-12-10 09:00:00')"_s);
        // Cards come newest first: on the same publication day, the later created_at wins, so 'c'
        // precedes 'b', and 'a' comes last. An unknown type such as 'bizarre' falls back to the
        // general badge; 'urgent' also sets the alarm tone.
        const auto cards = SchoolBoards::notices(h.db());
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0).title, u"Même jour, après"_s);
        QCOMPARE(cards.at(0).badge, u"Information Générale"_s);
        QCOMPARE(cards.at(0).audience, u"Audience : direction"_s);
        QVERIFY(cards.at(0).unsynced);
        QCOMPARE(cards.at(1).badge, u"Urgent / Important"_s);
        QCOMPARE(cards.at(1).tone, RecordForm::Tone::Alarm);
        QCOMPARE(cards.at(2).badge, u"Vie de l'École"_s);
        QCOMPARE(cards.at(2).date, u"📅 01/12/2026"_s);
        QCOMPARE(cards.at(2).audience, u"Audience : parents"_s);

        RecordFormModel form(h.db(), h.sync(), SchoolBoards::noticeForm());
        form.load();
        // The last type choice is the event one.
        QCOMPARE(form.choicesOf(u"type"_s).last().label, u"Événement"_s);
        form.setValue(u"titre"_s, u"Réunion"_s);
        form.setValue(u"contenu"_s, u"  "_s);
        // Content of spaces counts as empty even with a title set.
        QCOMPARE(form.submit()->text, u"Titre et contenu obligatoires."_s);
        // The trailing newline is dropped on save, but the inner newline and markup are kept as
        // typed, as the card content below shows.
        form.setValue(u"contenu"_s, u"Ligne 1\nLigne 2 <b>gras</b>\n"_s);
        form.setValue(u"type"_s, u"evenement"_s);
        form.setValue(u"audience"_s, u"enseignants"_s);
        QCOMPARE(form.submit()->text, u"✅ Annonce « Réunion » publiée."_s);
        const auto after = SchoolBoards::notices(h.db());
        QCOMPARE(after.first().content, u"Ligne 1\nLigne 2 <b>gras</b>"_s);
        QCOMPARE(after.first().audience, u"Audience : enseignants"_s);
        // No date field was set, so publication takes the clock's day, both on the card and in the
        // payload.
        QCOMPARE(after.first().date, u"📅 14/12/2026"_s);
        const QJsonObject payload = lastPayload(h);
        QCOMPARE(payload.value(u"date_publication"_s).toString(), u"2026-12-14"_s);
        QCOMPARE(payload.value(u"type"_s).toString(), u"evenement"_s);
        // After publishing, audience is kept and content is cleared for the next notice.
        QCOMPARE(form.text(u"audience"_s), u"enseignants"_s);
        QCOMPARE(form.text(u"contenu"_s), QString());
    }

    void threeCanteenTapsInOneSecond()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // A pupil of another class ate on that day: the counter counts every class.
        h.exec(u"INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, is_synced) "
               "VALUES ('x1', 'p9', '2026-12-14', 'Riz', 1, 1)"_s);
        TapRegister canteen(TapRegister::Kind::Canteen, h.db(), h.sync());
        canteen.load();
        QCOMPARE(canteen.classId(), u"c 3"_s); // "4e C" comes first by name
        canteen.setClassId(u"c1"_s);
        QCOMPARE(canteen.rowCount(), 3);
        // p9's meal from another class is already counted, so the counter reads 1 before any tap.
        QCOMPARE(canteen.counterText(), u"1 repas servis aujourd'hui"_s);
        // p1's row is found by scanning, because the register's row order is not its id order.
        int koné = -1;
        for (int row = 0; row < canteen.rowCount(); ++row)
            if (canteen.pupil(row).id == u"p1"_s)
                koné = row;
        // Display text is a marker, the name in capitals, a newline and the MAT- code; the white
        // marker means not yet marked.
        QCOMPARE(canteen.index(koné).data().toString(), u"⚪ KONÉ AWA\nMAT-P1"_s);
        // The clock stands still: every row has the same created_at, insertion order decides.
        QCOMPARE(canteen.tap(koné)->message, u"✅ Repas validé pour cet élève."_s);
        // Each tap toggles the pupil and appends a new row and a new mutation instead of updating
        // the old one: three taps give rows 1, 0, 1 and three queued mutations.
        QCOMPARE(canteen.tap(koné)->message, u"⚪ Pointage repas annulé."_s);
        QCOMPARE(canteen.tap(koné)->message, u"✅ Repas validé pour cet élève."_s);
        QCOMPARE(h.texts(u"SELECT a_mange FROM offline_cantine_pointages WHERE student_id = 'p1' ORDER BY rowid"_s),
                 (QStringList{u"1"_s, u"0"_s, u"1"_s}));
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE action = 'RECORD_CANTINE_POINTAGE'"_s).toInt(), 3);
        QCOMPARE(lastPayload(h).value(u"a_mange"_s), QJsonValue(true));
        // The payload menu comes from the register itself, not from the 'Riz' of the seeded row.
        QCOMPARE(lastPayload(h).value(u"menu"_s).toString(), u"Riz au gras + Poulet braisé + Fruit"_s);

        // A fresh register rebuilt from the table sees p1 marked because the latest of its three
        // rows says eaten; the counter is now 2 (p9 plus p1).
        TapRegister reopened(TapRegister::Kind::Canteen, h.db(), h.sync());
        reopened.load();
        QVERIFY(reopened.isMarked(u"p1"_s));
        QCOMPARE(reopened.counterText(), u"2 repas servis aujourd'hui"_s);
        // Changing the date reloads the marks for that day only; no rows exist there, so nothing
        // is marked.
        reopened.setDate(u"2026-12-15"_s);
        QVERIFY(!reopened.isMarked(u"p1"_s));
        QCOMPARE(reopened.counterText(), u"0 repas servis aujourd'hui"_s);
    }

    // A school's busy day: more marks than the table first holds, some pupils flipped later in the day.
    // The latest row of each pupil decides, as SQL's own reading of the rows says.
    void canteenDayOfManyMarks()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // Adds 40000 pupils to class c2, with ids m1 to m40000.
        execOrFail(h.db(), "INSERT INTO students (id, first_name, last_name, class_id) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                           "SELECT 'm' || i, 'Élève', 'Nom' || i, 'c2' FROM n");
        // One row per pupil, eaten unless i is a multiple of 3.
        execOrFail(h.db(), "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, is_synced) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                           "SELECT 'r' || i, 'm' || i, '2026-12-14', 'Riz', i % 3 != 0, 1 FROM n");
        // Then 3000 later rows for m13, m26 … m39000, eaten when i is odd; inserted later, they
        // get higher rowids and override the first row.
        execOrFail(h.db(), "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, is_synced) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "SELECT 's' || i, 'm' || (i * 13), '2026-12-14', 'Riz', i % 2, 1 FROM n");
        // The expected count applies the same rule in SQL: keep each pupil's highest-rowid row for
        // the day and count those eaten.
        const int expected =
            h.scalar(u"SELECT COUNT(*) FROM (SELECT a_mange, ROW_NUMBER() OVER (PARTITION BY student_id "
                     "ORDER BY rowid DESC) AS latest FROM offline_cantine_pointages WHERE date_repas = '2026-12-14') "
                     "WHERE latest = 1 AND a_mange = 1"_s)
                .toInt();
        QVERIFY(expected > 32768 / 2);
        TapRegister canteen(TapRegister::Kind::Canteen, h.db(), h.sync());
        canteen.load();
        // The register must reach exactly the count of the SQL reading.
        QCOMPARE(canteen.markedCount(), expected);
        QVERIFY(canteen.isMarked(u"m1"_s));
        // m3: 3 is a multiple of 3 and not of 13, so its only row says not eaten.
        QVERIFY(!canteen.isMarked(u"m3"_s));
        QVERIFY(!canteen.isMarked(u"m26"_s));  // 13 × 2: eaten, then not
        QVERIFY(canteen.isMarked(u"m39"_s));   // 13 × 3: not, then eaten
        // m40000 leaves 1 modulo 3 and lies above 13 × 3000, so its single row says eaten.
        QVERIFY(canteen.isMarked(u"m40000"_s));
        // No pupil has this id.
        QVERIFY(!canteen.isMarked(u"m40001"_s));
        // Switching to an empty day and back must give the same count again.
        canteen.setDate(u"2026-12-15"_s);
        QCOMPARE(canteen.markedCount(), 0);
        canteen.setDate(u"2026-12-14"_s);
        QCOMPARE(canteen.markedCount(), expected);
    }

    void busTripsSearchAndLines()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        TapRegister bus(TapRegister::Kind::Bus, h.db(), h.sync());
        bus.load();
        QCOMPARE(bus.rowCount(), 4);
        // Search ignores case on accented names: 'koné' finds one pupil.
        bus.setSearch(u"koné"_s);
        QCOMPARE(bus.rowCount(), 1);
        bus.setLine(u"Ligne 4 — Riviera / Bingerville"_s);
        // The stop is queued exactly as typed, surrounding spaces included, as the payload shows.
        bus.setStop(u"  Carrefour  "_s);
        // Row 0 of the filtered list is the pupil found by the search.
        QCOMPARE(bus.tap(0)->message, u"✅ Montée à bord enregistrée."_s);
        bus.setSearch(u"BAMBA"_s);
        QCOMPARE(bus.rowCount(), 2);
        QCOMPARE(bus.counterText(), u"1 élèves montés à bord"_s); // whatever the search
        const QJsonObject payload = lastPayload(h);
        QCOMPARE(payload.value(u"arret"_s).toString(), u"  Carrefour  "_s);
        // The trip defaults to the morning and presence to true.
        QCOMPARE(payload.value(u"type_trajet"_s).toString(), u"matin"_s);
        QCOMPARE(payload.value(u"est_present"_s), QJsonValue(true));
        // Another line does not hide the morning mark: line and stop select no rows.
        bus.setLine(u"Ligne 1 — Plateau / Cocody"_s);
        QVERIFY(bus.isMarked(u"p1"_s));
        // Marks are kept per trip: the evening trip has none, and switching back brings the
        // morning mark back.
        bus.setTrip(u"soir"_s);
        QVERIFY(!bus.isMarked(u"p1"_s));
        QCOMPARE(bus.counterText(), u"0 élèves montés à bord"_s);
        bus.setTrip(u"matin"_s);
        QVERIFY(bus.isMarked(u"p1"_s));
    }

    // The search folds case the same for ASCII and accented names, on the last or the first name; a
    // tile's texts come back whole from the register's shared buffers.
    void busSearchFoldsCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("accented, upper case") << u"ÉLOÏ"_s << QStringList{u"N'GUESSAN ÉLOÏSE"_s};
        QTest::newRow("accented, lower case") << u"éloïse"_s << QStringList{u"N'GUESSAN ÉLOÏSE"_s};
        QTest::newRow("last name with an apostrophe") << u"n'gu"_s << QStringList{u"N'GUESSAN ÉLOÏSE"_s};
        QTest::newRow("first name, ASCII") << u"YAO"_s << QStringList{u"BAMBA YAO"_s};
        QTest::newRow("inside a name") << u"amb"_s << QStringList{u"BAMBA AYA"_s, u"BAMBA YAO"_s};
        QTest::newRow("after an accented name") << u"zadi"_s << QStringList{u"ZADI ÇA"_s};
        // Spaces around the typed text are ignored.
        QTest::newRow("spaces around") << u"  ça "_s << QStringList{u"ZADI ÇA"_s};
        // The name is shown upper-cased with ß as SS, yet the typed ß still matches the stored
        // 'Groß'.
        QTest::newRow("sharp s") << u"GROß"_s << QStringList{u"GROSS ŞÜKRÜ"_s};
        QTest::newRow("beyond Latin-1") << u"şük"_s << QStringList{u"GROSS ŞÜKRÜ"_s};
        QTest::newRow("after a name beyond Latin-1") << u"kon"_s << QStringList{u"KONÉ AWA"_s};
        QTest::newRow("nobody") << u"xyz"_s << QStringList{};
    }
    void busSearchFoldsCase()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        execOrFail(h.db(), "INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('p20', 'Éloïse', 'N''Guessan', 'c1'), ('p21', 'Ça', 'Zadi', 'c2'), "
                           "('p22', 'Şükrü', 'Groß', 'c2')");
        TapRegister bus(TapRegister::Kind::Bus, h.db(), h.sync());
        bus.load();
        // The seeded pupils plus the three inserted here make seven rows.
        QCOMPARE(bus.rowCount(), 7);
        bus.setSearch(typed);
        QStringList shown;
        for (int row = 0; row < bus.rowCount(); ++row)
            shown << bus.data(bus.index(row), TapRegister::NameRole).toString();
        QCOMPARE(shown, names);
        if (!names.isEmpty()) {
            const TapRegister::Pupil first = bus.pupil(0);
            QCOMPARE(first.name(), names.first());
            QCOMPARE(bus.data(bus.index(0), TapRegister::IdRole).toString(), first.id);
            // CodeRole is 'MAT-' followed by the upper-cased id.
            QCOMPARE(bus.data(bus.index(0), TapRegister::CodeRole).toString(), u"MAT-"_s + first.id.toUpper());
        }
        // Clearing the search shows every pupil again.
        bus.setSearch(QString());
        QCOMPARE(bus.rowCount(), 7);
    }

    void supplyHandover()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        h.exec(u"INSERT INTO school_supplies (id, class_id, libelle, quantite_recommandee, est_obligatoire) VALUES "
               "('f1', 'c1', 'Règle 30 cm', 1, 1), ('f2', 'c2', 'Compas', 1, 0)"_s);
        SupplyHandover supplies(h.db(), h.sync());
        supplies.load();
        // Like the registers, load() selects the first class by name.
        QCOMPARE(supplies.classId(), u"c 3"_s);
        QVERIFY(!supplies.submitEnabled()); // a pupil, no supply
        // Submitting while disabled returns the selection prompt and writes nothing.
        QCOMPARE(supplies.submit().text, u"Veuillez sélectionner un élève et un article de fourniture."_s);
        supplies.setClassId(u"c2"_s);
        QVERIFY(!supplies.submitEnabled()); // a supply, no pupil
        supplies.setClassId(u"c1"_s);
        // Class c1 has both a pupil and a supply, which enables submit.
        QVERIFY(supplies.submitEnabled());
        // est_obligatoire = 1 gives the 'Obligatoire' badge.
        QCOMPARE(supplies.supplies().first().badge, u"Obligatoire"_s);
        QCOMPARE(supplies.supplies().first().quantity, u"Qté recommandée : 1"_s);
        supplies.setRemark(u"  Abîmée « un peu »  "_s);
        failWhen(h, u"INSERT INTO offline_mutations"_s);
        // Only the mutation insert fails, yet no distribution row is left behind either, and the
        // message carries the database error text.
        QCOMPARE(supplies.submit().text, u"Échec de l'enregistrement local : disque plein"_s);
        h.db().connection()->setFaultInjector({});
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_supply_distributions"_s).toInt(), 0);
        // The remark survives a failed submit, so a retry needs no retyping.
        QCOMPARE(supplies.remark(), u"  Abîmée « un peu »  "_s);
        // The retry succeeds and then clears the remark; the queued remark is trimmed, the pupil
        // is the first by last name and the supply is c1's only one.
        QCOMPARE(supplies.submit().text, u"✅ Remise de matériel enregistrée pour cet élève."_s);
        QCOMPARE(supplies.remark(), QString());
        const QJsonObject payload = lastPayload(h);
        QCOMPARE(payload.value(u"remarque"_s).toString(), u"Abîmée « un peu »"_s);
        QCOMPARE(payload.value(u"est_complet"_s), QJsonValue(true));
        QCOMPARE(payload.value(u"student_id"_s).toString(), u"p3"_s); // Bamba Aya, first by last name
        QCOMPARE(payload.value(u"supply_id"_s).toString(), u"f1"_s);
    }

    void failedTapPutsTheTileBack()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        TapRegister canteen(TapRegister::Kind::Canteen, h.db(), h.sync());
        canteen.load();
        canteen.setClassId(u"c1"_s);
        failWhen(h, u"INSERT INTO offline_mutations"_s);
        // The tap fails at the mutation insert.
        const auto outcome = canteen.tap(0);
        h.db().connection()->setFaultInjector({});
        QVERIFY(!outcome->saved);
        QVERIFY(outcome->message.startsWith(u"Échec de l'enregistrement local : "_s));
        // The tile shows unmarked again and no meal row stays, so the table and the counter agree.
        QVERIFY(!canteen.index(0).data(TapRegister::MarkedRole).toBool());
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_cantine_pointages"_s).toInt(), 0);
        QCOMPARE(canteen.counterText(), u"0 repas servis aujourd'hui"_s);
    }
};

QTEST_GUILESS_MAIN(SchoolServicesCoreTest)
#include "tst_school_services_core.moc"
