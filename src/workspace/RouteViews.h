#pragma once

#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <optional>

#include <functional>

class InterfaceServices;
class QWidget;

// What a route view receives when the router creates it.
struct RouteContext
{
    InterfaceServices& services;
    QString path;                    // the path as navigated, without the query
    QHash<QString, QString> params;  // ":id", ":eleveId" values by name ("id", "eleveId")
    QUrlQuery query;                 // query parameters
    bool online = false;             // the connectivity flag when the view was created
    // Navigates to another path ("/appel/feuille?classe=…"); replace drops the current history entry.
    std::function<void(const QString& path, bool replace)> navigate;
};

using RouteViewFactory = std::function<QWidget*(RouteContext& context)>;

// The table of the client's own views. Feature folders register their routes at start-up
// (see registerAllRoutes); the router creates a fresh view on each navigation and refresh.
namespace RouteViews {
// pattern: "/finances", "/director/classes-a-confirmer/:id", "/caissiere/inscriptions/:id/eleve/:eleveId".
void add(const QString& pattern, RouteViewFactory factory);
// The registered factory matching a path, with the parameters it captured.
struct Match
{
    RouteViewFactory factory;
    QHash<QString, QString> params;
    QString pattern;
};
std::optional<Match> find(const QString& path);
QStringList patterns();
void clear();
} // namespace RouteViews
