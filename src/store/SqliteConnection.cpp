/*
 * Wraps the SQLite C API. SqliteConnection owns one database handle, prepares statements and keeps
 * idle ones in a cache keyed by their SQL text. SqlStatement holds one prepared handle and hands
 * it back to its connection when destroyed. Values are bound by placeholder number ("$n" or "?n"),
 * so a value list fills placeholders by number whatever order they appear in. execute, select and
 * forEachRow each prepare, bind and step. transaction nests through savepoints counted by
 * m_transactionDepth. When a fault injector is installed, run, forEachRow and executeScript can be
 * made to fail with a given message before SQLite runs anything.
 */
#include "store/SqliteConnection.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcSqlite, "korvane.db")

namespace {

// "$3" and "?3" name placeholder 3; an anonymous "?" takes its position.
int placeholderNumber(sqlite3_stmt* stmt, int parameterIndex)
{
    const char* name = sqlite3_bind_parameter_name(stmt, parameterIndex);
    // A parameter with no name is an anonymous "?", whose number is its own position.
    if (!name)
        return parameterIndex;
    // A name such as ":x" or "$abc" gives -1 here, so parameterIndexFor never matches it and the
    // bind calls leave it unbound.
    if ((name[0] == '$' || name[0] == '?') && name[1] != '\0') {
        bool ok = false;
        const int n = QByteArray(name + 1).toInt(&ok);
        if (ok)
            return n;
    }
    return -1;
}

void bindVariant(sqlite3_stmt* stmt, int parameterIndex, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, parameterIndex);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans are bound as the texts "true" and "false", not as 0 or 1. SQLITE_STATIC is
        // enough because the literals live for the whole program.
        sqlite3_bind_text(stmt, parameterIndex, value.toBool() ? "true" : "false", -1, SQLITE_STATIC);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        // Every number is bound as an 8-byte real; column affinity decides how it is stored.
        sqlite3_bind_double(stmt, parameterIndex, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local QByteArray is destroyed
        // when the function returns.
        sqlite3_bind_blob64(stmt, parameterIndex, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonDocument: {
        const QByteArray json = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
        // When fromVariant yields no JSON document, the value is bound as its string form,
        // obtained through QJsonValue.
        const QByteArray text = json.isEmpty() ? QJsonValue::fromVariant(value).toVariant().toString().toUtf8() : json;
        sqlite3_bind_text64(stmt, parameterIndex, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(stmt, parameterIndex, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    // Values come back in the type SQLite stored: integers as qint64, reals as double, text
    // decoded from UTF-8, blobs as bytes, and NULL as an invalid QVariant.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of
        // the UTF-8 text just fetched.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        return QVariant();
    }
}

// Finds the sqlite parameter index for placeholder number n.
int parameterIndexFor(sqlite3_stmt* stmt, int n)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int p = 1; p <= count; ++p) {
        if (placeholderNumber(stmt, p) == n)
            return p;
    }
    // 0 means no placeholder carries that number; the bind methods then do nothing, so extra
    // values are ignored.
    return 0;
}

} // namespace

SqlStatement::~SqlStatement()
{
    // The handle goes back to the connection, which either caches it or finalizes it.
    if (m_stmt)
        m_connection->release(m_stmt);
}

void SqlStatement::bind(int index, const QVariant& value)
{
    // index is the placeholder number (1 for "$1"), mapped here to SQLite's own parameter
    // position.
    if (const int p = parameterIndexFor(m_stmt, index))
        bindVariant(m_stmt, p, value);
}

void SqlStatement::bindInt(int index, qint64 value)
{
    if (const int p = parameterIndexFor(m_stmt, index))
        sqlite3_bind_int64(m_stmt, p, value);
}

void SqlStatement::bindDouble(int index, double value)
{
    if (const int p = parameterIndexFor(m_stmt, index))
        sqlite3_bind_double(m_stmt, p, value);
}

void SqlStatement::bindText(int index, const QString& value)
{
    if (const int p = parameterIndexFor(m_stmt, index)) {
        const QByteArray text = value.toUtf8();
        sqlite3_bind_text64(m_stmt, p, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
}

void SqlStatement::bindNull(int index)
{
    if (const int p = parameterIndexFor(m_stmt, index))
        sqlite3_bind_null(m_stmt, p);
}

DbResult<bool> SqlStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error text is captured before the statement is reset; the reset lets the statement be
    // stepped again later.
    DbError error = m_connection->lastError();
    sqlite3_reset(m_stmt);
    return std::unexpected(error);
}

DbResult<ExecResult> SqlStatement::run()
{
    // The statement's text is only built when a test has installed a fault injector.
    if (m_connection->m_faultInjector) {
        // Checked before any step, so an injected failure changes nothing in the database and
        // clears the bindings through reset().
        if (auto fault = m_connection->injectedFault(QString::fromUtf8(sqlite3_sql(m_stmt)))) {
            reset();
            return std::unexpected(DbError{*fault});
        }
    }
    for (;;) {
        auto stepped = step();
        if (!stepped)
            return std::unexpected(stepped.error());
        if (!*stepped)
            break;
    }
    // The change count and last rowid are read from the connection after the final step and before
    // the reset, so they describe this statement's run.
    ExecResult result{sqlite3_changes64(m_connection->m_db), sqlite3_last_insert_rowid(m_connection->m_db)};
    reset();
    return result;
}

DbRow SqlStatement::row() const
{
    DbRow row;
    const int count = sqlite3_column_count(m_stmt);
    for (int c = 0; c < count; ++c)
        row.insert(QString::fromUtf8(sqlite3_column_name(m_stmt, c)), columnValue(m_stmt, c));
    return row;
}

QVariant SqlStatement::column(int index) const
{
    return columnValue(m_stmt, index);
}

QString SqlStatement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // A NULL column gives a null QString rather than an empty one.
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
}

double SqlStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

void SqlStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

DbResult<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // On failure sqlite3_open_v2 may still return a handle that carries the message; a null
        // handle means allocation failed. sqlite3_close_v2 accepts null.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return std::unexpected(DbError{message});
    }
    // Turns off extended result codes, so return values compare directly with the plain codes such
    // as SQLITE_BUSY.
    sqlite3_extended_result_codes(db, 0);
    // A locked database is retried for up to 5000 ms before the call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, path));
    // Foreign keys are enforced on every connection; this pragma writes nothing to the file.
    if (auto on = connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON")); !on)
        return std::unexpected(on.error());
    return connection;
}

