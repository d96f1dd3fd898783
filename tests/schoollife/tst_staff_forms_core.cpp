/*
 * Exercises the three staff record forms (replacements, delegations, library loans) through
 * RecordFormModel, without widgets. Each test takes the form's spec from StaffForms::all by route,
 * loads it against seeded employees and pupils, sets a few fields and then submits. It checks the
 * returned message, the local table row and the offline_mutations entry that sync will later send;
 * none of these tests calls sync, so only local writes are checked. Other tests cover
 * clock-derived defaults, refusals that write nothing, a failing local insert raised by the
 * connection's fault injector, delegation state relative to today, the StaffDirectory's search and
 * role filter, and LibraryLoans::markReturned.
 */
#include "attendance/AttendanceFixture.h"
#include "support/SyncHarness.h"

#include "host/platform/Clock.h"
#include "schoollife/StaffDirectory.h"
#include "schoollife/StaffForms.h"
#include "ui/RecordForm.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// "true", "false", or the error's message.
QString returned(const DbResult<bool>& result)
{
    // Turns a DbResult<bool> into one comparable string: "true", "false", or the error's message
    // when the call failed.
    return result ? (*result ? u"true"_s : u"false"_s) : result.error().message;
}
} // namespace

namespace {
// Every SyncHarness in this file is built on this base URL with false as its second argument.
const QString kOffline = u"http://127.0.0.1:9/api/v1"_s;

// Searches linearly by route and aborts the run with qFatal for an unknown route, so a missing
// form never yields an empty spec.
RecordForm::Spec specFor(const QString& route)
{
    for (const RecordForm::Spec& spec : StaffForms::all()) {
        if (spec.route == route)
            return spec;
    }
    qFatal("no form for %s", qPrintable(route));
}

// Replaces all employees with three: e1 with the role comptable, e2 enseignant, and e3 with an
// empty role. The presets checked below depend on exactly this set.
void seedStaff(SyncHarness& h)
{
    h.exec(u"DELETE FROM employees"_s);
    h.exec(u"INSERT INTO employees (id, first_name, last_name, role) VALUES ('e2', 'Jean', 'Zadi', 'enseignant'), "
           "('e1', 'Marie', 'Adou', 'comptable'), ('e3', 'Paul', 'Kouassi', '')"_s);
}

// Payload of the mutation with the highest id, or an empty string when none is queued.
QString lastPayload(SyncHarness& h)
{
    const QStringList all = h.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s);
    return all.isEmpty() ? QString() : all.last();
}
} // namespace

class StaffFormsCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Pins the clock late in the evening UTC before each test; every date field below is
        // derived from this instant.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(23, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    void presetsAndEmployeeLabels()
    {
        SyncHarness h(kOffline, false);
        seedStaff(h);
        RecordFormModel replacement(h.db(), h.sync(), specFor(u"/suppleances"_s));
        replacement.load();
        // Choice labels read "Last First (role)" and are ordered by last name (Adou, Kouassi,
        // Zadi). The absent teacher defaults to the first choice, e1, and the replacement to the
        // second, e3.
        QCOMPARE(replacement.choicesOf(u"enseignant_absent_id"_s).first().label, u"Adou Marie (comptable)"_s);
        QCOMPARE(replacement.text(u"enseignant_absent_id"_s), u"e1"_s);
        QCOMPARE(replacement.text(u"enseignant_remplacant_id"_s), u"e3"_s);

        RecordFormModel delegation(h.db(), h.sync(), specFor(u"/gouvernance"_s));
        delegation.load();
        QCOMPARE(delegation.text(u"employee_id"_s), u"e1"_s);
        QCOMPARE(delegation.text(u"type_delegation"_s), u"caisse"_s);
        // 90 days of 24 hours after 2026-12-14 23:30 UTC.
        QCOMPARE(delegation.text(u"date_debut"_s), u"2026-12-14"_s);
        QCOMPARE(delegation.text(u"date_fin"_s), u"2027-03-14"_s);

        RecordFormModel loan(h.db(), h.sync(), specFor(u"/bibliotheque"_s));
        loan.load();
        // The planned return date is fourteen days after the loan date.
        QCOMPARE(loan.text(u"date_retour_prevue"_s), u"2026-12-28"_s);
    }

    // With a single employee, neither teacher field is preset, so the submit is refused and queues
    // no mutation.
    void fewerThanTwoTeachersPresetsNothing()
    {
        SyncHarness h(kOffline, false);
        h.exec(u"DELETE FROM employees"_s);
        h.exec(u"INSERT INTO employees (id, first_name, last_name, role) VALUES ('e1', 'Marie', 'Adou', 'x')"_s);
        RecordFormModel form(h.db(), h.sync(), specFor(u"/suppleances"_s));
        form.load();
        QCOMPARE(form.text(u"enseignant_absent_id"_s), QString());
        QCOMPARE(form.submit()->text, u"Veuillez sélectionner les enseignants."_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    void savesWriteRowAndEntry_data()
    {
        // Each row gives the route, field overrides applied after load, the expected
        // "entity_type/action", the expected payload as JSON, and the success message.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message");
        // A motif made only of spaces is replaced in the payload by the form's default reason.
        QTest::newRow("replacement, default reason")
            << u"/suppleances"_s << QVariantMap{{u"motif"_s, u"   "_s}} << u"suppleance/CREATE_SUPPLEANCE"_s
            << uR"({"enseignant_absent_id":"e1","enseignant_remplacant_id":"e3","date":"2026-12-14","motif":"Remplacement ponctuel"})"_s
            << u"✅ Suppléance confirmée et enregistrée en base locale."_s;
        QTest::newRow("delegation, default reason")
            << u"/gouvernance"_s << QVariantMap{{u"type_delegation"_s, u"recouvrement"_s}}
            << u"delegation/CREATE_DELEGATION"_s
            << uR"({"employee_id":"e1","type_delegation":"recouvrement","date_debut":"2026-12-14","date_fin":"2027-03-14","motif":"Délégation fonctionnelle"})"_s
            << u"✅ Délégation fonctionnelle accordée et enregistrée."_s;
        // The title is trimmed but keeps its inner quotes and emoji, and an empty code becomes
        // "BIB-GEN".
        QTest::newRow("loan without code")
            << u"/bibliotheque"_s << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"titre_livre"_s, u" « Le Cid » 📚 "_s}}
            << u"book_loan/RECORD_BOOK_LOAN"_s
            << uR"({"student_id":"p1","titre_livre":"« Le Cid » 📚","code_isbn_ou_cote":"BIB-GEN","date_emprunt":"2026-12-14","date_retour_prevue":"2026-12-28","statut":"en_cours"})"_s
            << u"✅ Emprunt d'ouvrage enregistré avec succès."_s;
    }
    void savesWriteRowAndEntry()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, values);
        QFETCH(QString, entry);
        QFETCH(QString, payload);
        QFETCH(QString, message);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        seedStaff(h);
        RecordFormModel form(h.db(), h.sync(), specFor(route));
        form.load();
        // The overrides are applied after load, on top of the presets that load put in place.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            form.setValue(it.key(), it.value());
        const auto shown = form.submit();
        QVERIFY(shown);
        QCOMPARE(shown->text, message);
        QCOMPARE(shown->clearAfterMs, 5000);
        QCOMPARE(h.texts(u"SELECT entity_type || '/' || action FROM offline_mutations"_s), QStringList{entry});
        // Compares the payloads as JSON objects, so key order does not matter.
        QCOMPARE(QJsonDocument::fromJson(lastPayload(h).toUtf8()).object(),
                 QJsonDocument::fromJson(payload.toUtf8()).object());
        // Builds the spec from an empty Input only to learn which table it writes to.
        const QString table = specFor(route).build(RecordForm::Input{}).table;
        // Each unsynced row in that table must match the entity_id of a queued mutation, one for
        // one.
        QCOMPARE(h.texts(u"SELECT id FROM %1 WHERE is_synced = 0"_s.arg(table)),
                 h.texts(u"SELECT entity_id FROM offline_mutations"_s));
        // After the save, the recent list holds the new row.
        QCOMPARE(form.recentRows().size(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("message");
        // Each row overrides one field so that validation fails; the test expects the message and
        // no queued mutation.
        QTest::newRow("self-replacement") << u"/suppleances"_s
                                          << QVariantMap{{u"enseignant_remplacant_id"_s, u"e1"_s}}
                                          << u"L'enseignant remplaçant doit être différent de l'enseignant absent."_s;
        QTest::newRow("delegation ends before it starts")
            << u"/gouvernance"_s << QVariantMap{{u"date_fin"_s, u"2026-12-13"_s}}
            << u"La date de fin doit être après la date de début."_s;
        QTest::newRow("no employee") << u"/gouvernance"_s << QVariantMap{{u"employee_id"_s, QString()}}
                                     << u"Veuillez sélectionner un collaborateur."_s;
        QTest::newRow("blank title") << u"/bibliotheque"_s << QVariantMap{{u"titre_livre"_s, u"  "_s}}
                                     << u"Veuillez sélectionner un élève et indiquer le titre de l'ouvrage."_s;
    }
    void refusals()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, values);
        QFETCH(QString, message);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        seedStaff(h);
        RecordFormModel form(h.db(), h.sync(), specFor(route));
        form.load();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            form.setValue(it.key(), it.value());
        QCOMPARE(form.submit()->text, message);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    // The injector returns an error for inserts into offline_delegations and nullopt for every
    // other statement; it is cleared right after submit. The failed save reports the error in
    // Alarm tone, keeps the typed motif and queues no mutation.
    void failedWriteSaysLocal()
    {
        SyncHarness h(kOffline, false);
        seedStaff(h);
        RecordFormModel form(h.db(), h.sync(), specFor(u"/gouvernance"_s));
        form.load();
        form.setValue(u"motif"_s, u"Renfort"_s);
        h.db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.startsWith(u"INSERT INTO offline_delegations"_s))
                return u"disque plein"_s;
            return std::nullopt;
        });
        const auto shown = form.submit();
        h.db().connection()->setFaultInjector({});
        QCOMPARE(shown->text, u"Échec de l'enregistrement local : disque plein"_s);
        QCOMPARE(shown->tone, RecordForm::Tone::Alarm);
        QCOMPARE(form.text(u"motif"_s), u"Renfort"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    void delegationStateFollowsToday_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("state");
        // Bounds are inclusive. A start equal to today or an end equal to today both count as
        // Active, a start after today is upcoming, and an end before today has expired.
        QTest::newRow("future") << u"2026-12-15"_s << u"2027-01-01"_s << u"À venir"_s;
        QTest::newRow("first day") << u"2026-12-14"_s << u"2027-01-01"_s << u"Active"_s;
        QTest::newRow("last day") << u"2026-01-01"_s << u"2026-12-14"_s << u"Active"_s;
        QTest::newRow("past") << u"2026-01-01"_s << u"2026-12-13"_s << u"Expirée"_s;
    }
    void delegationStateFollowsToday()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, state);
        SyncHarness h(kOffline, false);
        seedStaff(h);
        // The $1 and $2 placeholders are bound to start and end.
        h.exec(u"INSERT INTO offline_delegations (id, employee_id, type_delegation, date_debut, date_fin) "
               "VALUES ('d1', 'e1', 'inconnu', $1, $2)"_s,
               {start, end});
        RecordFormModel form(h.db(), h.sync(), specFor(u"/gouvernance"_s));
        form.load();
        QCOMPARE(form.recentCell(0, 1), u"inconnu"_s); // a scope outside the list is shown as stored
        QCOMPARE(form.recentCell(0, 2), u"Du %1 au %2"_s.arg(start, end));
        QCOMPARE(form.recentCell(0, 3), state);
    }

    void directorySearchesAndFiltersByRole()
    {
        SyncHarness h(kOffline, false);
        seedStaff(h);
        // e4 has a NULL role and an upper-case last name; e5 adds a second teacher.
        h.exec(u"INSERT INTO employees (id, first_name, last_name, role) VALUES ('e4', 'Éric', 'BAMBA', NULL), "
               "('e5', 'Zoé', 'Yao', 'enseignant')"_s);
        StaffDirectory directory;
        directory.load(h.db());
        auto names = [&directory] {
            QStringList shown;
            for (int row = 0; row < directory.rowCount(); ++row)
                shown << directory.data(directory.index(row), StaffDirectory::NameRole).toString();
            return shown;
        };
        QCOMPARE(directory.totalText(), u"Total : 5 collaborateurs"_s);
        QCOMPARE(names(), (QStringList{u"Adou Marie"_s, u"BAMBA Éric"_s, u"Kouassi Paul"_s, u"Yao Zoé"_s,
                                       u"Zadi Jean"_s}));
        // Roles in order of first appearance, an empty one as "Personnel".
        QCOMPARE(directory.roles(), (QStringList{u"all"_s, u"comptable"_s, u"Personnel"_s, u"enseignant"_s}));
        directory.setRole(u"Personnel"_s);
        QCOMPARE(names(), (QStringList{u"BAMBA Éric"_s, u"Kouassi Paul"_s}));
        // The initials are the first letter of the first name, then of the last name: Éric BAMBA
        // gives "ÉB".
        QCOMPARE(directory.data(directory.index(0), StaffDirectory::InitialsRole).toString(), u"ÉB"_s);
        // Search ignores case ("bam" finds BAMBA, "ZO" finds Zoé) and combines with the role
        // filter; setRole("all") lifts the role filter.
        directory.setSearch(u"bam"_s);
        QCOMPARE(names(), QStringList{u"BAMBA Éric"_s});
        directory.setRole(u"all"_s);
        directory.setSearch(u"ZO"_s);
        QCOMPARE(names(), QStringList{u"Yao Zoé"_s});
        directory.setSearch(u"personne"_s);
        QCOMPARE(directory.rowCount(), 0);
        // total() still counts every loaded employee while the search hides them all.
        QCOMPARE(directory.total(), 5);
    }

    // markReturned returns true only for an en_cours loan. The second call on l1 and the call on
    // l2, stored as en_retard, return false and change nothing. The one success sets statut, the
    // return date and is_synced = 0, and queues one RETURN_BOOK_LOAN mutation whose payload holds
    // just those two fields.
    void returnOnlyWhileCurrent()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        h.exec(u"INSERT INTO offline_book_loans (id, student_id, titre_livre, code_isbn_ou_cote, date_emprunt, "
               "date_retour_prevue, statut, is_synced) VALUES "
               "('l1', 'p1', 'Maths 6e', 'M6', '2026-12-01', '2026-12-20', 'en_cours', 1), "
               "('l2', 'p2', 'Une vie de boy', 'V1', '2026-11-01', '2026-11-15', 'en_retard', 1), "
               "('l3', 'p3', 'Le Cid', 'C1', '2026-11-01', '2026-11-15', 'en_cours', 1)"_s);
        QCOMPARE(returned(LibraryLoans::markReturned(h.db(), h.sync(), u"l1"_s)), u"true"_s);
        QCOMPARE(returned(LibraryLoans::markReturned(h.db(), h.sync(), u"l1"_s)), u"false"_s);
        QCOMPARE(returned(LibraryLoans::markReturned(h.db(), h.sync(), u"l2"_s)), u"false"_s);
        QCOMPARE(h.texts(u"SELECT statut || '/' || date_retour_effective || '/' || is_synced FROM offline_book_loans "
                         "WHERE id = 'l1'"_s),
                 QStringList{u"rendu/2026-12-14/0"_s});
        QCOMPARE(h.texts(u"SELECT entity_id || '/' || action FROM offline_mutations"_s),
                 QStringList{u"l1/RETURN_BOOK_LOAN"_s});
        QCOMPARE(QJsonDocument::fromJson(lastPayload(h).toUtf8()).object(),
                 (QJsonObject{{u"statut"_s, u"rendu"_s}, {u"date_retour_effective"_s, u"2026-12-14"_s}}));

        RecordFormModel form(h.db(), h.sync(), specFor(u"/bibliotheque"_s));
        form.load();
        QStringList statuses;
        for (int row = 0; row < form.recentRows().size(); ++row) {
            statuses << form.recentRows().at(row).value(u"id"_s).toString() + u'=' + form.recentCell(row, 3);
            // l3 is stored as en_cours with a due date before today, so its label comes from the
            // due date and its tone must be Alarm.
            if (form.recentCell(row, 3).startsWith(u"En retard"_s))
                QCOMPARE(form.recentTone(row, 3), RecordForm::Tone::Alarm);
        }
        // Sorted by id because only the id-to-label pairs are checked, not the row order.
        statuses.sort();
        QCOMPARE(statuses, (QStringList{u"l1=Rendu"_s, u"l2=En cours"_s, u"l3=En retard depuis le 15/11/2026"_s}));

        // "Marquer Rendu" only on the current loan; pressing it returns that loan once.
        auto rowOf = [&form](const QString& id) {
            for (int row = 0; row < form.recentRows().size(); ++row) {
                if (form.recentRows().at(row).value(u"id"_s).toString() == id)
                    return row;
            }
            return -1;
        };
        // The action column is the last column of the recent list.
        const int action = int(form.spec().recent.columns.size()) - 1;
        QCOMPARE(form.spec().recent.columns.at(action).header, u"Action"_s);
        QCOMPARE(form.recentCell(rowOf(u"l1"_s), action), QString());
        QCOMPARE(form.recentCell(rowOf(u"l2"_s), action), QString());
        QCOMPARE(form.recentCell(rowOf(u"l3"_s), action), u"Marquer Rendu"_s);
        // A row without an action returns an empty optional from runAction.
        QVERIFY(!form.runAction(rowOf(u"l2"_s), action));
        const auto shown = form.runAction(rowOf(u"l3"_s), action);
        QVERIFY(shown);
        QCOMPARE(shown->text, u"✅ Livre marqué comme restitué."_s);
        QCOMPARE(shown->clearAfterMs, 3000);
        QCOMPARE(form.recentCell(rowOf(u"l3"_s), 3), u"Rendu"_s);
        QCOMPARE(form.recentCell(rowOf(u"l3"_s), action), QString());
        // Running the action once queues exactly one mutation for l3.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE entity_id = 'l3'"_s).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(StaffFormsCoreTest)
#include "tst_staff_forms_core.moc"
