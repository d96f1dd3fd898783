/*
 * Validates and records three kinds of pupil-account actions sent by devices: payment promises,
 * overpayment settlements and deposits awaiting matching. Each kind goes into its own table, which
 * schemaSql creates. apply chooses a handler from the action name and entity type together. Each
 * handler checks entity_id, then lets alreadyKept answer a resent entity from its stored row, then
 * resolves the pupil, validates amount and date, and inserts. Only the settlement also changes the
 * pupil's balance, under a fresh revision. describe reads the same three tables back for one pupil
 * as JSON arrays.
 */
#include "AccountActions.h"

#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace accountactions {

namespace {

// Action names matched by apply. Each counts only when paired with its own entity type.
const QString kPromise = QStringLiteral("RECORD_PAYMENT_PROMISE");
const QString kSettlement = QStringLiteral("RECORD_TROP_PERCU_REGULARISATION");
const QString kWave = QStringLiteral("RECORD_WAVE_DEPOSIT");

// 2^53 − 1 is the largest integer a double holds exactly. Amounts above it could already have lost
// units when parsed from JSON.
constexpr double kLargestExact = 9007199254740991.0;

using Answer = std::expected<QJsonObject, QString>;

// Accepts only a JSON number that is finite, whole, above zero and at most kLargestExact. The
// string "5000", 1500.5, 0 and -200 all give nullopt. 5000 gives 5000.
std::optional<long long> positiveFrancs(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d <= 0 || d > kLargestExact)
        return std::nullopt;
    return (long long)d;
}

// A member that is absent or not a string reads as empty. A number sent in a text field therefore
// counts as missing, and surrounding spaces are dropped.
QString text(const QJsonObject& payload, const QString& member)
{
    const QJsonValue value = payload.value(member);
    return value.isString() ? value.toString().trimmed() : QString();
}

bool realDate(const QString& day)
{
    // The length test demands the zero-padded 10-character form, and QDate then rejects impossible
    // days. "2024-02-30" has 10 characters but is still refused.
    return day.size() == 10 && QDate::fromString(day, Qt::ISODate).isValid();
}

// The success answer shared by fresh inserts and by replays found in alreadyKept.
QJsonObject applied(const QString& message, qint64 id)
{
    return {{QStringLiteral("status"), QStringLiteral("applied")},
            {QStringLiteral("message"), message},
            {QStringLiteral("id"), id}};
}

// The service's pupil for an identifier sent by a device: its own id, or the local id of a pupil this
// device registered offline.
QString resolveStudent(SqliteConnection& db, const QString& deviceId, const QJsonValue& value)
{
    // A JSON number is turned into integer text, so 42 and "42" look up the same pupil. Null,
    // booleans and blank strings end up empty.
    const QString id = value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString().trimmed();
    if (id.isEmpty())
        return {};
    // The service's own id is tried first. If a device's local id happens to equal an existing
    // service id, the service pupil wins.
    if (sql::scalar(db, QStringLiteral("SELECT 1 FROM students WHERE id = $1"), {id}).isValid())
        return id;
    // Otherwise the id is read as this device's offline id. No match yields an empty string, which
    // callers treat as unresolved.
    return sql::scalar(db,
                       QStringLiteral("SELECT id FROM students WHERE origin_device_id = $1 AND origin_local_id = $2"),
                       {deviceId, id})
        .toString();
}

// Tells "missing" from "unknown" by rebuilding the shown id the same way resolveStudent does. A
// blank value gets the first refusal, and an unmatched one gets the second, naming the id.
std::expected<QString, QString> requiredStudent(SqliteConnection& db, const Action& action)
{
    const QJsonValue sent = action.payload.value(QStringLiteral("student_id"));
    const QString id = resolveStudent(db, action.deviceId, sent);
    if (!id.isEmpty())
        return id;
    const QString shown = sent.isDouble() ? QString::number(qint64(sent.toDouble())) : sent.toString().trimmed();
    if (shown.isEmpty())
        return std::unexpected(QStringLiteral("Élève non précisé (student_id)."));
    return std::unexpected(QStringLiteral("Élève inconnu : %1.").arg(shown));
}

