/*
 * Applies a batch of queued client mutations to the service database. validate checks that each
 * row is an object with its three required members; apply then runs the batch in one outer
 * transaction, answering a client_mutation_id already in the mutations table with its first result
 * marked duplicate. Each new row is read into a Row and handed to Applier, which refuses unknown
 * pairs and unreadable payloads, handles pupils, payments and roll-call marks itself and offers
 * the rest to the domain modules in a fixed order, finally storing the row untouched. Every
 * outcome, applied, stored or rejected, is written to mutations with its result, so a resent row
 * gets the same answer.
 */
#include "SyncPush.h"

#include "CashRegisterActions.h"
#include "Http.h"
#include "Json.h"
#include "PedagogyActions.h"
#include "ReceiptBooks.h"
#include "SchoolLifeActions.h"
#include "StudentFileActions.h"
#include "ServiceStore.h"
#include "Text.h"
#include "PreinscriptionActions.h"
#include "TimetableActions.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace syncpush {

namespace {

// A row the service refuses, with the reason given back to the client.
struct Rejected
{
    // French text sent back to the client as the row's message.
    QString message;
};

// Throws out of the per-row transaction that apply opens, where it is caught and turned into a
// rejected result.
[[noreturn]] void reject(const QString& message)
{
    throw Rejected{message};
}

// Every pair the client queues.
const QHash<QString, QSet<QString>>& knownActions()
{
    // Entity type to the actions allowed with it; a pair not listed is refused before any handler
    // runs, so a new action has to be added here as well as in its handler.
    static const QHash<QString, QSet<QString>> pairs = {
        {QStringLiteral("attendance"), {QStringLiteral("MARK_ATTENDANCE")}},
        {QStringLiteral("attendance_justification"), {QStringLiteral("JUSTIFY_ATTENDANCE")}},
        {QStringLiteral("billet_reprise"), {QStringLiteral("CREATE_BILLET_REPRISE")}},
        {QStringLiteral("schedule_seance"),
         {QStringLiteral("CREATE_SEANCE"), QStringLiteral("UPDATE_SEANCE"), QStringLiteral("DELETE_SEANCE")}},
        {QStringLiteral("schedule_creneau"), {QStringLiteral("CREATE_CRENEAU"), QStringLiteral("DELETE_CRENEAU")}},
        {QStringLiteral("schedule_salle"), {QStringLiteral("CREATE_SALLE"), QStringLiteral("TOGGLE_SALLE")}},
        {QStringLiteral("schedule_plage"), {QStringLiteral("UPDATE_CLASSE_PLAGES")}},
        {QStringLiteral("employee_attendance"), {QStringLiteral("MARK_EMPLOYEE_ATTENDANCE")}},
        {QStringLiteral("payment"), {QStringLiteral("CREATE_PAYMENT")}},
        {QStringLiteral("cash_closure"), {QStringLiteral("CLOSE_CASH_REGISTER")}},
        {QStringLiteral("cash_movement"), {QStringLiteral("CREATE_CASH_MOVEMENT")}},
        {QStringLiteral("payment_promise"), {QStringLiteral("RECORD_PAYMENT_PROMISE")}},
        {QStringLiteral("regularisation_trop_percu"), {QStringLiteral("RECORD_TROP_PERCU_REGULARISATION")}},
        {QStringLiteral("wave_deposit"), {QStringLiteral("RECORD_WAVE_DEPOSIT")}},
        {QStringLiteral("preinscription"), {QStringLiteral("CREATE_PREINSCRIPTION")}},
        {QStringLiteral("student"), {QStringLiteral("CREATE_STUDENT"), QStringLiteral("UPDATE_CONTACT")}},
        {QStringLiteral("finance"), {QStringLiteral("OFFLINE_PAYMENT")}},
        {QStringLiteral("grade"), {QStringLiteral("UPDATE_GRADE")}},
        {QStringLiteral("exam_result"), {QStringLiteral("CREATE_EXAM_RESULT")}},
        {QStringLiteral("conseil_classe"), {QStringLiteral("CREATE_CONSEIL_CLASSE")}},
        {QStringLiteral("class_seating"), {QStringLiteral("SAVE_CLASS_SEATING")}},
        {QStringLiteral("cahier_texte"), {QStringLiteral("CREATE_CAHIER_TEXTE")}},
        {QStringLiteral("signalement"), {QStringLiteral("CREATE_SIGNALEMENT")}},
        {QStringLiteral("conge"), {QStringLiteral("CREATE_CONGE")}},
        {QStringLiteral("demande_raf"), {QStringLiteral("CREATE_DEMANDE_RAF")}},
        {QStringLiteral("sortie_anticipee"), {QStringLiteral("RECORD_SORTIE_ANTICIPEE")}},
        {QStringLiteral("infirmerie_visite"), {QStringLiteral("RECORD_INFIRMERIE_VISITE")}},
        {QStringLiteral("internat_pointage"), {QStringLiteral("RECORD_INTERNAT_POINTAGE")}},
        {QStringLiteral("school_event"), {QStringLiteral("CREATE_SCHOOL_EVENT")}},
        {QStringLiteral("suppleance"), {QStringLiteral("CREATE_SUPPLEANCE")}},
        {QStringLiteral("annonce"), {QStringLiteral("CREATE_ANNONCE")}},
        {QStringLiteral("delegation"), {QStringLiteral("CREATE_DELEGATION")}},
        {QStringLiteral("cantine_pointage"), {QStringLiteral("RECORD_CANTINE_POINTAGE")}},
        {QStringLiteral("transport_pointage"), {QStringLiteral("RECORD_TRANSPORT_POINTAGE")}},
        {QStringLiteral("book_loan"), {QStringLiteral("RECORD_BOOK_LOAN"), QStringLiteral("RETURN_BOOK_LOAN")}},
        {QStringLiteral("supply_distribution"), {QStringLiteral("DISTRIBUTE_SUPPLIES")}},
    };
    return pairs;
}

// Strings are kept as they are, so a payload the client sent already encoded is parsed like an
// object; objects and arrays are re-encoded compactly; null or a missing member gives empty text,
// which readRow then marks unreadable.
QString payloadText(const QJsonValue& payload)
{
    if (payload.isString())
        return payload.toString();
    if (payload.isObject())
        return QString::fromUtf8(QJsonDocument(payload.toObject()).toJson(QJsonDocument::Compact));
    if (payload.isArray())
        return QString::fromUtf8(QJsonDocument(payload.toArray()).toJson(QJsonDocument::Compact));
    if (payload.isNull() || payload.isUndefined())
        return {};
    // A bare number or boolean: kept as sent, and refused as unreadable.
    return payload.toVariant().toString();
}

// One mutation as received; payloadText is kept for the journal even when payload could not be
// read as an object.
struct Row
{
    QString clientMutationId;
    // Kept as raw JSON; apply records it only when it is a number.
    QJsonValue localId;
    QString entityType;
    QString entityId;
    QString action;
    QString payloadText;
    QJsonObject payload;
    bool payloadReadable = true;
    QString createdAt;
};

// Missing members become empty strings; the three text members are trimmed, created_at is not.
Row readRow(const QJsonObject& object)
{
    Row row;
    row.clientMutationId = object.value(QStringLiteral("client_mutation_id")).toString().trimmed();
    row.localId = object.value(QStringLiteral("id"));
    row.entityType = object.value(QStringLiteral("entity_type")).toString().trimmed();
    row.entityId = json::identifier(object.value(QStringLiteral("entity_id")));
    row.action = object.value(QStringLiteral("action")).toString().trimmed();
    row.payloadText = payloadText(object.value(QStringLiteral("payload")));
    row.createdAt = object.value(QStringLiteral("created_at")).toString();
    // Parsed back from the text, so only a JSON object counts as readable; an array parses but is
    // refused as unreadable.
    const auto parsed = json::parse(row.payloadText.toStdString());
    row.payloadReadable = parsed && parsed->isObject();
    if (row.payloadReadable)
        row.payload = parsed->object();
    return row;
}

class Applier
{
public:
    // Holds references only: the connection and caller must outlive it, as they do inside apply.
    Applier(SqliteConnection& db, const Caller& caller) : m_db(db), m_caller(caller) {}

