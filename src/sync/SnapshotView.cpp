/*
 * Keeps the last answer of a server view for each school in a snapshot table, and chooses between
 * a fresh answer and that stored copy when a view loads. A view is built from a Kind, which takes
 * its table, path and message from a fixed list, or from a table name that must be in that list.
 * Both display loads read the active school from the stored user record, fetch when asked, store
 * an accepted payload with save and read it back with load to get its time stamp. They differ in
 * how a database failure is reported. The Rules fields decide whether a 403 ends the load, whether
 * a payload that is not an object is rejected, and which text a transport failure shows.
 */
#include "sync/SnapshotView.h"

#include "host/platform/Clock.h"
#include "session/SettingsStore.h"
#include "sync/ApiClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

struct Instance
{
    SnapshotView::Kind kind;
    const char* table;
    const char* path;
    const char* message;
};

// One row per Kind. These table names are also the only ones isSnapshotTable accepts, and they are
// spliced into the SQL text of save and load.
const Instance kInstances[] = {
    {SnapshotView::Kind::Navigation, "navigation_snapshot", "/desktop/navigation",
     "Impossible de charger la navigation."},
    {SnapshotView::Kind::Strategie, "strategie_snapshot", "/director/dashboard/strategique",
     "Impossible de charger la vue stratégique."},
    {SnapshotView::Kind::Pedagogie, "pedagogie_snapshot", "/director/dashboard/pedagogie-suivi",
     "Impossible de charger le suivi pédagogique."},
    {SnapshotView::Kind::ComptableDashboard, "comptable_dashboard_snapshot", "/comptable/dashboard",
     "Impossible de charger le tableau de bord caisse."},
    {SnapshotView::Kind::DepensesList, "depenses_list_snapshot", "/comptable/depenses",
     "Impossible de charger les dépenses."},
    {SnapshotView::Kind::Pilotage, "pilotage_snapshot", "/director/dashboard/pilotage",
     "Impossible de charger le pilotage."},
};

const Instance& instanceOf(SnapshotView::Kind kind)
{
    for (const Instance& i : kInstances) {
        if (i.kind == kind)
            return i;
    }
    // A Kind that is not in the list falls back to the first row, the navigation view, rather than
    // failing.
    return kInstances[0];
}

// JSON text of any value (a bare text or number too).
QString jsonText(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Wrapping the value in a one-element array lets QJsonDocument write a bare value: the text a
    // is written as ["a"], and mid(1, size - 2) strips the brackets to leave "a".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> parseJsonText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    // This mirrors jsonText: brackets let a bare value parse, so "12" becomes [12] and yields the
    // number 12. A text holding two values, such as "1,2", gives two elements and is rejected.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// The message a failed fetch shows: the service's or the HTTP layer's, else the view's own.
QString fetchFailure(const ApiError& error, const QString& fallback)
{
    // An unreadable answer (Json kind) or an empty message shows the view's own text.
    if (error.kind == ApiError::Kind::Json || error.message.isEmpty())
        return fallback;
    return error.message;
}

QJsonValue payloadOf(const QJsonValue& answer)
{
    // An object with a data member yields that member, even when it is null. Any other answer,
    // including an array, is used whole.
    if (answer.isObject() && answer.toObject().contains(QLatin1StringView("data")))
        return answer.toObject().value(QLatin1StringView("data"));
    return answer;
}

} // namespace

qint64 activeEtablissementId(const SettingsStore& settings)
{
    const auto stored = settings.value(QStringLiteral("orsel_user"));
    if (!stored)
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject())
        return 0;
    const QJsonObject user = doc.object();
    const auto present = [](const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); };
    QJsonValue chosen;
    // The members are tried in order: active_etablissement_id, then etablissement_id, then
    // etablissement.id. A member counts only when it is present and not null, so an explicit null
    // falls through to the next one.
    if (present(user.value(QLatin1StringView("active_etablissement_id"))))
        chosen = user.value(QLatin1StringView("active_etablissement_id"));
    else if (present(user.value(QLatin1StringView("etablissement_id"))))
        chosen = user.value(QLatin1StringView("etablissement_id"));
    else
        chosen = user.value(QLatin1StringView("etablissement")).toObject().value(QLatin1StringView("id"));

    double number = 0;
    if (chosen.isDouble()) {
        number = chosen.toDouble();
    } else if (chosen.isString()) {
        bool ok = false;
        number = chosen.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // Only whole numbers within ±2^53 are kept. "12" and 12.0 give 12, while "12.5", NaN and 1e20
    // give 0, which callers treat as no school.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        return 0;
    return qint64(number);
}