// An entity sent again (a copy of a lost or refused entry) is answered once more and never applied twice.
std::optional<Answer> alreadyKept(SqliteConnection& db, const QString& table, const Action& action, const QString& what)
{
    // The table name is spliced in because SQL placeholders cannot bind identifiers. Callers pass
    // only their own fixed table names.
    const auto row = sql::selectOne(db, QStringLiteral("SELECT id, device_id FROM %1 WHERE entity_id = $1").arg(table),
                                    {action.entityId});
    // No row with this entity_id means a first submission, so the handler goes on to validate and
    // insert.
    if (!row)
        return std::nullopt;
    // The same entity_id coming from a different device is refused rather than treated as a
    // replay.
    if (row->value(QStringLiteral("device_id")).toString() != action.deviceId)
        return std::unexpected(QStringLiteral("Identifiant déjà utilisé par un autre poste : %1.").arg(action.entityId));
    // A replay from the same device returns the stored row's id. The new payload is not compared
    // or applied, so the first version stays.
    return applied(QStringLiteral("%1 déjà enregistré(e).").arg(what), row->value(QStringLiteral("id")).toLongLong());
}

// Checks run in a set order: entity id, replay, pupil, amount, date. A resend is answered from the
// stored row before its payload is validated again.
Answer promise(SqliteConnection& db, const Action& action)
{
    if (action.entityId.isEmpty())
        return std::unexpected(QStringLiteral("Identifiant de la promesse manquant (entity_id)."));
    if (auto kept = alreadyKept(db, QStringLiteral("payment_promises"), action, QStringLiteral("Promesse de paiement")))
        return *kept;
    const auto student = requiredStudent(db, action);
    if (!student)
        return std::unexpected(student.error());
    const auto amount = positiveFrancs(action.payload.value(QStringLiteral("montant_promis")));
    if (!amount)
        return std::unexpected(
            QStringLiteral("Montant promis invalide : un nombre entier de francs CFA supérieur à zéro est attendu."));
    const QString day = text(action.payload, QStringLiteral("date_promesse"));
    if (!realDate(day))
        return std::unexpected(QStringLiteral("Date de promesse invalide : « %1 » (attendu AAAA-MM-JJ).").arg(day));
    const QString contact = text(action.payload, QStringLiteral("contact_parent"));
    const QString note = text(action.payload, QStringLiteral("note"));
    // Blank contact and note are stored as NULL rather than empty text. The columns allow NULL.
    const ExecResult inserted = sql::exec(
        db,
        QStringLiteral("INSERT INTO payment_promises (entity_id, device_id, student_id, date_promesse, montant_promis, "
                       "contact_parent, note, client_mutation_id, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
                       "$9)"),
        {action.entityId, action.deviceId, *student, day, *amount, contact.isEmpty() ? QVariant() : QVariant(contact),
         note.isEmpty() ? QVariant() : QVariant(note), action.clientMutationId, text::nowSql()});
    return applied(QStringLiteral("Promesse de paiement enregistrée."), inserted.lastInsertId);
}

