#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class SqliteConnection;

// A user account of the service as the routes need it.
struct Account
{
    qint64 id = 0;
    QString email;
    QString telephone;
    QString prenom;
    QString nom;
    QString role;
    bool isGerant = false;
    bool isMandataire = false;
    bool active = true;
    QString employeeId;
    QString teacherProfileId;
    int avatarVersion = 0;
    qint64 etablissementId = 0;
    QString etablissementNom;
    QString passwordHash;

    QString fullName() const { return (prenom + QLatin1Char(' ') + nom).trimmed(); }
};

namespace accounts {

std::optional<Account> byId(SqliteConnection& db, qint64 id);
// By e-mail (any case) or telephone (spaces ignored).
std::optional<Account> byLogin(SqliteConnection& db, const QString& login);

// The user record the client stores (SessionUser's fields) and the profile.
QJsonObject userJson(const Account& account, const QString& siteRoot);
// `profiles` of the sign-in answer: {"enseignant": {"id": …}} for a teacher with a profile.
QJsonObject profilesJson(const Account& account);
QJsonObject etablissementJson(const Account& account);

// Whether the user may act for the direction (hasDirectionRole, as the client computes it): the
// direction, a managing founder or a mandated manager.
bool directs(SqliteConnection& db, qint64 userId);

// Label of a role as the portal pages show it.
QString roleLabel(const QString& role);

} // namespace accounts
