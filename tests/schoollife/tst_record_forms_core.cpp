/*
 * Exercises the school life and absence record forms through RecordFormModel, without widgets,
 * over a sync harness built on a loopback address. Each slot seeds the school, builds a form from
 * its Spec (found by route), loads it, sets values by field name and submits. The checks then read
 * the form's table, the offline_mutations outbox and the form's recent rows. A manual clock
 * installed per slot fixes today's date and lets slots step time forward, which the repeated-press
 * guard and the order of saves depend on. Connection fault injection fails each write of a save in
 * turn, to show that a failed save leaves no trace.
 */
#include "attendance/AttendanceFixture.h"
#include "support/SyncHarness.h"

#include "attendance/AbsenceForms.h"
#include "host/platform/Clock.h"
#include "schoollife/SchoolLifeForms.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/PullMerge.h"
#include "ui/ChoiceModel.h"
#include "ui/RecordForm.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const QString kOffline = u"http://127.0.0.1:9/api/v1"_s;
// The same day as the clock installed in init; used where a form fills a date field with today.
const QString kToday = u"2026-12-14"_s;

RecordForm::Spec specFor(const QString& route)
{
    // Searches the school life forms plus the two absence forms. An unknown route ends the whole
    // run through qFatal, not just the slot.
    QList<RecordForm::Spec> specs = SchoolLifeForms::all();
    specs << AbsenceForms::justification() << AbsenceForms::reentryTicket();
    for (const RecordForm::Spec& spec : std::as_const(specs)) {
        if (spec.route == route)
            return spec;
    }
    qFatal("no form for %s", qPrintable(route));
}