// Unlike the other two handlers, this one writes twice: the settlement row, then a reduction of
// the pupil's balance.
Answer settlement(SqliteConnection& db, const Action& action)
{
    if (action.entityId.isEmpty())
        return std::unexpected(QStringLiteral("Identifiant de la régularisation manquant (entity_id)."));
    if (auto kept = alreadyKept(db, QStringLiteral("overpayment_settlements"), action,
                                QStringLiteral("Régularisation de trop-perçu")))
        return *kept;
    const auto student = requiredStudent(db, action);
    if (!student)
        return std::unexpected(student.error());
    const auto amount = positiveFrancs(action.payload.value(QStringLiteral("montant")));
    if (!amount)
        return std::unexpected(
            QStringLiteral("Montant invalide : un nombre entier de francs CFA supérieur à zéro est attendu."));
    // Compared exactly after trimming, so a different case such as "Avoir_Cantine" is refused.
    const QString kind = text(action.payload, QStringLiteral("type_action"));
    if (kind != QLatin1String("remboursement_especes") && kind != QLatin1String("report_annee_suivante")
        && kind != QLatin1String("avoir_cantine"))
        return std::unexpected(QStringLiteral("Nature de régularisation invalide : « %1 » (attendu "
                                              "remboursement_especes, report_annee_suivante ou avoir_cantine).")
                                   .arg(kind));
    QString motif = text(action.payload, QStringLiteral("motif"));
    // motif is NOT NULL in the schema, so a blank one gets this default wording.
    if (motif.isEmpty())
        motif = QStringLiteral("Régularisation de solde créditeur");
    const QString day = text(action.payload, QStringLiteral("date_demande"));
    if (!realDate(day))
        return std::unexpected(QStringLiteral("Date de demande invalide : « %1 » (attendu AAAA-MM-JJ).").arg(day));
    // After this insert, the balance upsert adds -montant. With a balance of 12000 and a montant
    // of 5000 the result is 7000. A pupil with no balance row gets a new row holding -5000.
    const ExecResult inserted = sql::exec(
        db,
        QStringLiteral("INSERT INTO overpayment_settlements (entity_id, device_id, student_id, montant, type_action, "
                       "motif, date_demande, client_mutation_id, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
                       "$9)"),
        {action.entityId, action.deviceId, *student, *amount, kind, motif, day, action.clientMutationId,
         text::nowSql()});
    // The credit leaves the balance with a new revision, so the next pull brings the settled figure.
    sql::exec(db,
              QStringLiteral("INSERT INTO balances (student_id, balance, revision_id) VALUES ($1, $2, $3) "
                             "ON CONFLICT(student_id) DO UPDATE SET balance = balance + excluded.balance, "
                             "revision_id = excluded.revision_id"),
              {*student, -*amount, sql::nextRevision(db)});
    return applied(QStringLiteral("Régularisation imputée au solde."), inserted.lastInsertId);
}

// Here the pupil is optional, and the deposit is also unique by its transaction reference.
Answer wave(SqliteConnection& db, const Action& action)
{
    if (action.entityId.isEmpty())
        return std::unexpected(QStringLiteral("Identifiant du dépôt Wave manquant (entity_id)."));
    if (auto kept = alreadyKept(db, QStringLiteral("wave_deposits"), action, QStringLiteral("Dépôt Wave")))
        return *kept;
    // Upper-cased, so "ab12" and "AB12" count as the same transaction.
    const QString reference = text(action.payload, QStringLiteral("reference_transaction")).toUpper();
    if (reference.isEmpty())
        return std::unexpected(QStringLiteral("La référence de transaction Wave est requise."));
    // Catches the same reference sent under a different entity_id. The same entity_id was already
    // answered by alreadyKept, and the schema's UNIQUE constraint backs this rule.
    if (sql::scalar(db, QStringLiteral("SELECT 1 FROM wave_deposits WHERE reference_transaction = $1"), {reference})
            .isValid())
        return std::unexpected(QStringLiteral("Ce dépôt Wave (%1) est déjà enregistré.").arg(reference));
    const auto amount = positiveFrancs(action.payload.value(QStringLiteral("montant")));
    if (!amount)
        return std::unexpected(
            QStringLiteral("Montant invalide : un nombre entier de francs CFA supérieur à zéro est attendu."));
    QString student;
    const QJsonValue sent = action.payload.value(QStringLiteral("student_id"));
    // An absent, null or blank student_id leaves the deposit unlinked and stored as NULL. Any
    // other value must resolve to a pupil or the deposit is refused.
    if (!sent.isNull() && !sent.isUndefined() && !(sent.isString() && sent.toString().trimmed().isEmpty())) {
        const auto known = requiredStudent(db, action);
        if (!known)
            return std::unexpected(known.error());
        student = *known;
    }
    const QString day = text(action.payload, QStringLiteral("date_depot"));
    if (!realDate(day))
        return std::unexpected(QStringLiteral("Date du dépôt invalide : « %1 » (attendu AAAA-MM-JJ).").arg(day));
    const QString phone = text(action.payload, QStringLiteral("telephone_client"));
    // Held "en_attente" until the bursar matches it: no balance moves here.
    const ExecResult inserted = sql::exec(
        db,
        QStringLiteral("INSERT INTO wave_deposits (entity_id, device_id, reference_transaction, montant, "
                       "telephone_client, student_id, date_depot, statut, client_mutation_id, received_at) VALUES "
                       "($1, $2, $3, $4, $5, $6, $7, 'en_attente', $8, $9)"),
        {action.entityId, action.deviceId, reference, *amount, phone.isEmpty() ? QVariant() : QVariant(phone),
         student.isEmpty() ? QVariant() : QVariant(student), day, action.clientMutationId, text::nowSql()});
    // The pupil's balance is left untouched.
    return applied(QStringLiteral("Dépôt Wave enregistré, en attente de rapprochement."), inserted.lastInsertId);
}

