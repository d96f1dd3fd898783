#pragma once

#include <QList>
#include <QString>
#include <QUrlQuery>

#include <utility>

// Reading a route's query parameters and building the links that carry them.
namespace RouteQuery {
// The decoded value of a parameter; empty when absent.
QString text(const QUrlQuery& query, const QString& name);
// True for a real calendar date written YYYY-MM-DD.
bool isIsoDate(const QString& text);
// The parameter when it is a YYYY-MM-DD date, else today (UTC): a missing or malformed date never
// reaches a query.
QString isoDateOrToday(const QUrlQuery& query, const QString& name);
// "path?name=value&…" with each value percent-encoded, in the given order.
QString link(const QString& path, const QList<std::pair<QString, QString>>& parameters);
} // namespace RouteQuery
