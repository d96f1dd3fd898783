#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

struct DbError
{
    QString message;
};

template <typename T>
using DbResult = std::expected<T, DbError>;

struct ExecResult
{
    qint64 rowsAffected = 0;
    qint64 lastInsertId = 0;
};

// One result row keyed by result column name; values follow the stored value's class
// (NULL → null QVariant, INTEGER → qint64, REAL → double, TEXT → QString, BLOB → QByteArray).
using DbRow = QVariantMap;

// A stored value as text: NULL reads as the empty text.
inline QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

class SqliteConnection;

// A prepared statement owned by its connection's cache; reset after each use.
class SqlStatement final
{
public:
    SqlStatement(SqliteConnection* connection, sqlite3_stmt* stmt) : m_connection(connection), m_stmt(stmt) {}
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    SqlStatement(SqlStatement&& other) noexcept : m_connection(other.m_connection), m_stmt(other.m_stmt)
    {
        other.m_stmt = nullptr;
    }

    // Binds by the product's rules: null → NULL, text → TEXT, any number → REAL,
    // true/false, lists and maps → their JSON text, bytes → BLOB. Index is 1-based.
    void bind(int index, const QVariant& value);
    // Typed binds for hot paths where the column affinity makes the result identical.
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindNull(int index);

    // Runs to completion (no rows expected).
    DbResult<ExecResult> run();
    // Steps once: true when a row is available.
    DbResult<bool> step();
    DbRow row() const;
    QVariant column(int index) const;
    // The current row's columns by position, typed, for loops over thousands of rows (no map per row).
    // NULL reads as the empty text, 0 or false; a number stored as text reads as that number.
    QString text(int column) const;
    double real(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    int columnCount() const;
    void reset();
    // For hot loops that bind by position themselves (placeholders written ?1, ?2…).
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    SqliteConnection* m_connection;
    sqlite3_stmt* m_stmt;
};

class SqliteConnection final
{
public:
    static DbResult<std::unique_ptr<SqliteConnection>> open(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    DbResult<ExecResult> execute(const QString& sql, const QVariantList& values = {});
    DbResult<QList<DbRow>> select(const QString& sql, const QVariantList& values = {});
    // Hands each row of a query to `read` while the statement stands on it (typed reads by position).
    // Fails as select() does; the rows handed over before a failure stay handed over.
    DbResult<void> forEachRow(const QString& sql, const QVariantList& values,
                              const std::function<void(const SqlStatement&)>& read);
    // Runs a script of several statements without parameters.
    DbResult<void> executeScript(const QString& script);

    // Runs body inside a transaction (a savepoint when one is already open);
    // commits when body succeeds, rolls back otherwise.
    DbResult<void> transaction(const std::function<DbResult<void>()>& body);
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Prepared statement from the connection's cache ($1..$n placeholders).
    DbResult<SqlStatement> prepare(const QString& sql);

    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Test hook: called before each statement; a returned message fails that statement.
    using FaultInjector = std::function<std::optional<QString>(const QString& sql)>;
    void setFaultInjector(FaultInjector injector) { m_faultInjector = std::move(injector); }

    DbError lastError() const;

private:
    friend class SqlStatement;
    explicit SqliteConnection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    void release(sqlite3_stmt* stmt);
    std::optional<QString> injectedFault(const QString& sql) const;

    sqlite3* m_db = nullptr;
    QString m_path;
    QHash<QString, sqlite3_stmt*> m_idle;
    int m_transactionDepth = 0;
    FaultInjector m_faultInjector;
};
