/*
 * Runs the staff forms against a real service process started once for the whole run. The first
 * test signs in over HTTP and pulls data, then saves through every staff form while offline. It
 * syncs and, through the service's admin records endpoint, checks that each record arrived exactly
 * once with its payload intact. The second test builds push rows by hand, sends them straight to
 * the sync push endpoint, and checks that each one is rejected with the expected French message.
 * The private helpers signIn, row and pushMessages share m_service, and row also uses the
 * m_localId counter.
 */
#include "support/ServiceProcess.h"
#include "support/SyncHarness.h"

#include "schoollife/StaffForms.h"
#include "ui/RecordForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// "true", "false", or the error's message.
QString returned(const DbResult<bool>& result)
{
    return result ? (*result ? u"true"_s : u"false"_s) : result.error().message;
}
} // namespace

namespace {
// A signed-in user: the bearer token, the numeric user id, and the user object as compact JSON for
// SyncHarness::signIn.
struct Account
{
    QString token;
    qint64 id = 0;
    QString userJson;
};
} // namespace

class StaffFormsEndToEndTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // If the service fails to start, the run stops and the process output becomes the failure
    // message.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.output())); }

    void offlineReplacementDelegationLoanAndReturnReachTheServiceOnce()
    {
        SyncHarness h(m_service.baseUrl(), true);
        // The harness's device id is sent on login and later used to pick out this device's
        // records on the service.
        const QString device = h.api().deviceId();
        const Account director = signIn(u"directeur@demo.korvane.ci"_s, device);
        h.signIn(director.token, director.userJson);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QVERIFY2(h.scalar(u"SELECT COUNT(*) FROM employees"_s).toInt() >= 2, "the pull brings the staff");

        // While offline, each save below only writes locally and queues a mutation.
        h.network().setOnline(false);
        QList<std::shared_ptr<RecordFormModel>> forms;
        for (const RecordForm::Spec& spec : StaffForms::all()) {
            auto form = std::make_shared<RecordFormModel>(h.db(), h.sync(), spec, QString::number(director.id));
            form->load();
            // Both values are set on every form; saved() then requires that each form's submit
            // message starts with "✅".
            form->setValue(u"titre_livre"_s, u"L'Enfant noir"_s);
            form->setValue(u"motif"_s, u"Formation « régionale » 🎓"_s);
            QVERIFY2(saved(*form), qPrintable(spec.route));
            forms.append(form);
        }
        const QString loanId = h.scalar(u"SELECT id FROM offline_book_loans"_s).toString();
        QCOMPARE(returned(LibraryLoans::markReturned(h.db(), h.sync(), loanId)), u"true"_s);
        // Four pending mutations: three creates, one from each form, plus the loan's return.
        QCOMPARE(h.scalar(u"SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'"_s).toInt(), 4);

        h.network().setOnline(true);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        QCOMPARE(h.texts(u"SELECT DISTINCT status FROM offline_mutations"_s), QStringList{u"SYNCED"_s});
        // A second sync right after must still report "synced".
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);

        for (const QString& type : {u"suppleance"_s, u"delegation"_s, u"book_loan"_s}) {
            const QJsonArray records =
                m_service.send("GET", u"/__admin/records?type="_s + type).object().value("records").toArray();
            QJsonObject mine;
            int count = 0;
            // Counts only the records sent from this device; exactly one per type must exist. For
            // loans, the return lands on the same record, whose id matches the local loan and
            // whose statut is "rendu".
            for (const QJsonValue& r : records) {
                if (r.toObject().value("device_id").toString() == device) {
                    mine = r.toObject();
                    ++count;
                }
            }
            QCOMPARE(count, 1);
            const QJsonObject payload = mine.value("payload").toObject();
            if (type == u"book_loan"_s) {
                QCOMPARE(mine.value("id").toString(), loanId);
                QCOMPARE(payload.value("statut").toString(), u"rendu"_s);
                QCOMPARE(payload.value("code_isbn_ou_cote").toString(), u"BIB-GEN"_s);
            } else {
                QCOMPARE(payload.value("motif").toString(), u"Formation « régionale » 🎓"_s);
            }
        }
        // Reloads each form's recent list from the local database and finds the column headed
        // "Synchro"; its cell must start with "✅" once the rows are synced.
        for (const auto& form : std::as_const(forms)) {
            form->reloadRecent();
            int sync = 0;
            while (form->spec().recent.columns.at(sync).header != u"Synchro"_s)
                ++sync;
            QCOMPARE(form->recentRows().size(), 1);
            QVERIFY2(form->recentCell(0, sync).startsWith(u"✅"_s), qPrintable(form->spec().route));
        }
    }

    // The educator's delegation is refused. The director's rows are refused for self-replacement,
    // an end date before the start, an unknown scope, an unknown pupil and an unknown loan.
    void refusalsAreToldInFrench()
    {
        SyncHarness h(m_service.baseUrl(), true);
        const QString device = h.api().deviceId();
        const Account educator = signIn(u"educateur@demo.korvane.ci"_s, device);
        const Account director = signIn(u"directeur@demo.korvane.ci"_s, device);
        h.signIn(director.token, director.userJson);
        QCOMPARE(h.syncOnce().statusText(), u"synced"_s);
        // The first two employee ids after the pull; staff[0] is both the absent and the replacing
        // teacher in the first director row.
        const QStringList staff = h.texts(u"SELECT id FROM employees ORDER BY id LIMIT 2"_s);
        QCOMPARE(staff.size(), 2);
        const QJsonObject delegation{{u"employee_id"_s, staff[0]}, {u"type_delegation"_s, u"caisse"_s},
                                     {u"date_debut"_s, u"2026-12-14"_s}, {u"date_fin"_s, u"2027-03-14"_s},
                                     {u"motif"_s, u"Renfort"_s}};
        // Returns a copy of the object with one member replaced, so each bad delegation differs
        // from the base by one field.
        auto withMember = [](QJsonObject object, const QString& key, const QJsonValue& value) {
            object.insert(key, value);
            return object;
        };
        const QJsonArray asEducator{row(u"delegation"_s, u"CREATE_DELEGATION"_s, delegation)};
        const QJsonArray asDirector{
            row(u"suppleance"_s, u"CREATE_SUPPLEANCE"_s,
                {{u"enseignant_absent_id"_s, staff[0]}, {u"enseignant_remplacant_id"_s, staff[0]},
                 {u"date"_s, u"2026-12-14"_s}, {u"motif"_s, u"Maladie"_s}}),
            row(u"delegation"_s, u"CREATE_DELEGATION"_s, withMember(delegation, u"date_fin"_s, u"2026-12-01"_s)),
            row(u"delegation"_s, u"CREATE_DELEGATION"_s, withMember(delegation, u"type_delegation"_s, u"tout"_s)),
            row(u"book_loan"_s, u"RECORD_BOOK_LOAN"_s,
                {{u"student_id"_s, u"inconnu-7"_s}, {u"titre_livre"_s, u"Le Cid"_s},
                 {u"code_isbn_ou_cote"_s, QJsonValue()}, {u"date_emprunt"_s, u"2026-12-14"_s},
                 {u"date_retour_prevue"_s, u"2026-12-28"_s}, {u"statut"_s, u"en_cours"_s}}),
            row(u"book_loan"_s, u"RETURN_BOOK_LOAN"_s,
                {{u"statut"_s, u"rendu"_s}, {u"date_retour_effective"_s, u"2026-12-14"_s}}),
        };
        QCOMPARE(pushMessages(educator, device, asEducator),
                 QStringList{u"Seule la direction peut déléguer des responsabilités."_s});
        QCOMPARE(pushMessages(director, device, asDirector),
                 (QStringList{u"Un enseignant ne peut pas se remplacer lui-même (%1)."_s.arg(staff[0]),
                              u"La date de fin (2026-12-01) précède la date de début (2026-12-14)."_s,
                              u"Périmètre délégué inconnu : « tout » (caisse, recouvrement, negociation, admission, "
                              "pedagogie attendu)."_s,
                              u"Élève inconnu : inconnu-7."_s,
                              u"Emprunt inconnu : %1."_s.arg(asDirector.last().toObject().value("entity_id").toString())}));
    }