    QJsonObject apply(const Row& row)
    {
        // value() of an unknown entity type yields an empty set, so an unknown type and an unknown
        // action for a known type are refused alike.
        if (!knownActions().value(row.entityType).contains(row.action))
            reject(QStringLiteral("Action inconnue : %1 / %2.").arg(row.entityType, row.action));
        if (!row.payloadReadable)
            reject(QStringLiteral("Charge utile illisible : un objet JSON est attendu."));
        // Pupil payloads are checked by the student-file rules before any pupil handler runs.
        if (row.entityType == QLatin1String("student"))
            if (const auto refusal = studentfileactions::refusalOf(row.action, row.payload))
                reject(*refusal);
        if (row.entityType == QLatin1String("student") && row.action == QLatin1String("CREATE_STUDENT"))
            return createStudent(row);
        if (row.entityType == QLatin1String("student") && row.action == QLatin1String("UPDATE_CONTACT"))
            return updateContact(row);
        // CREATE_PAYMENT and OFFLINE_PAYMENT are matched on the action alone, the pair check
        // having already tied them to payment and finance; only CREATE_PAYMENT must carry a valid
        // receipt-book signature.
        if (row.action == QLatin1String("CREATE_PAYMENT"))
            return payment(row, true);
        if (row.action == QLatin1String("OFFLINE_PAYMENT"))
            return payment(row, false);
        if (row.action == QLatin1String("MARK_ATTENDANCE"))
            return markAttendance(row);
        // The modules are tried in this order and the first one that claims the row decides.
        // schoollife and cashregister say in advance whether they handle it, and their errors
        // become refusals; timetable, preinscription and pedagogy return nothing for rows they do
        // not take.
        if (schoollife::handles(row.entityType, row.action)) {
            auto applied = schoollife::apply(m_db, {row.entityType, row.action, row.entityId, row.payload,
                                                    m_caller.userId, m_caller.deviceId});
            if (!applied)
                reject(applied.error());
            return *applied;
        }
        if (cashregister::handles(row.action)) {
            auto applied = cashregister::apply(m_db, {row.clientMutationId, row.entityId, row.action, row.payload},
                                               m_caller.deviceId, m_caller.userId);
            if (!applied)
                reject(applied.error());
            return *applied;
        }
        if (auto timetable = timetableactions::apply(
                m_db, {m_caller.deviceId, row.clientMutationId, row.entityType, row.entityId, row.action, row.payload}))
            return *timetable;
        if (auto file = preinscriptionactions::apply(m_db, row.entityType, row.action, row.payload))
            return *file;
        if (auto pedagogy = pedagogyactions::apply(m_db, {m_caller.deviceId, row.clientMutationId, row.entityType,
                                                          row.entityId, row.action, row.payload}))
            return *pedagogy;
        // A known pair that no handler claims is still accepted and counted as stored, kept in the
        // journal without touching any other table.
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("stored")},
                           {QStringLiteral("message"), QStringLiteral("Modification enregistrée.")}};
    }

