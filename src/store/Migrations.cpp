/*
 * Defines the migration list of the offline database and applies it through SqliteConnection. Each
 * migration's SQL is read from a Qt resource and is identified by a SHA-384 checksum of that text.
 * applyMigrations works inside one transaction: it creates the bookkeeping table if needed, checks
 * every recorded row against the list, and then runs and records each migration not yet applied,
 * in list order. Any error rolls all of it back. initialTableDefinition cuts a single CREATE TABLE
 * statement out of the script text of migration 1.
 */
#include "store/Migrations.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

QByteArray Migration::checksum() const
{
    // The hash covers the UTF-8 SQL text, so any edit to a migration's script, even to whitespace,
    // no longer matches the stored checksum and makes applyMigrations refuse the file.
    return QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha384);
}

namespace {
QString readResource(const QString& path)
{
    QFile file(path);
    // A missing resource ends the program at once, because the migration list cannot be built
    // without it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}
} // namespace

QList<Migration> offlineDbMigrations()
{
    // Static, so the resource is read only on the first call; later calls return the same list.
    static const QList<Migration> migrations{
        {1, QStringLiteral("create_initial_tables"), readResource(QStringLiteral(":/sql/001_create_initial_tables.sql"))},
    };
    return migrations;
}

QString initialTableDefinition(const QString& table)
{
    const QString sql = offlineDbMigrations().constFirst().sql;
    const QString head = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(table);
    const qsizetype start = sql.indexOf(head);
    if (start < 0)
        return {};
    // The statement ends at the first newline followed by ");" after its head. end points at that
    // newline, so a length of end + 2 - start keeps the newline and the ")" but not the ";".
    const qsizetype end = sql.indexOf(QStringLiteral("\n);"), start);
    return sql.mid(start, end + 2 - start);
}

DbResult<void> applyMigrations(SqliteConnection& connection, const QList<Migration>& migrations)
{
    return connection.transaction([&]() -> DbResult<void> {
        const QString table = QString::fromLatin1(kMigrationsTable);
        auto created = connection.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                                               "version INTEGER PRIMARY KEY, "
                                                               "description TEXT NOT NULL, "
                                                               "installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                                               "success BOOLEAN NOT NULL, "
                                                               "checksum BLOB NOT NULL, "
                                                               "execution_time INTEGER NOT NULL)")
                                                    .arg(table));
        if (!created)
            return created;

        auto recorded = connection.select(
            QStringLiteral("SELECT version, success, checksum FROM %1 ORDER BY version").arg(table));
        if (!recorded)
            return std::unexpected(recorded.error());

        QSet<int> applied;
        for (const DbRow& row : *recorded) {
            const int version = row.value("version").toInt();
            // A recorded row with success 0 stops the load. Rows written below always store 1,
            // inside this same transaction.
            if (row.value("success").toInt() == 0)
                return std::unexpected(DbError{QStringLiteral("migration %1 was partially applied").arg(version)});
            auto known = std::find_if(migrations.begin(), migrations.end(),
                                      [version](const Migration& m) { return m.version == version; });
            if (known == migrations.end())
                return std::unexpected(
                    DbError{QStringLiteral("migration %1 was applied but is missing from the program").arg(version)});
            // The stored blob is compared byte for byte with the hash of the SQL text in the
            // program.
            if (row.value("checksum").toByteArray() != known->checksum())
                return std::unexpected(
                    DbError{QStringLiteral("migration %1 was modified after it was applied").arg(version)});
            applied.insert(version);
        }

        // Pending migrations run in the order of the list, not sorted by version number.
        for (const Migration& migration : migrations) {
            if (applied.contains(migration.version))
                continue;
            QElapsedTimer timer;
            timer.start();
            if (auto ran = connection.executeScript(migration.sql); !ran)
                return std::unexpected(
                    DbError{QStringLiteral("migration %1 failed: %2").arg(migration.version).arg(ran.error().message)});
            auto insert = connection.prepare(
                QStringLiteral("INSERT INTO %1 (version, description, success, checksum, execution_time) "
                               "VALUES ($1, $2, 1, $3, $4)")
                    .arg(table));
            if (!insert)
                return std::unexpected(insert.error());
            insert->bindInt(1, migration.version);
            insert->bindText(2, migration.description);
            insert->bind(3, migration.checksum());
            // execution_time stores nanoseconds, as QElapsedTimer::nsecsElapsed returns them.
            insert->bindInt(4, timer.nsecsElapsed());
            if (auto done = insert->run(); !done)
                return std::unexpected(done.error());
        }
        return {};
    });
}
