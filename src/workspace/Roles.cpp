/*
 * Maps a user's role code to labels, rights and the kind of home screen. Every helper reads the
 * role through roleOf, so a missing user and an empty role behave alike: no direction or staff
 * rights, no teacher profile, and the dossiers home. The user's isGerant and isMandataire flags
 * split fondateur and gestionnaire, deciding both their direction rights and their home.
 */
#include "workspace/Roles.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QJsonValue>
#include <QTime>

namespace {
QString roleOf(const OptionalUser& user)
{
    return user ? user->role() : QString();
}
} // namespace

QStringList Roles::knownCodes()
{
    return {superAdmin, fondateur, gestionnaire, directeur, directeurAdjoint, secretaire,
            caissier,   caissiere, comptable,    enseignant, educateur};
}

QString Roles::label(const QString& roleCode)
{
    // Both cashier codes share one label, and an unknown code gives an empty string.
    static const QHash<QString, QString> labels{
        {superAdmin, QStringLiteral("Administration plateforme")},
        {fondateur, QStringLiteral("Fondateur")},
        {gestionnaire, QStringLiteral("Gestionnaire")},
        {directeur, QStringLiteral("Directeur des études")},
        {directeurAdjoint, QStringLiteral("Directeur adjoint")},
        {secretaire, QStringLiteral("Secrétariat")},
        {caissier, QStringLiteral("Caisse")},
        {caissiere, QStringLiteral("Caisse")},
        {comptable, QStringLiteral("Comptabilité")},
        {enseignant, QStringLiteral("Enseignant")},
        {educateur, QStringLiteral("Vie scolaire")},
    };
    return labels.value(roleCode);
}

bool hasDirectionRole(const OptionalUser& user)
{
    const QString role = roleOf(user);
    if (role.isEmpty())
        return false;
    if (role == Roles::superAdmin || role == Roles::directeur || role == Roles::directeurAdjoint)
        return true;
    if (role == Roles::fondateur)
        return user->isGerant();
    if (role == Roles::gestionnaire)
        return user->isMandataire();
    return false;
}

bool isAdministrativeStaff(const OptionalUser& user)
{
    // Cashier, comptable and enseignant codes are not staff here. A fondateur or gestionnaire
    // counts as staff whatever its flags.
    static const QStringList staff{Roles::superAdmin,       Roles::fondateur,  Roles::directeur,
                                   Roles::directeurAdjoint, Roles::gestionnaire, Roles::secretaire,
                                   Roles::educateur};
    const QString role = roleOf(user);
    return !role.isEmpty() && staff.contains(role);
}

std::optional<QString> teacherProfileId(const OptionalUser& user)
{
    if (!user || user->role().isEmpty())
        return std::nullopt;
    // The id may arrive as a JSON string or a number; the number 42 becomes "42". Any other type,
    // or an empty string, gives no id.
    const QJsonValue id = user->profiles().value(QLatin1String("enseignant")).toObject().value(QLatin1String("id"));
    QString text;
    if (id.isString())
        text = id.toString();
    else if (id.isDouble())
        text = QString::number(id.toInteger());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isLinkedTeacher(const OptionalUser& user)
{
    // The role alone is not enough: an enseignant whose profiles hold no teacher id is not linked.
    return roleOf(user) == Roles::enseignant && teacherProfileId(user).has_value();
}

bool takesPayments(const OptionalUser& user)
{
    const QString role = roleOf(user);
    return role == Roles::caissier || role == Roles::caissiere || role == Roles::comptable;
}

QString returnPathFor(const OptionalUser& user)
{
    return takesPayments(user) ? QStringLiteral("/finances") : QStringLiteral("/");
}

// The order of tests matters. forceWebPortal overrides everything, and the gérant/mandataire test
// runs before the plain fondateur/gestionnaire one: a fondateur with isGerant gets pilotageGerant,
// and one without falls through to strategieFondateur. A superAdmin goes native only with
// preferNative.
QString homeKindFor(const OptionalUser& user, bool forceWebPortal, bool preferNative)
{
    if (forceWebPortal)
        return HomeKind::webPortal;
    const QString role = roleOf(user);
    if (role.isEmpty())
        return HomeKind::dossiers;
    if (role == Roles::superAdmin)
        return preferNative ? HomeKind::dossiers : HomeKind::webPortal;
    if (role == Roles::caissier || role == Roles::caissiere || role == Roles::comptable)
        return HomeKind::caissiereAccueil;
    if ((role == Roles::fondateur && user->isGerant()) || (role == Roles::gestionnaire && user->isMandataire()))
        return HomeKind::pilotageGerant;
    if (role == Roles::directeur || role == Roles::directeurAdjoint)
        return HomeKind::suiviPedagogique;
    if (role == Roles::enseignant || role == Roles::educateur)
        return HomeKind::enseignant;
    if (role == Roles::secretaire)
        return HomeKind::vieScolaire;
    if (role == Roles::fondateur || role == Roles::gestionnaire)
        return HomeKind::strategieFondateur;
    return HomeKind::dossiers;
}

QString frenchWeekday(const QString& isoDate)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    if (!date.isValid())
        return {};
    static const QStringList names{QStringLiteral("lundi"),    QStringLiteral("mardi"),  QStringLiteral("mercredi"),
                                   QStringLiteral("jeudi"),    QStringLiteral("vendredi"), QStringLiteral("samedi"),
                                   QStringLiteral("dimanche")};
    // Noon local time: the day cannot shift whatever the time zone.
    const QDateTime noon(date, QTime(12, 0), Qt::LocalTime);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday gives 3 and names[2],
    // "mercredi".
    return names.at(noon.date().dayOfWeek() - 1);
}
