/*
 * Runs the pre-enrolment wizard against a real service process started once for the whole class,
 * so files created by one test stay visible to later ones. Each test makes its own SyncHarness on
 * the service's URL and signs it in as a secretary of school 1. It then checks the service's
 * stored files through its admin listing. The tests follow four paths to the service: an offline
 * file pushed by Connectivity when the network returns, online submissions for a known and a new
 * family, levels fetched directly, and a pushed row the service refuses. RunStore is cleared
 * before each test, but the service's data is not.
 */
#include "PreinscriptionFixture.h"
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "enrolment/Preinscription.h"
#include "host/platform/LinkOpener.h"
#include "session/SettingsStore.h"
#include "sync/Connectivity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// A file queued offline reaches korvane-service once when the network returns; then files sent
// online, a known family, the Wave link and the level options straight from the service.
class PreinscriptionEndToEndTest final : public QObject
{
    Q_OBJECT

private:
    // One process for the whole class; initTestCase starts it before any test uses it.
    ServiceProcess m_service;

    // The files sent by families; the back-to-school desk's own files ("GUI-…", some seeded) are
    // not this wizard's.
    QJsonArray files() const
    {
        // Only files whose number lacks the "GUI-" prefix are kept, so the counts below see just
        // the wizard's submissions.
        QJsonArray sent;
        for (const QJsonValue& file :
             m_service.send("GET", u"/__admin/preinscriptions"_s).object().value(u"preinscriptions"_s).toArray())
            if (!file.toObject().value(u"numero_dossier"_s).toString().startsWith(u"GUI-"_s))
                sent.append(file);
        return sent;
    }

    void signIn(SyncHarness& h)
    {
        // The token is bound to this harness's device id; an empty token means the login failed
        // and stops the test.
        const QString token = m_service.login(u"secretaire@demo.korvane.ci"_s, h.api().deviceId());
        QVERIFY(!token.isEmpty());
        // The user JSON names school 1, matching the school id every model in this class is given.
        h.signIn(token, uR"({"id":8,"role":"secretaire","active_etablissement_id":1})"_s);
    }

private Q_SLOTS:
    // On a failed start, the process output becomes the failure message.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }
    void init() { RunStore::instance().clear(); }

