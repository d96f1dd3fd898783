/*
 * Tests the pre-enrolment wizard model and its follow-up screen without a live service, on a fresh
 * SyncHarness per test, with a manual clock and an emptied RunStore around every test. Each test
 * builds a PreinscriptionModel from the harness's database, sync queue and API, an online
 * predicate and a school id. It then drives the save* step methods or submit and checks four
 * places: the returned outcome, the in-memory draft, the preinscription_drafts row and the
 * offline_mutations outbox. The RunStore keys for the wizard and its follow-up record are checked
 * too. Data-driven slots pair each `_data` table with the test of the same name, run once per row.
 */
#include "PreinscriptionFixture.h"
#include "support/SyncHarness.h"

#include "enrolment/Preinscription.h"
#include "enrolment/WizardDraft.h"
#include "host/platform/Clock.h"
#include "session/Session.h"
#include "session/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

#include "host/platform/LinkOpener.h"

using namespace Qt::StringLiterals;

namespace {
// Base URL for tests that need no service; failedSubmissionKeepsNoPasswordOnDisk relies on it
// giving no answer when the model believes it is online.
const QString kNowhere = u"http://127.0.0.1:9/api/v1"_s;

// Invalid or non-object text gives an empty object, so comparing a missing or broken payload fails
// the check instead of crashing.
QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

class PreinscriptionCoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clearing first stops wizard or follow-up keys from an earlier test leaking in. Fixing the
    // clock makes "today" stable, which the born-today and born-tomorrow rows of stepChecks depend
    // on.
    void init()
    {
        RunStore::instance().clear();
        Clock::install(std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)));
    }
    // Undoes init in reverse order, so RunStore is empty again for whatever runs next.
    void cleanup()
    {
        Clock::install(nullptr);
        RunStore::instance().clear();
    }

    // Each row names a draft member and its value after padded input passes through four save
    // steps. Surname and DESPS number are trimmed and upper-cased; the padded accented surname
    // comes back in capitals with its accent kept. Every other member is only trimmed, so mixed
    // case survives.
    void trimmingAndCapitals_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("expected");
        QTest::newRow("surname trimmed, in capitals") << u"nom"_s << u"KONÉ"_s;
        QTest::newRow("first names keep their case") << u"prenom"_s << u"awa Marie"_s;
        QTest::newRow("birth place trimmed") << u"lieu_naissance"_s << u"Bouaké"_s;
        QTest::newRow("DESPS number in capitals") << u"matricule_desps"_s << u"AB12345C"_s;
        QTest::newRow("guardian's surname keeps its case") << u"nom_parent"_s << u"de Souza"_s;
        QTest::newRow("guardian's first names keep their case") << u"prenom_parent"_s << u"jean-Marc"_s;
        QTest::newRow("previous school trimmed") << u"ecole_precedente"_s << u"EPP Plateau"_s;
    }
    void trimmingAndCapitals()
    {
        QFETCH(QString, member);
        QFETCH(QString, expected);
        SyncHarness h(kNowhere, false);
        // The lambda is the online predicate (offline here) and 7 is the school id, which the test
        // later finds stored as etablissement_id.
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        QVERIFY(model.saveIdentity(u"  awa Marie "_s, u"  koné  "_s, QDate(2014, 3, 2), u" Bouaké "_s).accepted);
        QVERIFY(model.saveOrigin(u"  EPP Plateau "_s, u"CM2"_s).accepted);
        QVERIFY(model.saveStatus(u"AFF"_s, false, u"  ab12345c "_s).accepted);
        // A guardian phone written with spaces is accepted; the empty fourth argument leaves the
        // pupil's phone unset.
        QVERIFY(model.saveGuardian(u" de Souza "_s, u"jean-Marc "_s, u"07 08 09 10"_s, {}).accepted);
        QCOMPARE(model.draft().value(member).toString(), expected);
        // The drafts row holds the same record.
        QCOMPARE(json(h.scalar(u"SELECT payload FROM preinscription_drafts WHERE id = 'active'"_s).toString())
                     .value(member)
                     .toString(),
                 expected);
        // The draft also carries the constructor's school id and a saisi_par of "parent", neither
        // of which any step receives as an argument.
        QCOMPARE(model.draft().value(u"etablissement_id"_s).toInteger(), 7);
        QCOMPARE(model.draft().value(u"saisi_par"_s).toString(), u"parent"_s);
    }

    // A field left empty or hidden after a first value sends null, never the earlier value.
    void clearedFieldsSendNull_data()
    {
        // Each member is filled by the first round of saves and emptied, hidden or unticked by the
        // second.
        QTest::addColumn<QString>("member");
        QTest::newRow("\"Sans matricule DESPS\" ticked after typing") << u"matricule_desps"_s;
        QTest::newRow("État unticked after a reference") << u"reference_inscription_etat"_s;
        QTest::newRow("birth place cleared") << u"lieu_naissance"_s;
        QTest::newRow("pupil's phone cleared") << u"telephone_eleve"_s;
        QTest::newRow("birth certificate cleared") << u"numero_extrait_naissance"_s;
    }
    void clearedFieldsSendNull()
    {
        QFETCH(QString, member);
        SyncHarness h(kNowhere, false);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        // Completes every step first, so the saves below only overwrite earlier values.
        fillSteps(model);
        // First with values…
        QVERIFY(model.saveIdentity(u"Awa"_s, u"Koné"_s, QDate(2014, 3, 2), u"Bouaké"_s).accepted);
        QVERIFY(model.saveStatus(u"AFF"_s, false, u"AB123"_s).accepted);
        QVERIFY(model.saveGuardian(u"Koné"_s, u"Ibrahim"_s, u"0708091011"_s, u"0102030405"_s).accepted);
        QVERIFY(model.saveComplements(u"EXT-9"_s, true, u"REF-1"_s).accepted);
        // Proves the member held a real value before clearing, so the null found later comes from
        // the clearing.
        QVERIFY(!Preinscription::payloadOf(model.draft()).value(member).isNull());
        // …then cleared, hidden or unticked.
        QVERIFY(model.saveIdentity(u"Awa"_s, u"Koné"_s, QDate(2014, 3, 2), u"   "_s).accepted);
        // Ticking the no-matricule box hides the DESPS number even though the same number is still
        // passed.
        QVERIFY(model.saveStatus(u"AFF"_s, true, u"AB123"_s).accepted);
        QVERIFY(model.saveGuardian(u"Koné"_s, u"Ibrahim"_s, u"0708091011"_s, {}).accepted);
        // Unticking État drops the reference although it is still passed, and the empty first
        // argument clears the birth certificate number.
        QVERIFY(model.saveComplements({}, false, u"REF-1"_s).accepted);
        // The draft omits the cleared member entirely. payloadOf puts it back as an explicit null,
        // so the server is told to clear it rather than keep an old value.
        QVERIFY(!model.draft().contains(member));
        const QJsonObject payload = Preinscription::payloadOf(model.draft());
        QVERIFY(payload.contains(member));
        QVERIFY(payload.value(member).isNull());
        QCOMPARE(payload.value(u"preinscription_etat_faite"_s), QJsonValue(false));
    }

    // Each row gives a step number, that step's inputs as strings and the expected error. "0"/"1"
    // stand for the checkbox, and dates are ISO text parsed in stepChecks.
    void stepChecks_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString identity = u"Nom, prénom et date de naissance sont obligatoires."_s;
        QTest::newRow("1: blank surname") << 1 << QStringList{u"Awa"_s, u"  "_s, u"2014-03-02"_s} << identity;
        QTest::newRow("1: no date") << 1 << QStringList{u"Awa"_s, u"Koné"_s, u""_s} << identity;
        // With the clock fixed by init, tomorrow is refused while the next row's same-day birth is
        // accepted, so today is the inclusive limit.
        QTest::newRow("1: born tomorrow") << 1 << QStringList{u"Awa"_s, u"Koné"_s, u"2026-12-15"_s}
                                          << u"Date de naissance invalide."_s;
        QTest::newRow("1: born today") << 1 << QStringList{u"Awa"_s, u"Koné"_s, u"2026-12-14"_s} << QString();
        QTest::newRow("2: blank class") << 2 << QStringList{u"EPP"_s, u" "_s}
                                        << u"École et classe précédentes sont obligatoires."_s;
        QTest::newRow("3: no level") << 3 << QStringList{u""_s} << u"Sélectionnez un niveau."_s;
        QTest::newRow("4: AFF without number")
            << 4 << QStringList{u"AFF"_s, u"0"_s, u"  "_s} << u"Matricule DESPS requis pour un élève affecté."_s;
        // With the no-matricule box ticked, an affected pupil needs no DESPS number; a
        // non-affected pupil never needs one.
        QTest::newRow("4: AFF without number, box ticked") << 4 << QStringList{u"AFF"_s, u"1"_s, u""_s} << QString();
        QTest::newRow("4: NAFF without number") << 4 << QStringList{u"NAFF"_s, u"0"_s, u""_s} << QString();
        QTest::newRow("5: no phone") << 5 << QStringList{u"Koné"_s, u"Ibrahim"_s, u" "_s}
                                     << u"Nom, prénom et téléphone du tuteur sont obligatoires."_s;
        // Only seven digits remain once spaces are ignored, which is too few.
        QTest::newRow("5: seven digits") << 5 << QStringList{u"Koné"_s, u"Ibrahim"_s, u"07 08 09 1"_s}
                                         << u"Téléphone du tuteur invalide."_s;
        QTest::newRow("5: letters") << 5 << QStringList{u"Koné"_s, u"Ibrahim"_s, u"0708091O11"_s}
                                    << u"Téléphone du tuteur invalide."_s;
        // A plus is refused inside the number, but the next row accepts it as a leading country
        // prefix, together with dots and dashes as separators.
        QTest::newRow("5: plus inside") << 5 << QStringList{u"Koné"_s, u"Ibrahim"_s, u"07+08091011"_s}
                                        << u"Téléphone du tuteur invalide."_s;
        QTest::newRow("5: +225, dots and dashes")
            << 5 << QStringList{u"Koné"_s, u"Ibrahim"_s, u"+225 07.08-09.10"_s} << QString();
        QTest::newRow("6: État without reference") << 6 << QStringList{u""_s, u"1"_s, u" "_s}
                                                   << u"Référence pré-inscription État requise."_s;
    }
    void stepChecks()
    {
        QFETCH(int, step);
        QFETCH(QStringList, input);
        QFETCH(QString, message);
        SyncHarness h(kNowhere, false);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        // Default outcome is only read if the step number matches no case; every row uses steps 1
        // to 6.
        StepOutcome outcome;
        switch (step) {
        // An empty date string parses to an invalid QDate, which is how the "no date" row reaches
        // the identity check.
        case 1: outcome = model.saveIdentity(input[0], input[1], QDate::fromString(input[2], Qt::ISODate), {}); break;
        case 2: outcome = model.saveOrigin(input[0], input[1]); break;
        case 3: outcome = model.saveLevel(input[0]); break;
        case 4: outcome = model.saveStatus(input[0], input[1] == u"1"_s, input[2]); break;
        case 5: outcome = model.saveGuardian(input[0], input[1], input[2], {}); break;
        case 6: outcome = model.saveComplements(input[0], input[1] == u"1"_s, input[2]); break;
        }
        QCOMPARE(outcome.error, message);
        QCOMPARE(outcome.accepted, message.isEmpty());
        // A refused step stores nothing.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM preinscription_drafts"_s).toInt(), message.isEmpty() ? 1 : 0);
        QCOMPARE(model.draft().isEmpty(), !message.isEmpty());
    }

    void noLevelOfflineShowsNothingAndBlocks()
    {
        SyncHarness h(kNowhere, false);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        // Offline with an empty local level table, the list stays empty and an empty selection is
        // refused.
        QCoro::waitFor(model.loadLevels());
        QVERIFY(model.levels().isEmpty());
        QCOMPARE(model.saveLevel({}).error, u"Sélectionnez un niveau."_s);

        // Local levels come by label.
        h.exec(u"INSERT INTO preinscription_niveaux (id, code, libelle) VALUES ('2', '5E', '5ème'), ('1', '6E', '6ème'), "
               "('5', '2ND', 'Seconde')"_s);
        QCoro::waitFor(model.loadLevels());
        // Levels are ordered by label, not by id: ids 2, 1, 5 come back in that order because
        // their labels sort that way.
        QCOMPARE(model.levels(), (ChoiceList{{u"2"_s, u"5ème"_s}, {u"1"_s, u"6ème"_s}, {u"5"_s, u"Seconde"_s}}));
        QVERIFY(model.saveLevel(u"5"_s).accepted);
        // The string id "5" is stored in the draft as the JSON number 5.
        QCOMPARE(model.draft().value(u"niveau_id"_s), QJsonValue(5));
    }

    // Offline: one outbox entry carrying the payload exactly, the follow-up record, the draft gone.
    void offlineSubmissionQueuesThePayload()
    {
        SyncHarness h(kNowhere, false);
        // School id 0 is treated as no school, so the expected payload below has no
        // etablissement_id.
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 0);
        fillSteps(model);
        const SubmitOutcome outcome = QCoro::waitFor(model.submit(u"secret123"_s, u"secret123"_s));
        QCOMPARE(outcome.kind, SubmitOutcome::Kind::Queued);
        // The queued outcome sends the user to the follow-up route flagged as pending.
        QCOMPARE(outcome.target, u"/preinscriptions/suivi?pending=1"_s);
        QCOMPARE(h.texts(u"SELECT entity_type || '/' || action || '/' || status FROM offline_mutations"_s),
                 QStringList{u"preinscription/CREATE_PREINSCRIPTION/PENDING"_s});
        // The outbox entry is keyed by a freshly generated UUID, not by any draft field.
        QVERIFY(!QUuid::fromString(h.scalar(u"SELECT entity_id FROM offline_mutations"_s).toString()).isNull());
        const QJsonObject payload = json(h.scalar(u"SELECT payload FROM offline_mutations"_s).toString());
        const QJsonObject expected{
            {u"niveau_id"_s, 1},
            {u"nom"_s, u"KONÉ"_s},
            {u"prenom"_s, u"Awa"_s},
            {u"date_naissance"_s, u"2014-03-02"_s},
            {u"lieu_naissance"_s, u"Bouaké"_s},
            {u"ecole_precedente"_s, u"EPP Plateau"_s},
            {u"classe_precedente"_s, u"CM2"_s},
            {u"preinscription_etat_faite"_s, false},
            {u"reference_inscription_etat"_s, QJsonValue::Null},
            {u"numero_extrait_naissance"_s, QJsonValue::Null},
            {u"statut_eleve"_s, u"NAFF"_s},
            {u"matricule_desps"_s, QJsonValue::Null},
            {u"nom_parent"_s, u"Koné"_s},
            {u"prenom_parent"_s, u"Ibrahim"_s},
            {u"profession_parent"_s, QJsonValue::Null},
            {u"telephone_parent"_s, u"+225 07 08 09 10"_s},
            {u"telephone_eleve"_s, QJsonValue::Null},
            {u"redoublant"_s, false},
            {u"saisi_par"_s, u"parent"_s},
            {u"password"_s, u"secret123"_s},
            {u"password_confirmation"_s, u"secret123"_s},
            {u"parcours_court"_s, false},
            {u"device_name"_s, u"Orsel Desktop Client"_s},
        }; // a school of 0 counts as none: no etablissement_id
        // A whole-object comparison, so any extra or missing key fails. Cleared optional fields
        // appear as nulls and the password travels inside the queued payload.
        QCOMPARE(payload, expected);
        // The wizard key is gone, and the follow-up record holds only the pending flag and the
        // guardian phone.
        QVERIFY(!RunStore::instance().value(u"preinscription_wizard_v1"_s));
        QCOMPARE(json(*RunStore::instance().value(u"preinscription_suivi_v1"_s)),
                 (QJsonObject{{u"pending_sync"_s, true}, {u"telephone_parent"_s, u"+225 07 08 09 10"_s}}));
        // The drafts row stays (never read back) and never saw the password.
        QVERIFY(!h.scalar(u"SELECT payload FROM preinscription_drafts"_s).toString().contains(u"secret123"_s));
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // Seven characters is one short of the eight-character minimum. The second row shows the
        // confirmation check is case-sensitive.
        QTest::newRow("seven characters") << u"abcdefg"_s << u"abcdefg"_s << u"Mot de passe minimum 8 caractères."_s;
        QTest::newRow("confirmation differs") << u"abcdefgh"_s << u"abcdefgH"_s
                                              << u"Les mots de passe ne correspondent pas."_s;
    }
    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        SyncHarness h(kNowhere, false);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        fillSteps(model);
        const SubmitOutcome outcome = QCoro::waitFor(model.submit(password, confirmation));
        // A refused password queues nothing and is not kept in the draft, unlike a failed send
        // where it stays in memory.
        QCOMPARE(outcome.kind, SubmitOutcome::Kind::Refused);
        QCOMPARE(outcome.error, message);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        QVERIFY(!model.draft().contains(u"password"_s));
    }

    void incompleteDraftQueuesNothing()
    {
        SyncHarness h(kNowhere, false);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        QVERIFY(model.saveIdentity(u"Awa"_s, u"Koné"_s, QDate(2014, 3, 2), {}).accepted);
        QVERIFY(model.saveOrigin(u"EPP"_s, u"CM2"_s).accepted);
        // Step 3 skipped by opening step 4's path directly.
        QVERIFY(model.saveStatus(u"NAFF"_s, false, {}).accepted);
        QVERIFY(model.saveGuardian(u"Koné"_s, u"Ibrahim"_s, u"0708091011"_s, {}).accepted);
        const SubmitOutcome outcome = QCoro::waitFor(model.submit(u"secret123"_s, u"secret123"_s));
        // Submit finds the missing step and names it, and both the error text and the step field
        // say 3.
        QCOMPARE(outcome.kind, SubmitOutcome::Kind::Incomplete);
        QCOMPARE(outcome.step, 3);
        QCOMPARE(outcome.error, u"Dossier incomplet : reprenez l'étape 3."_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
        // No follow-up record is written and the draft is kept, so the user can go back to step 3.
        QVERIFY(!RunStore::instance().value(u"preinscription_suivi_v1"_s));
        QVERIFY(!model.draft().isEmpty());
    }

    // No answer at all: the wizard's own text, the draft kept, no password on disk; one at a time.
    void failedSubmissionKeepsNoPasswordOnDisk()
    {
        SyncHarness h(kNowhere, false);
        // The predicate claims online, so submit tries the service at kNowhere directly instead of
        // queuing.
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return true; }, 7);
        fillSteps(model);
        // The first call is not awaited, so it is still in flight when isSending is checked and
        // the second call arrives.
        auto first = model.submit(u"secret123"_s, u"secret123"_s);
        QVERIFY(model.isSending());
        const SubmitOutcome second = QCoro::waitFor(model.submit(u"secret123"_s, u"secret123"_s));
        // A second submit while one is pending returns Busy at once instead of starting another
        // request.
        QCOMPARE(second.kind, SubmitOutcome::Kind::Busy);
        const SubmitOutcome outcome = QCoro::waitFor(std::move(first));
        QCOMPARE(outcome.kind, SubmitOutcome::Kind::Refused);
        QCOMPARE(outcome.error, u"Soumission impossible."_s);
        QVERIFY(!model.isSending());
        QCOMPARE(model.draft().value(u"password"_s).toString(), u"secret123"_s); // kept for a retry, in memory
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM preinscription_drafts WHERE payload LIKE '%secret123%'"_s).toInt(), 0);
        // A failed online send is not turned into an outbox entry; the draft is left for the user
        // to retry.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations"_s).toInt(), 0);
    }

    void signOutEmptiesTheDrafts()
    {
        SyncHarness h(kNowhere, false);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return false; }, 7);
        fillSteps(model);
        // Seeds both wizards' keys, including the inscription wizard's, which this model never
        // writes.
        RunStore::instance().setValue(u"preinscription_suivi_v1"_s, u"{\"pending_sync\":true}"_s);
        RunStore::instance().setValue(u"inscription_wizard_v1"_s, u"{}"_s);
        // Signing out reaches the already-built model, empties its draft, and removes both seeded
        // RunStore keys.
        Session::signOut(h.settings());
        QVERIFY(model.draft().isEmpty());
        QVERIFY(!RunStore::instance().value(u"preinscription_suivi_v1"_s));
        QVERIFY(!RunStore::instance().value(u"inscription_wizard_v1"_s));
    }

    void followUpRecord()
    {
        SyncHarness h(kNowhere, false);
        RecordingLinkOpener links;
        // A follow-up record as stored after a confirmed online submission; the last constructor
        // argument to PreinscriptionFollowUp marks a queued file.
        const QJsonObject record{
            {u"preinscription_id"_s, 4},
            {u"numero_dossier"_s, u"PRE-2026-0004"_s},
            {u"school_relation"_s, u"confirmed"_s},
            {u"facturation"_s, QJsonObject{{u"libelle_inscription"_s, u"Frais 6ème"_s},
                                          {u"montant_inscription"_s, 30000},
                                          {u"montant_scolarite"_s, u"beaucoup"_s}}},
            {u"options_paiement"_s, QJsonObject{{u"wave_actif"_s, true}}},
            {u"wave_url"_s, u"http://pay.example.com/x"_s}};
        RunStore::instance().setValue(u"preinscription_suivi_v1"_s,
                                      QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        bool online = true;
        PreinscriptionFollowUp followUp(h.api(), links, [&online] { return online; }, false);
        QCOMPARE(followUp.fileNumber(), u"PRE-2026-0004"_s);
        // The label comes first, then the amount 30000 formatted as "30 000 F" with a narrow
        // no-break space. The non-numeric scolarité amount yields no line at all.
        QCOMPARE(followUp.feeLines(), (QStringList{u"Frais 6ème"_s, u"Inscription : 30\u202F000 F"_s}));
        QVERIFY(followUp.showsWaveButton());
        // Neither https nor loopback: not opened.
        QCoro::waitFor(followUp.payWithWave());
        QCOMPARE(followUp.error(), u"Lien Wave non disponible."_s);
        QVERIFY(links.opened.isEmpty());
        // The predicate is read on each call, so going offline hides the button and turns the next
        // attempt into a connection error.
        online = false;
        QVERIFY(!followUp.showsWaveButton());
        QCoro::waitFor(followUp.payWithWave());
        QCOMPARE(followUp.error(), u"Connexion requise pour payer avec Wave."_s);

        // A queued file shows no payment button even while online.
        PreinscriptionFollowUp queued(h.api(), links, [] { return true; }, true);
        QVERIFY(queued.isQueued());
        QVERIFY(!queued.showsWaveButton());
        // With RunStore empty there is no record, and the file number falls back to a dash.
        RunStore::instance().clear();
        PreinscriptionFollowUp nothing(h.api(), links, [] { return true; }, false);
        QVERIFY(nothing.hasNothing());
        QCOMPARE(nothing.fileNumber(), u"—"_s);
    }
};

QTEST_GUILESS_MAIN(PreinscriptionCoreTest)
#include "tst_preinscription_core.moc"