private:
    // A pupil named by the client: the service's identifier, or the local identifier of a pupil
    // registered offline on this workstation and already created here.
    QString resolveStudent(const QString& id)
    {
        // Looks up the id first as a service id, then as the local id this same device gave the
        // pupil offline: if CREATE_STUDENT from this device turned its local 7 into 1043, a later
        // 7 resolves to 1043, unless a service pupil 7 exists, which wins. A local id from another
        // device is not found; no match returns empty.
        if (id.isEmpty())
            return {};
        if (sql::scalar(m_db, QStringLiteral("SELECT 1 FROM students WHERE id = $1"), {id}).isValid())
            return id;
        return sql::scalar(
                   m_db, QStringLiteral("SELECT id FROM students WHERE origin_device_id = $1 AND origin_local_id = $2"),
                   {m_caller.deviceId, id})
            .toString();
    }

    // The refusal tells a missing entity_id from one that names no pupil.
    QString requireStudent(const Row& row)
    {
        const QString id = resolveStudent(row.entityId);
        if (id.isEmpty())
            reject(row.entityId.isEmpty() ? QStringLiteral("Élève non précisé (entity_id).")
                                          : QStringLiteral("Élève inconnu : %1.").arg(row.entityId));
        return id;
    }

    // Gives a trimmed non-blank string, or a number turned into text through json::identifier; a
    // blank string, boolean, null or missing member counts as absent, refused when required, else
    // empty.
    QString field(const Row& row, const QString& name, bool required, const QString& label)
    {
        const QJsonValue value = row.payload.value(name);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
        if (value.isDouble())
            return json::identifier(value);
        if (required)
            reject(QStringLiteral("Champ obligatoire manquant : %1.").arg(label));
        return {};
    }

    // A repeat from the same device with the same local entity_id returns the pupil already made
    // instead of a second one, even under a new client_mutation_id.
    QJsonObject createStudent(const Row& row)
    {
        if (!row.entityId.isEmpty()) {
            const QString existing =
                sql::scalar(m_db,
                            QStringLiteral("SELECT id FROM students WHERE origin_device_id = $1 AND "
                                           "origin_local_id = $2"),
                            {m_caller.deviceId, row.entityId})
                    .toString();
            if (!existing.isEmpty())
                return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                   {QStringLiteral("server_eleve_id"), existing},
                                   {QStringLiteral("message"), QStringLiteral("Élève déjà inscrit.")}};
        }
        const QString first = field(row, QStringLiteral("first_name"), true, QStringLiteral("prénom (first_name)"));
        const QString last = field(row, QStringLiteral("last_name"), true, QStringLiteral("nom (last_name)"));
        const QString classId = json::identifier(row.payload.value(QStringLiteral("class_id")));
        long long due = 0;
        // The class is optional; when given it must exist, and its registration fee plus yearly
        // tuition become the opening debt: 25000 + 150000 opens the balance at -175000.
        if (!classId.isEmpty()) {
            const auto cls = sql::selectOne(
                m_db, QStringLiteral("SELECT frais_inscription + scolarite_annuelle AS due FROM classes WHERE id = $1"),
                {classId});
            if (!cls)
                reject(QStringLiteral("Classe inconnue : %1.").arg(classId));
            due = cls->value(QStringLiteral("due")).toLongLong();
        }
        // One above the largest numeric id, or 1001 in an empty table: with 1042 as the largest,
        // the new pupil is 1043.
        const QString id = QString::number(
            sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(CAST(id AS INTEGER)), 1000) + 1 FROM students"))
                .toLongLong());
        // One revision is shared by the pupil row and its balance row.
        const qint64 revision = sql::nextRevision(m_db);
        // The search key folds "last first"; the device and local id stored here are what
        // resolveStudent and the repeat check above look up.
        sql::exec(m_db,
                  QStringLiteral(
                      "INSERT INTO students (id, first_name, last_name, class_id, date_naissance, telephone_parent, "
                      "statut_eleve, matricule, search_key, origin_device_id, origin_local_id, revision_id) "
                      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"),
                  {id, first, last, classId.isEmpty() ? QVariant() : QVariant(classId),
                   field(row, QStringLiteral("date_naissance"), false, {}),
                   field(row, QStringLiteral("telephone_parent"), false, {}),
                   field(row, QStringLiteral("statut_eleve"), false, {}),
                   field(row, QStringLiteral("matricule_desps"), false, {}),
                   text::fold(last + QLatin1Char(' ') + first), m_caller.deviceId,
                   row.entityId.isEmpty() ? QVariant() : QVariant(row.entityId), revision});
        sql::exec(m_db, QStringLiteral("INSERT INTO balances (student_id, balance, revision_id) VALUES ($1, $2, $3)"),
                  {id, -due, revision});
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                           {QStringLiteral("server_eleve_id"), id},
                           {QStringLiteral("message"), QStringLiteral("Élève inscrit.")}};
    }

    // Only the parent's phone changes, and the pupil may be named by a local id.
    QJsonObject updateContact(const Row& row)
    {
        const QString id = requireStudent(row);
        const QString phone = field(row, QStringLiteral("new_phone"), true, QStringLiteral("new_phone"));
        sql::exec(m_db, QStringLiteral("UPDATE students SET telephone_parent = $1, revision_id = $2 WHERE id = $3"),
                  {phone, sql::nextRevision(m_db), id});
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                           {QStringLiteral("message"), QStringLiteral("Contact mis à jour.")}};
    }

    // Checks in order: amount, receipt number, method, a book held by this device for that number,
    // the signature for CREATE_PAYMENT, and that the number was never used; every refusal comes
    // before any write.
    QJsonObject payment(const Row& row, bool signedReceipt)
    {
        const QString studentId = requireStudent(row);
        const auto amount = json::wholeNumber(row.payload.value(QStringLiteral("amount")));
        if (!amount || *amount <= 0)
            reject(QStringLiteral("Montant invalide : un nombre entier de francs CFA supérieur à zéro est attendu."));
        const auto number = json::wholeNumber(row.payload.value(QStringLiteral("receipt_number")));
        if (!number || *number <= 0)
            reject(QStringLiteral("Numéro de reçu manquant ou invalide."));
        // Defaults to ESPECES only when the member is missing or not a string; any other text must
        // be one of the three methods.
        QString method = row.payload.value(QStringLiteral("method")).toString(QStringLiteral("ESPECES"));
        static const QSet<QString> methods = {QStringLiteral("ESPECES"), QStringLiteral("MOBILE_MONEY"),
                                              QStringLiteral("CHEQUE")};
        if (!methods.contains(method))
            reject(QStringLiteral("Moyen de paiement inconnu : %1.").arg(method));
        const auto book = receiptbooks::bookHolding(m_db, m_caller.deviceId, *number);
        if (!book)
            reject(QStringLiteral("Le reçu n°%1 n'appartient à aucun carnet attribué à ce poste.").arg(*number));
        if (signedReceipt &&
            !receiptbooks::signatureValid(m_db, *book, row.payload.value(QStringLiteral("signature")).toString()))
            reject(QStringLiteral("Signature du carnet invalide pour le reçu n°%1.").arg(*number));
        // A receipt number may be used once across all payments, whatever the device.
        if (sql::scalar(m_db, QStringLiteral("SELECT 1 FROM payments WHERE receipt_number = $1"), {*number}).isValid())
            reject(QStringLiteral("Le reçu n°%1 a déjà été utilisé.").arg(*number));

        const qint64 revision = sql::nextRevision(m_db);
        // The payment date is the payload's created_at, not the row's, falling back to now.
        QString paidAt = row.payload.value(QStringLiteral("created_at")).toString();
        if (paidAt.isEmpty())
            paidAt = text::nowIso();
        sql::exec(m_db,
                  QStringLiteral(
                      "INSERT INTO payments (student_id, amount, method, receipt_number, receipt_book_id, device_id, "
                      "client_mutation_id, source, paid_at) VALUES ($1, $2, $3, $4, $5, $6, $7, 'poste', $8)"),
                  {studentId, *amount, method, *number, book->id, m_caller.deviceId, row.clientMutationId, paidAt});
        // Adds the amount to the balance; a pupil with no balance row gets one equal to the
        // amount.
        sql::exec(m_db,
                  QStringLiteral("INSERT INTO balances (student_id, balance, revision_id) VALUES ($1, $2, $3) "
                                 "ON CONFLICT(student_id) DO UPDATE SET balance = balance + excluded.balance, "
                                 "revision_id = excluded.revision_id"),
                  {studentId, *amount, revision});
        // The money settles the oldest instalments first.
        long long left = *amount;
        // With 60000 paid and open instalments short by 50000 and 30000 in ordre, the first gets
        // 50000, the second 10000, and the loop stops at 0; money beyond every gap stays only in
        // the balance.
        const QList<DbRow> open = sql::select(
            m_db,
            QStringLiteral(
                "SELECT id, amount, paid_amount FROM deadlines WHERE student_id = $1 AND paid_amount < amount "
                "ORDER BY ordre"),
            {studentId});
        for (const DbRow& deadline : open) {
            if (left <= 0)
                break;
            const long long gap = deadline.value(QStringLiteral("amount")).toLongLong() -
                                  deadline.value(QStringLiteral("paid_amount")).toLongLong();
            const long long covered = std::min(gap, left);
            left -= covered;
            sql::exec(
                m_db,
                QStringLiteral("UPDATE deadlines SET paid_amount = paid_amount + $1, revision_id = $2 WHERE id = $3"),
                {covered, revision, deadline.value(QStringLiteral("id"))});
        }
        // Read back after the upsert, so the client gets the balance including this payment.
        const qint64 balance =
            sql::scalar(m_db, QStringLiteral("SELECT balance FROM balances WHERE student_id = $1"), {studentId})
                .toLongLong();
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                           {QStringLiteral("message"), QStringLiteral("Paiement enregistré.")},
                           {QStringLiteral("receipt_number"), *number},
                           {QStringLiteral("balance"), balance}};
    }

    // The pupil, an ISO date and a status are required; the class falls back to the pupil's own
    // class and may stay NULL.
    QJsonObject markAttendance(const Row& row)
    {
        const QString studentId = requireStudent(row);
        const QString date = field(row, QStringLiteral("date"), true, QStringLiteral("date"));
        if (!QDate::fromString(date, Qt::ISODate).isValid())
            reject(QStringLiteral("Date invalide : %1 (attendu AAAA-MM-JJ).").arg(date));
        const QString status = field(row, QStringLiteral("statut"), true, QStringLiteral("statut"));
        QString classId = json::identifier(row.payload.value(QStringLiteral("classe_id")));
        if (classId.isEmpty())
            classId = sql::scalar(m_db, QStringLiteral("SELECT class_id FROM students WHERE id = $1"), {studentId})
                          .toString();
        QString period = json::identifier(row.payload.value(QStringLiteral("creneau_id")));
        // 0 counts as no period, like a missing id.
        if (period.isEmpty() || period == QLatin1String("0")) {
            // A period with no numeric id comes under its text: it must not land on the whole-day mark.
            const QString text = row.payload.value(QStringLiteral("creneau")).toString().trimmed();
            period = text.isEmpty() ? QStringLiteral("journee") : text;
        }
        // One mark per pupil, date and period: a second mark replaces the status and class of the
        // first.
        sql::exec(m_db,
                  QStringLiteral(
                      "INSERT INTO attendances (student_id, class_id, creneau_id, date, statut, revision_id) "
                      "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET "
                      "class_id = excluded.class_id, statut = excluded.statut, revision_id = excluded.revision_id"),
                  {studentId, classId.isEmpty() ? QVariant() : QVariant(classId), period, date, status,
                   sql::nextRevision(m_db)});
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                           {QStringLiteral("message"), QStringLiteral("Présence enregistrée.")}};
    }

    SqliteConnection& m_db;
    const Caller& m_caller;
};

} // namespace

