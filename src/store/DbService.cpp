#include "store/DbService.h"

#include "store/LogCheckpointer.h"
#include "store/Migrations.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

Q_DECLARE_LOGGING_CATEGORY(lcSqlite)

namespace {

// The host loads each database once per process: the migration outcome (success or the
// error) is remembered so that a second open neither re-runs nor bypasses a failed check.
QMutex g_loadMutex;
// Keyed by absolute file path. nullopt records a successful migration; a string holds the
// migration error message.
QHash<QString, std::optional<QString>> g_loadOutcome;

DbError notInitialized()
{
    return DbError{DbService::notInitializedMessage()};
}

QString snapshotTableDefinition(const QString& table)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                          "etablissement_id INTEGER PRIMARY KEY, "
                          "payload TEXT NOT NULL, "
                          "fetched_at TEXT NOT NULL)")
        .arg(table);
}

} // namespace

DbService::DbService(QString dataDir) : m_dataDir(std::move(dataDir)) {}

DbService::~DbService() = default;

QString DbService::filePath() const
{
    return QDir(m_dataDir).filePath(fileName());
}

// After this call, the next init of any file runs its migrations again.
void DbService::resetProcessState()
{
    QMutexLocker lock(&g_loadMutex);
    g_loadOutcome.clear();
}

DbResult<void> DbService::init()
{
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(m_dataDir))
        return std::unexpected(DbError{QStringLiteral("impossible de créer le dossier %1").arg(m_dataDir)});

    auto opened = SqliteConnection::open(filePath());
    if (!opened)
        return std::unexpected(opened.error());
    std::unique_ptr<SqliteConnection> connection = std::move(*opened);

    {
        QMutexLocker lock(&g_loadMutex);
        // The absolute path lets different spellings of the same file share one entry.
        const QString key = QFileInfo(filePath()).absoluteFilePath();
        auto outcome = g_loadOutcome.constFind(key);
        // Only the first init of a file in the process runs the migrations. Later inits reuse the
        // recorded outcome, whether success or failure.
        if (outcome == g_loadOutcome.constEnd()) {
            auto migrated = applyMigrations(*connection, offlineDbMigrations());
            outcome = g_loadOutcome.insert(key, migrated ? std::nullopt : std::optional(migrated.error().message));
        }
        // On a recorded failure, the local connection is destroyed on return and m_db keeps
        // whatever it held before.
        if (outcome->has_value())
            return std::unexpected(DbError{**outcome});
    }

    // WAL lets a view write while a worker merges a pull; set only once the file is known good,
    // since switching the journal mode writes to the file header.
    if (auto wal = connection->executeScript(QStringLiteral("PRAGMA journal_mode = WAL")); !wal)
        qCWarning(lcSqlite) << "journal WAL indisponible :" << wal.error().message;
    else {
        // If WAL fails, the failure is only logged and no checkpointer is created or replaced.
        auto checkpointer = std::make_unique<LogCheckpointer>(filePath());
        checkpointer->watch(connection->handle());
        m_db.reset(); // a connection watched by the old checkpointer goes first
        m_checkpointer = std::move(checkpointer);
    }

    // Stored before runSchema, because every schema step goes through execute, which needs m_db. A
    // schema error is returned but leaves the file open.
    m_db = std::move(connection);
    return runSchema();
}

// execute, select, forEachRow and transaction all forward to the main connection after the same
// null check.
DbResult<ExecResult> DbService::execute(const QString& sql, const QVariantList& values)
{
    if (!m_db)
        return std::unexpected(notInitialized());
    return m_db->execute(sql, values);
}

DbResult<QList<DbRow>> DbService::select(const QString& sql, const QVariantList& values)
{
    if (!m_db)
        return std::unexpected(notInitialized());
    return m_db->select(sql, values);
}

DbResult<void> DbService::forEachRow(const QString& sql, const QVariantList& values,
                                     const std::function<void(const SqlStatement&)>& read)
{
    if (!m_db)
        return std::unexpected(notInitialized());
    return m_db->forEachRow(sql, values, read);
}

DbResult<void> DbService::transaction(const std::function<DbResult<void>()>& body)
{
    if (!m_db)
        return std::unexpected(notInitialized());
    return m_db->transaction(body);
}

// Opens a second connection to the same path. It is refused until init has stored the main
// connection.
DbResult<std::unique_ptr<SqliteConnection>> DbService::openWorkerConnection() const
{
    if (!m_db)
        return std::unexpected(notInitialized());
    return SqliteConnection::open(filePath());
}

