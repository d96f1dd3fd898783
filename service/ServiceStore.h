#pragma once

#include "store/SqliteConnection.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

// A database failure inside a request; the server answers it with a 500 and a French message.
struct DbFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The stand-in's state file. One connection, used by one request at a time: the HTTP server's
// worker threads take the lock for the whole of their database work.
class ServiceStore final
{
public:
    static std::expected<std::unique_ptr<ServiceStore>, QString> open(const QString& path, bool reset);

    // Exclusive use of the connection while it lives.
    class Access final
    {
    public:
        Access(std::mutex& mutex, SqliteConnection& db) : m_lock(mutex), m_db(db) {}
        SqliteConnection& db() { return m_db; }

    private:
        std::unique_lock<std::mutex> m_lock;
        SqliteConnection& m_db;
    };
    Access access() { return Access(m_mutex, *m_db); }

    QString path() const { return m_path; }

private:
    ServiceStore(QString path, std::unique_ptr<SqliteConnection> db) : m_path(std::move(path)), m_db(std::move(db)) {}

    QString m_path;
    std::mutex m_mutex;
    std::unique_ptr<SqliteConnection> m_db;
};

// Statement helpers that throw DbFailure, for request handlers (the connection must be held).
namespace sql {
QList<DbRow> select(SqliteConnection& db, const QString& text, const QVariantList& values = {});
std::optional<DbRow> selectOne(SqliteConnection& db, const QString& text, const QVariantList& values = {});
QVariant scalar(SqliteConnection& db, const QString& text, const QVariantList& values = {});
ExecResult exec(SqliteConnection& db, const QString& text, const QVariantList& values = {});
SqlStatement prepare(SqliteConnection& db, const QString& text);
void run(SqlStatement& statement);

// Runs body in one transaction; any exception rolls it back and is thrown again.
void transaction(SqliteConnection& db, const std::function<void()>& body);

QString setting(SqliteConnection& db, const QString& key, const QString& fallback = {});
void setSetting(SqliteConnection& db, const QString& key, const QString& value);
// Next revision number of the service's data (rows changed later carry a higher one).
qint64 nextRevision(SqliteConnection& db);
} // namespace sql