// Every row must be an object with non-blank string client_mutation_id, entity_type and action; a
// failure calls http::fail with 422 and names the row by its 1-based position. Other members are
// left to Applier.
void validate(const QJsonArray& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonValue value = rows.at(i);
        const QString where = QStringLiteral("Mutation n°%1").arg(i + 1);
        if (!value.isObject())
            http::fail(422, where + QStringLiteral(" : un objet est attendu."));
        const QJsonObject row = value.toObject();
        for (const char* member : {"client_mutation_id", "entity_type", "action"}) {
            const QJsonValue field = row.value(QLatin1String(member));
            if (!field.isString() || field.toString().trimmed().isEmpty())
                http::fail(422,
                           where + QStringLiteral(" : le champ « %1 » est obligatoire.").arg(QLatin1String(member)));
        }
    }
}

Outcome apply(SqliteConnection& db, const QJsonArray& rows, const Caller& caller)
{
    Outcome outcome;
    Applier applier(db, caller);
    sql::transaction(db, [&] {
        for (const QJsonValue& value : rows) {
            const Row row = readRow(value.toObject());
            // Also catches a client_mutation_id repeated within one request, since the first
            // copy's journal row is inserted before the next row is read.
            const auto known =
                sql::selectOne(db, QStringLiteral("SELECT result FROM mutations WHERE client_mutation_id = $1"),
                               {row.clientMutationId});
            if (known) {
                // Already received: the first answer again, nothing applied twice.
                QJsonObject result = json::parse(known->value(QStringLiteral("result")).toString().toStdString())
                                         .value_or(QJsonDocument())
                                         .object();
                result.insert(QStringLiteral("duplicate"), true);
                outcome.results.insert(row.clientMutationId, result);
                ++outcome.duplicates;
                continue;
            }
            QJsonObject result;
            try {
                // Each row runs in its own sql::transaction; only Rejected is caught here, so any
                // other exception leaves the outer transaction and ends the whole batch.
                sql::transaction(db, [&] { result = applier.apply(row); });
            } catch (const Rejected& rejected) {
                result = QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                                     {QStringLiteral("message"), rejected.message}};
            }
            // Any status other than applied or stored counts as rejected.
            const QString status = result.value(QStringLiteral("status")).toString();
            if (status == QLatin1String("applied"))
                ++outcome.applied;
            else if (status == QLatin1String("stored"))
                ++outcome.stored;
            else
                ++outcome.rejected;
            // The local id is kept only when numeric, the payload passes through recordedPayload
            // before it is stored, and received_at is the service's own time.
            sql::exec(
                db,
                QStringLiteral("INSERT INTO mutations (client_mutation_id, device_id, user_id, local_id, entity_type, "
                               "entity_id, action, payload, client_created_at, received_at, outcome, result) "
                               "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"),
                {row.clientMutationId, caller.deviceId, caller.userId,
                 row.localId.isDouble() ? QVariant(row.localId.toInteger()) : QVariant(), row.entityType,
                 row.entityId.isEmpty() ? QVariant() : QVariant(row.entityId), row.action,
                 preinscriptionactions::recordedPayload(row.entityType, row.payloadText),
                 row.createdAt, text::nowSql(), status,
                 QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))});
            outcome.results.insert(row.clientMutationId, result);
        }
    });
    return outcome;
}

} // namespace syncpush