DbResult<QStringList> DbService::columnNames(const QString& table)
{
    auto rows = select(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    if (!rows)
        return std::unexpected(rows.error());
    QStringList names;
    for (const DbRow& row : *rows)
        names.append(row.value("name").toString());
    return names;
}

DbResult<void> DbService::addColumnIfMissing(const QString& table, const QStringList& present, const QString& column,
                                             const QString& definition)
{
    if (present.contains(column))
        return {};
    // For example: "ALTER TABLE classes ADD COLUMN frais_inscription INTEGER NOT NULL DEFAULT 0".
    // SQLite requires a default when adding a NOT NULL column, and existing rows take that
    // default.
    auto added = execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
    if (!added)
        return std::unexpected(added.error());
    return {};
}

namespace {
// Runs each statement in order, stopping at the first failure.
template <typename Db>
DbResult<void> runEach(Db& db, const QStringList& statements)
{
    // Templated on Db so it runs through DbService::execute and gets its not-initialized check.
    for (const QString& sql : statements) {
        if (auto done = db.execute(sql); !done)
            return std::unexpected(done.error());
    }
    return {};
}
} // namespace

DbResult<void> DbService::runSchema()
{
    // With no connection there is nothing to shape, so this returns success.
    if (!m_db)
        return {};

    // Each table is created before its columns are read. Otherwise columnNames would return an
    // empty list and the ALTER would target a table that does not exist.
    if (auto r = runEach(*this, {initialTableDefinition("offline_mutations"),
                                 "CREATE INDEX IF NOT EXISTS idx_mutations_status ON offline_mutations(status)",
                                 initialTableDefinition("classes")});
        !r)
        return r;
    // Read once; both additions below check the same snapshot, which holds because their names
    // differ.
    auto classColumns = columnNames("classes");
    if (!classColumns)
        return std::unexpected(classColumns.error());
    if (auto r = addColumnIfMissing("classes", *classColumns, "frais_inscription", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;
    if (auto r = addColumnIfMissing("classes", *classColumns, "scolarite_annuelle", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;

    if (auto r = runEach(*this, {initialTableDefinition("students"), initialTableDefinition("student_balances"),
                                 initialTableDefinition("employees")});
        !r)
        return r;
    // A staff table made before the first migration lacks `kind`; the staff pull needs it.
    auto employeeColumns = columnNames("employees");
    if (!employeeColumns)
        return std::unexpected(employeeColumns.error());
    if (auto r = addColumnIfMissing("employees", *employeeColumns, "kind", "TEXT NOT NULL DEFAULT 'personnel'"); !r)
        return r;

    if (auto r = runEach(*this, {initialTableDefinition("grades"),
                                 "CREATE TABLE IF NOT EXISTS receipt_books ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "start_number INTEGER, "
                                 "end_number INTEGER, "
                                 "current_number INTEGER, "
                                 "signature TEXT, "
                                 "status TEXT DEFAULT 'ACTIVE')",
                                 initialTableDefinition("offline_payments"), initialTableDefinition("sync_metadata")});
        !r)
        return r;

    // Schedules come first, then attendance and enrolment tables, then the home-page snapshots.
    // Any failure stops the rest.
    if (auto r = ensureEdtSchema(); !r)
        return r;
    if (auto r = ensureAppelInscriptionSchema(); !r)
        return r;
    return ensureAccueilSnapshotSchemas();
}

DbResult<void> DbService::ensureEdtSchema()
{
    if (auto r = execute(initialTableDefinition("schedules")); !r)
        return std::unexpected(r.error());
    auto columns = columnNames("schedules");
    if (!columns)
        return std::unexpected(columns.error());
    // Each missing key column is added as plain nullable TEXT.
    for (const char* column : {"matiere_id", "enseignant_id", "creneau_id", "salle_id", "annee_scolaire_id"}) {
        if (auto r = addColumnIfMissing("schedules", *columns, column, "TEXT"); !r)
            return r;
    }
    return runEach(*this, {initialTableDefinition("schedule_creneaux"), initialTableDefinition("schedule_salles"),
                           initialTableDefinition("schedule_matieres"), initialTableDefinition("schedule_enseignants"),
                           initialTableDefinition("schedule_plages")});
}

DbResult<void> DbService::ensureAppelInscriptionSchema()
{
    auto studentColumns = columnNames("students");
    if (!studentColumns)
        return std::unexpected(studentColumns.error());
    if (auto r = addColumnIfMissing("students", *studentColumns, "is_local_only", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;
    // Runs before the CREATE below. If only attendances_v2 is left, it is renamed back rather than
    // meeting a freshly created empty attendances.
    if (auto r = recoverAttendancesRebuild(); !r)
        return r;
    if (auto r = execute(initialTableDefinition("attendances")); !r)
        return std::unexpected(r.error());
    auto attendanceColumns = columnNames("attendances");
    if (!attendanceColumns)
        return std::unexpected(attendanceColumns.error());
    if (auto r = addColumnIfMissing("attendances", *attendanceColumns, "class_id", "TEXT"); !r)
        return r;
    // class_id is added just above, because the rebuild copies it. An old table without creneau_id
    // is then rebuilt.
    if (!attendanceColumns->contains("creneau_id")) {
        if (auto r = migrateAttendancesCreneauSchema(); !r)
            return r;
    }
    return runEach(*this, {"CREATE TABLE IF NOT EXISTS preinscription_drafts ("
                           "id TEXT PRIMARY KEY, "
                           "payload TEXT NOT NULL, "
                           "updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)",
                           "CREATE TABLE IF NOT EXISTS preinscription_niveaux ("
                           "id TEXT PRIMARY KEY, "
                           "code TEXT, "
                           "libelle TEXT NOT NULL, "
                           "revision_id INTEGER NOT NULL DEFAULT 0)"});
}

DbResult<void> DbService::recoverAttendancesRebuild()
{
    // An older client rebuilt the table outside a transaction, and a power cut in the middle left
    // the copy behind. Beside the old table it is partial and goes (the rebuild runs again). Once
    // the old table was dropped it is the whole data: it comes back, merged into whatever table the
    // later starts created.
    auto tables = select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                        "('attendances', 'attendances_v2')"));
    if (!tables)
        return std::unexpected(tables.error());
    QStringList names;
    for (const DbRow& row : std::as_const(*tables))
        names.append(row.value("name").toString());
    // With no leftover copy there is nothing to recover.
    if (!names.contains(QStringLiteral("attendances_v2")))
        return {};
    // The old table is gone, so the copy is renamed back.
    if (!names.contains(QStringLiteral("attendances")))
        return runEach(*this, {"ALTER TABLE attendances_v2 RENAME TO attendances"});
    auto columns = columnNames("attendances");
    if (!columns)
        return std::unexpected(columns.error());
    // An old table still lacking creneau_id means the copy is partial. It is dropped, and
    // migrateAttendancesCreneauSchema repeats the rebuild afterwards.
    if (!columns->contains(QStringLiteral("creneau_id")))
        return runEach(*this, {"DROP TABLE attendances_v2"});
    // Both tables are in the new shape. INSERT OR IGNORE keeps rows already in attendances when
    // their keys collide and adds the rest, then drops the copy within the same transaction.
    return transaction([&] {
        return runEach(*this, {"INSERT OR IGNORE INTO attendances (id, student_id, class_id, creneau_id, date, status, "
                               "is_synced, server_revision_id) SELECT id, student_id, class_id, creneau_id, date, "
                               "status, is_synced, server_revision_id FROM attendances_v2",
                               "DROP TABLE attendances_v2"});
    });
}

DbResult<void> DbService::migrateAttendancesCreneauSchema()
{
    // The copy's definition reuses the attendances definition, renamed by replacing the text
    // "EXISTS attendances (". Every existing row gets creneau_id 'journee'.
    QString v2 = initialTableDefinition("attendances");
    v2.replace(QStringLiteral("EXISTS attendances ("), QStringLiteral("EXISTS attendances_v2 ("));
    // One transaction: a power cut leaves either the old table or the new one, never half of each.
    return transaction([&] { return runEach(*this, {v2,
                           "INSERT INTO attendances_v2 (id, student_id, class_id, creneau_id, date, status, "
                           "is_synced, server_revision_id) "
                           "SELECT id, student_id, class_id, 'journee', date, status, is_synced, server_revision_id "
                           "FROM attendances",
                           "DROP TABLE attendances", "ALTER TABLE attendances_v2 RENAME TO attendances",
                           "CREATE INDEX IF NOT EXISTS idx_attendances_class_date_creneau "
                           "ON attendances(class_id, date, creneau_id)"}); });
}

DbResult<void> DbService::ensureAccueilSnapshotSchemas()
{
    QStringList statements;
    // Each snapshot table holds one payload row per etablissement_id, plus its fetched_at time.
    for (const char* table : {"pilotage_snapshot", "strategie_snapshot", "pedagogie_snapshot",
                              "comptable_dashboard_snapshot", "depenses_list_snapshot", "navigation_snapshot"})
        statements.append(snapshotTableDefinition(table));
    return runEach(*this, statements);
}