QString compact(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so compact output gives one exact string to compare
    // payloads against.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The payloads of the outbox, oldest first, as compact JSON texts.
QStringList payloads(SyncHarness& h)
{
    // Ordered by id, so the last text is the newest entry.
    return h.texts(u"SELECT payload FROM offline_mutations ORDER BY id"_s);
}

// The newest payload as compact JSON text (keys in alphabetical order).
QString lastPayload(SyncHarness& h)
{
    // On an empty outbox, value(-1) yields an empty string, which parses to an empty object and
    // compares as {}.
    return compact(QJsonDocument::fromJson(payloads(h).value(payloads(h).size() - 1).toUtf8()).object());
}

// Sets every value of a map on the form.
void fill(RecordFormModel& form, const QVariantMap& values)
{
    // QVariantMap is ordered by key, so values are set alphabetically, not in the order written in
    // the test.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        form.setValue(it.key(), it.value());
}

// A copy of the message a submit shows. The defaults, with delay -1, stand for a submit that
// showed nothing.
struct Saved
{
    QString text;
    RecordForm::Tone tone = RecordForm::Tone::Plain;
    int delay = -1;
};

Saved submit(RecordFormModel& form)
{
    // A submit that shows no message, such as a repeated press, comes back as the default Saved.
    const auto shown = form.submit();
    if (!shown)
        return {};
    return Saved{shown->text, shown->tone, shown->clearAfterMs};
}

// A second school day of absences: p1 absent all day (daily row) and in a period, p2 "ABSENT" in a
// period only, p3 "excuse", p9 absent the day before; a pupil whose class is not known locally.
void seedAbsences(DbService& db)
{
    execOrFail(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES ('p8', 'Eli', 'Sans', 'zz')");
    // a2 and a3 are period rows, and a7 marks p2 present for the whole day. a5 is on an earlier
    // day in another class, and a6 belongs to p8, whose class zz is not known locally.
    execOrFail(db, "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) VALUES "
                   "('a1', 'p1', 'c1', 'journee', '2026-12-14', 'absent', 1), "
                   "('a2', 'p1', 'c1', '12', '2026-12-14', 'absent', 1), "
                   "('a3', 'p2', 'c1', '13', '2026-12-14', 'ABSENT', 1), "
                   "('a4', 'p3', 'c1', 'journee', '2026-12-14', 'excuse', 1), "
                   "('a5', 'p9', 'c 3', 'journee', '2026-12-11', 'absent', 1), "
                   "('a6', 'p8', NULL, 'journee', '2026-12-14', 'absent', 1), "
                   "('a7', 'p2', 'c1', 'journee', '2026-12-14', 'present', 1)");
}
} // namespace

// The index the attendance migration gives an older database.
void addClassDateIndex(SyncHarness& h)
{
    // IF NOT EXISTS lets this run on a database that already has the index.
    h.exec(u"CREATE INDEX IF NOT EXISTS idx_attendances_class_date_creneau ON attendances(class_id, date, creneau_id)"_s);
}

ManualClock& testClock()
{
    // Valid only between init and cleanup, while the installed clock is the ManualClock this casts
    // to.
    return static_cast<ManualClock&>(const_cast<Clock&>(Clock::instance()));
}

class RecordFormsCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Every slot starts at the same morning, so dates written from the clock equal kToday.
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    void cleanup() { Clock::install(nullptr); }

    void pupilPickerIsFilteredAccentBlindWithTheClassBeside()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // p4 shares a name with p1 but sits in another class; p5 has no class, so nothing shows
        // beside its name. The doubled quote escapes the apostrophe in SQL.
        execOrFail(h.db(), "INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                           "('p4', 'Awa', 'Koné', 'c 3'), ('p5', 'Élodie', 'N''Guessan', NULL)");
        RecordFormModel form(h.db(), h.sync(), SchoolLifeForms::infirmary());
        form.load();
        const ChoiceList pupils = form.choicesOf(u"student_id"_s);
        QStringList shown;
        for (const Choice& c : pupils)
            shown << c.text();
        // Every pupil by last name, homonyms told apart by their class; no empty entry.
        QCOMPARE(shown, (QStringList{u"Bamba Aya (6e A)"_s, u"Bamba Yao (6e A)"_s, u"Diallo Ali (4e C)"_s,
                                     u"Koné Awa (4e C)"_s, u"Koné Awa (6e A)"_s, u"N'Guessan Élodie"_s}));
        // Unlike the report, the infirmary form starts on a pupil, p3, rather than on an empty
        // entry.
        QCOMPARE(form.text(u"student_id"_s), u"p3"_s);

        ChoiceListModel list;
        // The testers check the model invariants on every change and fail through QtTest.
        QAbstractItemModelTester listTester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setChoices(pupils);
        ChoiceFilterModel filter;
        filter.setSourceModel(&list);
        QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto offered = [&filter] {
            QStringList values;
            for (int row = 0; row < filter.rowCount(); ++row)
                values << filter.index(row, 0).data(ChoiceListModel::ValueRole).toString();
            return values;
        };
        // Search ignores case and accents. kone matches both pupils of that name, in the list's
        // own order: 4e C (p4) before 6e A (p1).
        filter.setSearchText(u"kone"_s);
        QCOMPARE(offered(), (QStringList{u"p4"_s, u"p1"_s}));
        // Every word must match, and the class text beside the name is searched too, so 6e leaves
        // p1 only.
        filter.setSearchText(u"KONÉ 6e"_s);
        QCOMPARE(offered(), QStringList{u"p1"_s});
        // The apostrophe and a partial word still match p5.
        filter.setSearchText(u"elodie n'gue"_s);
        QCOMPARE(offered(), QStringList{u"p5"_s});
        filter.setSearchText(u"xyz"_s);
        QCOMPARE(offered(), QStringList{});
        filter.setSearchText({});
        // An empty search offers all six pupils again.
        QCOMPARE(offered().size(), 6);

        // The report's picker alone starts on an empty entry.
        list.setPlaceholder(u"-- Sélectionner un élève --"_s);
        QCOMPARE(list.index(0, 0).data().toString(), u"-- Sélectionner un élève --"_s);
        // The placeholder sits at row 0 and stands for the empty value.
        QCOMPARE(list.rowOf(QString()), 0);
        filter.setSearchText(u"a"_s);
        // The placeholder is never offered by the filter, even though its text contains the
        // searched a.
        QVERIFY(!offered().contains(QString()));
        RecordFormModel report(h.db(), h.sync(), SchoolLifeForms::incidentReport());
        report.load();
        QCOMPARE(report.text(u"student_id"_s), QString());
        QCOMPARE(report.emptyEntryOf(u"student_id"_s), u"-- Sélectionner un élève --"_s);
    }

    void eachFormWritesOneRowAndOneEntry_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("entry");   // entity type / action
        QTest::addColumn<QString>("payload"); // compact JSON, keys in alphabetical order
        QTest::addColumn<QString>("row");     // the row's columns, as "column=value" joined by "|"
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("delay");

        // 37,8 is read as 37.8. Texts are trimmed in both the payload and the row, and the checked
        // box is true in JSON and 1 in the column.
        QTest::newRow("infirmary visit, temperature typed with a comma")
            << u"/infirmerie"_s
            << QVariantMap{{u"student_id"_s, u"p1"_s},
                           {u"heure_arrivee"_s, u"10:05"_s},
                           {u"temperature"_s, u"37,8"_s},
                           {u"symptomes"_s, u"  Maux de tête  "_s},
                           {u"soins_administres"_s, u"Paracétamol 500mg "_s},
                           {u"decision"_s, u"repos_infirmerie"_s},
                           {u"contact_parent_appele"_s, true}}
            << u"offline_infirmerie_visites"_s << u"infirmerie_visite/RECORD_INFIRMERIE_VISITE"_s
            << uR"({"contact_parent_appele":true,"decision":"repos_infirmerie","heure_arrivee":"10:05","soins_administres":"Paracétamol 500mg","student_id":"p1","symptomes":"Maux de tête","temperature":37.8})"_s
            << u"student_id=p1|heure_arrivee=10:05|symptomes=Maux de tête|soins_administres=Paracétamol 500mg|"
               "decision=repos_infirmerie|temperature=37.8|contact_parent_appele=1"_s
            << u"✅ Fiche de passage à l'infirmerie enregistrée."_s << 5000;
        // Unset fields take the form's defaults: decision retour_classe, and contact unchecked. A
        // missing temperature is null in JSON and an empty column.
        QTest::newRow("infirmary visit without temperature sends null")
            << u"/infirmerie"_s
            << QVariantMap{{u"student_id"_s, u"p2"_s},
                           {u"heure_arrivee"_s, u"08:00"_s},
                           {u"symptomes"_s, u"Fièvre"_s},
                           {u"soins_administres"_s, u"Repos"_s}}
            << u"offline_infirmerie_visites"_s << u"infirmerie_visite/RECORD_INFIRMERIE_VISITE"_s
            << uR"({"contact_parent_appele":false,"decision":"retour_classe","heure_arrivee":"08:00","soins_administres":"Repos","student_id":"p2","symptomes":"Fièvre","temperature":null})"_s
            << u"student_id=p2|heure_arrivee=08:00|symptomes=Fièvre|soins_administres=Repos|decision=retour_classe|"
               "temperature=|contact_parent_appele=0"_s
            << u"✅ Fiche de passage à l'infirmerie enregistrée."_s << 5000;
        // The empty motif is replaced by a default reason in both the payload and the row; the row
        // also gets statut confirmee, which the payload does not carry.
        QTest::newRow("departure without reason")
            << u"/sorties-anticipees"_s
            << QVariantMap{{u"student_id"_s, u"p9"_s},
                           {u"heure_sortie"_s, u"11:40"_s},
                           {u"personne_retrait_nom"_s, u" M. Diallo Moussa "_s},
                           {u"personne_retrait_lien"_s, u"Oncle/Tante"_s}}
            << u"offline_sorties_anticipees"_s << u"sortie_anticipee/RECORD_SORTIE_ANTICIPEE"_s
            << uR"({"heure_sortie":"11:40","motif":"Rendez-vous / Urgence familiale","personne_retrait_lien":"Oncle/Tante","personne_retrait_nom":"M. Diallo Moussa","student_id":"p9"})"_s
            << u"student_id=p9|personne_retrait_nom=M. Diallo Moussa|personne_retrait_lien=Oncle/Tante|"
               "motif=Rendez-vous / Urgence familiale|heure_sortie=11:40|statut=confirmee"_s
            << u"✅ Autorisation de sortie anticipée validée et enregistrée."_s << 5000;
        // date is not a field: it comes from the clock.
        QTest::newRow("report")
            << u"/signalement"_s
            << QVariantMap{{u"student_id"_s, u"p2"_s},
                           {u"type"_s, u"litige"_s},
                           {u"description"_s, u"  Bagarre dans la cour  "_s}}
            << u"offline_signalements"_s << u"signalement/CREATE_SIGNALEMENT"_s
            << uR"({"date":"2026-12-14","description":"Bagarre dans la cour","student_id":"p2","type":"litige"})"_s
            << u"student_id=p2|type=litige|description=Bagarre dans la cour|date=2026-12-14"_s
            << u"✅ Signalement enregistré et mis en file de synchronisation."_s << 4000;
        // user_id is the user id handed to the form, 14, sent as a JSON number; statut en_attente
        // is written to the row only.
        QTest::newRow("leave request names its requester")
            << u"/conges"_s
            << QVariantMap{{u"type"_s, u"formation"_s},
                           {u"date_debut"_s, u"2026-03-02"_s},
                           {u"date_fin"_s, u"2026-03-04"_s},
                           {u"motif"_s, u" Séminaire régional "_s}}
            << u"offline_conges"_s << u"conge/CREATE_CONGE"_s
            << uR"({"date_debut":"2026-03-02","date_fin":"2026-03-04","motif":"Séminaire régional","type":"formation","user_id":14})"_s
            << u"type=formation|date_debut=2026-03-02|date_fin=2026-03-04|motif=Séminaire régional|statut=en_attente"_s
            << u"✅ Demande enregistrée. Elle sera transmise dès le retour du réseau."_s << 5000;
        // Blank-only and absent texts both become null in JSON and empty columns.
        QTest::newRow("RAF request with both texts empty sends nulls")
            << u"/demandes-raf"_s
            << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"etablissement_origine"_s, u"  "_s}}
            << u"offline_demandes_raf"_s << u"demande_raf/CREATE_DEMANDE_RAF"_s
            << uR"({"etablissement_origine":null,"motif":null,"student_id":"p1"})"_s
            << u"student_id=p1|etablissement_origine=|motif=|statut=en_attente"_s
            << u"✅ Demande RAF enregistrée localement."_s << 5000;
        // The room is the one text kept as typed, surrounding blanks included, in both the payload
        // and the row.
        QTest::newRow("boarding check keeps the room as typed")
            << u"/internat"_s
            << QVariantMap{{u"student_id"_s, u"p3"_s},
                           {u"numero_chambre"_s, u" Chambre 12 "_s},
                           {u"statut"_s, u"absent_injustifie"_s}}
            << u"offline_internat_pointages"_s << u"internat_pointage/RECORD_INTERNAT_POINTAGE"_s
            << uR"({"date_nuit":"2026-12-14","numero_chambre":" Chambre 12 ","statut":"absent_injustifie","student_id":"p3"})"_s
            << u"student_id=p3|numero_chambre= Chambre 12 |date_nuit=2026-12-14|statut=absent_injustifie"_s
            << u"✅ Pointage dortoir enregistré."_s << 4000;
        // With nothing set, the defaults alone make a valid ticket: pupil p3, today, and two
        // default texts.
        QTest::newRow("re-entry ticket from the untouched form")
            << u"/billets-reprise"_s << QVariantMap{} << u"offline_billets_reprise"_s
            << u"billet_reprise/CREATE_BILLET_REPRISE"_s
            << uR"({"conditions_reprise":"Admis en classe sans restriction","date_reprise":"2026-12-14","motif":"Absence justifiée par certificat / billet des parents","student_id":"p3"})"_s
            << u"student_id=p3|date_reprise=2026-12-14|motif=Absence justifiée par certificat / billet des parents|"
               "conditions_reprise=Admis en classe sans restriction"_s
            << u"✅ Billet d'entrée en classe délivré avec succès."_s << 5000;
    }
    void eachFormWritesOneRowAndOneEntry()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, values);
        QFETCH(QString, table);
        QFETCH(QString, entry);
        QFETCH(QString, payload);
        QFETCH(QString, row);
        QFETCH(QString, message);
        QFETCH(int, delay);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // The fourth argument is the signed-in user's id, which forms that record a requester use.
        RecordFormModel form(h.db(), h.sync(), specFor(route), u"14"_s);
        form.load();
        fill(form, values);

        const Saved saved = submit(form);
        QCOMPARE(saved.text, message);
        QCOMPARE(saved.tone, RecordForm::Tone::Good);
        // A positive delay means the message clears itself after that many milliseconds.
        QCOMPARE(saved.delay, delay);

        // One save makes exactly one outbox entry, still PENDING.
        QCOMPARE(h.texts(u"SELECT entity_type || '/' || action || '/' || status FROM offline_mutations"_s),
                 QStringList{entry + u"/PENDING"_s});
        QCOMPARE(lastPayload(h), payload);
        // Column names are taken from the expected row text, so only those columns are compared,
        // in that order.
        const QStringList columns = [&row] {
            QStringList names;
            for (const QString& pair : row.split(u'|'))
                names << pair.section(u'=', 0, 0);
            return names;
        }();
        QStringList stored;
        const auto rows = h.db().select(u"SELECT * FROM %1"_s.arg(table));
        QVERIFY(rows && rows->size() == 1);
        for (const QString& column : columns)
            stored << column + u'=' + rows->first().value(column).toString();
        QCOMPARE(stored.join(u'|'), row);
        // The row is the entry's entity, new and unsynced.
        QCOMPARE(rows->first().value("is_synced").toInt(), 0);
        QCOMPARE(h.texts(u"SELECT entity_id FROM offline_mutations"_s),
                 QStringList{rows->first().value("id").toString()});
        // The row id, which is also the entry's entity_id, must parse as a UUID.
        QVERIFY(!QUuid::fromString(rows->first().value("id").toString()).isNull());
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("red");

        // A text of blanks only counts as missing.
        QTest::newRow("infirmary: symptoms of blanks")
            << u"/infirmerie"_s
            << QVariantMap{{u"symptomes"_s, u"   "_s}, {u"soins_administres"_s, u"Repos"_s}}
            << u"Champ obligatoire : Symptômes / Motif de la visite."_s << false;
        QTest::newRow("infirmary: no care")
            << u"/infirmerie"_s << QVariantMap{{u"symptomes"_s, u"Toux"_s}}
            << u"Champ obligatoire : Soins administrés / Traitement."_s << false;
        // With no pupil, the message names the pupil, symptoms and care together.
        QTest::newRow("infirmary: no pupil")
            << u"/infirmerie"_s
            << QVariantMap{{u"student_id"_s, QString()}, {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s}}
            << u"Élève, symptômes et soins administrés sont requis."_s << false;
        // 0 and 45,5 fall outside 30 to 45, and a text that is not a number draws the same
        // message.
        QTest::newRow("infirmary: temperature 0")
            << u"/infirmerie"_s
            << QVariantMap{{u"temperature"_s, u"0"_s}, {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s}}
            << u"Température invalide (30 à 45 °C)."_s << false;
        QTest::newRow("infirmary: temperature 45,5")
            << u"/infirmerie"_s
            << QVariantMap{{u"temperature"_s, u"45,5"_s}, {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s}}
            << u"Température invalide (30 à 45 °C)."_s << false;
        QTest::newRow("infirmary: temperature not a number")
            << u"/infirmerie"_s
            << QVariantMap{{u"temperature"_s, u"chaud"_s}, {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s}}
            << u"Température invalide (30 à 45 °C)."_s << false;
        QTest::newRow("infirmary: arrival time emptied")
            << u"/infirmerie"_s
            << QVariantMap{{u"heure_arrivee"_s, QString()}, {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s}}
            << u"Champ obligatoire : Heure d'arrivée."_s << false;
        QTest::newRow("departure: no pupil")
            << u"/sorties-anticipees"_s
            << QVariantMap{{u"student_id"_s, QString()}, {u"personne_retrait_nom"_s, u"M. Koné"_s}}
            << u"Veuillez sélectionner un élève."_s << false;
        QTest::newRow("departure: collector of blanks")
            << u"/sorties-anticipees"_s << QVariantMap{{u"personne_retrait_nom"_s, u"  "_s}}
            << u"Champ obligatoire : Nom de la personne accompagnatrice."_s << false;
        // The report's pupil starts on the empty entry, so leaving it unset is refused. Rows
        // marked true expect the Alarm tone.
        QTest::newRow("report: empty entry")
            << u"/signalement"_s << QVariantMap{{u"description"_s, u"Insolence envers un professeur"_s}}
            << u"Sélectionnez un élève."_s << true;
        // Once trimmed, the description is nine characters, one under the minimum of ten.
        QTest::newRow("report: nine characters plus blanks")
            << u"/signalement"_s << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"description"_s, u"  Retard 3x  "_s}}
            << u"Description trop courte (min 10 caractères)."_s << true;
        QTest::newRow("leave: no dates")
            << u"/conges"_s << QVariantMap{{u"motif"_s, u"Mariage de ma soeur"_s}} << u"Les dates sont obligatoires."_s
            << true;
        QTest::newRow("leave: end before start")
            << u"/conges"_s
            << QVariantMap{{u"date_debut"_s, u"2026-03-04"_s},
                           {u"date_fin"_s, u"2026-03-02"_s},
                           {u"motif"_s, u"Mariage de ma soeur"_s}}
            << u"La date de fin doit être après la date de début."_s << true;
        // Dates on the same day pass the date check; the reason trims to six characters, under
        // ten.
        QTest::newRow("leave: short reason")
            << u"/conges"_s
            << QVariantMap{{u"date_debut"_s, u"2026-03-02"_s}, {u"date_fin"_s, u"2026-03-02"_s}, {u"motif"_s, u" Malade "_s}}
            << u"Le motif doit contenir au moins 10 caractères."_s << true;
        QTest::newRow("RAF: no pupil") << u"/demandes-raf"_s << QVariantMap{{u"student_id"_s, QString()}}
                                       << u"Veuillez sélectionner un élève."_s << false;
        QTest::newRow("boarding: no pupil") << u"/internat"_s << QVariantMap{{u"student_id"_s, QString()}}
                                            << u"Veuillez sélectionner un interne."_s << false;
        QTest::newRow("boarding: room of blanks") << u"/internat"_s << QVariantMap{{u"numero_chambre"_s, u" "_s}}
                                                  << u"Champ obligatoire : Chambre / Pavillon."_s << false;
        QTest::newRow("ticket: blank motif counts as empty")
            << u"/billets-reprise"_s << QVariantMap{{u"motif"_s, u"   "_s}}
            << u"Champ obligatoire : Motif de régularisation."_s << false;
        QTest::newRow("ticket: no pupil") << u"/billets-reprise"_s << QVariantMap{{u"student_id"_s, QString()}}
                                          << u"Veuillez sélectionner un élève."_s << false;
        // Without seedAbsences, the justification form has no absence selected.
        QTest::newRow("justification: no absence") << u"/justifications"_s << QVariantMap{}
                                                   << u"Sélectionnez une absence à justifier."_s << true;
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, values);
        QFETCH(QString, message);
        QFETCH(bool, red);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RecordFormModel form(h.db(), h.sync(), specFor(route), u"14"_s);
        form.load();
        fill(form, values);
        // The values are taken before submitting, to show that a refusal changes no field.
        const RecordForm::Values before = form.values();

        const Saved refused = submit(form);
        QCOMPARE(refused.text, message);
        QCOMPARE(refused.tone, red ? RecordForm::Tone::Alarm : RecordForm::Tone::Good);
        QCOMPARE(refused.delay, 0); // stays until the next message
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        QCOMPARE(form.values(), before);
    }

    void countersAndDurations()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RecordFormModel report(h.db(), h.sync(), SchoolLifeForms::incidentReport());
        report.load();
        // The counter counts all 13 characters, blanks included, while the save refuses the 9 left
        // after trimming.
        report.setValue(u"description"_s, u"  Retard 3x  "_s);
        // Counted with its blanks, refused without them.
        QCOMPARE(report.counterText(u"description"_s), u"13 / 10 min"_s);

        RecordFormModel leave(h.db(), h.sync(), SchoolLifeForms::leaveRequest(), u"14"_s);
        leave.load();
        // No duration is shown while a date is missing.
        QCOMPARE(leave.noteText(u"duree"_s), QString());
        leave.setValue(u"date_debut"_s, u"2026-03-02"_s);
        leave.setValue(u"date_fin"_s, u"2026-03-02"_s);
        // Both ends count: the same day gives 1 jour, and an end two days after the start gives 3
        // jours.
        QCOMPARE(leave.noteText(u"duree"_s), u"Durée de l'absence : 1 jour"_s);
        leave.setValue(u"date_fin"_s, u"2026-03-04"_s);
        QCOMPARE(leave.noteText(u"duree"_s), u"Durée de l'absence : 3 jours"_s);
        // The end date cannot be set before the start.
        QCOMPARE(leave.minimumDate(u"date_fin"_s), u"2026-03-02"_s);
        leave.setValue(u"date_fin"_s, u"2026-03-01"_s);
        // An end before the start shows no duration, rather than a negative one.
        QCOMPARE(leave.noteText(u"duree"_s), QString());
        // The reason is still empty: 0 of the minimum of 10.
        QCOMPARE(leave.counterText(u"motif"_s), u"0 / 10 min"_s);
    }

    void fieldsAfterASave_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QVariantMap>("after"); // the values expected after the save

        // Pupil, arrival time and decision stay, so the next visit can follow; temperature, texts
        // and the checkbox reset.
        QTest::newRow("infirmary keeps pupil, time and decision")
            << u"/infirmerie"_s
            << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"heure_arrivee"_s, u"07:45"_s}, {u"temperature"_s, u"38"_s},
                           {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s},
                           {u"decision"_s, u"retour_domicile"_s}, {u"contact_parent_appele"_s, true}}
            << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"heure_arrivee"_s, u"07:45"_s}, {u"temperature"_s, QString()},
                           {u"symptomes"_s, QString()}, {u"soins_administres"_s, QString()},
                           {u"decision"_s, u"retour_domicile"_s}, {u"contact_parent_appele"_s, false}};
        QTest::newRow("departure empties name and reason")
            << u"/sorties-anticipees"_s
            << QVariantMap{{u"student_id"_s, u"p2"_s}, {u"personne_retrait_nom"_s, u"Mme Bamba"_s},
                           {u"personne_retrait_lien"_s, u"Tuteur légal"_s}, {u"motif"_s, u"Dentiste"_s}}
            << QVariantMap{{u"student_id"_s, u"p2"_s}, {u"personne_retrait_nom"_s, QString()},
                           {u"personne_retrait_lien"_s, u"Tuteur légal"_s}, {u"motif"_s, QString()}};
        // Unlike the other forms, the report goes back to its empty pupil entry.
        QTest::newRow("report returns to the empty entry")
            << u"/signalement"_s
            << QVariantMap{{u"student_id"_s, u"p2"_s}, {u"type"_s, u"litige"_s},
                           {u"description"_s, u"Bagarre dans la cour"_s}}
            << QVariantMap{{u"student_id"_s, QString()}, {u"type"_s, u"litige"_s}, {u"description"_s, QString()}};
        QTest::newRow("leave empties dates and reason, keeps the type")
            << u"/conges"_s
            << QVariantMap{{u"type"_s, u"mission"_s}, {u"date_debut"_s, u"2026-03-02"_s},
                           {u"date_fin"_s, u"2026-03-02"_s}, {u"motif"_s, u"Mission à Bouaké"_s}}
            << QVariantMap{{u"type"_s, u"mission"_s}, {u"date_debut"_s, QString()}, {u"date_fin"_s, QString()},
                           {u"motif"_s, QString()}};
        QTest::newRow("RAF empties both texts")
            << u"/demandes-raf"_s
            << QVariantMap{{u"student_id"_s, u"p9"_s}, {u"etablissement_origine"_s, u"Lycée Moderne de Cocody"_s},
                           {u"motif"_s, u"Choix des parents"_s}}
            << QVariantMap{{u"student_id"_s, u"p9"_s}, {u"etablissement_origine"_s, QString()}, {u"motif"_s, QString()}};
        // date_nuit is also checked after the save, and it reads today.
        QTest::newRow("boarding keeps everything")
            << u"/internat"_s
            << QVariantMap{{u"student_id"_s, u"p9"_s}, {u"numero_chambre"_s, u"Chambre 7"_s},
                           {u"statut"_s, u"infirmerie"_s}}
            << QVariantMap{{u"student_id"_s, u"p9"_s}, {u"numero_chambre"_s, u"Chambre 7"_s},
                           {u"statut"_s, u"infirmerie"_s}, {u"date_nuit"_s, kToday}};
        QTest::newRow("ticket keeps everything")
            << u"/billets-reprise"_s
            << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"motif"_s, u"Retard"_s},
                           {u"conditions_reprise"_s, u"Admis pour devoir sur table"_s}}
            << QVariantMap{{u"student_id"_s, u"p1"_s}, {u"motif"_s, u"Retard"_s},
                           {u"conditions_reprise"_s, u"Admis pour devoir sur table"_s}};
    }
    void fieldsAfterASave()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, values);
        QFETCH(QVariantMap, after);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RecordFormModel form(h.db(), h.sync(), specFor(route), u"14"_s);
        form.load();
        fill(form, values);
        // Every row's values are valid, so the save succeeds before the fields are compared.
        QVERIFY(submit(form).text.startsWith(u"✅"_s));
        // Only the listed fields are compared; any other field may hold anything.
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            QCOMPARE(form.value(it.key()), it.value());
    }

    void recentListsShowWhatTheyShould()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        // Infirmary: temperature shown with a comma, none when missing or 0; an unknown decision as the first.
        execOrFail(h.db(), "INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, symptomes, "
                           "soins_administres, decision, temperature, created_at) VALUES "
                           "('v1', 'p1', '08:00', 'Toux', 'Sirop', 'evacuation_urgence', 37.8, '2026-12-14 08:00:00'), "
                           "('v2', 'p2', '08:10', 'Fièvre', 'Repos', 'inconnue', 0, '2026-12-14 08:00:00'), "
                           "('v3', 'p3', '08:20', 'Chute', 'Glace', 'repos_infirmerie', NULL, '2026-12-14 08:00:00')");
        RecordFormModel infirmary(h.db(), h.sync(), SchoolLifeForms::infirmary());
        infirmary.load();
        QStringList cells;
        // Columns 0, 1, 3 and 4 hold the pupil, the time with any temperature, the decision label
        // and the sync mark.
        for (int row = 0; row < infirmary.recentRows().size(); ++row)
            cells << infirmary.recentCell(row, 0) + u" · "_s + infirmary.recentCell(row, 1) + u" · "_s +
                         infirmary.recentCell(row, 3) + u" · "_s + infirmary.recentCell(row, 4);
        // Same second: the last inserted first.
        QCOMPARE(cells, (QStringList{u"Bamba Aya · 08:20 · Mise en repos à l'infirmerie · ⏳"_s,
                                     u"Bamba Yao · 08:10 · Retour en classe · ⏳"_s,
                                     u"Koné Awa · 08:00 (37,8°C) · Évacuation médicale / Hôpital · ⏳"_s}));
        // Row 0 is v3 (rest at the infirmary, Caution), row 1 is v2 (an unknown decision shown as
        // return to class, Good), and row 2 is v1 (evacuation, Alarm).
        QCOMPARE(infirmary.recentTone(0, 3), RecordForm::Tone::Caution);
        QCOMPARE(infirmary.recentTone(1, 3), RecordForm::Tone::Good);
        QCOMPARE(infirmary.recentTone(2, 3), RecordForm::Tone::Alarm);

        // Departures: today's only.
        execOrFail(h.db(), "INSERT INTO offline_sorties_anticipees (id, student_id, personne_retrait_nom, "
                           "personne_retrait_lien, motif, heure_sortie, created_at) VALUES "
                           "('s1', 'p1', 'M. Koné', 'Oncle/Tante', 'Dentiste', '10:00', '2026-12-13 10:00:00'), "
                           "('s2', 'p2', 'Mme Bamba', 'Tuteur légal', 'Malade', '11:00', '2026-12-14 11:00:00')");
        RecordFormModel departures(h.db(), h.sync(), SchoolLifeForms::earlyDeparture());
        departures.load();
        // s1 is dated the day before the clock's day, so only s2 is listed. Column 1 joins the
        // collector's name with the link in parentheses.
        QCOMPARE(departures.recentRows().size(), 1);
        QCOMPARE(departures.recentCell(0, 1), u"Mme Bamba (Tuteur légal)"_s);

        // RAF: "N/A" without a school of origin; reports: a type outside the list shown as stored.
        execOrFail(h.db(), "INSERT INTO offline_demandes_raf (id, student_id, etablissement_origine, motif) VALUES "
                           "('r1', 'p1', NULL, NULL)");
        RecordFormModel raf(h.db(), h.sync(), SchoolLifeForms::rafRequest());
        raf.load();
        // NULL school of origin shows as N/A, and column 2 reads en_attente even though the insert
        // gave no status.
        QCOMPARE(raf.recentCell(0, 1), u"N/A"_s);
        QCOMPARE(raf.recentCell(0, 2), u"en_attente"_s);
        execOrFail(h.db(), "INSERT INTO offline_signalements (id, student_id, type, description, date, is_synced) "
                           "VALUES ('g1', 'p1', 'vol', 'Vol de cahier en classe', '2026-12-01', 1)");
        RecordFormModel report(h.db(), h.sync(), SchoolLifeForms::incidentReport());
        report.load();
        // Report dates show as day/month/year, and is_synced 1 shows as synced.
        QCOMPARE(report.recentCell(0, 0), u"01/12/2026"_s);
        QCOMPARE(report.recentCell(0, 2), u"vol"_s);
        QCOMPARE(report.recentCell(0, 3), u"✅ Synchro"_s);

        // Boarding: room and date on two lines; an unknown status as "Présent au dortoir".
        execOrFail(h.db(), "INSERT INTO offline_internat_pointages (id, student_id, numero_chambre, date_nuit, statut) "
                           "VALUES ('i1', 'p9', 'Chambre 3', '2026-12-13', 'dehors')");
        RecordFormModel boarding(h.db(), h.sync(), SchoolLifeForms::boardingRoll());
        boarding.load();
        // Room and night are joined with a newline, and the unknown status dehors falls back to
        // the present label.
        QCOMPARE(boarding.recentCell(0, 1), u"Chambre 3\n2026-12-13"_s);
        QCOMPARE(boarding.recentCell(0, 2), u"Présent au dortoir"_s);
    }

    void leaveListShowsTheSignedInUsersRequestsOnly()
    {
        SyncHarness h(kOffline, false);
        // Two forms of the same kind share one database and differ only in the user id.
        RecordFormModel mine(h.db(), h.sync(), SchoolLifeForms::leaveRequest(), u"14"_s);
        RecordFormModel theirs(h.db(), h.sync(), SchoolLifeForms::leaveRequest(), u"15"_s);
        for (RecordFormModel* form : {&mine, &theirs}) {
            form->load();
            fill(*form, {{u"date_debut"_s, u"2026-03-02"_s},
                         {u"date_fin"_s, u"2026-03-03"_s},
                         {u"motif"_s, u"Rendez-vous médical"_s}});
            QVERIFY(submit(*form).text.startsWith(u"✅"_s));
            // The clock moves one second between saves, so the second save is not taken as a
            // repeated press.
            testClock().advanceSecs(1);
        }
        // mine is reloaded after the other user's save. Each form then lists only its own request,
        // and the two ids differ.
        mine.reloadRecent();
        QCOMPARE(mine.recentRows().size(), 1);
        QCOMPARE(mine.recentCell(0, 0), u"Permission"_s);
        QCOMPARE(mine.recentCell(0, 1), u"02/03/2026"_s);
        QCOMPARE(mine.recentCell(0, 2), u"03/03/2026"_s);
        QCOMPARE(mine.recentCell(0, 3), u"en_attente"_s);
        QCOMPARE(theirs.recentRows().size(), 1);
        QVERIFY(mine.recentRows().first().value("id") != theirs.recentRows().first().value("id"));
    }

    void refusedEntryShowsAWarning()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RecordFormModel form(h.db(), h.sync(), SchoolLifeForms::rafRequest());
        form.load();
        QVERIFY(submit(form).text.startsWith(u"✅"_s));
        // The sync mark follows the entry's status: ⏳ while PENDING, ⚠️ once FAILED.
        QCOMPARE(form.recentCell(0, 3), u"⏳"_s);
        h.exec(u"UPDATE offline_mutations SET status = 'FAILED'"_s);
        form.reloadRecent();
        QCOMPARE(form.recentCell(0, 3), u"⚠️"_s);
        h.exec(u"UPDATE offline_mutations SET status = 'PENDING'"_s);
        // An acknowledged push marks the row behind the entry.
        auto pending = Outbox::pending(h.db());
        QVERIFY(pending && pending->size() == 1);
        (*pending)[0].status = Outbox::syncedStatus();
        h.exec(u"UPDATE offline_mutations SET status = 'SYNCED'"_s);
        // Run inside a transaction, the acknowledgement marks the row behind the entry as synced,
        // which shows as ✅.
        QVERIFY(h.db().transaction([&] { return LocalRows::followAcknowledged(*h.db().connection(), *pending); }));
        form.reloadRecent();
        QCOMPARE(form.recentCell(0, 3), u"✅"_s);
    }

    void doubleClickRecordsOnce()
    {
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        RecordFormModel form(h.db(), h.sync(), SchoolLifeForms::boardingRoll());
        form.load();
        QVERIFY(submit(form).text.startsWith(u"✅"_s));
        // A second submit at the very same instant returns no message and writes no row.
        QVERIFY(!form.submit()); // the second press of a double click, at once
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_internat_pointages"_s).toInt(), 1);
        // A second later, the same values are a new record.
        testClock().set(testClock().currentDateTimeUtc().addMSecs(700));
        // After the clock moves on, the same values make a second record and a second outbox
        // entry.
        QVERIFY(submit(form).text.startsWith(u"✅"_s));
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 2);
    }

    // Fails each statement of a save in turn: every failure leaves no row, no entry and the fields.
    void failedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("route");
        // Eight routes, one data row each, including the justification form.
        for (const QString& route : {u"/infirmerie"_s, u"/sorties-anticipees"_s, u"/signalement"_s, u"/conges"_s,
                                     u"/demandes-raf"_s, u"/internat"_s, u"/billets-reprise"_s, u"/justifications"_s})
            QTest::newRow(qPrintable(route)) << route;
    }
    void failedWriteLeavesNothing()
    {
        QFETCH(QString, route);
        // failing counts write statements from 1 upward. Each pass builds a fresh harness and
        // seed, so every pass starts from the same state.
        for (int failing = 1;; ++failing) {
            SyncHarness h(kOffline, false);
            seedSchool(h.db());
            seedAbsences(h.db());
            RecordFormModel form(h.db(), h.sync(), specFor(route), u"14"_s);
            form.load();
            // One set of values covers every route's required fields, so each form is valid when
            // no write fails.
            fill(form, {{u"student_id"_s, u"p1"_s}, {u"symptomes"_s, u"Toux"_s}, {u"soins_administres"_s, u"Sirop"_s},
                        {u"personne_retrait_nom"_s, u"M. Koné"_s}, {u"description"_s, u"Bagarre dans la cour"_s},
                        {u"date_debut"_s, kToday}, {u"date_fin"_s, kToday}, {u"motif"_s, u"Motif assez long"_s}});
            const RecordForm::Values before = form.values();
            int statement = 0;
            // Reads and transaction control always pass, so only writes are counted, and the
            // failing-th write returns the error text.
            h.db().connection()->setFaultInjector([&](const QString& sql) -> std::optional<QString> {
                if (sql.startsWith(u"SELECT"_s) || sql.startsWith(u"WITH"_s) || sql.startsWith(u"BEGIN"_s) ||
                    sql.startsWith(u"ROLLBACK"_s))
                    return std::nullopt;
                if (++statement == failing)
                    return u"disque plein"_s;
                return std::nullopt;
            });
            const Saved saved = submit(form);
            h.db().connection()->setFaultInjector({});
            // Fewer writes than failing means this pass failed none: each write has by now failed
            // once in an earlier pass, and the loop ends.
            if (statement < failing) {
                // No statement left to fail: the save went through.
                QVERIFY2(saved.text.startsWith(u"✅"_s), qPrintable(saved.text));
                // A save makes at least two writes, so passes 1 and 2 must both have failed.
                QVERIFY(failing > 2);
                break;
            }
            QCOMPARE(saved.text, u"Échec de l'enregistrement : disque plein"_s);
            QCOMPARE(saved.tone, RecordForm::Tone::Alarm);
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
            // build on an empty Input only serves to name the spec's table, which must still be
            // empty.
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(specFor(route).build(RecordForm::Input{}).table))
                         .toInt(),
                     0);
            // p1's absences stay absent, so the justification's status updates are rolled back
            // together with the rest of the save.
            QCOMPARE(h.texts(u"SELECT status FROM attendances WHERE id IN ('a1', 'a2') ORDER BY id"_s),
                     (QStringList{u"absent"_s, u"absent"_s}));
            QCOMPARE(form.values(), before);
        }
    }

    // A database rebuilt by the attendance migration has the (class_id, date) index; a new one has not.
    void absencesOfferedOnePerPupilAndDay_data()
    {
        QTest::addColumn<bool>("indexed");
        QTest::newRow("new database: one scan") << false;
        QTest::newRow("migrated database: the index walked") << true;
    }
    void absencesOfferedOnePerPupilAndDay()
    {
        QFETCH(bool, indexed);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        seedAbsences(h.db());
        // The index is added only for the migrated case; results must match with or without it.
        if (indexed)
            addClassDateIndex(h);
        RecordFormModel form(h.db(), h.sync(), AbsenceForms::justification(), u"14"_s);
        form.load();
        QStringList entries;
        for (const Choice& c : form.choicesOf(u"absence"_s))
            entries << c.value + u" "_s + c.text();
        // "ABSENT" offered, "excuse" not; p1's daily and period absences make one entry on its daily row;
        // newest day first; a pupil whose class is not known locally is not offered.
        QCOMPARE(entries, (QStringList{u"a3 Bamba Yao (6e A) — Absent le 14/12/2026"_s,
                                       u"a1 Koné Awa (6e A) — Absent le 14/12/2026"_s,
                                       u"a5 Diallo Ali (4e C) — Absent le 11/12/2026"_s}));
        // a3 heads the list and is the default selection, so the button is on.
        QVERIFY(form.submitEnabled());
        QCOMPARE(form.text(u"absence"_s), u"a3"_s);

        form.setValue(u"absence"_s, u"a1"_s);
        form.setValue(u"reason"_s, u"mot_parent"_s);
        const Saved saved = submit(form);
        QCOMPARE(saved.text, u"✅ Absence de Koné Awa du 14/12/2026 marquée comme justifiée."_s);
        QCOMPARE(saved.tone, RecordForm::Tone::Good);
        // The motif is the reason's label in brackets followed by the empty details, so it ends
        // with a space.
        QCOMPARE(lastPayload(h),
                 uR"({"attendance_id":"a1","date":"2026-12-14","motif":"[Mot écrit des parents] ","student_id":"p1"})"_s);
        QCOMPARE(h.texts(u"SELECT student_id || ' ' || date || ' ' || motif FROM offline_absence_justifications"_s),
                 QStringList{u"p1 2026-12-14 [Mot écrit des parents] "_s});
        // Both of p1's absences justified and unsynced; nothing else touched.
        QCOMPARE(h.texts(u"SELECT id || ' ' || status || ' ' || is_synced FROM attendances ORDER BY id"_s),
                 (QStringList{u"a1 JUSTIFIED 0"_s, u"a2 JUSTIFIED 0"_s, u"a3 ABSENT 1"_s, u"a4 excuse 1"_s,
                              u"a5 absent 1"_s, u"a6 absent 1"_s, u"a7 present 1"_s}));
        // The absence leaves the list; the reason stays, the details are emptied.
        QCOMPARE(form.choicesOf(u"absence"_s).size(), 2);
        QCOMPARE(form.value(u"reason"_s).toString(), u"mot_parent"_s);

        // A pull that still carries "absent" for p1 does not reopen the day.
        PullMerge merge(*h.db().connection());
        // Both the daily row and the period row arrive absent, with revision 9.
        const QJsonObject data{
            {u"attendances"_s,
             QJsonArray{QJsonObject{{u"student_id"_s, u"p1"_s}, {u"class_id"_s, u"c1"_s}, {u"date"_s, kToday},
                                    {u"statut"_s, u"absent"_s}, {u"revision_id"_s, 9}},
                        QJsonObject{{u"student_id"_s, u"p1"_s}, {u"class_id"_s, u"c1"_s}, {u"creneau_id"_s, u"12"_s},
                                    {u"date"_s, kToday}, {u"statut"_s, u"absent"_s}, {u"revision_id"_s, 9}}}}};
        // The merge succeeds but keeps the local JUSTIFIED status on both rows.
        QVERIFY(merge.merge(data, QJsonValue()));
        QCOMPARE(h.texts(u"SELECT status FROM attendances WHERE student_id = 'p1' ORDER BY id"_s),
                 (QStringList{u"JUSTIFIED"_s, u"JUSTIFIED"_s}));

        // The service acknowledges the justification: p1's justified rows follow it, so the next pull
        // may bring the service's status; the list still does not offer the day again.
        auto pending = Outbox::pending(h.db());
        QVERIFY(pending && pending->size() == 1);
        (*pending)[0].status = Outbox::syncedStatus();
        QVERIFY(h.db().transaction([&] { return LocalRows::followAcknowledged(*h.db().connection(), *pending); }));
        // is_synced turns to 1 on both of p1's rows, and the status stays JUSTIFIED.
        QCOMPARE(h.texts(u"SELECT id || ' ' || status || ' ' || is_synced FROM attendances WHERE student_id = 'p1' "
                         "ORDER BY id"_s),
                 (QStringList{u"a1 JUSTIFIED 1"_s, u"a2 JUSTIFIED 1"_s}));
        QCOMPARE(form.choicesOf(u"absence"_s).size(), 2);

        // Once every absence is justified, the list says so and the button is off.
        testClock().advanceSecs(1);
        form.setValue(u"absence"_s, u"a3"_s);
        QVERIFY(submit(form).text.startsWith(u"✅"_s));
        testClock().advanceSecs(1);
        form.setValue(u"absence"_s, u"a5"_s);
        // The details are trimmed and appended after the bracketed label, as the next check shows.
        form.setValue(u"details"_s, u"  Certificat n° 42  "_s);
        QVERIFY(submit(form).text.startsWith(u"✅"_s));
        QCOMPARE(lastPayload(h).contains(u"\"motif\":\"[Mot écrit des parents] Certificat n° 42\""_s), true);
        QVERIFY(form.choicesOf(u"absence"_s).isEmpty());
        // With the list empty, the empty entry explains why, and the button turns off.
        QCOMPARE(form.emptyEntryOf(u"absence"_s), u"Aucune absence non justifiée trouvée dans la base locale"_s);
        QVERIFY(!form.submitEnabled());
    }

    // Reuses the same two rows: with and without the index.
    void absencesStopAtThirty_data() { absencesOfferedOnePerPupilAndDay_data(); }
    void absencesStopAtThirty()
    {
        QFETCH(bool, indexed);
        SyncHarness h(kOffline, false);
        seedSchool(h.db());
        if (indexed)
            addClassDateIndex(h);
        // 40 school days of p1 and p2 absences: 80 pupil-days, the newest 30 offered.
        for (int day = 0; day < 40; ++day) {
            // The id joins the pupil and the date, so each of the 80 rows is unique.
            const QString date = QDate(2026, 10, 1).addDays(day).toString(Qt::ISODate);
            for (const QString& pupil : {u"p1"_s, u"p2"_s})
                h.exec(u"INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
                       "VALUES ($1, $2, 'c1', 'journee', $3, 'absent', 1)"_s,
                       {pupil + date, pupil, date});
        }
        // The limit counts pupil-days. 30 of them are 15 days × 2 pupils, the last 15 of the 40
        // days, loop days 25 to 39.
        const auto absences = AbsenceForms::recentAbsences(h.db(), 30);
        QVERIFY(absences);
        QCOMPARE(absences->size(), 30);
        QCOMPARE(absences->first().date, u"2026-11-09"_s);
        QCOMPARE(absences->last().date, u"2026-10-26"_s);
        // The order is newest date first; the order within one day is not checked.
        QVERIFY(std::is_sorted(absences->cbegin(), absences->cend(),
                               [](const auto& a, const auto& b) { return a.date > b.date; }));
    }
};

// These forms are models only, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(RecordFormsCoreTest)
#include "tst_record_forms_core.moc"