// Each column of each row becomes a member of one JSON object. Rows come in id order, which is
// insertion order.
QJsonArray rows(SqliteConnection& db, const QString& table, const QString& studentId)
{
    QJsonArray list;
    for (const DbRow& row :
         sql::select(db, QStringLiteral("SELECT * FROM %1 WHERE student_id = $1 ORDER BY id").arg(table), {studentId})) {
        QJsonObject object;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        list.append(object);
    }
    return list;
}

} // namespace

// Every statement uses IF NOT EXISTS, so the script can be run again on an existing database. The
// UNIQUE entity_id columns back alreadyKept, and only wave_deposits lets student_id be NULL.
QString schemaSql()
{
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS payment_promises (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_id TEXT NOT NULL UNIQUE,
    device_id TEXT NOT NULL,
    student_id TEXT NOT NULL,
    date_promesse TEXT NOT NULL,
    montant_promis INTEGER NOT NULL,
    contact_parent TEXT,
    note TEXT,
    client_mutation_id TEXT,
    received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_payment_promises_student ON payment_promises(student_id);
CREATE TABLE IF NOT EXISTS overpayment_settlements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_id TEXT NOT NULL UNIQUE,
    device_id TEXT NOT NULL,
    student_id TEXT NOT NULL,
    montant INTEGER NOT NULL,
    type_action TEXT NOT NULL,
    motif TEXT NOT NULL,
    date_demande TEXT NOT NULL,
    client_mutation_id TEXT,
    received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_overpayment_settlements_student ON overpayment_settlements(student_id);
CREATE TABLE IF NOT EXISTS wave_deposits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_id TEXT NOT NULL UNIQUE,
    device_id TEXT NOT NULL,
    reference_transaction TEXT NOT NULL UNIQUE,
    montant INTEGER NOT NULL,
    telephone_client TEXT,
    student_id TEXT,
    date_depot TEXT NOT NULL,
    statut TEXT NOT NULL DEFAULT 'en_attente',
    client_mutation_id TEXT,
    received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_wave_deposits_student ON wave_deposits(student_id);
)SQL");
}

// Both the action name and the entity type must match. For example, RECORD_PAYMENT_PROMISE with
// entity type wave_deposit gives nullopt, the same as an unknown action.
std::optional<Answer> apply(SqliteConnection& db, const Action& action)
{
    if (action.action == kPromise && action.entityType == QLatin1String("payment_promise"))
        return promise(db, action);
    if (action.action == kSettlement && action.entityType == QLatin1String("regularisation_trop_percu"))
        return settlement(db, action);
    if (action.action == kWave && action.entityType == QLatin1String("wave_deposit"))
        return wave(db, action);
    return std::nullopt;
}

// Adds three arrays named after the tables, replacing any members of those names already in
// student.
void describe(SqliteConnection& db, const QString& studentId, QJsonObject& student)
{
    student.insert(QStringLiteral("payment_promises"), rows(db, QStringLiteral("payment_promises"), studentId));
    student.insert(QStringLiteral("overpayment_settlements"),
                   rows(db, QStringLiteral("overpayment_settlements"), studentId));
    student.insert(QStringLiteral("wave_deposits"), rows(db, QStringLiteral("wave_deposits"), studentId));
}

} // namespace accountactions