QString SnapshotView::failureOf(const ApiError& error) const
{
    if (m_rules.transportShowsFallback && error.kind == ApiError::Kind::Transport)
        return m_failureMessage;
    return fetchFailure(error, m_failureMessage);
}

SnapshotView::SnapshotView(Kind kind, ApiClient& api, DbService& db, const SettingsStore& settings)
    : m_table(QString::fromLatin1(instanceOf(kind).table)), m_apiPath(QString::fromLatin1(instanceOf(kind).path)),
      m_failureMessage(QString::fromUtf8(instanceOf(kind).message)), m_api(api), m_db(db), m_settings(settings)
{
}

SnapshotView::SnapshotView(const QString& table, QString apiPath, ApiClient& api, DbService& db,
                           const SettingsStore& settings, QString failureMessage)
    : m_table(isSnapshotTable(table) ? table : QString()), m_apiPath(std::move(apiPath)),
      m_failureMessage(std::move(failureMessage)), m_api(api), m_db(db), m_settings(settings)
{
}

bool SnapshotView::isSnapshotTable(const QString& table)
{
    for (const Instance& i : kInstances) {
        if (table == QLatin1String(i.table))
            return true;
    }
    return false;
}

DbResult<void> SnapshotView::save(qint64 etablissementId, const QJsonValue& payload, DbService* db) const
{
    if (m_table.isEmpty())
        return std::unexpected(DbError{QStringLiteral("table d'instantané inconnue")});
    // This is an upsert keyed on etablissement_id. Each school has at most one row, and each save
    // replaces its payload and fetched_at.
    auto saved =
        dbOr(db).execute(QStringLiteral("INSERT INTO %1 (etablissement_id, payload, fetched_at) VALUES ($1, $2, $3) "
                                        "ON CONFLICT(etablissement_id) DO UPDATE SET payload = excluded.payload, "
                                        "fetched_at = excluded.fetched_at")
                             .arg(m_table),
                         {double(etablissementId), jsonText(payload), Clock::nowIsoUtc()});
    if (!saved)
        return std::unexpected(saved.error());
    return {};
}

DbResult<std::optional<Snapshot>> SnapshotView::load(qint64 etablissementId, DbService* db) const
{
    if (m_table.isEmpty())
        return std::unexpected(DbError{QStringLiteral("table d'instantané inconnue")});
    auto rows = dbOr(db).select(
        QStringLiteral("SELECT payload, fetched_at FROM %1 WHERE etablissement_id = $1 LIMIT 1").arg(m_table),
        {double(etablissementId)});
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->isEmpty())
        return std::optional<Snapshot>();
    const DbRow& row = rows->first();
    // A row whose payload is empty or not valid JSON counts as no copy, not as an error.
    const auto payload = parseJsonText(row.value("payload").toString());
    if (!payload)
        return std::optional<Snapshot>();
    return std::optional<Snapshot>(Snapshot{*payload, row.value("fetched_at").toString()});
}

