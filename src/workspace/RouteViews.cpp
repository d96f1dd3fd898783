#include "workspace/RouteViews.h"

#include <QList>
#include <QStringList>

namespace {
struct Entry
{
    QString pattern;
    QStringList segments;
    RouteViewFactory factory;
};

QList<Entry>& table()
{
    static QList<Entry> entries;
    return entries;
}

QStringList segmentsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
} // namespace

void RouteViews::add(const QString& pattern, RouteViewFactory factory)
{
    for (Entry& entry : table()) {
        if (entry.pattern == pattern) {
            entry.factory = std::move(factory);
            return;
        }
    }
    table().append({pattern, segmentsOf(pattern), std::move(factory)});
}

std::optional<RouteViews::Match> RouteViews::find(const QString& path)
{
    const QStringList segments = segmentsOf(path);
    // Literal patterns win over parameterised ones ("/seance/nouvelle" before "/seance/:id").
    std::optional<Match> parameterised;
    for (const Entry& entry : table()) {
        if (entry.segments.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool matches = true;
        for (int i = 0; i < segments.size() && matches; ++i) {
            const QString& want = entry.segments.at(i);
            if (want.startsWith(QLatin1Char(':')))
                params.insert(want.mid(1), segments.at(i));
            else
                matches = want == segments.at(i);
        }
        if (!matches)
            continue;
        if (params.isEmpty())
            return Match{entry.factory, params, entry.pattern};
        if (!parameterised)
            parameterised = Match{entry.factory, params, entry.pattern};
    }
    return parameterised;
}

QStringList RouteViews::patterns()
{
    QStringList list;
    for (const Entry& entry : table())
        list.append(entry.pattern);
    return list;
}

void RouteViews::clear()
{
    table().clear();
}
