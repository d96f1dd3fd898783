#pragma once

#include "store/DbService.h"
#include "sync/ApiClient.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

class ApiClient;
class SettingsStore;

// The active school of the signed-in user (from the stored user record), or 0.
qint64 activeEtablissementId(const SettingsStore& settings);

// The last stored answer of one server view for one school.
struct Snapshot
{
    QJsonValue payload;
    QString fetchedAt;
};

// What a view shows after a display load.
struct SnapshotDisplay
{
    std::optional<QJsonValue> payload;
    std::optional<QString> fetchedAt;
    bool fromCache = false;
    std::optional<QString> error; // unset whenever payload is set
    bool refused = false;         // the service refused this user (403): no stored copy is shown
};

// One read-only server view whose last answer is kept per school in a snapshot table,
// and shown when the service cannot be reached. Holds no state: every call reads or writes the table.
class SnapshotView final
{
public:
    enum class Kind { Navigation, Strategie, Pedagogie, ComptableDashboard, DepensesList, Pilotage };

    // The instances of the product, with their table, path and fetch failure message.
    SnapshotView(Kind kind, ApiClient& api, DbService& db, const SettingsStore& settings);
    // A view on one of the snapshot tables with another path; the table must be one of the six.
    SnapshotView(const QString& table, QString apiPath, ApiClient& api, DbService& db, const SettingsStore& settings,
                 QString failureMessage = defaultFailureMessage());

    static QString defaultFailureMessage() { return QStringLiteral("Impossible de charger l’Accueil."); }
    static QString noSchoolMessage() { return QStringLiteral("Aucun établissement associé à ce compte."); }
    static QString noCopyMessage()
    {
        return QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil.");
    }
    static QString unreadableMessage()
    {
        return QStringLiteral("Base de données locale indisponible : les données hors ligne ne peuvent pas être lues.");
    }
    static bool isSnapshotTable(const QString& table);

    // Stricter rules for the views of the service's figures (dashboards, cash home): a 403 is a
    // refusal shown with the service's message, never hidden behind the stored copy; an answer
    // that is not a JSON object is a failed fetch (not stored, the copy kept); a request that got
    // no answer shows the view's own failure text rather than the network layer's.
    struct Rules
    {
        bool refusalIsFinal = false;
        bool objectOnly = false;
        bool transportShowsFallback = false;
    };
    static Rules figureRules() { return Rules{true, true, true}; }
    void setRules(Rules rules) { m_rules = rules; }
    Rules rules() const { return m_rules; }

    QString table() const { return m_table; }
    QString apiPath() const { return m_apiPath; }
    QString failureMessage() const { return m_failureMessage; }

    // Stores the payload for that school with the current time (ISO 8601 UTC, milliseconds, "Z").
    DbResult<void> save(qint64 etablissementId, const QJsonValue& payload, DbService* db = nullptr) const;
    // The stored copy, or none when absent, empty or not valid JSON.
    DbResult<std::optional<Snapshot>> load(qint64 etablissementId, DbService* db = nullptr) const;

    // Fresh answer when a fetch is wanted and succeeds, else the stored copy. Never fails.
    QCoro::Task<SnapshotDisplay> loadForDisplay(bool fetch, DbService* db = nullptr) const;
    // The steering variant: request, save and read-back are one attempt, and a failure to read the
    // stored copy is not absorbed (the load fails with the database's message).
    QCoro::Task<std::expected<SnapshotDisplay, QString>> loadSteeringForDisplay(bool fetch,
                                                                                DbService* db = nullptr) const;

private:
    DbService& dbOr(DbService* db) const { return db ? *db : m_db; }
    // Why a fetch failed, in the view's words; also refuses a payload the rules do not accept.
    QString failureOf(const ApiError& error) const;
    bool acceptable(const QJsonValue& payload) const { return !m_rules.objectOnly || payload.isObject(); }
    bool isRefusal(const ApiError& error) const
    {
        return m_rules.refusalIsFinal && error.kind == ApiError::Kind::Http && error.status == 403;
    }

    QString m_table;
    QString m_apiPath;
    QString m_failureMessage;
    ApiClient& m_api;
    DbService& m_db;
    const SettingsStore& m_settings;
    Rules m_rules;
};
