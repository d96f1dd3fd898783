#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// What a service-figure page shows, as data: sections of labelled, toned lines. The dashboards
// and the cash home build these from the service's payload; one widget draws them.
namespace Figures {

// "danger" is the alarm colour, "warning"/"gold" the caution colour, "success" the good colour,
// "muted" a pale grey, Ink the ordinary text.
enum class Tone { Ink, Alarm, Caution, Good, Muted };

enum class Kind {
    Tile,   // caption above a large value, optional hint under it
    Row,    // label on the left, value on the right
    Note,   // a line of text (empty lists, warnings)
    Action, // a count in a small dark square, a label, then a link or "Bientôt"
    Link,   // a link to a route
    Heading, // a sub-heading inside a section
};

struct Line
{
    Kind kind = Kind::Row;
    QString label;
    QString value;
    Tone tone = Tone::Ink;
    QString hint;
    QString count;    // Action only
    QString link;     // route path; empty: none
    QString linkText; // "Ouvrir →", "Voir tout →"…
    QString tooltip;
    bool bullet = false; // Note only: a dot in the line's tone before the text

    bool operator==(const Line&) const = default;
};

struct Section
{
    QString id; // stable name for tests and object names ("alertes", "tresorerie"…)
    QString title;
    Tone tone = Tone::Ink; // the whole section's colour (alert boxes, cards)
    QList<Line> lines;
};

Line tile(const QString& caption, const QString& value, Tone tone = Tone::Ink, const QString& hint = {});
Line row(const QString& label, const QString& value, Tone tone = Tone::Ink);
Line note(const QString& text, Tone tone = Tone::Ink);
Line link(const QString& text, const QString& path);

// A number as the service sends it: a JSON number, or a text that reads as one; anything else
// (missing, null, words, objects) is none.
std::optional<double> number(const QJsonValue& value);
// number(), missing counting as 0.
double numberOr0(const QJsonValue& value);
// At most two decimals, decimal comma, no grouping: 12.5 → "12,5", 3 → "3", 2.456 → "2,46".
QString decimal(double value);
// A count: decimal() of the number, missing → "0".
QString count(const QJsonValue& value);
// A mark: "12,5/20"; missing → "—".
QString mark(const QJsonValue& value);
// An amount: formatFrancs of the number, missing → "0 F".
QString francs(const QJsonValue& value);
// A rate: "87,5%", missing → "0%".
QString percent(const QJsonValue& value);

// An object member; a missing or non-object member is empty.
QJsonObject object(const QJsonObject& parent, const char* key);
// A list member; anything that is not a list is empty.
QJsonArray list(const QJsonObject& parent, const char* key);
// A text member; numbers as their text, anything else empty.
QString text(const QJsonObject& parent, const char* key);

// The class name of a pupil or class row: `classe` as text, or `classe.nom`; empty when none.
QString className(const QJsonObject& row);
// "Awa KONÉ (6ème A)", "—" standing for a missing class.
QString pupilLabel(const QJsonObject& row);
// "Awa KONÉ": first names as given, surname in capitals.
QString fullNameCapitals(const QString& prenom, const QString& nom);

// The percent-encoding of one query value ("Mes tâches" → "Mes%20t%C3%A2ches").
QString encode(const QString& value);
// "/page-web?path=%2Ftoday&label=…": the web portal's page of the day for a label.
QString portalTodayLink(const QString& label);

} // namespace Figures
