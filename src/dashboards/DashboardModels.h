#pragma once

#include "ui/FigureSections.h"

#include <QDate>
#include <QJsonValue>

#include <optional>

// The three steering dashboards as pure functions: the service's payload in, the sections to draw
// out. Every figure is the service's; the client only sums "Banque + Mobile", puts "+" before a
// profit, counts distinct task keys, cuts lists and picks colours by simple thresholds.
namespace Dashboards {

// "Mardi 15 Décembre 2026": weekday and month in full, each word with a capital initial.
QString headerDate(const QDate& day);

// The route an action of "Actions à traiter" opens: by its `mobile_screen`, else the web portal's
// page of the day for "instructions_bureaux", else none (shown "Bientôt").
QString actionLink(const QJsonObject& action);
inline QString soonText() { return QStringLiteral("Bientôt"); }
inline QString soonTooltip() { return QStringLiteral("Écran pas encore disponible hors ligne sur Desktop"); }

QList<Figures::Section> pilotageSections(const QJsonValue& payload);
QList<Figures::Section> strategieSections(const QJsonValue& payload);
// taskCount: the "Instructions des bureaux" count, none when the card is not shown.
QList<Figures::Section> suiviSections(const QJsonValue& payload, std::optional<int> taskCount);

// Distinct non-empty `item_key` values among the `items` of GET /me/today (its `data` or itself).
int countTaskKeys(const QJsonValue& answer);
// Only a user whose role is exactly "directeur" sees the office instructions.
bool showsOfficeInstructions(const QString& role);

struct Header
{
    QString title;
    QString line; // under the title (follow-up only)
    QString question;
    QString loadingText;
};
Header pilotageHeader();
Header strategieHeader();
Header suiviHeader();

} // namespace Dashboards