SqliteConnection::~SqliteConnection()
{
    // Cached statements are finalized before the handle is closed; sqlite3_close_v2 defers the
    // real close while any statement remains unfinalized.
    for (sqlite3_stmt* stmt : std::as_const(m_idle))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

DbError SqliteConnection::lastError() const
{
    return DbError{QString::fromUtf8(sqlite3_errmsg(m_db))};
}

std::optional<QString> SqliteConnection::injectedFault(const QString& sql) const
{
    if (m_faultInjector)
        return m_faultInjector(sql);
    return std::nullopt;
}

DbResult<SqlStatement> SqliteConnection::prepare(const QString& sql)
{
    // take() removes the handle from the cache, so a second prepare of the same SQL while the
    // first is still in use gets a fresh handle.
    if (sqlite3_stmt* cached = m_idle.take(sql))
        return SqlStatement(this, cached);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused.
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
        DbError error = lastError();
        sqlite3_finalize(stmt);
        return std::unexpected(error);
    }
    // Text holding only whitespace or comments prepares without error but gives no statement.
    if (!stmt)
        return std::unexpected(DbError{QStringLiteral("empty statement")});
    return SqlStatement(this, stmt);
}

void SqliteConnection::release(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const QString sql = QString::fromUtf8(sqlite3_sql(stmt));
    // A second handle for SQL already in the cache is finalized, and so is any handle once the
    // cache holds more than 256 entries.
    if (m_idle.contains(sql) || m_idle.size() > 256)
        sqlite3_finalize(stmt);
    else
        m_idle.insert(sql, stmt);
}

namespace {
void bindAll(SqlStatement& statement, const QVariantList& values)
{
    // Value i binds placeholder number i + 1, so the list's first value fills "$1".
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
}
} // namespace

DbResult<ExecResult> SqliteConnection::execute(const QString& sql, const QVariantList& values)
{
    auto statement = prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    bindAll(*statement, values);
    return statement->run();
}

DbResult<QList<DbRow>> SqliteConnection::select(const QString& sql, const QVariantList& values)
{
    QList<DbRow> rows;
    // Each row is copied into a DbRow while the statement sits on it.
    if (auto read = forEachRow(sql, values, [&rows](const SqlStatement& statement) { rows.append(statement.row()); });
        !read)
        return std::unexpected(read.error());
    return rows;
}

DbResult<void> SqliteConnection::forEachRow(const QString& sql, const QVariantList& values,
                                            const std::function<void(const SqlStatement&)>& read)
{
    // The fault is checked against the SQL text before anything is prepared.
    if (auto fault = injectedFault(sql))
        return std::unexpected(DbError{*fault});
    auto statement = prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    bindAll(*statement, values);
    for (;;) {
        auto stepped = statement->step();
        if (!stepped)
            return std::unexpected(stepped.error());
        if (!*stepped)
            return {};
        // read receives the statement as const, so it can only read the current row.
        read(*statement);
    }
}

DbResult<void> SqliteConnection::executeScript(const QString& script)
{
    if (auto fault = injectedFault(script))
        return std::unexpected(DbError{*fault});
    char* message = nullptr;
    // sqlite3_exec runs the script's statements in turn and stops at the first failure. Statements
    // before it stay applied unless an enclosing transaction undoes them.
    const int rc = sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // SQLite's own message is preferred; without one, the connection's last error is used.
        DbError error{message ? QString::fromUtf8(message) : lastError().message};
        sqlite3_free(message);
        return std::unexpected(error);
    }
    return {};
}

DbResult<void> SqliteConnection::transaction(const std::function<DbResult<void>()>& body)
{
    // The depth names the savepoint: the outermost call begins a transaction and raises the depth
    // to 1, so the first nested call uses savepoint number 1.
    const QString savepoint = QStringLiteral("korvane_sp%1").arg(m_transactionDepth);
    const bool outermost = m_transactionDepth == 0;
    // BEGIN IMMEDIATE takes the write lock at the start, so a busy database fails here rather than
    // partway through the body.
    if (auto begun = executeScript(outermost ? QStringLiteral("BEGIN IMMEDIATE") : "SAVEPOINT " + savepoint); !begun)
        return begun;
    ++m_transactionDepth;
    auto result = body();
    // The depth is restored before committing or rolling back, so both steps use this level's
    // savepoint name.
    --m_transactionDepth;
    if (result) {
        auto committed = executeScript(outermost ? QStringLiteral("COMMIT") : "RELEASE " + savepoint);
        if (committed)
            return {};
        // A failed COMMIT or RELEASE falls through to the rollback below and returns that error.
        result = std::unexpected(committed.error());
    }
    // The rollback bypasses fault injection: it must always leave the connection clean.
    const QByteArray undo = outermost ? QByteArray("ROLLBACK")
                                      : ("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint).toUtf8();
    // The rollback's own result is ignored; the caller receives the error from the body or from
    // the commit.
    sqlite3_exec(m_db, undo.constData(), nullptr, nullptr, nullptr);
    return result;
}
