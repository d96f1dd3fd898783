/*
 * Loads user accounts from the users table together with their establishment's name, and builds
 * from them the JSON records and role checks the routes use. byId and byLogin share one query and
 * one row mapping. userJson, profilesJson and etablissementJson work only on an Account already
 * loaded. directs reads the role columns again by user id.
 */
#include "Accounts.h"

#include "ServiceStore.h"

namespace accounts {

namespace {

// The LEFT JOIN keeps users with no establishment. The trailing space lets each caller append its
// WHERE clause.
const QString kSelect = QStringLiteral(
    "SELECT u.*, e.nom AS etablissement_nom FROM users u LEFT JOIN etablissements e ON e.id = u.etablissement_id ");

// Flags are stored as integers, and any nonzero value is true. Missing or NULL columns give 0 or
// empty text, so an etablissementId of 0 means no establishment.
Account fromRow(const DbRow& row)
{
    Account a;
    a.id = row.value(QStringLiteral("id")).toLongLong();
    a.email = row.value(QStringLiteral("email")).toString();
    a.telephone = row.value(QStringLiteral("telephone")).toString();
    a.prenom = row.value(QStringLiteral("prenom")).toString();
    a.nom = row.value(QStringLiteral("nom")).toString();
    a.role = row.value(QStringLiteral("role")).toString();
    a.isGerant = row.value(QStringLiteral("is_gerant")).toLongLong() != 0;
    a.isMandataire = row.value(QStringLiteral("is_mandataire")).toLongLong() != 0;
    a.active = row.value(QStringLiteral("active")).toLongLong() != 0;
    a.employeeId = row.value(QStringLiteral("employee_id")).toString();
    a.teacherProfileId = row.value(QStringLiteral("teacher_profile_id")).toString();
    a.avatarVersion = int(row.value(QStringLiteral("avatar_version")).toLongLong());
    a.etablissementId = row.value(QStringLiteral("etablissement_id")).toLongLong();
    a.etablissementNom = row.value(QStringLiteral("etablissement_nom")).toString();
    a.passwordHash = row.value(QStringLiteral("password_hash")).toString();
    return a;
}

} // namespace

std::optional<Account> byId(SqliteConnection& db, qint64 id)
{
    auto row = sql::selectOne(db, kSelect + QStringLiteral("WHERE u.id = $1"), {id});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

// The trimmed text is compared to the e-mail, ignoring case. A copy with spaces removed is
// compared exactly to the telephone. "77 123 45 67" matches a stored "771234567", but other
// separators such as dashes are kept.
std::optional<Account> byLogin(SqliteConnection& db, const QString& login)
{
    const QString trimmed = login.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString digits = trimmed;
    digits.remove(QLatin1Char(' '));
    auto row = sql::selectOne(db, kSelect + QStringLiteral("WHERE lower(u.email) = lower($1) OR u.telephone = $2"),
                              {trimmed, digits});
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

// An id of 0 means no establishment, which gives an empty object.
QJsonObject etablissementJson(const Account& account)
{
    if (account.etablissementId == 0)
        return {};
    return QJsonObject{{QStringLiteral("id"), account.etablissementId},
                       {QStringLiteral("nom"), account.etablissementNom}};
}

QJsonObject profilesJson(const Account& account)
{
    QJsonObject profiles;
    if (!account.teacherProfileId.isEmpty())
        profiles.insert(QStringLiteral("enseignant"), QJsonObject{{QStringLiteral("id"), account.teacherProfileId}});
    return profiles;
}

// The avatar URL exists only when avatarVersion > 0. For id 7 and version 3 it is siteRoot +
// "/media/avatars/7?v=3", so each new version changes the URL.
QJsonObject userJson(const Account& account, const QString& siteRoot)
{
    QJsonObject user{
        {QStringLiteral("id"), account.id},
        {QStringLiteral("name"), account.fullName()},
        {QStringLiteral("prenom"), account.prenom},
        {QStringLiteral("nom"), account.nom},
        {QStringLiteral("email"), account.email},
        {QStringLiteral("telephone"), account.telephone},
        {QStringLiteral("role"), account.role},
        {QStringLiteral("is_gerant"), account.isGerant},
        {QStringLiteral("is_mandataire"), account.isMandataire},
        {QStringLiteral("avatar_url"),
         account.avatarVersion > 0
             ? QJsonValue(
                   QStringLiteral("%1/media/avatars/%2?v=%3").arg(siteRoot).arg(account.id).arg(account.avatarVersion))
             : QJsonValue(QJsonValue::Null)},
    };
    // The three establishment members are always present and set to null when there is none, so
    // the record always has the same keys.
    if (account.etablissementId != 0) {
        user.insert(QStringLiteral("etablissement_id"), account.etablissementId);
        user.insert(QStringLiteral("active_etablissement_id"), account.etablissementId);
        user.insert(QStringLiteral("etablissement"), etablissementJson(account));
    } else {
        user.insert(QStringLiteral("etablissement_id"), QJsonValue(QJsonValue::Null));
        user.insert(QStringLiteral("active_etablissement_id"), QJsonValue(QJsonValue::Null));
        user.insert(QStringLiteral("etablissement"), QJsonValue(QJsonValue::Null));
    }
    return user;
}

QString roleLabel(const QString& role)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("super_admin"), QStringLiteral("Administration plateforme")},
        {QStringLiteral("fondateur"), QStringLiteral("Fondateur")},
        {QStringLiteral("gestionnaire"), QStringLiteral("Gestionnaire")},
        {QStringLiteral("directeur"), QStringLiteral("Directeur des études")},
        {QStringLiteral("directeur_adjoint"), QStringLiteral("Directeur adjoint")},
        {QStringLiteral("secretaire"), QStringLiteral("Secrétariat")},
        {QStringLiteral("caissier"), QStringLiteral("Caisse")},
        {QStringLiteral("caissiere"), QStringLiteral("Caisse")},
        {QStringLiteral("comptable"), QStringLiteral("Comptabilité")},
        {QStringLiteral("enseignant"), QStringLiteral("Enseignant")},
        {QStringLiteral("educateur"), QStringLiteral("Vie scolaire")},
    };
    // Roles not in the table are shown as their raw code. Both cashier spellings map to the same
    // label.
    return labels.value(role, role);
}

// Reads the current row rather than a loaded Account. An unknown user gives false.
bool directs(SqliteConnection& db, qint64 userId)
{
    const auto user = sql::selectOne(db, QStringLiteral("SELECT role, is_gerant, is_mandataire FROM users WHERE id = $1"),
                                     {userId});
    if (!user)
        return false;
    const QString role = user->value(QStringLiteral("role")).toString();
    // Here is_gerant and is_mandataire must equal exactly 1. fromRow instead treats any nonzero
    // value as true.
    return role == QLatin1String("super_admin") || role == QLatin1String("directeur") ||
           role == QLatin1String("directeur_adjoint") ||
           (role == QLatin1String("fondateur") && user->value(QStringLiteral("is_gerant")).toInt() == 1) ||
           (role == QLatin1String("gestionnaire") && user->value(QStringLiteral("is_mandataire")).toInt() == 1);
}

} // namespace accounts
