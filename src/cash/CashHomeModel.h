#pragma once

#include "ui/FigureSections.h"

#include <QJsonValue>

// The cash home ("Accueil caisse") as a pure function of the service's /comptable/dashboard
// payload: the alert box, then three sections of four tiles.
namespace CashHome {

inline QString title() { return QStringLiteral("Accueil caisse"); }
inline QString subtitle() { return QStringLiteral("Encaissements & recouvrement"); }
inline QString loadingText() { return QStringLiteral("Chargement du tableau de bord…"); }

// "1 alerte à traiter", "3 alertes à traiter".
QString alertHeading(int count);
// The alert section (only when there are alerts), then "Activité du jour", "Global & recouvrement"
// and "Suivi Wave & relances". A highlighted tile is in the caution tone.
QList<Figures::Section> sections(const QJsonValue& payload);

} // namespace CashHome
