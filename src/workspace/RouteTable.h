#pragma once

#include "workspace/Roles.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

class DbService;
class InterfaceServices;
class QWidget;

// What a route view receives when the workspace creates it.
struct RouteContext
{
    InterfaceServices& services;
    QString path;                    // the path as navigated, without the query
    QHash<QString, QString> params;  // ":id", ":eleveId" values by name ("id", "eleveId")
    QUrlQuery query;                 // query parameters
    bool online = false;             // the connectivity flag when the view was created
    OptionalUser user;               // the signed-in user when the view was created
    // Navigates to another path ("/appel/feuille?classe=…"); replace drops the current history entry.
    std::function<void(const QString& path, bool replace)> navigate;
};

using RouteViewFactory = std::function<QWidget*(RouteContext& context)>;

// Who may open a route, and where everyone else lands. The workspace checks it before the view
// exists, so a refused path never enters the history.
struct RouteAccess
{
    QString name;                                   // for the route × role table and the guide
    std::function<bool(const OptionalUser&)> allows; // empty: every signed-in user
    QString refusedTarget = QStringLiteral("/");

    // No role check: the service's menu decides who reaches the view.
    static RouteAccess anyone();
    static RouteAccess administrativeStaff();
    static RouteAccess linkedTeacher();
    static RouteAccess directionRole();
    // The timetable's editing views: hasDirectionRole, others go to the grid.
    static RouteAccess timetableEditor();

    bool isEditGuard() const;
};

// Sample addresses of a route for the screenshot tour, read from the local tables after a full sync
// for the signed-in user ("/appel/feuille?classe=<a real class>"). Empty: the pattern itself.
using RouteSamples = std::function<QStringList(DbService& db, const OptionalUser& user)>;

// One row of a feature's route table (designated initialisers follow this order).
struct Route
{
    QString pattern;                // "/finances", "/caissiere/inscriptions/:id/eleve/:eleveId"
    RouteAccess access = RouteAccess::anyone();
    bool offlineBadge = false;      // the page header shows "Mode hors-ligne actif" while offline
    bool firstPullNotice = false;   // the view lists pulled data: it says so while the first pull runs
    QStringList requiredQuery{};    // query members that must be non-empty ("classe")
    QString incompleteTarget{};     // where an address missing one of them goes
    RouteSamples samples{};
    RouteViewFactory factory{};
};

// The routes of every feature, applied by the workspace. The router's guard, the edit guard's
// patterns, the path list and the tour's visits are all read from here.
class RouteTable final
{
public:
    RouteTable() = default;
    explicit RouteTable(QList<Route> routes) { add(std::move(routes)); }

    // A later row with the same pattern replaces the earlier one.
    void add(QList<Route> routes);
    const QList<Route>& routes() const { return m_routes; }

    struct Match
    {
        const Route* route = nullptr;
        QHash<QString, QString> params;
    };
    // Literal patterns win over parameterised ones ("/seance/nouvelle" before "/seance/:id").
    std::optional<Match> find(const QString& path) const;

    // Where an address leads for this user: itself, or the refusal / incomplete-address target
    // (followed until it settles). Paths outside the table lead to themselves.
    QString resolve(const QString& target, const OptionalUser& user) const;

    QStringList patterns() const;
    QStringList editGuardPatterns() const;
    // The addresses the tour visits: each route's samples, or its pattern.
    struct Visit
    {
        QString pattern;
        QString address;
    };
    QList<Visit> tourVisits(DbService& db, const OptionalUser& user) const;

private:
    QList<Route> m_routes;
};
