/*
 * Keeps a linear history of addresses with a current index. Each new address passes through the
 * optional guard before it is stored. Static helpers split addresses into path and query, match
 * patterns with ':' parameters, and map portal paths to web targets. navigate cuts off the entries
 * ahead of the current one before appending, while back only moves the index. currentChanged is
 * emitted after every navigate and after each successful back.
 */
#include "workspace/Router.h"

namespace {
// Empty parts are dropped, so "/a//b/" and "a/b" both give two segments and "/" gives none.
QStringList segmentsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
} // namespace

Router::Router(Guard guard, QObject* parent) : QObject(parent), m_guard(std::move(guard))
{
}

// The query is cut first, then the fragment. Example: "seance/3?x=1#top" gives "/seance/3".
QString Router::pathOf(const QString& target)
{
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    QString path = mark < 0 ? target : target.left(mark);
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        path.truncate(hash);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

// With no '?' the query is empty; a fragment after the query is dropped.
QUrlQuery Router::queryOf(const QString& target)
{
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return {};
    QString query = target.mid(mark + 1);
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash);
    return QUrlQuery(query);
}

QString Router::currentPath() const
{
    return pathOf(current());
}

QUrlQuery Router::currentQuery() const
{
    return queryOf(current());
}

void Router::navigate(const QString& target, bool replace)
{
    // An empty target means home. A leading '/' is added before the guard sees the address, so the
    // guard always gets an absolute address.
    QString next = target.isEmpty() ? homePath() : target;
    if (!next.startsWith(QLatin1Char('/')))
        next.prepend(QLatin1Char('/'));
    if (m_guard)
        next = m_guard(next);
    if (replace) {
        // Replace overwrites only the current entry; entries ahead of it are left as they are, and
        // history() does not show them.
        m_history[m_index] = next;
    } else {
        // Entries ahead of the current one are discarded, so navigating after going back drops the
        // abandoned branch.
        m_history.erase(m_history.begin() + m_index + 1, m_history.end());
        m_history.append(next);
        ++m_index;
    }
    Q_EMIT currentChanged(next);
}

bool Router::back()
{
    // The first entry is never removed, so m_index stays in range.
    if (m_index == 0)
        return false;
    --m_index;
    Q_EMIT currentChanged(current());
    return true;
}

// "/page-web" without a path member opens the portal's home (no target). "path=" with an empty
// value still yields an empty target string.
std::optional<PortalPlacement> Router::portalPlacement(const QString& path, const QUrlQuery& query)
{
    if (path == QLatin1String("/agence-ia"))
        return PortalPlacement{QStringLiteral("/marketing/agent/community-manager")};
    if (path == QLatin1String("/portefeuille"))
        return PortalPlacement{QStringLiteral("/marketing/organizations")};
    if (path == QLatin1String("/page-web")) {
        if (!query.hasQueryItem(QStringLiteral("path")))
            return PortalPlacement{std::nullopt};
        return PortalPlacement{query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded)};
    }
    return std::nullopt;
}

std::optional<QHash<QString, QString>> Router::match(const QString& pattern, const QString& path)
{
    const QStringList want = segmentsOf(pattern);
    const QStringList have = segmentsOf(path);
    // Segment counts must agree, so "/seance/:id" never matches "/seance" or "/seance/3/edit".
    // Example: "/seance/:id" against "/seance/42" gives {id: "42"}. A literal pattern that matches
    // gives an empty map, which RouteTable::find treats as a literal hit.
    if (want.size() != have.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (int i = 0; i < want.size(); ++i) {
        if (want.at(i).startsWith(QLatin1Char(':')))
            params.insert(want.at(i).mid(1), have.at(i));
        else if (want.at(i) != have.at(i))
            return std::nullopt;
    }
    return params;
}

// These are the same three paths that portalPlacement recognises.
QStringList Router::portalPaths()
{
    return {QStringLiteral("/agence-ia"), QStringLiteral("/portefeuille"), QStringLiteral("/page-web")};
}
