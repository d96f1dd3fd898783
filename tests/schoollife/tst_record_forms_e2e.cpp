/*
 * Runs the record forms against a live service process from start to finish: a sync harness signs
 * users in, queues records while offline, then pushes them and checks what the service kept. The
 * first test records a justification and one entry per form spec with the network down. It then
 * switches to a second account and goes online, and checks that each mutation was applied exactly
 * once and that the justified absence stays justified after a further pull. The second test posts
 * hand-built invalid mutations directly to the push endpoint and compares the French refusal texts
 * in push order. The helpers handle login, mutation row building and form submission.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "attendance/AbsenceForms.h"
#include "schoollife/SchoolLifeForms.h"
#include "ui/RecordForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Login result kept per user: the bearer token, the numeric user id, and the user object
// re-serialised as compact JSON for the harness's own sign-in.
struct Account
{
    QString token;
    qint64 id = 0;
    QString userJson;
};
} // namespace

class RecordFormsEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One service process is started for the whole test case; on failure its captured output
    // becomes the failure message.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void offlineRecordsReachTheServiceOnceAndTheJustificationHolds()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const Account educator = signIn(u"educateur@demo.korvane.ci"_s, device);
        const Account secretary = signIn(u"secretaire@demo.korvane.ci"_s, device);
        // Both accounts must resolve to real, distinct ids, because the leave request check at the
        // end tells the educator's record apart from the secretary's push.
        QVERIFY(educator.id > 0 && secretary.id > 0 && educator.id != secretary.id);
        h.signIn(educator.token, educator.userJson);
        // One online sync first, so the local database holds the seeded roll calls that the
        // justification form lists.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        // The network goes away; the educator records one of everything.
        h.network().setOnline(false);
        const QString userId = QString::number(educator.id);
        // The justification form is built with its own spec; it is not part of the loop below,
        // which covers the other forms.
        RecordFormModel justification(h.db(), h.sync(), AbsenceForms::justification(), userId);
        justification.load();
        const ChoiceList absences = justification.choicesOf(u"absence"_s);
        QVERIFY2(!absences.isEmpty(), "the seed's roll calls hold absences");
        // The first offered absence is used, and its pupil and day are read back from the local
        // attendances table so they can be matched against the service later.
        const QString attendanceId = absences.first().value;
        const QString pupil = h.scalar(u"SELECT student_id FROM attendances WHERE id = $1"_s, {attendanceId}).toString();
        const QString day = h.scalar(u"SELECT date FROM attendances WHERE id = $1"_s, {attendanceId}).toString();
        justification.setValue(u"reason"_s, u"mot_parent"_s);
        justification.setValue(u"details"_s, u"Fièvre, mot signé du père"_s);
        QVERIFY(saved(justification));
        // Right after the offline save, no absent row is left locally for that pupil and day, so
        // the justification took effect before any sync.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM attendances WHERE student_id = $1 AND date = $2 AND "
                          "lower(status) = 'absent'"_s,
                          {pupil, day})
                     .toInt(),
                 0);

        QList<RecordForm::Spec> specs = SchoolLifeForms::all();
        specs << AbsenceForms::reentryTicket();
        QList<std::shared_ptr<RecordFormModel>> forms;
        for (const RecordForm::Spec& spec : std::as_const(specs)) {
            auto form = std::make_shared<RecordFormModel>(h.db(), h.sync(), spec, userId);
            form->load();
            // One shared value map serves every spec: only keys that are fields of the current
            // spec are set, and the other fields keep whatever load() filled in. The temperature
            // uses a decimal comma, as typed by a user.
            const QVariantMap values{{u"student_id"_s, pupil},
                                     {u"symptomes"_s, u"Maux de tête"_s},
                                     {u"soins_administres"_s, u"Paracétamol 500mg"_s},
                                     {u"temperature"_s, u"37,8"_s},
                                     {u"personne_retrait_nom"_s, u"M. Kouadio Jean"_s},
                                     {u"description"_s, u"Bagarre dans la cour de récréation"_s},
                                     {u"date_debut"_s, u"2026-03-02"_s},
                                     {u"date_fin"_s, u"2026-03-04"_s},
                                     {u"motif"_s, u"Formation pédagogique régionale"_s},
                                     {u"etablissement_origine"_s, u"Lycée Moderne de Cocody"_s}};
            for (const RecordForm::Field& field : spec.fields) {
                if (values.contains(field.key))
                    form->setValue(field.key, values.value(field.key));
            }
            // The spec route is the failure message, so a refused form is named in the log.
            QVERIFY2(saved(*form), qPrintable(spec.route));
            // The last recent column holds sync state; the hourglass marks the record as queued
            // and not yet synced.
            QCOMPARE(form->recentCell(0, int(spec.recent.columns.size()) - 1).startsWith(u"⏳"_s), true);
            forms.append(form);
        }
        // Eight queued mutations are expected: the justification plus one per spec in the loop,
        // which must line up with the eight entity types listed below.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'"_s).toInt(), 8);

        // Back online, under the secretary at the same desk: one push carries everything.
        h.signIn(secretary.token, secretary.userJson);
        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // DISTINCT collapses every queue row to its status, so a single SYNCED entry means no row
        // was left pending or failed.
        QCOMPARE(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s), QStringList{u"SYNCED"_s});
        // The admin endpoint is filtered by this harness's device id, so mutations pushed by other
        // tests on the same service are not counted.
        const QJsonArray received =
            m_service.send("GET", u"/__admin/mutations?device_id="_s + device).object().value("mutations").toArray();
        QStringList outcomes;
        for (const QJsonValue& m : received) {
            const QJsonObject mutation = m.toObject();
            outcomes << mutation.value("entity_type").toString() + u' ' + mutation.value("outcome").toString();
        }
        // Sorting drops any dependence on the order in which the service reports mutations.
        outcomes.sort();
        QCOMPARE(outcomes, (QStringList{u"attendance_justification applied"_s, u"billet_reprise applied"_s,
                                        u"conge applied"_s, u"demande_raf applied"_s,
                                        u"infirmerie_visite applied"_s, u"internat_pointage applied"_s,
                                        u"signalement applied"_s, u"sortie_anticipee applied"_s}));

        // The service justified that day and keeps the motif; a second pull does not reopen it.
        const QJsonArray attendances =
            m_service.send("GET", u"/__admin/attendances?student_id="_s + pupil).object().value("attendances").toArray();
        int justified = 0;
        for (const QJsonValue& a : attendances) {
            const QJsonObject row = a.toObject();
            // Only rows for the justified day are checked; the pupil's other days may hold any
            // status.
            if (row.value("date").toString() != day)
                continue;
            QCOMPARE(row.value("statut").toString(), u"JUSTIFIED"_s);
            // The stored motif is the reason's label in brackets followed by the typed details:
            // reason mot_parent with "Fièvre, mot signé du père" becomes "[Mot écrit des parents]
            // Fièvre, mot signé du père".
            QCOMPARE(row.value("motif").toString(), u"[Mot écrit des parents] Fièvre, mot signé du père"_s);
            ++justified;
        }
        // Guards against the loop passing with no matching row at all.
        QVERIFY(justified > 0);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // The status and sync flag are joined into one string, so any row for that day that
        // differs in either adds a second entry and fails the comparison.
        QCOMPARE(h.texts(u"SELECT DISTINCT status || ' ' || is_synced FROM attendances WHERE student_id = $1 AND "
                         "date = $2"_s,
                         {pupil, day}),
                 QStringList{u"JUSTIFIED 1"_s});

        // Each record held once, the leave request the educator's; "✅" everywhere.
        for (const QString& type :
             {u"infirmerie_visite"_s, u"sortie_anticipee"_s, u"signalement"_s, u"conge"_s, u"demande_raf"_s,
              u"internat_pointage"_s, u"billet_reprise"_s, u"attendance_justification"_s}) {
            const QJsonArray records =
                m_service.send("GET", u"/__admin/records?type="_s + type).object().value("records").toArray();
            int mine = 0;
            // Records from other devices are ignored; exactly one from this device means the push
            // created no duplicate.
            for (const QJsonValue& r : records)
                mine += r.toObject().value("device_id").toString() == device;
            QCOMPARE(mine, 1);
            if (type == u"conge"_s)
                QCOMPARE(records.last().toObject().value("user_id").toInteger(), educator.id);
        }
        for (const auto& form : std::as_const(forms)) {
            // The recent lists are reloaded after the sync so that they reflect the new sync
            // state.
            form->reloadRecent();
            QVERIFY(!form->recentRows().isEmpty());
            // The sync column is the last one of each spec's recent list, as in the offline check
            // above.
            const int sync = int(form->spec().recent.columns.size()) - 1;
            QVERIFY2(form->recentCell(0, sync).startsWith(u"✅"_s), qPrintable(form->spec().route));
        }
    }

    void refusedRecordsAreToldInFrench()
    {
        // The rows here are built by hand and posted over HTTP, so local form validation is not
        // involved and the service alone judges them.
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const Account educator = signIn(u"educateur@demo.korvane.ci"_s, device);
        const QString headerToken = u"Bearer "_s + educator.token;
        const QString pupil = firstPupil();
        // Each row breaks one rule: temperature 48 is above 45; "Trop court".left(9) leaves 9
        // characters where 10 are needed; the end date precedes the start; the pupil id does not
        // exist; "Voisin" is not a known relation; and no absence exists on that day for the
        // justification.
        const QJsonArray push{
            row(u"infirmerie_visite"_s, u"RECORD_INFIRMERIE_VISITE"_s,
                {{u"student_id"_s, pupil}, {u"heure_arrivee"_s, u"10:05"_s}, {u"symptomes"_s, u"Toux"_s},
                 {u"soins_administres"_s, u"Sirop"_s}, {u"decision"_s, u"retour_classe"_s}, {u"temperature"_s, 48},
                 {u"contact_parent_appele"_s, false}}),
            row(u"signalement"_s, u"CREATE_SIGNALEMENT"_s,
                {{u"student_id"_s, pupil}, {u"type"_s, u"autre"_s}, {u"description"_s, u"Trop court"_s.left(9)},
                 {u"date"_s, u"2026-12-14"_s}}),
            row(u"conge"_s, u"CREATE_CONGE"_s,
                {{u"type"_s, u"permission"_s}, {u"date_debut"_s, u"2026-03-04"_s}, {u"date_fin"_s, u"2026-03-02"_s},
                 {u"motif"_s, u"Mariage de ma soeur"_s}}),
            row(u"internat_pointage"_s, u"RECORD_INTERNAT_POINTAGE"_s,
                {{u"student_id"_s, u"inconnu-42"_s}, {u"numero_chambre"_s, u"Chambre 1"_s},
                 {u"date_nuit"_s, u"2026-12-14"_s}, {u"statut"_s, u"present"_s}}),
            row(u"sortie_anticipee"_s, u"RECORD_SORTIE_ANTICIPEE"_s,
                {{u"student_id"_s, pupil}, {u"personne_retrait_nom"_s, u"M. Koné"_s},
                 {u"personne_retrait_lien"_s, u"Voisin"_s}, {u"motif"_s, u"Dentiste"_s}, {u"heure_sortie"_s, u"25:00"_s}}),
            row(u"attendance_justification"_s, u"JUSTIFY_ATTENDANCE"_s,
                {{u"attendance_id"_s, u"x"_s}, {u"student_id"_s, pupil}, {u"date"_s, u"2001-01-01"_s},
                 {u"motif"_s, u"[Autre motif valable] "_s}}),
        };
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(push).toJson(QJsonDocument::Compact),
                           {{"Authorization", headerToken.toUtf8()},
                            {"X-Device-ID", device.toUtf8()},
                            {"Content-Type", "application/json"}});
        // The HTTP call itself succeeds; refusals are reported per mutation inside
        // mutation_results.
        QCOMPARE(reply.status, 200);
        const QJsonObject results = reply.object().value("mutation_results").toObject();
        QStringList messages;
        for (const QJsonValue& r : push) {
            // Results are keyed by client_mutation_id, so messages are gathered in push order and
            // line up with the expected list.
            const QJsonObject result = results.value(r.toObject().value("client_mutation_id").toString()).toObject();
            QCOMPARE(result.value("status").toString(), u"rejected"_s);
            messages << result.value("message").toString();
        }
        QCOMPARE(messages,
                 (QStringList{u"Température invalide (30 à 45 °C, ou null)."_s,
                              u"Description trop court : au moins 10 caractères sont attendus (description)."_s,
                              u"La date de fin (2026-03-02) précède la date de début (2026-03-04)."_s,
                              u"Élève inconnu : inconnu-42."_s,
                              u"Lien de parenté inconnu : « Voisin » (Parent (Père/Mère), Tuteur légal, Chauffeur "
                              "mandaté, Oncle/Tante, Autre adulte autorisé attendu)."_s,
                              u"Aucune absence de l'élève %1 le 01/01/2001 à justifier."_s.arg(pupil)}));
        // Nothing from this device may have been stored, which confirms that a rejected mutation
        // leaves no record behind.
        const QJsonArray kept =
            m_service.send("GET", u"/__admin/records"_s).object().value("records").toArray();
        for (const QJsonValue& r : kept)
            QVERIFY(r.toObject().value("device_id").toString() != device);
    }

private:
    // Logs in with the demo password under the given device id. A reply without data yields an
    // empty token and id 0, which the caller's id check catches.
    Account signIn(const QString& login, const QString& device)
    {
        const ServiceReply reply = m_service.send(
            "POST", u"/api/v1/auth/login"_s,
            QJsonDocument(QJsonObject{{u"login"_s, login}, {u"password"_s, m_service.demoPassword()}})
                .toJson(QJsonDocument::Compact),
            {{"X-Device-ID", device.toUtf8()}, {"Content-Type", "application/json"}});
        const QJsonObject data = reply.object().value("data").toObject();
        const QJsonObject user = data.value("user").toObject();
        return Account{data.value("token").toString(), user.value("id").toInteger(),
                       QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))};
    }

    // The seed numbers its pupils from 1001.
    QString firstPupil()
    {
        // A missing pupil only logs a warning; the id is returned anyway, and the refusal messages
        // then show it.
        if (m_service.send("GET", u"/__admin/students/1001"_s).status != 200)
            qWarning("pupil 1001 missing from the seed");
        return u"1001"_s;
    }

    // Builds a row in the shape of a queued offline mutation. m_localId increases across every row
    // made in the test case, while the fresh client_mutation_id is what the reply's results are
    // keyed by. The payload is sent as a JSON string, not as a nested object.
    QJsonObject row(const QString& type, const QString& action, const QJsonObject& payload)
    {
        return QJsonObject{{u"id"_s, ++m_localId},
                           {u"client_mutation_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {u"entity_type"_s, type},
                           {u"entity_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {u"action"_s, action},
                           {u"payload"_s, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                           {u"created_at"_s, u"2026-12-14 10:00:00"_s},
                           {u"status"_s, u"PENDING"_s}};
    }

    // A submission counts as saved only when submit() returns a message whose text starts with the
    // check mark. Otherwise the text, or "(rien)" when there is none, is logged and false is
    // returned.
    static bool saved(RecordFormModel& form)
    {
        const auto message = form.submit();
        if (!message || !message->text.startsWith(u"✅"_s)) {
            qWarning() << (message ? message->text : u"(rien)"_s);
            return false;
        }
        return true;
    }

    ServiceProcess m_service;
    // Counter behind the local id of hand-built mutation rows.
    int m_localId = 0;
};

// No GUI application is created; the forms are driven through their models only.
QTEST_GUILESS_MAIN(RecordFormsEndToEndTest)
#include "tst_record_forms_e2e.moc"
