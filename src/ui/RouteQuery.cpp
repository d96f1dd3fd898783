/*
 * Reads decoded query parameters, checks dates, and builds links whose values are percent-encoded.
 * isoDateOrToday falls back to Clock's UTC date when the parameter is absent or not a valid date.
 */
#include "ui/RouteQuery.h"

#include "host/platform/Clock.h"

#include <QDate>
#include <QUrl>

QString RouteQuery::text(const QUrlQuery& query, const QString& name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

bool RouteQuery::isIsoDate(const QString& text)
{
    return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

QString RouteQuery::isoDateOrToday(const QUrlQuery& query, const QString& name)
{
    const QString value = text(query, name);
    return isIsoDate(value) ? value : Clock::todayUtc();
}

QString RouteQuery::link(const QString& path, const QList<std::pair<QString, QString>>& parameters)
{
    QString result = path;
    // The first parameter is joined with '?' and each later one with '&'.
    QChar separator = QLatin1Char('?');
    for (const auto& [name, value] : parameters) {
        // Only values are encoded, and names go in as given: the value "a b" becomes "a%20b".
        result += separator + name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return result;
}
