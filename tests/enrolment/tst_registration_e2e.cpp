/*
 * Runs the enrolment models against a service process that is started once and reached over
 * loopback. Each slot opens its own SyncHarness and signs in with a token the service issues for
 * that harness's device. Slots usually switch the harness network off while working, then turn it
 * back on and call syncOnce. They then check both the local database and what the service's admin
 * endpoints report. Faults added to the service, such as delays or forced answers, are reset
 * inside the slot that adds them, and RunStore is cleared before each slot.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "enrolment/Registration.h"
#include "enrolment/StudentFiles.h"
#include "session/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// Against korvane-service over loopback: a pupil registered offline, paid for and given a new
// contact while still local, reaches the service once, is re-keyed and its file opens under the
// service's id; the head's class confirmation; the 360° answers; the pushes the service refuses.
class RegistrationEndToEndTest final : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase and shared by every slot; no slot restarts it.
    ServiceProcess m_service;

    // Gets a token tied to this harness's device id and signs in with it and the user JSON; a
    // failing QVERIFY here only returns from this helper, so the slot carries on and fails at a
    // later check.
    void signIn(SyncHarness& h, const QString& login, const QString& userJson)
    {
        const QString token = m_service.login(login, h.api().deviceId());
        QVERIFY(!token.isEmpty());
        h.signIn(token, userJson);
    }

    // Lists the mutations the service recorded, read through its admin endpoint, and keeps those
    // with the given action.
    QJsonArray mutations(const QString& action) const
    {
        QJsonArray found;
        for (const QJsonValue& row :
             m_service.send("GET", u"/__admin/mutations"_s).object().value(u"mutations"_s).toArray())
            if (row.toObject().value(u"action"_s).toString() == action)
                found.append(row);
        return found;
    }

private Q_SLOTS:
    // Stops the whole run and prints the service's output when it cannot start.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }
    void init() { RunStore::instance().clear(); }

    void offlinePupilIsRekeyedWithItsPaymentAndContact()
    {
        // Online first: one sync, then a receipt book, whose first number is kept to match the
        // payment later.
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, u"secretaire@demo.korvane.ci"_s, uR"({"id":8,"role":"secretaire","active_etablissement_id":1})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QVERIFY(QCoro::waitFor(h.sync().allocateReceiptBook()));
        const QString firstReceipt = h.scalar(u"SELECT value FROM sync_metadata WHERE key = 'receipt_current'"_s).toString();

        // From here on the network is off, so the wizard save, the payment and the contact change
        // all go to local storage.
        h.network().setOnline(false);
        RegistrationModel wizard(h.db(), h.sync());
        wizard.loadClasses();
        QVERIFY(!wizard.classes().isEmpty());
        const Choice firstClass = wizard.classes().first();
        QVERIFY(wizard.saveIdentity(u"Zoé"_s, u"adjobi-zéphyr"_s, QDate(2013, 5, 4), u"AFF"_s).accepted);
        // The first loaded class, a phone, and a DESPS number, which the AFF status requires.
        QVERIFY(wizard.saveClassAndContact(firstClass.value, u"0701020304"_s, u"dsp-99"_s).accepted);
        const RegistrationSaveOutcome saved = wizard.save();
        QVERIFY(saved.saved);
        const QString localId = saved.pupilId;

        StudentListModel list;
        list.load(h.db());
        // The accent-blind filter finds the surname stored in capitals.
        list.setFilter(u"zephyr"_s);
        QCOMPARE(list.rowCount(), 1);
        // The online check follows the harness network, so for now the file behaves as offline.
        StudentFileModel file(h.db(), h.sync(), h.api(), [&h] { return h.network().isOnline(); });
        file.select(list.entryAt(0));
        QCOMPARE(file.relationsError(), u"Impossible de charger la vue 360."_s);
        QCOMPARE(QCoro::waitFor(file.takePayment(u"20 000"_s)).kind, FileActionOutcome::Kind::Done);
        QCOMPARE(file.updateContact(u"0709080706"_s).kind, FileActionOutcome::Kind::Done);
        // Before the sync, the payment still points at the local id.
        QCOMPARE(h.texts(u"SELECT student_id FROM offline_payments"_s), QStringList{localId});

        h.network().setOnline(true);
        // One cycle pushes the creation, the payment and the contact change, and every local
        // outbox row ends SYNCED.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s), QStringList{u"SYNCED"_s});
        const QJsonArray created = mutations(u"CREATE_STUDENT"_s);
        QCOMPARE(created.size(), 1);
        const QJsonObject result = created.first().toObject().value(u"result"_s).toObject();
        QCOMPARE(result.value(u"status"_s).toString(), u"applied"_s);
        // The service's result carries its own id for the pupil, and the client must then use that
        // id instead of the local one.
        const QString serverId = result.value(u"server_eleve_id"_s).toString();
        QVERIFY(!serverId.isEmpty());

        // Re-keyed: the local row gone, the pupil and its payment under the service's id.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM students WHERE id = $1"_s, {localId}).toInt(), 0);
        // The row under the service id is no longer local-only and keeps the chosen class; the
        // payment moved to the new id with the same receipt number.
        QCOMPARE(h.texts(u"SELECT last_name || '|' || is_local_only || '|' || class_id FROM students WHERE id = $1"_s,
                         {serverId}),
                 QStringList{u"ADJOBI-ZÉPHYR|0|"_s + firstClass.value});
        QCOMPARE(h.texts(u"SELECT student_id || '|' || receipt_number FROM offline_payments"_s),
                 QStringList{serverId + u"|"_s + firstReceipt});
        // On the service side, the contact change landed on the created pupil although it was
        // queued against the local id, the DESPS number is stored as matricule, and one payment is
        // attached.
        const QJsonObject held = m_service.send("GET", u"/__admin/students/"_s + serverId).object().value(u"student"_s).toObject();
        QCOMPARE(held.value(u"telephone_parent"_s).toString(), u"0709080706"_s);
        QCOMPARE(held.value(u"matricule"_s).toString(), u"dsp-99"_s);
        QCOMPARE(held.value(u"payments"_s).toArray().size(), 1);

        // The file opens under the new id, with the service's 360° view.
        StudentListModel reopened;
        reopened.load(h.db());
        // rowOf gives the row of an id, or a negative number when it is absent.
        const int row = reopened.rowOf(serverId);
        QVERIFY(row >= 0);
        // A new file model that reports online loads the 360 view from the service; QTRY allows up
        // to ten seconds for it.
        StudentFileModel online(h.db(), h.sync(), h.api(), [] { return true; });
        online.select(reopened.entryAt(row));
        QTRY_COMPARE_WITH_TIMEOUT(online.relationsState(), StudentFileModel::RelationsState::Ready, 10000);
        QCOMPARE(online.parentPhone(), u"0709080706"_s);
        QStringList types;
        for (const Relation& relation : online.relations())
            types.append(relation.type);
        // The relations include the class and the receipt from the payment.
        QVERIFY(types.contains(u"class"_s));
        QVERIFY(types.contains(u"receipt"_s));

        // Pushed once: a second cycle sends nothing again.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // A second cycle adds no CREATE_STUDENT on the service, so the entry was not sent again.
        QCOMPARE(mutations(u"CREATE_STUDENT"_s).size(), 1);
    }

    // Online, a book with five numbers or fewer left is replaced before the payment: the receipt
    // carries the new book's first number. No book at all online: a book is asked for first.
    void onlinePaymentTopsUpTheBookFirst()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, u"secretaire@demo.korvane.ci"_s, uR"({"id":8,"role":"secretaire"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // There is no book after the first sync, so the first online payment has to ask for one.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM sync_metadata WHERE key = 'receipt_current'"_s).toInt(), 0);
        StudentFileModel file(h.db(), h.sync(), h.api(), [] { return true; });
        file.select({u"1005"_s, u"A"_s, u"B"_s, {}, {}});
        const FileActionOutcome first = QCoro::waitFor(file.takePayment(u"1000"_s));
        QCOMPARE(first.kind, FileActionOutcome::Kind::Done);
        // The receipt quoted in the message is the book's first number, stored as receipt_start.
        const QString start = h.scalar(u"SELECT value FROM sync_metadata WHERE key = 'receipt_start'"_s).toString();
        QVERIFY(first.message.contains(u"#"_s + start + u"."_s));
        const qint64 end = h.scalar(u"SELECT value FROM sync_metadata WHERE key = 'receipt_end'"_s).toLongLong();
        // With current at end minus 4, five numbers remain (for an end of 100: 96 to 100), so the
        // next payment gets a new book and its first number.
        h.exec(u"UPDATE sync_metadata SET value = $1 WHERE key = 'receipt_current'"_s, {QString::number(end - 4)});
        const FileActionOutcome second = QCoro::waitFor(file.takePayment(u"1 000"_s));
        QCOMPARE(second.kind, FileActionOutcome::Kind::Done);
        const QString fresh = h.scalar(u"SELECT value FROM sync_metadata WHERE key = 'receipt_start'"_s).toString();
        QVERIFY(fresh != start);
        // The message carries "#" followed by the new book's start and a full stop.
        QVERIFY2(second.message.contains(u"#"_s + fresh + u"."_s), qPrintable(second.message));
    }

    void classConfirmationReachesTheNextPull()
    {
        SyncHarness secretary(m_service.baseUrl(), true);
        signIn(secretary, u"secretaire@demo.korvane.ci"_s, uR"({"id":8,"role":"secretaire"})"_s);
        // A secretary asking for the registrations to confirm is refused by the service with the
        // direction-only message.
        ClassConfirmationModel refused(secretary.api(), {});
        QCoro::waitFor(refused.load());
        QCOMPARE(refused.state(), ClassConfirmationModel::State::Failed);
        QCOMPARE(refused.error(), u"Accès réservé à la direction."_s);

        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, u"directeur@demo.korvane.ci"_s, uR"({"id":6,"role":"directeur"})"_s);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // With an empty id the model loads pending registrations; with a registration id, as
        // below, it loads the classes open to it.
        ClassConfirmationModel pending(h.api(), {});
        QCoro::waitFor(pending.load());
        QCOMPARE(pending.state(), ClassConfirmationModel::State::Ready);
        // At least ten are pending, and the first has id "1" and a proposed class.
        QVERIFY(pending.registrations().size() >= 10);
        QCOMPARE(pending.registrations().first().id, u"1"_s);
        QVERIFY(!pending.registrations().first().proposedClass.isEmpty());

        ClassConfirmationModel classes(h.api(), u"1"_s);
        QCoro::waitFor(classes.load());
        QCOMPARE(classes.state(), ClassConfirmationModel::State::Ready);
        const AvailableClass* full = nullptr;
        const AvailableClass* open = nullptr;
        for (const AvailableClass& cls : classes.classes()) {
            // A label such as "6e A — 40/40" splits after the dash into count and capacity: "∞"
            // marks an open class, and equal figures mark a full one.
            const QStringList figures = cls.label.section(u" — "_s, 1).split(u'/');
            if (figures.value(1) == u"∞"_s)
                open = &cls;
            else if (figures.value(0) == figures.value(1))
                full = &cls;
        }
        QVERIFY(full && open);
        const QJsonObject registration =
            m_service.send("GET", u"/__admin/registrations-to-confirm"_s).object().value(u"registrations"_s).toArray().first().toObject();
        const QString pupil = registration.value(u"student_id"_s).toString();
        // The pupil already sits in the full class when it was proposed to it; the other one has room.
        if (registration.value(u"proposed_class_id"_s).toString() != QString::number(full->id)) {
            QVERIFY(!QCoro::waitFor(classes.confirm(full->id)));
            QVERIFY(classes.error().startsWith(u"Classe complète : "_s));
        }
        // Confirming twice into the open class succeeds both times, and the full class is still
        // refused afterwards.
        QVERIFY(QCoro::waitFor(classes.confirm(open->id)));
        QVERIFY(QCoro::waitFor(classes.confirm(open->id)));
        QVERIFY(!QCoro::waitFor(classes.confirm(full->id)));
        // The next pull brings the confirmed class into the local student row.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.scalar(u"SELECT class_id FROM students WHERE id = $1"_s, {pupil}).toString(), QString::number(open->id));
    }

    // Two pupils selected one after the other: the first one's slow answer never shows.
    void lateAnswerForThePreviousPupilIsDropped()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, u"secretaire@demo.korvane.ci"_s, uR"({"id":8,"role":"secretaire"})"_s);
        // One answer on pupil 1001's 360 route is held back for 1.5 s; the second select is made
        // before it arrives.
        QVERIFY(m_service.addFault(QJsonObject{{u"path"_s, u"/api/v1/graph/context-360/student/1001"_s},
                                               {u"delay_ms"_s, 1500},
                                               {u"remaining"_s, 1}}));
        StudentFileModel file(h.db(), h.sync(), h.api(), [] { return true; });
        file.select({u"1001"_s, u"A"_s, u"Premier"_s, {}, {}});
        file.select({u"1002"_s, u"B"_s, u"Second"_s, {}, {}});
        // Ready comes from 1002's answer, and the two-second wait outlasts the delay, so a late
        // answer for 1001 would have landed by the checks.
        QTRY_COMPARE_WITH_TIMEOUT(file.relationsState(), StudentFileModel::RelationsState::Ready, 10000);
        const QList<Relation> second = file.relations();
        QTest::qWait(2000);
        // The first relation still names 1002, and the count is unchanged.
        QCOMPARE(file.relations().first().id, u"parent-1002"_s);
        QCOMPARE(file.relations().size(), second.size());
        // Faults are reset before the next select so its request is served normally.
        QVERIFY(m_service.resetFaults());

        // The id travels percent-encoded: the service reads it back whole.
        file.select({u"élève local #1"_s, u"C"_s, u"Local"_s, {}, {}});
        // The local id with accents, spaces and "#" reaches the service whole; unencoded, "#"
        // would start a URL fragment. The service reports the id unknown, quoting it in full.
        QTRY_COMPARE_WITH_TIMEOUT(file.relationsState(), StudentFileModel::RelationsState::Failed, 10000);
        QCOMPARE(file.relationsError(), u"Élève inconnu : élève local #1."_s);
    }

    // A `data` that is not a list: the fallback text, no rows.
    void answerWithoutAListFailsTheLoad()
    {
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, u"directeur@demo.korvane.ci"_s, uR"({"id":6,"role":"directeur"})"_s);
        // One answer of 200 with success true but data as an object; the model must treat it as a
        // failed load.
        QVERIFY(m_service.addFault(QJsonObject{{u"path"_s, u"/api/v1/director/inscriptions-a-confirmer"_s},
                                               {u"status"_s, 200},
                                               {u"body"_s, QJsonObject{{u"success"_s, true}, {u"data"_s, QJsonObject{}}}},
                                               {u"remaining"_s, 1}}));
        ClassConfirmationModel pending(h.api(), {});
        QCoro::waitFor(pending.load());
        // Faults are reset before the checks, so a failing QCOMPARE cannot leave the fault in
        // place for later slots.
        QVERIFY(m_service.resetFaults());
        QCOMPARE(pending.state(), ClassConfirmationModel::State::Failed);
        QCOMPARE(pending.error(), u"Chargement impossible."_s);
        QVERIFY(pending.registrations().isEmpty());
    }

    // Each row queues one payload the service rejects, with the message it gives, and a valid
    // contact change for another pupil goes in the same push.
    void refusedPushesStandAlone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message");
        QTest::newRow("AFF without DESPS") << u"CREATE_STUDENT"_s
                                           << uR"({"first_name":"A","last_name":"B","statut_eleve":"AFF"})"_s
                                           << u"Matricule DESPS obligatoire pour un élève affecté."_s;
        QTest::newRow("bad birth date") << u"CREATE_STUDENT"_s
                                        << uR"({"first_name":"A","last_name":"B","date_naissance":"2013-13-40"})"_s
                                        << u"Date de naissance invalide : 2013-13-40 (attendu AAAA-MM-JJ)."_s;
        QTest::newRow("short phone") << u"UPDATE_CONTACT"_s << uR"({"new_phone":"0701"})"_s
                                     << u"Numéro de téléphone invalide : au moins 8 chiffres sont attendus."_s;
    }
    void refusedPushesStandAlone()
    {
        QFETCH(QString, action);
        QFETCH(QString, payload);
        QFETCH(QString, message);
        SyncHarness h(m_service.baseUrl(), true);
        signIn(h, u"secretaire@demo.korvane.ci"_s, uR"({"id":8,"role":"secretaire"})"_s);
        // Offline while queueing, so both rows wait in the outbox for a single push.
        h.network().setOnline(false);
        QVERIFY(h.sync().queueMutation(u"student"_s, u"1003"_s, action,
                                       QJsonDocument::fromJson(payload.toUtf8()).object()));
        // A good row beside it is applied all the same.
        QVERIFY(h.sync().queueMutation(u"student"_s, u"1004"_s, u"UPDATE_CONTACT"_s,
                                       QJsonObject{{u"new_phone"_s, u"0711223344"_s}}));
        h.network().setOnline(true);
        h.syncOnce();
        // The rejected row was queued first and has the lowest id; its client mutation id finds
        // the service's record of it.
        const QString cmid = h.scalar(u"SELECT client_mutation_id FROM offline_mutations ORDER BY id LIMIT 1"_s).toString();
        const QJsonObject row = m_service.send("GET", u"/__admin/mutations?client_mutation_id="_s + cmid)
                                    .object().value(u"mutations"_s).toArray().first().toObject();
        QCOMPARE(row.value(u"result"_s).toObject().value(u"status"_s).toString(), u"rejected"_s);
        QCOMPARE(row.value(u"result"_s).toObject().value(u"message"_s).toString(), message);
        const QJsonObject other = m_service.send("GET", u"/__admin/students/1004"_s).object().value(u"student"_s).toObject();
        // Pupil 1004's new phone shows that the other entry was applied in that same push.
        QCOMPARE(other.value(u"telephone_parent"_s).toString(), u"0711223344"_s);
    }
};

// GUI-less main: no widgets here, and the QCoro waits and QTRY checks need only the core event
// loop.
QTEST_GUILESS_MAIN(RegistrationEndToEndTest)
#include "tst_registration_e2e.moc"