QCoro::Task<SnapshotDisplay> SnapshotView::loadForDisplay(bool fetch, DbService* db) const
{
    const qint64 school = activeEtablissementId(m_settings);
    if (school == 0)
        co_return SnapshotDisplay{std::nullopt, std::nullopt, false, noSchoolMessage()};

    // Database trouble is noted, not raised: it counts as no stored copy.
    bool unreadable = false;
    // A database error is logged, sets unreadable and returns no copy. The no-fetch path needs
    // that flag to choose its message.
    auto storedCopy = [&]() -> std::optional<Snapshot> {
        auto loaded = load(school, db);
        if (!loaded) {
            unreadable = true;
            qCWarning(lcSync).noquote() << "[Snapshot] Lecture locale impossible :" << loaded.error().message;
            return std::nullopt;
        }
        return *loaded;
    };

    if (fetch) {
        auto answer = co_await m_api.get(m_apiPath);
        // A refusal comes back with refused set and never falls back to the stored copy.
        if (!answer && isRefusal(answer.error()))
            co_return SnapshotDisplay{std::nullopt, std::nullopt, false, failureOf(answer.error()), true};
        const QJsonValue payload = answer ? payloadOf(*answer) : QJsonValue();
        // On failure the stored copy is shown with fromCache true. Without a copy, an answer that
        // arrived but was rejected shows the view's text, and a failed request shows failureOf.
        if (!answer || !acceptable(payload)) {
            if (auto copy = storedCopy())
                co_return SnapshotDisplay{copy->payload, copy->fetchedAt, true, std::nullopt};
            co_return SnapshotDisplay{std::nullopt, std::nullopt, false,
                                      answer ? m_failureMessage : failureOf(answer.error())};
        }
        // A failed save is only logged. The fresh payload is still shown, with the time read back
        // from the table, or the current time when the read-back finds nothing.
        if (auto saved = save(school, payload, db); !saved)
            qCWarning(lcSync).noquote() << "[Snapshot] Enregistrement local impossible :" << saved.error().message;
        const auto back = storedCopy();
        co_return SnapshotDisplay{payload, back ? back->fetchedAt : Clock::nowIsoUtc(), false, std::nullopt};
    }

    if (auto copy = storedCopy())
        co_return SnapshotDisplay{copy->payload, copy->fetchedAt, true, std::nullopt};
    // Without a fetch, a database that cannot be read is told apart from a copy that was never
    // stored.
    co_return SnapshotDisplay{std::nullopt, std::nullopt, false, unreadable ? unreadableMessage() : noCopyMessage()};
}

QCoro::Task<std::expected<SnapshotDisplay, QString>> SnapshotView::loadSteeringForDisplay(bool fetch,
                                                                                          DbService* db) const
{
    const qint64 school = activeEtablissementId(m_settings);
    if (school == 0)
        co_return SnapshotDisplay{std::nullopt, std::nullopt, false, noSchoolMessage()};

    // A database read error becomes the unexpected result. When no row exists, the caller's
    // message is shown.
    auto fromStore = [&](const QString& messageWithoutCopy) -> std::expected<SnapshotDisplay, QString> {
        auto loaded = load(school, db);
        if (!loaded)
            return std::unexpected(loaded.error().message);
        if (*loaded)
            return SnapshotDisplay{(*loaded)->payload, (*loaded)->fetchedAt, true, std::nullopt};
        return SnapshotDisplay{std::nullopt, std::nullopt, false, messageWithoutCopy};
    };

    if (fetch) {
        auto answer = co_await m_api.get(m_apiPath);
        if (!answer && isRefusal(answer.error()))
            co_return SnapshotDisplay{std::nullopt, std::nullopt, false, failureOf(answer.error()), true};
        if (!answer)
            co_return fromStore(failureOf(answer.error()));
        const QJsonValue payload = payloadOf(*answer);
        if (!acceptable(payload))
            co_return fromStore(m_failureMessage);
        // A failed save, a failed read-back or a row missing after the save each fall back to the
        // stored copy. An empty database message is replaced by the view's text.
        if (auto saved = save(school, payload, db); !saved)
            co_return fromStore(saved.error().message.isEmpty() ? m_failureMessage : saved.error().message);
        auto back = load(school, db);
        if (!back || !*back)
            co_return fromStore(back ? m_failureMessage : back.error().message);
        // The time comes from the read-back, so the time shown equals the time stored.
        co_return SnapshotDisplay{payload, (*back)->fetchedAt, false, std::nullopt};
    }
    co_return fromStore(noCopyMessage());
}
