/*
 * Implements the debounced global search. setQuery stores the text and bumps a generation counter.
 * A query too short to send clears all state at once; otherwise it marks the model as searching
 * and restarts a single-shot timer. When the timer fires, send issues the request with whatever
 * query and generation are current at that moment. Replies that arrive after a newer keystroke are
 * discarded, so only the latest query fills results or error, and each state change is announced
 * through changed().
 */
#include "workspace/SearchModel.h"

#include "sync/ApiClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace {
// Ids may arrive as JSON numbers. With 'g' and 16 significant digits, 42 prints as "42", not
// "42.000000". Any other value goes through toString, which gives an empty string for non-strings.
QString textOf(const QJsonValue& value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 16);
    return value.toString();
}
} // namespace

SearchModel::SearchModel(ApiClient& api, QObject* parent) : QObject(parent), m_api(api)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    // The timer's timeout passes the generation and query current when it fires, not those of the
    // keystroke that started it.
    connect(&m_debounce, &ClockTimer::timeout, this,
            [this] { QCoro::connect(send(m_generation, m_query), this, [] {}); });
}

QString SearchModel::requestPath(const QString& query)
{
    return QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(query));
}

void SearchModel::setQuery(const QString& query)
{
    m_query = query;
    ++m_generation; // answers of superseded keystrokes are dropped
    if (!isSearchable()) {
        m_debounce.stop();
        m_searching = false;
        m_results.clear();
        m_error.clear();
    } else {
        m_searching = true;
        m_debounce.start();
    }
    Q_EMIT changed();
}

QString SearchModel::emptyText() const
{
    if (!m_error.isEmpty() || m_searching || !isSearchable() || !m_results.isEmpty())
        return {};
    return QStringLiteral("Aucun résultat trouvé pour \"%1\"").arg(m_query);
}

QCoro::Task<void> SearchModel::send(int generation, QString query)
{
    QPointer<SearchModel> self(this);
    const ApiResult answer = co_await m_api.get(requestPath(query));
    // The model may have been destroyed during the await. A generation mismatch means setQuery ran
    // again in the meantime: a request sent at generation 3 is dropped once typing has moved the
    // counter to 5.
    if (!self || generation != m_generation)
        co_return;
    m_searching = false;
    m_results.clear();
    if (!answer) {
        m_error = answer.error().message.isEmpty() ? failureFallback() : answer.error().message;
    } else {
        m_error.clear();
        const QJsonObject object = answer->toObject();
        QJsonValue list = object.value(QLatin1String("results"));
        if (!list.isArray())
            list = object.value(QLatin1String("data"));
        for (const QJsonValue& item : list.toArray()) {
            const QJsonObject row = item.toObject();
            m_results.append({textOf(row.value(QLatin1String("id"))), row.value(QLatin1String("type")).toString(),
                              row.value(QLatin1String("title")).toString(),
                              row.value(QLatin1String("subtitle")).toString()});
        }
    }
    Q_EMIT changed();
}