    void queuedFileReachesTheServiceOnceThenOnlineFiles()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h);
        // The first sync pulls the level list into the local table, which now holds seven rows.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM preinscription_niveaux"_s).toInt(), 7);

        Connectivity connectivity(h.sync(), &h.network());
        // The network goes offline before Connectivity starts, so the submission below is queued
        // rather than pushed at once.
        h.network().setOnline(false);
        connectivity.start();
        // The predicate follows the harness network, so this model sees the network come back
        // without being rebuilt.
        PreinscriptionModel offline(h.db(), h.sync(), h.api(), [&h] { return h.network().isOnline(); }, 1);
        fillSteps(offline);
        const SubmitOutcome queued = QCoro::waitFor(offline.submit(u"famille-koné"_s, u"famille-koné"_s));
        QCOMPARE(queued.kind, SubmitOutcome::Kind::Queued);
        QCOMPARE(files().size(), 0);

        // The network returns: pushed once, the entry SYNCED and its payload without the password.
        h.network().setOnline(true);
        // No syncOnce here: the push must come from Connectivity reacting to the network, within
        // twenty seconds.
        QTRY_COMPARE_WITH_TIMEOUT(h.texts(u"SELECT status FROM offline_mutations WHERE entity_type = 'preinscription'"_s),
                                  QStringList{u"SYNCED"_s}, 20000);
        // A later sync leaves the entry SYNCED, and the single file below shows it was not pushed
        // twice.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        const QJsonObject sent = QJsonDocument::fromJson(
                                     h.scalar(u"SELECT payload FROM offline_mutations WHERE entity_type = 'preinscription'"_s)
                                         .toString()
                                         .toUtf8())
                                     .object();
        // After the push, the stored payload no longer holds either password field, and no outbox
        // row contains the password text.
        QVERIFY(!sent.contains(u"password"_s));
        QVERIFY(!sent.contains(u"password_confirmation"_s));
        QCOMPARE(sent.value(u"nom"_s).toString(), u"KONÉ"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE payload LIKE '%famille-kon%'"_s).toInt(), 0);
        QJsonArray held = files();
        QCOMPARE(held.size(), 1);
        const QJsonObject first = held.first().toObject();
        // A pushed file arrives waiting for review, with the school relation still pending.
        QCOMPARE(first.value(u"origin"_s).toString(), u"push"_s);
        QCOMPARE(first.value(u"statut"_s).toString(), u"en_attente"_s);
        QCOMPARE(first.value(u"nom"_s).toString(), u"KONÉ"_s);
        QCOMPARE(first.value(u"school_relation"_s).toString(), u"pending"_s);
        QVERIFY(!m_service.send("GET", u"/__admin/preinscriptions"_s).body.contains("famille-kon"));

        // The same pupil sent again online: the first file, not a second one.
        PreinscriptionModel online(h.db(), h.sync(), h.api(), [&h] { return h.network().isOnline(); }, 1);
        fillSteps(online);
        QCoro::waitFor(online.checkAccount());
        // The push created the family's account, so checkAccount now finds it.
        QVERIFY(online.existingAccount()); // the push created the family's account
        // With an existing account, a differing confirmation does not block the send, and the
        // service matches the same pupil to the existing file instead of adding one.
        const SubmitOutcome again = QCoro::waitFor(online.submit(u"famille-koné"_s, u"ignored"_s));
        QCOMPARE(again.kind, SubmitOutcome::Kind::Sent);
        QCOMPARE(files().size(), 1);

        // A new pupil of the same family, online: one password field, the service's number and fees.
        RunStore::instance().clear();
        PreinscriptionModel sister(h.db(), h.sync(), h.api(), [&h] { return h.network().isOnline(); }, 1);
        fillSteps(sister);
        // Overrides the identity and level that fillSteps entered, so this is a different pupil of
        // the same family.
        QVERIFY(sister.saveIdentity(u"Fanta"_s, u"Koné"_s, QDate(2013, 5, 9), {}).accepted);
        QVERIFY(sister.saveLevel(u"3"_s).accepted);
        QCoro::waitFor(sister.checkAccount());
        QVERIFY(sister.existingAccount());
        // For a known family, only the account password is asked; a wrong one is refused with the
        // service's own message.
        const SubmitOutcome wrong = QCoro::waitFor(sister.submit(u"pas-le-bon"_s, {}));
        QCOMPARE(wrong.kind, SubmitOutcome::Kind::Refused);
        QCOMPARE(wrong.error, u"Mot de passe du compte parent incorrect."_s);
        const SubmitOutcome sent2 = QCoro::waitFor(sister.submit(u"famille-koné"_s, {}));
        QCOMPARE(sent2.kind, SubmitOutcome::Kind::Sent);
        QCOMPARE(sent2.target, u"/preinscriptions/suivi"_s);
        held = files();
        QCOMPARE(held.size(), 2);
        // The new file for a known family is attached to the school at once.
        QCOMPARE(held.last().toObject().value(u"school_relation"_s).toString(), u"confirmed"_s);

        RecordingLinkOpener links;
        // Reads the follow-up record written by the last sent submission, which is not marked
        // queued.
        PreinscriptionFollowUp followUp(h.api(), links, [&h] { return h.network().isOnline(); }, false);
        QVERIFY(!followUp.isQueued());
        QCOMPARE(followUp.fileNumber(), held.last().toObject().value(u"numero_dossier"_s).toString());
        QVERIFY(followUp.fileNumber().startsWith(u"PRE-"_s));
        QVERIFY(followUp.fileNumber().endsWith(u"-0002"_s));
        // Three lines: the level label, then the inscription amount, then the scolarité amount.
        QCOMPARE(followUp.feeLines().size(), 3);
        QVERIFY(followUp.feeLines().at(0).contains(u"4ème"_s));
        QVERIFY(followUp.feeLines().at(1).startsWith(u"Inscription : "_s));
        QVERIFY(followUp.feeLines().at(2).startsWith(u"Scolarité : "_s));
        QVERIFY(followUp.showsWaveButton());
        QCoro::waitFor(followUp.payWithWave());
        QCOMPARE(followUp.error(), QString());
        QCOMPARE(links.opened.size(), 1);
        // The link is on the loopback host, which payWithWave accepts even without https.
        QCOMPARE(links.opened.first().host(), u"127.0.0.1"_s);
        QVERIFY(links.opened.first().path().startsWith(u"/paiement-wave/"_s));
        // Stripping scheme and host turns the opened link into a path the service answers with
        // 200.
        QCOMPARE(m_service.send("GET", links.opened.first().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).status,
                 200);
    }

    void newFamilyAwaitsTheSchoolBeforeWave()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return true; }, 1);
        fillSteps(model);
        // A phone the service does not know, so checkAccount should report no account.
        QVERIFY(model.saveGuardian(u"Bamba"_s, u"Sali"_s, u"+225 07 99 88 77 66"_s, {}).accepted);
        QCoro::waitFor(model.checkAccount());
        QVERIFY(!model.existingAccount());
        const SubmitOutcome sent = QCoro::waitFor(model.submit(u"nouvelle-famille"_s, u"nouvelle-famille"_s));
        QCOMPARE(sent.kind, SubmitOutcome::Kind::Sent);
        RecordingLinkOpener links;
        PreinscriptionFollowUp followUp(h.api(), links, [] { return true; }, false);
        // A new family's file waits for the school, so no payment button is offered.
        QVERIFY(followUp.awaitsSchool());
        QVERIFY(!followUp.showsWaveButton());
        // Asked anyway, the service refuses while the school has not confirmed.
        QCoro::waitFor(followUp.payWithWave());
        QCOMPARE(followUp.error(), u"L'école doit confirmer le rattachement avant tout paiement en ligne."_s);
        QVERIFY(links.opened.isEmpty());
        // A seeded family is known, with or without "+225".
        QVERIFY(model.saveGuardian(u"Kouassi"_s, u"Jean"_s, u"07 11 22 33 44"_s, {}).accepted);
        QCoro::waitFor(model.checkAccount());
        QVERIFY(model.existingAccount());
    }

    // No level stored: the service's list in its order, nothing written to the local table.
    void levelsFromTheServiceAreNotStored()
    {
        // No syncOnce in this test, so the local level table is empty and the levels must come
        // from the service.
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h);
        PreinscriptionModel model(h.db(), h.sync(), h.api(), [] { return true; }, 1);
        QCoro::waitFor(model.loadLevels());
        QStringList labels;
        for (const Choice& level : model.levels())
            labels << level.value + u":"_s + level.label;
        QCOMPARE(labels, (QStringList{u"1:6ème"_s, u"2:5ème"_s, u"3:4ème"_s, u"4:3ème"_s, u"5:Seconde"_s,
                                      u"6:Première"_s, u"7:Terminale"_s}));
        // Levels fetched from the service keep the service's order and are not written to the
        // local table.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM preinscription_niveaux"_s).toInt(), 0);
        // An unknown school: the hint's empty list.
        PreinscriptionModel unknown(h.db(), h.sync(), h.api(), [] { return true; }, 999);
        QCoro::waitFor(unknown.loadLevels());
        QVERIFY(unknown.levels().isEmpty());
    }

    // The push follows the same rules: a bad row alone is refused, in French.
    void pushedFileBreakingARuleIsRejected()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h);
        // A payload built from an empty draft with only a surname added, which breaks the
        // service's rules.
        QJsonObject payload = Preinscription::payloadOf(QJsonObject{});
        payload.insert(u"nom"_s, u"DIALLO"_s);
        // Queued straight into the outbox, bypassing the wizard's step checks, so only the service
        // can refuse it.
        QVERIFY(h.sync().queueMutation(u"preinscription"_s, u"e1"_s, u"CREATE_PREINSCRIPTION"_s, payload));
        h.syncOnce();
        // The refused row alone is marked FAILED, and no file with that surname reaches the
        // service.
        QCOMPARE(h.texts(u"SELECT status FROM offline_mutations WHERE entity_id = 'e1'"_s), QStringList{u"FAILED"_s});
        for (const QJsonValue& file : files())
            QVERIFY(file.toObject().value(u"nom"_s).toString() != u"DIALLO"_s);
    }
};

QTEST_GUILESS_MAIN(PreinscriptionEndToEndTest)
#include "tst_preinscription_e2e.moc"
