#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include "host/platform/ClockTimer.h"

class ApiClient;

struct SearchResult
{
    QString id;
    QString type;
    QString title;
    QString subtitle;
};

// The global search: waits 300 ms after the last keystroke, then asks the service.
class SearchModel final : public QObject
{
    Q_OBJECT
public:
    explicit SearchModel(ApiClient& api, QObject* parent = nullptr);

    static constexpr int debounceMs = 300;
    static QString failureFallback() { return QStringLiteral("Erreur lors de la recherche."); }
    // The request path for a query, encoded as typed (not trimmed).
    static QString requestPath(const QString& query);

    void setQuery(const QString& query);
    QString query() const { return m_query; }
    bool isSearching() const { return m_searching; }
    QString error() const { return m_error; }
    const QList<SearchResult>& results() const { return m_results; }
    // Whether the query is long enough to be sent (2 characters once trimmed).
    bool isSearchable() const { return m_query.trimmed().size() >= 2; }
    // "Aucun résultat trouvé pour "…"" when that is what the palette must say, else empty.
    QString emptyText() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> send(int generation, QString query);

    ApiClient& m_api;
    ClockTimer m_debounce;
    QString m_query;
    bool m_searching = false;
    QString m_error;
    QList<SearchResult> m_results;
    int m_generation = 0;
};
