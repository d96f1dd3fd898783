/*
 * Builds the access rules that routes carry and keeps the ordered route table. The table matches
 * paths, follows refusals and incomplete addresses to a landing path, and lists patterns and tour
 * addresses. add keeps one row per pattern. find prefers a match without parameters. resolve calls
 * find again and again, moving the address to the refusal or incomplete-address target until a
 * route accepts it. isEditGuard picks out rules whose refusal leads to Router::guardFallback, and
 * editGuardPatterns collects the patterns of those routes.
 */
#include "workspace/RouteTable.h"

#include "workspace/Router.h"

// An empty predicate: resolve skips the role check altogether for routes built with this rule.
RouteAccess RouteAccess::anyone()
{
    return {QStringLiteral("tous"), {}, QStringLiteral("/")};
}

RouteAccess RouteAccess::administrativeStaff()
{
    return {QStringLiteral("personnel administratif"), isAdministrativeStaff, QStringLiteral("/")};
}

RouteAccess RouteAccess::linkedTeacher()
{
    return {QStringLiteral("enseignant lié"), isLinkedTeacher, QStringLiteral("/")};
}

RouteAccess RouteAccess::directionRole()
{
    return {QStringLiteral("direction"), hasDirectionRole, QStringLiteral("/")};
}

// Uses the same predicate as directionRole, but refused users land on the timetable grid instead
// of the home; isEditGuard looks for that target.
RouteAccess RouteAccess::timetableEditor()
{
    return {QStringLiteral("édition de l'emploi du temps"), hasDirectionRole, Router::guardFallback()};
}

// True only for a rule that has a predicate and whose refusal target equals the grid fallback. Any
// hand-built rule with that target also counts, not only timetableEditor.
bool RouteAccess::isEditGuard() const
{
    return allows && refusedTarget == Router::guardFallback();
}

// Replacing in place keeps the earlier row's position. This matters because find scans in order
// and remembers the first parameterised match.
void RouteTable::add(QList<Route> routes)
{
    for (Route& route : routes) {
        auto same = std::find_if(m_routes.begin(), m_routes.end(),
                                 [&](const Route& known) { return known.pattern == route.pattern; });
        if (same != m_routes.end())
            *same = std::move(route);
        else
            m_routes.append(std::move(route));
    }
}

// The first route whose match captures no parameters wins at once; otherwise the first
// parameterised match is kept. Example: with "/seance/:id" listed before "/seance/nouvelle", the
// path "/seance/nouvelle" still ends on the literal row, because the parameterised hit is only
// remembered.
std::optional<RouteTable::Match> RouteTable::find(const QString& path) const
{
    std::optional<Match> parameterised;
    for (const Route& route : m_routes) {
        auto params = Router::match(route.pattern, path);
        if (!params)
            continue;
        if (params->isEmpty())
            return Match{&route, {}};
        if (!parameterised)
            parameterised = Match{&route, std::move(*params)};
    }
    return parameterised;
}

QString RouteTable::resolve(const QString& target, const OptionalUser& user) const
{
    QString landing = target;
    // A few hops at most ("/appel/feuille" → "/appel" → "/"); a table that loops stops here.
    for (int hop = 0; hop < 4; ++hop) {
        // Only the path part is matched; the query stays in landing so the required-members check
        // below can read it.
        const auto match = find(Router::pathOf(landing));
        if (!match)
            return landing;
        const Route& route = *match->route;
        // A refused user moves to the refusal target, and the next hop checks that target again,
        // since it may itself be guarded or incomplete.
        if (route.access.allows && !route.access.allows(user)) {
            landing = route.access.refusedTarget;
            continue;
        }
        const QUrlQuery query = Router::queryOf(landing);
        // Each required member needs a value that is not blank once decoded, so "?classe=%20"
        // counts as missing. With no required members, all_of is true.
        const bool complete = std::all_of(route.requiredQuery.begin(), route.requiredQuery.end(), [&](const QString& m) {
            return !query.queryItemValue(m, QUrl::FullyDecoded).trimmed().isEmpty();
        });
        // A route without an incomplete target accepts an incomplete address as it is.
        if (complete || route.incompleteTarget.isEmpty())
            return landing;
        landing = route.incompleteTarget;
    }
    // After four hops the last landing is returned, even if it would still be refused or
    // redirected.
    return landing;
}

QStringList RouteTable::patterns() const
{
    QStringList list;
    for (const Route& route : m_routes)
        list.append(route.pattern);
    return list;
}

QStringList RouteTable::editGuardPatterns() const
{
    QStringList list;
    for (const Route& route : m_routes)
        if (route.access.isEditGuard())
            list.append(route.pattern);
    return list;
}

// Visits follow table order. A route with samples gives one visit per sample, each tagged with the
// route's pattern.
QList<RouteTable::Visit> RouteTable::tourVisits(DbService& db, const OptionalUser& user) const
{
    QList<Visit> visits;
    for (const Route& route : m_routes) {
        const QStringList samples = route.samples ? route.samples(db, user) : QStringList();
        for (const QString& sample : samples)
            visits.append({route.pattern, sample});
        if (!samples.isEmpty())
            continue;
        // Without samples, a parameterised route is shown with an identifier nobody has.
        QStringList segments = route.pattern.split(QLatin1Char('/'));
        // Example: "/caissiere/inscriptions/:id/eleve/:eleveId" becomes
        // "/caissiere/inscriptions/1/eleve/1".
        for (QString& segment : segments)
            if (segment.startsWith(QLatin1Char(':')))
                segment = QStringLiteral("1");
        visits.append({route.pattern, segments.join(QLatin1Char('/'))});
    }
    return visits;
}
