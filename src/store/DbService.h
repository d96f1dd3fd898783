#pragma once

#include "store/SqliteConnection.h"

#include <QString>
#include <memory>
#include <type_traits>

class LogCheckpointer;

// The one way the interface reaches offline.db. Requests before a successful open fail
// with "Database not initialized"; a failed schema step still leaves the opened file usable.
class DbService final
{
public:
    // dataDir holds offline.db; it is created when missing.
    explicit DbService(QString dataDir);
    ~DbService();

    static QString notInitializedMessage() { return QStringLiteral("Database not initialized"); }
    static QString fileName() { return QStringLiteral("offline.db"); }

    // Opens the file (applying pending migrations once per process), then runs runSchema.
    DbResult<void> init();
    DbResult<void> runSchema();

    DbResult<ExecResult> execute(const QString& sql, const QVariantList& values = {});
    DbResult<QList<DbRow>> select(const QString& sql, const QVariantList& values = {});
    // The rows of a query, each mapped to a value by `map` (a DbRow -> T function).
    template <typename Map>
    auto selectAs(const QString& sql, const QVariantList& values, Map map)
        -> DbResult<QList<std::invoke_result_t<Map, const DbRow&>>>
    {
        auto rows = select(sql, values);
        if (!rows)
            return std::unexpected(rows.error());
        QList<std::invoke_result_t<Map, const DbRow&>> mapped;
        mapped.reserve(rows->size());
        for (const DbRow& row : std::as_const(*rows))
            mapped.append(map(row));
        return mapped;
    }
    // Each row of a query handed to `read` straight from the statement (SqlStatement::text(),
    // real()… by column position): for thousands of rows, where a map per row would cost more than the read.
    DbResult<void> forEachRow(const QString& sql, const QVariantList& values,
                              const std::function<void(const SqlStatement&)>& read);
    // The rows of a query, each made into a value by `read` (a const SqlStatement& -> T function).
    template <typename Read>
    auto selectRows(const QString& sql, const QVariantList& values, Read read)
        -> DbResult<QList<std::invoke_result_t<Read, const SqlStatement&>>>
    {
        QList<std::invoke_result_t<Read, const SqlStatement&>> rows;
        auto done = forEachRow(sql, values, [&](const SqlStatement& row) { rows.append(read(row)); });
        if (!done)
            return std::unexpected(done.error());
        return rows;
    }
    // Several statements that must commit together (a local write and its outbox entry).
    DbResult<void> transaction(const std::function<DbResult<void>()>& body);

    bool isOpen() const { return m_db != nullptr; }
    QString filePath() const;
    SqliteConnection* connection() const { return m_db.get(); }
    // Checkpoints of the log run off the interface thread (null until the file is open).
    const LogCheckpointer* checkpointer() const { return m_checkpointer.get(); }

    // A separate connection to the same file, for work off the interface thread.
    DbResult<std::unique_ptr<SqliteConnection>> openWorkerConnection() const;

    // Forgets which files were migrated in this process (tests that simulate a new process).
    static void resetProcessState();

private:
    DbResult<void> ensureEdtSchema();
    DbResult<void> ensureAppelInscriptionSchema();
    DbResult<void> recoverAttendancesRebuild();
    DbResult<void> migrateAttendancesCreneauSchema();
    DbResult<void> ensureAccueilSnapshotSchemas();
    DbResult<void> addColumnIfMissing(const QString& table, const QStringList& present, const QString& column,
                                      const QString& definition);
    DbResult<QStringList> columnNames(const QString& table);

    QString m_dataDir;
    std::unique_ptr<LogCheckpointer> m_checkpointer; // outlives the connection whose commits call it
    std::unique_ptr<SqliteConnection> m_db;
};
