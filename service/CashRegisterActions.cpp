/*
 * Validates and stores the cash register's two actions: petty-cash movements and daily closures.
 * apply routes each action by name to movement or closure. Each first requires an entity id and
 * asks alreadyKept whether that id was stored before. Only for a new id does it check the payload
 * and insert one row with the device, user, client mutation id and time of receipt. Validation
 * refusals come back as a French message on the error side of std::expected, not as exceptions.
 */
#include "CashRegisterActions.h"

#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <cmath>
#include <optional>

namespace cashregister {

namespace {

const QString kMovement = QStringLiteral("CREATE_CASH_MOVEMENT");
const QString kClosure = QStringLiteral("CLOSE_CASH_REGISTER");

// Largest amount a JSON number carries exactly.
constexpr double kLargestExact = 9007199254740991.0;

// Accepts only a JSON number holding a whole value within ±kLargestExact. For example 1500 gives
// 1500, while 12.5, the string "1500", NaN or 1e16 give none.
std::optional<long long> wholeFrancs(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > kLargestExact)
        return std::nullopt;
    return (long long)d;
}

// Counts grapheme clusters, one per step to the next boundary. A letter followed by a combining
// accent counts as one, "Caisse" counts 6, and the empty string counts 0.
int visibleLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// A text member, trimmed; none when absent, null or blank; an error when it is something else.
std::expected<QString, QString> optionalText(const QJsonObject& payload, const QString& member, const QString& label)
{
    const QJsonValue value = payload.value(member);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        return std::unexpected(QStringLiteral("%1 invalide : un texte ou null est attendu.").arg(label));
    return value.toString().trimmed();
}

struct Existing
{
    QString deviceId;
    QJsonObject result;
};

// The same entity sent again (a copy of a refused or lost entry) is answered once more, never kept twice.
std::optional<std::expected<QJsonObject, QString>> alreadyKept(SqliteConnection& db, const QString& table,
                                                               const QString& entityId, const QString& deviceId,
                                                               const QString& what)
{
    // The table name is pasted into the SQL; the callers pass only their two literal table names.
    // Returns none for a new id, and an error when another device stored that id. Otherwise it
    // returns an "applied" answer with the stored row id, whatever the new payload says.
    const auto row =
        sql::selectOne(db, QStringLiteral("SELECT id, device_id FROM %1 WHERE entity_id = $1").arg(table), {entityId});
    if (!row)
        return std::nullopt;
    if (row->value(QStringLiteral("device_id")).toString() != deviceId)
        return std::unexpected(QStringLiteral("Identifiant déjà utilisé par un autre poste : %1.").arg(entityId));
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                       {QStringLiteral("message"), QStringLiteral("%1 déjà enregistré(e).").arg(what)},
                       {QStringLiteral("id"), row->value(QStringLiteral("id")).toLongLong()}};
}

std::expected<QJsonObject, QString> movement(SqliteConnection& db, const Action& action, const QString& deviceId,
                                             qint64 userId)
{
    if (action.entityId.isEmpty())
        return std::unexpected(QStringLiteral("Identifiant du mouvement manquant (entity_id)."));
    if (auto kept = alreadyKept(db, QStringLiteral("cash_movements"), action.entityId, deviceId,
                                QStringLiteral("Mouvement de caisse")))
        return *kept;
    // A missing type reads as an empty string and is refused like any other value. Only the exact
    // lowercase words "retrait" and "depot" pass.
    const QString type = action.payload.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("retrait") && type != QLatin1String("depot"))
        return std::unexpected(
            QStringLiteral("Type de mouvement invalide : « %1 » (attendu retrait ou depot).").arg(type));
    const auto amount = wholeFrancs(action.payload.value(QStringLiteral("amount")));
    if (!amount || *amount <= 0)
        return std::unexpected(
            QStringLiteral("Montant invalide : un nombre entier de francs CFA supérieur à zéro est attendu."));
    // The motif is trimmed before counting, so "  abc  " counts 3 and is refused. A missing motif
    // counts 0.
    const QString motif = action.payload.value(QStringLiteral("motif")).toString().trimmed();
    if (visibleLength(motif) < 5)
        return std::unexpected(QStringLiteral("Motif trop court : au moins 5 caractères sont attendus."));
    const auto beneficiaire =
        optionalText(action.payload, QStringLiteral("beneficiaire"), QStringLiteral("Bénéficiaire"));
    if (!beneficiaire)
        return std::unexpected(beneficiaire.error());
    // A blank or absent beneficiary is stored as NULL. The new row's id is returned, and later
    // resends of the same entity id get it back through alreadyKept.
    const ExecResult inserted = sql::exec(
        db,
        QStringLiteral("INSERT INTO cash_movements (entity_id, device_id, user_id, type, amount, motif, beneficiaire, "
                       "client_mutation_id, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"),
        {action.entityId, deviceId, userId, type, *amount, motif,
         beneficiaire->isEmpty() ? QVariant() : QVariant(*beneficiaire), action.clientMutationId, text::nowSql()});
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                       {QStringLiteral("message"), QStringLiteral("Mouvement de caisse enregistré.")},
                       {QStringLiteral("id"), inserted.lastInsertId}};
}

