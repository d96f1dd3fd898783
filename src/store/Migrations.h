#pragma once

#include "store/SqliteConnection.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Bookkeeping table of applied migrations, kept in offline.db beside the application's tables.
inline constexpr const char* kMigrationsTable = "_korvane_migrations";

struct Migration
{
    int version = 0;
    QString description;
    QString sql;

    QByteArray checksum() const;
};

// The program's migration list for offline.db (version 1, "create_initial_tables").
QList<Migration> offlineDbMigrations();

// Checks the bookkeeping table and applies what is missing, all in one transaction:
// a partially applied migration, a recorded version the list lacks, or a changed
// checksum fails the load and leaves the file as it was.
DbResult<void> applyMigrations(SqliteConnection& connection, const QList<Migration>& migrations);

// The CREATE TABLE statement of a table of migration 1, for the schema steps that repeat it.
QString initialTableDefinition(const QString& table);
