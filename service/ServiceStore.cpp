#include "ServiceStore.h"

#include "ServiceSchema.h"

#include <QFile>

namespace {

// Marked noreturn, so each caller can dereference its expected right after the failed-check
// branch.
[[noreturn]] void fail(const DbError& error)
{
    throw DbFailure(error.message.toStdString());
}

} // namespace

std::expected<std::unique_ptr<ServiceStore>, QString> ServiceStore::open(const QString& path, bool reset)
{
    if (reset) {
        // The empty suffix is the main file. The write-ahead log and shared-memory files are
        // removed as well, so no old journal is left next to the new database.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile file(path + suffix);
            // A missing file is skipped; only a failed removal of an existing file stops the open.
            if (file.exists() && !file.remove())
                return std::unexpected(
                    QStringLiteral("Impossible d'effacer %1 : %2").arg(file.fileName(), file.errorString()));
        }
    }
    auto opened = SqliteConnection::open(path);
    if (!opened)
        return std::unexpected(QStringLiteral("Impossible d'ouvrir %1 : %2").arg(path, opened.error().message));
    std::unique_ptr<SqliteConnection> db = std::move(*opened);
    // A negative cache_size is a size in KiB, so -65536 asks for about 64 MiB of page cache. WAL
    // mode lets readers keep going while one writer commits.
    if (auto pragmas = db->executeScript(
            QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536;"));
        !pragmas)
        return std::unexpected(QStringLiteral("Réglage de la base impossible : %1").arg(pragmas.error().message));
    if (auto schema = db->executeScript(serviceSchemaSql()); !schema)
        return std::unexpected(QStringLiteral("Création des tables impossible : %1").arg(schema.error().message));
    // The constructor is private, so std::make_unique cannot reach it and the object is built with
    // new.
    return std::unique_ptr<ServiceStore>(new ServiceStore(path, std::move(db)));
}

namespace sql {

QList<DbRow> select(SqliteConnection& db, const QString& text, const QVariantList& values)
{
    auto rows = db.select(text, values);
    if (!rows)
        fail(rows.error());
    return std::move(*rows);
}

std::optional<DbRow> selectOne(SqliteConnection& db, const QString& text, const QVariantList& values)
{
    // Every row is read and only the first is kept, so the query should match at most one row.
    QList<DbRow> rows = select(db, text, values);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant scalar(SqliteConnection& db, const QString& text, const QVariantList& values)
{
    auto statement = db.prepare(text);
    if (!statement)
        fail(statement.error());
    // SQLite parameters count from 1, so values[0] binds to $1.
    for (int i = 0; i < values.size(); ++i)
        statement->bind(i + 1, values.at(i));
    auto stepped = statement->step();
    if (!stepped)
        fail(stepped.error());
    // A step that returns false means no row, and the result is then a null QVariant. setting()
    // and other callers read that as "nothing found".
    return *stepped ? statement->column(0) : QVariant();
}

ExecResult exec(SqliteConnection& db, const QString& text, const QVariantList& values)
{
    auto result = db.execute(text, values);
    if (!result)
        fail(result.error());
    return *result;
}

SqlStatement prepare(SqliteConnection& db, const QString& text)
{
    auto statement = db.prepare(text);
    if (!statement)
        fail(statement.error());
    return std::move(*statement);
}

void run(SqlStatement& statement)
{
    if (auto done = statement.run(); !done)
        fail(done.error());
}

void transaction(SqliteConnection& db, const std::function<void()>& body)
{
    std::exception_ptr thrown;
    // The lambda catches anything the body throws and returns a DbError, which makes the
    // connection roll back. The original exception is kept and rethrown first, so an http::fail
    // inside body reaches the caller as itself and not as a generic DbFailure.
    auto result = db.transaction([&]() -> DbResult<void> {
        try {
            body();
            return {};
        } catch (...) {
            thrown = std::current_exception();
            return std::unexpected(DbError{QStringLiteral("transaction abandonnée")});
        }
    });
    if (thrown)
        std::rethrow_exception(thrown);
    if (!result)
        fail(result.error());
}

QString setting(SqliteConnection& db, const QString& key, const QString& fallback)
{
    const QVariant value = scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = $1"), {key});
    // A missing row and a stored NULL both give the fallback.
    return value.isNull() ? fallback : value.toString();
}

void setSetting(SqliteConnection& db, const QString& key, const QString& value)
{
    exec(db, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)"), {key, value});
}

qint64 nextRevision(SqliteConnection& db)
{
    // With no stored revision, the fallback "1" makes the first call return 2 and store "2". Each
    // later call returns the stored value plus one and stores that.
    const qint64 next = setting(db, QStringLiteral("revision"), QStringLiteral("1")).toLongLong() + 1;
    setSetting(db, QStringLiteral("revision"), QString::number(next));
    return next;
}

} // namespace sql
