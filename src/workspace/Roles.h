#pragma once

#include "session/SessionUser.h"

#include <QString>
#include <QStringList>

#include <optional>

// The user roles the client knows and the decisions made from them. Pure functions: every
// predicate answers false (or none) for no user or a user without a role.
namespace Roles {
inline const QString superAdmin = QStringLiteral("super_admin");
inline const QString fondateur = QStringLiteral("fondateur");
inline const QString gestionnaire = QStringLiteral("gestionnaire");
inline const QString directeur = QStringLiteral("directeur");
inline const QString directeurAdjoint = QStringLiteral("directeur_adjoint");
inline const QString secretaire = QStringLiteral("secretaire");
inline const QString caissier = QStringLiteral("caissier");
inline const QString caissiere = QStringLiteral("caissiere");
inline const QString comptable = QStringLiteral("comptable");
inline const QString enseignant = QStringLiteral("enseignant");
inline const QString educateur = QStringLiteral("educateur");

// Every known code, in the order of the role table.
QStringList knownCodes();
// The label of the sidebar's school card; empty for an unknown code.
QString label(const QString& roleCode);
} // namespace Roles

using OptionalUser = std::optional<SessionUser>;

bool hasDirectionRole(const OptionalUser& user);
bool isAdministrativeStaff(const OptionalUser& user);
std::optional<QString> teacherProfileId(const OptionalUser& user);
bool isLinkedTeacher(const OptionalUser& user);
// The cash roles: the only ones whose opening of the payment view asks for a receipt book.
bool takesPayments(const OptionalUser& user);
// Where the service sends the user back from the portal: the user's own home, "/finances" for the
// cash roles.
QString returnPathFor(const OptionalUser& user);

// The kinds of home view.
namespace HomeKind {
inline const QString webPortal = QStringLiteral("web_portal");
inline const QString caissiereAccueil = QStringLiteral("caissiere_accueil");
inline const QString pilotageGerant = QStringLiteral("pilotage_gerant");
inline const QString strategieFondateur = QStringLiteral("strategie_fondateur");
inline const QString suiviPedagogique = QStringLiteral("suivi_pedagogique");
inline const QString enseignant = QStringLiteral("enseignant");
inline const QString vieScolaire = QStringLiteral("vie_scolaire");
inline const QString dossiers = QStringLiteral("dossiers");
} // namespace HomeKind

QString homeKindFor(const OptionalUser& user, bool forceWebPortal, bool preferNative);

// "lundi"… for a YYYY-MM-DD date, taken at noon local time; empty when the text is not a date.
QString frenchWeekday(const QString& isoDate);
