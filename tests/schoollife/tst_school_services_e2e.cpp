/*
 * Runs the school-life services against a real service process started once per test class,
 * talking to it through a SyncHarness and by direct HTTP. The first test signs in as the director
 * and pulls. It then records an event, a canteen tap, a bus tap and a supply handover offline,
 * syncs once back online, and asks the service's admin endpoints how many records it kept. The
 * second test builds push rows by hand with row(), sends them through pushMessages(), and expects
 * each row rejected with its French message, in order. signIn() supplies the token and user JSON
 * that both paths need.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "schoollife/PupilServices.h"
#include "schoollife/SchoolBoards.h"
#include "schoollife/TapRegister.h"
#include "ui/RecordForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Session data from a login reply: the token for the Authorization header, and the user object as
// compact JSON for SyncHarness::signIn.
struct Account
{
    QString token;
    qint64 id = 0;
    QString userJson;
};
} // namespace

class SchoolServicesEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fails the whole class with the process output when the service does not start.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void offlineEventTapsAndHandoverReachTheServiceOnce()
    {
        SyncHarness h(m_service.baseUrl(), true);
        // This device id is sent at login and later picks this run's records out of the service's
        // admin listings.
        const QString device = h.api().deviceId();
        const Account director = signIn(u"directeur@demo.korvane.ci"_s, device);
        h.signIn(director.token, director.userJson);
        // The first sync pulls the school's data; its counts are kept so that later pulls can be
        // checked for duplicates.
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        const int pulledEvents = h.scalar(u"SELECT COUNT(*) FROM school_events"_s).toInt();
        const int pulledMeals = h.scalar(u"SELECT COUNT(*) FROM offline_cantine_pointages"_s).toInt();
        // A class with a supply list and a pupil.
        const QString classId = h.scalar(u"SELECT class_id FROM school_supplies WHERE class_id IN "
                                          "(SELECT class_id FROM students) ORDER BY class_id LIMIT 1"_s)
                                    .toString();
        QVERIFY2(!classId.isEmpty(), "the pull brings a supply list");

        // Until the network comes back, everything below is only queued locally.
        h.network().setOnline(false);
        RecordFormModel event(h.db(), h.sync(), SchoolBoards::eventForm());
        event.load();
        event.setValue(u"title"_s, u"Conseil de classe « T1 » 🎓"_s);
        // Sets the end two days after the form's default start, so the event is a valid period.
        event.setValue(u"date_end"_s, QDate::fromString(event.text(u"date_start"_s), Qt::ISODate).addDays(2).toString(Qt::ISODate));
        QVERIFY(event.submit()->text.startsWith(u"✅"_s));
        // At this point the only unsynced event is the one just recorded.
        const QString eventId = h.scalar(u"SELECT id FROM school_events WHERE is_synced = 0"_s).toString();

        TapRegister canteen(TapRegister::Kind::Canteen, h.db(), h.sync());
        canteen.load();
        canteen.setClassId(classId);
        QVERIFY(canteen.tap(0)->saved);
        TapRegister bus(TapRegister::Kind::Bus, h.db(), h.sync());
        bus.load();
        QVERIFY(bus.tap(0)->saved);

        SupplyHandover supplies(h.db(), h.sync());
        supplies.load();
        supplies.setClassId(classId);
        supplies.setRemark(u"Manuel neuf"_s);
        QVERIFY(supplies.submit().text.startsWith(u"✅"_s));
        // Four pending mutations: the event, the canteen tap, the bus tap and the handover.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'"_s).toInt(), 4);

        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // One online sync marks every mutation SYNCED; the second sync must not push them again.
        QCOMPARE(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s), QStringList{u"SYNCED"_s});
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        // Each kept once, as applied, under this device.
        for (const QString& type : {u"school_event"_s, u"cantine_pointage"_s, u"transport_pointage"_s,
                                    u"supply_distribution"_s}) {
            // Counts records of this type whose device_id is this harness's, so records from the
            // seed or other runs are ignored.
            int count = 0;
            const QJsonArray records =
                m_service.send("GET", u"/__admin/records?type="_s + type).object().value("records").toArray();
            for (const QJsonValue& r : records)
                count += r.toObject().value("device_id").toString() == device ? 1 : 0;
            QCOMPARE(count, 1);
        }
        // The event must appear once in the service's calendar under the id created locally.
        int served = 0;
        for (const QJsonValue& e : m_service.send("GET", u"/__admin/events"_s).object().value("events").toArray())
            served += e.toObject().value("id").toString() == eventId ? 1 : 0;
        QCOMPARE(served, 1);

        // The pulls bring the event and the meal back under the same ids: no second card or tap.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM school_events"_s).toInt(), pulledEvents + 1);
        // The pulled copy keeps the title as typed, emoji included.
        QCOMPARE(h.scalar(u"SELECT title FROM school_events WHERE id = $1"_s, {eventId}).toString(),
                 u"Conseil de classe « T1 » 🎓"_s);
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_cantine_pointages"_s).toInt(), pulledMeals + 1);
        // And every row now says synced.
        for (const QString& table : {u"school_events"_s, u"offline_cantine_pointages"_s,
                                     u"offline_transport_pointages"_s, u"offline_supply_distributions"_s})
            QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM %1 WHERE is_synced = 0"_s.arg(table)).toInt(), 0);
        // Guards the loop below against passing on an empty board.
        QVERIFY(!SchoolBoards::events(h.db()).isEmpty());
        for (const SchoolBoards::EventCard& card : SchoolBoards::events(h.db()))
            QVERIFY2(!card.unsynced, qPrintable(card.title));
    }

    void refusalsAreToldInFrench()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const Account director = signIn(u"directeur@demo.korvane.ci"_s, device);
        h.signIn(director.token, director.userJson);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // Takes the first pupil by id and a supply that belongs to a class other than that
        // pupil's.
        const QString pupil = h.scalar(u"SELECT id FROM students ORDER BY id LIMIT 1"_s).toString();
        const QString otherSupply = h.scalar(u"SELECT id FROM school_supplies WHERE class_id <> "
                                             "(SELECT class_id FROM students WHERE id = $1) LIMIT 1"_s,
                                             {pupil})
                                        .toString();
        QVERIFY(!otherSupply.isEmpty());
        // Eight rows, each broken in one way: a blank title, an end before the start, empty
        // content, an unknown pupil, an unknown trip type, another class's supply, an unknown
        // supply, and a meal date not in ISO form.
        const QJsonArray push{
            row(u"school_event"_s, u"CREATE_SCHOOL_EVENT"_s,
                {{u"title"_s, u"  "_s}, {u"type"_s, u"examen"_s}, {u"date_start"_s, u"2026-12-14"_s},
                 {u"date_end"_s, u"2026-12-14"_s}, {u"lieu"_s, QJsonValue()}, {u"description"_s, QJsonValue()}}),
            row(u"school_event"_s, u"CREATE_SCHOOL_EVENT"_s,
                {{u"title"_s, u"Bac blanc"_s}, {u"type"_s, u"examen"_s}, {u"date_start"_s, u"2026-12-14"_s},
                 {u"date_end"_s, u"2026-12-10"_s}, {u"lieu"_s, QJsonValue()}, {u"description"_s, QJsonValue()}}),
            row(u"annonce"_s, u"CREATE_ANNONCE"_s,
                {{u"titre"_s, u"Note"_s}, {u"contenu"_s, u""_s}, {u"type"_s, u"information"_s},
                 {u"audience"_s, u"tous"_s}, {u"date_publication"_s, u"2026-12-14"_s}}),
            row(u"cantine_pointage"_s, u"RECORD_CANTINE_POINTAGE"_s,
                {{u"student_id"_s, u"inconnu-9"_s}, {u"date_repas"_s, u"2026-12-14"_s}, {u"menu"_s, u"Riz"_s},
                 {u"a_mange"_s, true}}),
            row(u"transport_pointage"_s, u"RECORD_TRANSPORT_POINTAGE"_s,
                {{u"student_id"_s, pupil}, {u"ligne_bus"_s, u"Ligne 1 — Plateau / Cocody"_s},
                 {u"arret"_s, u"Arrêt Principal"_s}, {u"type_trajet"_s, u"nuit"_s},
                 {u"date_trajet"_s, u"2026-12-14"_s}, {u"est_present"_s, true}}),
            row(u"supply_distribution"_s, u"DISTRIBUTE_SUPPLIES"_s,
                {{u"student_id"_s, pupil}, {u"supply_id"_s, otherSupply}, {u"date_remise"_s, u"2026-12-14"_s},
                 {u"est_complet"_s, true}, {u"remarque"_s, QJsonValue()}}),
            row(u"supply_distribution"_s, u"DISTRIBUTE_SUPPLIES"_s,
                {{u"student_id"_s, pupil}, {u"supply_id"_s, u"f-inconnue"_s}, {u"date_remise"_s, u"2026-12-14"_s},
                 {u"est_complet"_s, true}, {u"remarque"_s, QJsonValue()}}),
            row(u"cantine_pointage"_s, u"RECORD_CANTINE_POINTAGE"_s,
                {{u"student_id"_s, pupil}, {u"date_repas"_s, u"14/12/2026"_s}, {u"menu"_s, u"Riz"_s},
                 {u"a_mange"_s, true}}),
        };
        // Messages come back in push order with the 'rejected: ' prefix stripped.
        QCOMPARE(pushMessages(director, device, push),
                 (QStringList{u"Champ obligatoire manquant : titre de l'événement (title)."_s,
                              u"La date de fin (2026-12-10) précède la date de début (2026-12-14)."_s,
                              u"Champ obligatoire manquant : contenu du message (contenu)."_s,
                              u"Élève inconnu : inconnu-9."_s,
                              u"Trajet inconnu : « nuit » (matin, soir attendu)."_s,
                              u"La fourniture %1 n'appartient pas à la liste de la classe de l'élève."_s.arg(otherSupply),
                              u"Fourniture inconnue : f-inconnue."_s,
                              u"Date du repas invalide : « 14/12/2026 » (AAAA-MM-JJ attendu)."_s}));
        // Nothing refused reached the calendar.
        for (const QJsonValue& e : m_service.send("GET", u"/__admin/events"_s).object().value("events").toArray())
            QVERIFY(e.toObject().value("title").toString() != u"Bac blanc"_s);
    }

private:
    // Logs in with the service's demo password and the device header, and reads the token and user
    // from the reply's data object; a failed login yields an empty token here rather than a test
    // failure.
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

    // Builds one push row shaped like a local queue row: a local id from the counter, fresh UUIDs
    // for client_mutation_id and entity_id, the payload as a compact JSON string rather than an
    // object, and PENDING status. Fresh ids keep rows from different calls from colliding.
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

    // Every row of one push must come back rejected; their messages, in order.
    QStringList pushMessages(const Account& account, const QString& device, const QJsonArray& push)
    {
        const QString headerToken = u"Bearer "_s + account.token;
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(push).toJson(QJsonDocument::Compact),
                           {{"Authorization", headerToken.toUtf8()},
                            {"X-Device-ID", device.toUtf8()},
                            {"Content-Type", "application/json"}});
        // A non-200 reply gives a single 'HTTP n' entry, so the comparison fails with the status
        // shown.
        if (reply.status != 200)
            return {u"HTTP %1"_s.arg(reply.status)};
        // Results are keyed by client_mutation_id. Reading them in push order makes the list
        // follow the push; a missing result gives an entry with an empty status and message.
        const QJsonObject results = reply.object().value("mutation_results").toObject();
        QStringList messages;
        for (const QJsonValue& r : push) {
            const QJsonObject result = results.value(r.toObject().value("client_mutation_id").toString()).toObject();
            messages << result.value("status").toString() + u": "_s + result.value("message").toString();
        }
        // Strips the 10-character 'rejected: ' prefix. At the first other status the loop stops
        // and leaves that entry and later ones unstripped, so a failing comparison shows which row
        // was not rejected.
        for (QString& message : messages) {
            if (!message.startsWith(u"rejected: "_s))
                return messages;
            message.remove(0, 10);
        }
        return messages;
    }

    ServiceProcess m_service;
    // Counter for row ids, shared across calls, so ids keep growing through the test class.
    int m_localId = 0;
};

QTEST_GUILESS_MAIN(SchoolServicesEndToEndTest)
#include "tst_school_services_e2e.moc"