private:
    // Posts the login JSON with the service's demo password and the device header. It reads
    // data.token, data.user.id and the user object, which is kept as compact JSON. Missing members
    // give empty or zero values instead of failing here.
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

    // Builds one push row shaped like an offline_mutations row. It takes the next local id from
    // m_localId, fresh UUIDs for client_mutation_id and entity_id, the payload as a compact JSON
    // string rather than a nested object, and the status PENDING.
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

    // A save counts only when submit returns a message starting with "✅". Otherwise the message,
    // or "(rien)" when there is none, is logged as a warning.
    static bool saved(RecordFormModel& form)
    {
        const auto message = form.submit();
        if (!message || !message->text.startsWith(u"✅"_s)) {
            qWarning() << (message ? message->text : u"(rien)"_s);
            return false;
        }
        return true;
    }

    // Every row of one push must come back rejected; their messages, in order.
    QStringList pushMessages(const Account& account, const QString& device, const QJsonArray& push)
    {
        // Sends the bearer token and the same device id that was used at login.
        const QString headerToken = u"Bearer "_s + account.token;
        const ServiceReply reply =
            m_service.send("POST", u"/api/v1/desktop/sync/push"_s, QJsonDocument(push).toJson(QJsonDocument::Compact),
                           {{"Authorization", headerToken.toUtf8()},
                            {"X-Device-ID", device.toUtf8()},
                            {"Content-Type", "application/json"}});
        // A non-200 reply becomes a single "HTTP n" entry, so the comparison fails and shows the
        // status.
        if (reply.status != 200)
            return {u"HTTP %1"_s.arg(reply.status)};
        // Results are keyed by client_mutation_id and read in push order, each rendered as
        // "status: message".
        const QJsonObject results = reply.object().value("mutation_results").toObject();
        QStringList messages;
        for (const QJsonValue& r : push) {
            const QJsonObject result = results.value(r.toObject().value("client_mutation_id").toString()).toObject();
            messages << result.value("status").toString() + u": "_s + result.value("message").toString();
        }
        // Strips the 10-character "rejected: " prefix from each entry. At the first entry without
        // it, the list is returned as it stands, with the remaining entries unstripped.
        for (QString& message : messages) {
            if (!message.startsWith(u"rejected: "_s))
                return messages; // shows the row that was not refused
            message.remove(0, 10);
        }
        return messages;
    }

    ServiceProcess m_service;
    // Incremented by every row() call and never reset, so ids stay distinct across pushes within
    // the run.
    int m_localId = 0;
};

QTEST_GUILESS_MAIN(StaffFormsEndToEndTest)
#include "tst_staff_forms_e2e.moc"