// The latest day a closure may carry: tomorrow, by the later of the clock and the seeded demo day.
QDate latestClosureDay(SqliteConnection& db)
{
    // The clock date is taken in UTC. A missing or unparseable seed_today is ignored, and a seeded
    // day wins only when it is later. For example, with the clock on day D and seed_today at D+3,
    // the latest closure day is D+4.
    QDate today = QDateTime::currentDateTimeUtc().date();
    const QDate seeded = QDate::fromString(sql::setting(db, QStringLiteral("seed_today")), Qt::ISODate);
    if (seeded.isValid() && seeded > today)
        today = seeded;
    return today.addDays(1);
}

std::expected<QJsonObject, QString> closure(SqliteConnection& db, const Action& action, const QString& deviceId,
                                            qint64 userId)
{
    if (action.entityId.isEmpty())
        return std::unexpected(QStringLiteral("Identifiant de la clôture manquant (entity_id)."));
    if (auto kept = alreadyKept(db, QStringLiteral("cash_closures"), action.entityId, deviceId,
                                QStringLiteral("Clôture de caisse")))
        return *kept;
    const QString dayText = action.payload.value(QStringLiteral("date_jour")).toString();
    const QDate day = QDate::fromString(dayText, Qt::ISODate);
    // The length test adds to the ISO parse, so only the ten-character year-month-day form is
    // accepted. There is no lower bound, so past days pass.
    if (dayText.size() != 10 || !day.isValid())
        return std::unexpected(QStringLiteral("Date de clôture invalide : « %1 » (attendu AAAA-MM-JJ).").arg(dayText));
    if (day > latestClosureDay(db))
        return std::unexpected(QStringLiteral("Date de clôture postérieure à demain : %1.").arg(dayText));
    const auto system = wholeFrancs(action.payload.value(QStringLiteral("total_systeme")));
    if (!system || *system < 0)
        return std::unexpected(
            QStringLiteral("Total système invalide : un nombre entier de francs CFA positif ou nul est attendu."));
    const auto declared = wholeFrancs(action.payload.value(QStringLiteral("total_declare")));
    if (!declared || *declared < 0)
        return std::unexpected(
            QStringLiteral("Total déclaré invalide : un nombre entier de francs CFA positif ou nul est attendu."));
    // The gap must equal declared minus system exactly. For example, declared 48000 and system
    // 50000 require an ecart of −2000, and a mismatch reports the expected value.
    const auto gap = wholeFrancs(action.payload.value(QStringLiteral("ecart")));
    if (!gap || *gap != *declared - *system)
        return std::unexpected(
            QStringLiteral("Écart incohérent : %1 attendu (total déclaré − total système).").arg(*declared - *system));
    const auto comment = optionalText(action.payload, QStringLiteral("commentaire"), QStringLiteral("Commentaire"));
    if (!comment)
        return std::unexpected(comment.error());
    // A comment is required only when zero is declared against a positive system total. Other
    // gaps, however large, may go without a comment.
    if (*declared == 0 && *system > 0 && comment->isEmpty())
        return std::unexpected(
            QStringLiteral("Commentaire justificatif requis : 0 F déclaré pour un total système de %1.")
                .arg(text::francs(*system)));
    const ExecResult inserted =
        sql::exec(db,
                  QStringLiteral("INSERT INTO cash_closures (entity_id, device_id, user_id, date_jour, total_systeme, "
                                 "total_declare, ecart, commentaire, client_mutation_id, received_at) "
                                 "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"),
                  {action.entityId, deviceId, userId, dayText, *system, *declared, *gap,
                   comment->isEmpty() ? QVariant() : QVariant(*comment), action.clientMutationId, text::nowSql()});
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                       {QStringLiteral("message"), QStringLiteral("Clôture de caisse enregistrée.")},
                       {QStringLiteral("id"), inserted.lastInsertId}};
}

} // namespace

// An exact, case-sensitive match against the two action names. Callers check it first, because
// apply treats every other name as a closure.
bool handles(const QString& action)
{
    return action == kMovement || action == kClosure;
}

std::expected<QJsonObject, QString> apply(SqliteConnection& db, const Action& action, const QString& deviceId,
                                          qint64 userId)
{
    if (action.action == kMovement)
        return movement(db, action, deviceId, userId);
    return closure(db, action, deviceId, userId);
}

} // namespace cashregister
