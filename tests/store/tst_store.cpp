/*
 * Exercises DbService over a temporary SQLite file: the schema built on first open, value binding
 * and typed reads, error reporting, transactions, injected faults, the log checkpointer, and the
 * upgrade or refusal of older and damaged files. TempDatabase supplies an opened database per
 * test. Tests that need a particular file build it with rawExec and then open it with DbService
 * after resetProcessState, which clears the outcome that earlier opens left for the process. A
 * fault injector on the connection fails chosen statements by their SQL text, which shows what a
 * partial failure leaves behind. RowsTableModel is checked over query rows and over a lazily built
 * row source.
 */
#include "store/DbService.h"
#include "store/LocalCounts.h"
#include "store/LogCheckpointer.h"
#include "store/Migrations.h"
#include "store/RowsTableModel.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

namespace {
// Runs raw SQL on a file without going through DbService (to build old or damaged databases).
void rawExec(const QString& path, const QString& sql)
{
    // Opens its own handle so a file can be shaped before, or between, DbService opens. The handle
    // is closed before the result is checked, because a failing QVERIFY returns from the function.
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it. Freeing a null pointer is a no-op in
    // SQLite.
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

QStringList applicationTables(DbService& db)
{
    // Table names sorted, leaving out SQLite's internal tables and the migration ledger.
    return columnTexts(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "AND name <> '_korvane_migrations' ORDER BY name");
}
} // namespace

class StoreTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Commits only ask for a checkpoint; another thread copies the log back, so the log restarts
    // instead of growing, and every row stays readable from any connection.
    void logIsCheckpointedOffTheCommittingConnection()
    {
        TempDatabase t;
        DbService& db = t.db();
        // A freshly opened database has a checkpointer.
        QVERIFY(db.checkpointer());
        QVERIFY(db.execute("CREATE TABLE bulk (payload BLOB)"));
        const QByteArray payload(3000, 'x'); // about a page a row, a commit a row
        const QString log = db.filePath() + "-wal";
        int done = 0;
        // Three rounds of 1 500 single-row commits, 4 500 rows in all. After each round the test
        // waits until the checkpointer's completed count passes the value it had after the
        // previous round.
        for (int round = 1; round <= 3; ++round) {
            for (int i = 0; i < 1500; ++i)
                QVERIFY(db.execute("INSERT INTO bulk VALUES ($1)", {payload}));
            QTRY_VERIFY(db.checkpointer()->completed() > done);
            done = db.checkpointer()->completed();
        }
        // Each commit adds two pages or more: without checkpoints the log would hold 9 000 of them.
        QVERIFY2(QFileInfo(log).size() < 6000 * 4120, qPrintable(QString::number(QFileInfo(log).size())));
        // A separate connection must see all 4 500 rows, both the pages already checkpointed and
        // those still in the log.
        auto other = SqliteConnection::open(db.filePath());
        QVERIFY(other);
        QCOMPARE((*other)->select("SELECT COUNT(*) AS n FROM bulk")->value(0).value("n").toInt(), 4500);
    }

    void newDatabaseHoldsTheWholeSchema()
    {
        TempDatabase temp;
        // 52 tables although the first migration's text creates 43 (see the next test), so 9 come
        // from outside that text, while the ledger records a single migration.
        QCOMPARE(applicationTables(temp.db()).size(), 52);
        const QStringList indexes =
            columnTexts(temp.db(), "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'");
        // Names starting with sqlite_ belong to SQLite's automatic indexes and are filtered out,
        // leaving one declared index.
        QCOMPARE(indexes, QStringList{"idx_mutations_status"});
        const QStringList employeeColumns = columnTexts(temp.db(), "SELECT name FROM pragma_table_info('employees')");
        QCOMPARE(employeeColumns, (QStringList{"id", "first_name", "last_name", "role", "kind", "revision_id"}));
        QCOMPARE(columnTexts(temp.db(), "SELECT version || ':' || description || ':' || success FROM _korvane_migrations"),
                 QStringList{"1:create_initial_tables:1"});
    }

    void migrationCreatesItsTablesInOrder()
    {
        // The migration text is the interface other tools read: 43 tables, the outbox first.
        const QString sql = offlineDbMigrations().constFirst().sql;
        // Each match captures one table the text creates, in order of appearance.
        QRegularExpression create(QStringLiteral("CREATE TABLE IF NOT EXISTS (\\w+)"));
        QStringList tables;
        for (auto it = create.globalMatch(sql); it.hasNext();)
            tables.append(it.next().captured(1));
        QCOMPARE(tables.size(), 43);
        QCOMPARE(tables.first(), QStringLiteral("offline_mutations"));
        QCOMPARE(tables.last(), QStringLiteral("offline_regularisations_trop_percu"));
        // The outbox's status index is declared before the classes table.
        QVERIFY(sql.indexOf("idx_mutations_status") < sql.indexOf("TABLE IF NOT EXISTS classes"));
    }

    void bindingFollowsStorageClasses_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // The rows follow SQLite's column affinity. A TEXT column stores the number 12 as 12.0,
        // which fits a value bound as a real. INTEGER and BOOLEAN columns turn a whole real back
        // into an integer, so 5 and 1 read as integers, while 1500.5 stays real. true is bound as
        // text, and lists and maps as compact JSON.
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("number 5 into INTEGER stays an integer") << "i" << QVariant(5) << "integer" << QVariant(qint64(5));
        QTest::newRow("number 12 into TEXT becomes 12.0") << "t" << QVariant(12) << "text" << QVariant("12.0");
        QTest::newRow("text 12 into TEXT stays 12") << "t" << QVariant("12") << "text" << QVariant("12");
        QTest::newRow("true into INTEGER is the text true") << "i" << QVariant(true) << "text" << QVariant("true");
        QTest::newRow("whole number into REAL is a real") << "r" << QVariant(2) << "real" << QVariant(2.0);
        QTest::newRow("1 into BOOLEAN reads back 1") << "b" << QVariant(1) << "integer" << QVariant(qint64(1));
        QTest::newRow("fraction into INTEGER stays real") << "i" << QVariant(1500.5) << "real" << QVariant(1500.5);
        QTest::newRow("null is NULL") << "t" << QVariant() << "null" << QVariant();
        QTest::newRow("list is its JSON text")
            << "t" << QVariant(QVariantList{1, "a"}) << "text" << QVariant(QStringLiteral("[1,\"a\"]"));
        QTest::newRow("record is its JSON text")
            << "t" << QVariant(QVariantMap{{"k", "v"}}) << "text" << QVariant(QStringLiteral("{\"k\":\"v\"}"));
    }

    void bindingFollowsStorageClasses()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, storedType);
        QFETCH(QVariant, readBack);
        TempDatabase temp;
        QVERIFY(temp.db().execute("CREATE TABLE probe (i INTEGER, t TEXT, r REAL, b BOOLEAN)"));
        // %1 is one of the four fixed column names, and the value always goes through placeholder
        // $1.
        QVERIFY(temp.db().execute(QStringLiteral("INSERT INTO probe (%1) VALUES ($1)").arg(column), {value}));
        // typeof reports the storage class actually written, which the storedType column checks.
        auto rows = temp.db().select(QStringLiteral("SELECT %1 AS v, typeof(%1) AS kind FROM probe").arg(column));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->first().value("kind").toString(), storedType);
        const QVariant v = rows->first().value("v");
        // Nulls are compared first. For other values the type is compared too, so an integer 5 and
        // a real 5.0 count as different.
        QCOMPARE(v.isNull(), readBack.isNull());
        if (!readBack.isNull()) {
            QCOMPARE(v.typeId(), readBack.typeId());
            QCOMPARE(v, readBack);
        }
    }

    void countReadsBackAWholeNumber()
    {
        TempDatabase temp;
        // COUNT(*) over the empty students table must read back as a 64-bit integer 0.
        auto rows = temp.db().select("SELECT COUNT(*) as count FROM students");
        QVERIFY(rows);
        QCOMPARE(rows->first().value("count").typeId(), QMetaType::LongLong);
        QCOMPARE(rows->first().value("count").toLongLong(), 0);
    }

    void placeholdersBindByNumberNotPosition()
    {
        TempDatabase temp;
        // $2 takes the second bound value, so b comes first in the result.
        auto rows = temp.db().select("SELECT $2 || '-' || $1 AS v", {"a", "b"});
        QVERIFY(rows);
        QCOMPARE(rows->first().value("v").toString(), QStringLiteral("b-a"));
    }

    void executeReportsRowsAndLastId()
    {
        TempDatabase temp;
        auto first = temp.db().execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload) "
                                       "VALUES ('m1', 'attendance', 'UPSERT', '{}')");
        QVERIFY(first);
        QCOMPARE(first->rowsAffected, 1);
        auto second = temp.db().execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload) "
                                        "VALUES ('m2', 'attendance', 'UPSERT', '{}')");
        // lastInsertId grows by one from the first insert to the second.
        QCOMPARE(second->lastInsertId, first->lastInsertId + 1);
        auto updated = temp.db().execute("UPDATE offline_mutations SET status = 'SYNCED'");
        // The unfiltered update touches both rows, so rowsAffected is 2.
        QCOMPARE(updated->rowsAffected, 2);
    }

    void foreignKeysAreEnforced_data()
    {
        // Each row runs against a database holding one pupil, s1, and one attendance for s1. An
        // unknown pupil id, or deleting s1 while it is still referenced, must fail.
        QTest::addColumn<QString>("sql");
        QTest::newRow("payment for an unknown pupil")
            << "INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 'ghost', 5000, "
               "'especes')";
        QTest::newRow("attendance for an unknown pupil")
            << "INSERT INTO attendances (id, student_id, date, status) VALUES ('a9', 'ghost', '2026-12-15', 'present')";
        QTest::newRow("mark for an unknown pupil")
            << "INSERT INTO grades (id, student_id, subject, score, date) VALUES ('g1', 'ghost', 'Maths', 12, "
               "'2026-12-15')";
        QTest::newRow("deleting a pupil who still has an attendance") << "DELETE FROM students WHERE id = 's1'";
    }

    void foreignKeysAreEnforced()
    {
        QFETCH(QString, sql);
        TempDatabase temp;
        QVERIFY(temp.db().execute("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné')"));
        QVERIFY(temp.db().execute(
            "INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2026-12-15', 'present')"));
        auto result = temp.db().execute(sql);
        QVERIFY(!result);
        // The error text must name the foreign key, which tells this refusal apart from other
        // constraint failures.
        QVERIFY2(result.error().message.contains("FOREIGN KEY"), qPrintable(result.error().message));
    }

    void attendanceIsUniquePerPupilDayAndPeriod()
    {
        TempDatabase temp;
        DbService& db = temp.db();
        QVERIFY(db.execute("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné')"));
        const QString insert =
            "INSERT INTO attendances (id, student_id, date, creneau_id, status) VALUES ($1, 's1', '2026-12-15', $2, $3)";
        QVERIFY(db.execute(insert, {"a1", "journee", "present"}));
        // Same pupil, date and slot as a1, so the unique key refuses it.
        QVERIFY(!db.execute(insert, {"a2", "journee", "absent"}));
        // Another slot on the same day makes a separate row.
        QVERIFY(db.execute(insert, {"a3", "c1", "absent"}));
        // The upsert hits a1's key, so a4 is never inserted: a1 keeps its id and takes the new
        // status.
        auto upsert = db.execute(insert + " ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET status = "
                                          "excluded.status",
                                 {"a4", "journee", "retard"});
        QVERIFY(upsert);
        QCOMPARE(columnTexts(db, "SELECT id || ':' || status FROM attendances WHERE creneau_id = 'journee'"),
                 QStringList{"a1:retard"});
    }

    void createdAtDefaultsToUtcText()
    {
        TempDatabase temp;
        QVERIFY(temp.db().execute("INSERT INTO offline_conges (id, type, date_debut, date_fin, motif) "
                                  "VALUES ('c1', 'permission', '2026-12-15', '2026-12-16', 'Famille')"));
        // value(0) yields empty text if no row comes back, and empty text then fails the pattern.
        const QString createdAt = columnTexts(temp.db(), "SELECT created_at FROM offline_conges").value(0);
        // Date and time separated by a space, with whole seconds and no zone suffix.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(createdAt).hasMatch(),
                 qPrintable(createdAt));
    }

    void requestsBeforeInitFail()
    {
        QTemporaryDir dir;
        // Constructed but never initialised.
        DbService db(dir.path());
        auto rows = db.select("SELECT 1");
        QVERIFY(!rows);
        QCOMPARE(rows.error().message, QStringLiteral("Database not initialized"));
        QCOMPARE(db.execute("SELECT 1").error().message, QStringLiteral("Database not initialized"));
    }

    // Rows mapped to values in query order; a NULL reads as empty text; a failed query is an error, not [].
    void selectAsMapsEveryRowOrFails()
    {
        TempDatabase temp;
        QVERIFY(temp.db().execute("INSERT INTO classes (id, name, school_year) VALUES ('c2', '5ème B', ''), "
                                  "('c1', '6ème A', '2026-2027')"));
        // NULLIF turns c2's empty school year into NULL, which textOf reads as empty text. ORDER
        // BY id puts c1 first.
        auto labels = temp.db().selectAs("SELECT id, name, NULLIF(school_year, '') AS school_year FROM classes ORDER BY id", {},
                                         [](const DbRow& row) {
                                             return textOf(row.value("name")) + '|' + textOf(row.value("school_year"));
                                         });
        QVERIFY(labels);
        QCOMPARE(*labels, (QStringList{"6ème A|2026-2027", "5ème B|"}));
        // No match gives success with an empty list.
        auto none = temp.db().selectAs("SELECT id FROM classes WHERE id = $1", {"absent"},
                                       [](const DbRow& row) { return textOf(row.value("id")); });
        QVERIFY(none && none->isEmpty());
        auto broken = temp.db().selectAs("SELECT nothing FROM classes", {},
                                         [](const DbRow& row) { return textOf(row.value("nothing")); });
        QVERIFY(!broken);
        // A failed query is an error whose message names the unknown column.
        QVERIFY(broken.error().message.contains("nothing"));
    }

    // Typed reads straight from the statement, by column position: each storage class and NULL, in query
    // order; a broken query, an injected fault and a closed base are errors, never an empty list.
    void selectRowsReadsTypedColumnsOrFails()
    {
        TempDatabase temp;
        // Three rows: an accented id with a negative real, one with NULL and one with a whole
        // number.
        const QString values = "WITH t(id, v) AS (VALUES ('é-1', -12500.5), ('b-2', NULL), ('a-3', 7)) ";
        struct Read
        {
            QString id;
            double balance;
            qint64 whole;
            bool missing;
            QString asText;
        };
        auto rows = temp.db().selectRows(
            values + "SELECT id, v, v, v, v FROM t WHERE id <> $1 ORDER BY id DESC",
            {"none"}, [](const SqlStatement& row) {
                // Reads the same column v four times, by position, through a different accessor
                // each time.
                return Read{row.text(0), row.real(1), row.integer(2), row.isNull(3), row.text(4)};
            });
        QVERIFY(rows);
        QCOMPARE(rows->size(), 3);
        QCOMPARE(rows->at(0).id, QStringLiteral("é-1"));
        QCOMPARE(rows->at(0).balance, -12500.5);
        // Reading -12500.5 as an integer truncates toward zero, giving -12500.
        QCOMPARE(rows->at(0).whole, qint64(-12500));
        QVERIFY(!rows->at(0).missing);
        QCOMPARE(rows->at(0).asText, QStringLiteral("-12500.5"));
        QCOMPARE(rows->at(1).id, QStringLiteral("b-2"));
        QVERIFY(rows->at(1).missing);
        // A NULL reads as 0 through the number accessors and as a null QString through text, so
        // only isNull tells it apart from a stored zero.
        QCOMPARE(rows->at(1).balance, 0.0);
        QCOMPARE(rows->at(1).whole, qint64(0));
        QVERIFY(rows->at(1).asText.isNull());
        QCOMPARE(rows->at(2).whole, qint64(7));
        QCOMPARE(rows->at(2).asText, QStringLiteral("7"));

        int seen = 0;
        // forEachRow runs the callback once for each of the three rows.
        QVERIFY(temp.db().forEachRow(values + "SELECT id FROM t", {}, [&](const SqlStatement&) { ++seen; }));
        QCOMPARE(seen, 3);
        auto broken = temp.db().selectRows("SELECT nothing FROM classes", {},
                                           [](const SqlStatement& row) { return row.text(0); });
        QVERIFY(!broken);
        QVERIFY(broken.error().message.contains("nothing"));
        // The injector sees each SQL text and returns an error for the one starting with WITH t,
        // and the read reports that error verbatim. std::nullopt lets every other statement
        // through.
        temp.db().connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.startsWith("WITH t"))
                return QStringLiteral("disk I/O error");
            return std::nullopt;
        });
        auto faulted = temp.db().selectRows(values + "SELECT id FROM t", {},
                                            [](const SqlStatement& row) { return row.text(0); });
        QVERIFY(!faulted);
        QCOMPARE(faulted.error().message, QStringLiteral("disk I/O error"));

        QTemporaryDir dir;
        // A DbService that was never opened gives the not-initialised message from forEachRow too.
        DbService closed(dir.path());
        QCOMPARE(closed.forEachRow("SELECT 1", {}, [](const SqlStatement&) {}).error().message,
                 DbService::notInitializedMessage());
    }

    // Rows read from offline.db through their columns: texts formatted on demand, tones and actions as roles,
    // no row while empty (the view writes its empty text), each reset checked by Qt's model tester.
    void rowsModelShowsRowsThroughColumns()
    {
        TempDatabase temp;
        QVERIFY(temp.db().execute("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné'), "
                                  "('s2', 'Ali', 'Touré')"));
        QVERIFY(temp.db().execute("INSERT INTO student_balances (student_id, balance) VALUES ('s1', 15000), ('s2', 0)"));
        // Title, row key, formatter and alignment, in that order.
        DataColumn balance{"Solde", "balance", [](const QVariantMap& row) { return row.value("balance").toString() + " F"; },
                           Qt::AlignRight | Qt::AlignVCenter};
        // A positive balance gives the alarm tone. toneFillsCell makes that tone show in FillRole
        // as well.
        balance.tone = [](const QVariantMap& row) -> std::optional<Theme::Tone> {
            return row.value("balance").toLongLong() > 0 ? std::optional(Theme::Tone::Alarm) : std::nullopt;
        };
        balance.toneFillsCell = true;
        // An untitled column whose cells carry an action label, set only for a positive balance.
        DataColumn remind{"", "remind"};
        remind.action = [](const QVariantMap& row) {
            return row.value("balance").toLongLong() > 0 ? QStringLiteral("Relancer") : QString();
        };
        RowsTableModel model({{"Élève", "last_name"}, balance, remind});
        // The tester checks the model's invariants after every change and reports failures through
        // QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tint colours a whole row: row 1 gets Caution in the FillRole of a cell that has no
        // tone of its own.
        model.setRowTint([](const QVariantMap& row) -> std::optional<Theme::Tone> {
            return row.value("last_name") == "Touré" ? std::optional(Theme::Tone::Caution) : std::nullopt;
        });
        // Before any rows arrive the model has no rows but already three columns with their
        // headers.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Solde"));

        auto rows = temp.db().select("SELECT s.last_name, b.balance FROM students s JOIN student_balances b "
                                     "ON b.student_id = s.id ORDER BY b.balance DESC");
        QVERIFY(rows);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setRows(*rows);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Koné"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("15000 F"));
        QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model.cellTone(0, 1), Theme::Tone::Alarm);
        QCOMPARE(model.data(model.index(0, 1), RowsTableModel::FillRole).toInt(), int(Theme::Tone::Alarm));
        // Column 0 has no tone and row 0 has no tint, so FillRole is invalid there.
        QVERIFY(!model.data(model.index(0, 0), RowsTableModel::FillRole).isValid());
        QCOMPARE(model.data(model.index(1, 0), RowsTableModel::FillRole).toInt(), int(Theme::Tone::Caution));
        // s2's balance is 0, so its balance cell gets no tone.
        QVERIFY(!model.data(model.index(1, 1), RowsTableModel::ToneRole).isValid());
        QCOMPARE(model.actionLabel(0, 2), QStringLiteral("Relancer"));
        QCOMPARE(model.data(model.index(0, 2), RowsTableModel::ActionRole).toString(), QStringLiteral("Relancer"));
        QVERIFY(model.actionLabel(1, 2).isEmpty());
        // Row 2 is past the end: its text is empty, and data for an index beyond the rows is
        // invalid.
        QVERIFY(model.cellText(2, 0).isEmpty());
        QVERIFY(!model.data(model.index(5, 0)).isValid());

        // setRows with an empty list empties the model and makes the second reset.
        model.setRows({});
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.rows().isEmpty());

        // A row source: 50 000 rows given by count, a row built only when one of its cells is asked for.
        QList<qsizetype> built;
        // Only a count and a builder are given. rows() stays empty because no list of rows is
        // kept.
        model.setRowSource(50000, [&built](qsizetype index) {
            built << index;
            return QVariantMap{{"last_name", QStringLiteral("Élève %1").arg(index)}, {"balance", index % 2 ? 500 : 0}};
        });
        // setRows(*rows), setRows({}) and setRowSource each reset the model once.
        QCOMPARE(reset.size(), 3);
        QCOMPARE(model.rowCount(), 50000);
        QVERIFY2(built.size() < 5, qPrintable(QString::number(built.size()))); // only what the model tester read
        built.clear();
        QVERIFY(model.rows().isEmpty());
        // 49999 is odd, so its balance is 500, which brings the alarm tone and the action. 49998
        // is even, its balance is 0, and it gets no action.
        QCOMPARE(model.data(model.index(49999, 0)).toString(), QStringLiteral("Élève 49999"));
        QCOMPARE(model.data(model.index(49999, 1)).toString(), QStringLiteral("500 F"));
        QCOMPARE(model.cellTone(49999, 1), Theme::Tone::Alarm);
        QCOMPARE(model.actionLabel(49999, 2), QStringLiteral("Relancer"));
        QVERIFY(model.actionLabel(49998, 2).isEmpty());
        QCOMPARE(built, (QList<qsizetype>{49999, 49998})); // each row built once for its cells
        QCOMPARE(model.row(7).value("last_name").toString(), QStringLiteral("Élève 7"));
        // row() past the end gives an empty map.
        QVERIFY(model.row(50000).isEmpty());
        QVERIFY(!model.data(model.index(50000, 0)).isValid());
        // setRows replaces the row source with the plain list.
        model.setRows(*rows);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Touré"));
    }

    void secondStartDoesNotRerunTheMigration()
    {
        TempDatabase temp;
        // Gives the ledger entry an old stamp: if reopening reran the migration, the stamp would
        // change.
        QVERIFY(temp.db().execute("UPDATE _korvane_migrations SET installed_on = '2020-01-01 00:00:00'"));
        QVERIFY(temp.db().execute("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6ème A', '2026-2027')"));
        temp.reopen();
        QVERIFY(temp.db().isOpen());
        QCOMPARE(columnTexts(temp.db(), "SELECT installed_on FROM _korvane_migrations"),
                 QStringList{"2020-01-01 00:00:00"});
        QCOMPARE(columnTexts(temp.db(), "SELECT name FROM classes"), QStringList{"6ème A"});
    }

    void failedLoadLeavesTheFileUntouched_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expectedError");
        // Each row damages the migration ledger in one way: a changed checksum, an unknown
        // recorded version, or a migration marked as failed. The error must contain the matching
        // word.
        QTest::newRow("checksum changed") << "UPDATE _korvane_migrations SET checksum = x'00'" << "modified";
        QTest::newRow("unknown version recorded")
            << "INSERT INTO _korvane_migrations (version, description, success, checksum, execution_time) "
               "VALUES (7, 'future', 1, x'00', 0)"
            << "missing";
        QTest::newRow("partially applied") << "UPDATE _korvane_migrations SET success = 0" << "partially";
    }

    void failedLoadLeavesTheFileUntouched()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expectedError);
        QTemporaryDir dir;
        const QString file = dir.filePath("offline.db");
        {
            // Clears the outcome kept for the process, so this open really runs.
            DbService::resetProcessState();
            DbService db(dir.path());
            // The scope ends here, closing this connection before rawExec writes to the file.
            QVERIFY(db.init());
        }
        // Leaving WAL mode moves all the data into the main file, so comparing that file's bytes
        // covers the whole database.
        rawExec(file, "PRAGMA journal_mode = DELETE; " + damage);
        const QByteArray before = readAll(file);

        DbService::resetProcessState();
        DbService db(dir.path());
        auto opened = db.init();
        QVERIFY(!opened);
        QVERIFY2(opened.error().message.contains(expectedError), qPrintable(opened.error().message));
        QVERIFY(!db.isOpen());
        // A failed init leaves the service refusing every query.
        QCOMPARE(db.select("SELECT 1").error().message, QStringLiteral("Database not initialized"));
        // Not one byte of the file may change.
        QCOMPARE(readAll(file), before);

        // The outcome is kept for the process: a second open in the same run fails the same way.
        DbService again(dir.path());
        QVERIFY(!again.init());
        // The repeated failure also writes nothing.
        QCOMPARE(readAll(file), before);
    }

    void notADatabaseFailsWithoutDamage()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("offline.db");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 32 bytes × 200 = 6 400 bytes of text that SQLite cannot open as a database.
        f.write(QByteArray("Ceci n'est pas une base SQLite.\n").repeated(200));
        f.close();
        const QByteArray before = readAll(file);
        DbService::resetProcessState();
        DbService db(dir.path());
        QVERIFY(!db.init());
        QCOMPARE(readAll(file), before);
    }

    void attendanceRebuildKeepsEveryRow()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("offline.db");
        // An older attendance table keyed on pupil and date only, with no creneau_id column, and a
        // students table without is_local_only.
        rawExec(file, "CREATE TABLE students (id TEXT PRIMARY KEY, first_name TEXT NOT NULL, last_name TEXT NOT NULL, "
                      "class_id TEXT, revision_id INTEGER NOT NULL DEFAULT 0);"
                      "CREATE TABLE attendances (id TEXT PRIMARY KEY, student_id TEXT NOT NULL, date TEXT NOT NULL, "
                      "status TEXT NOT NULL, is_synced INTEGER NOT NULL DEFAULT 0, "
                      "server_revision_id INTEGER NOT NULL DEFAULT 0, UNIQUE(student_id, date));"
                      "INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné'), "
                      "('s2', 'Yao', 'Kouassi');"
                      "INSERT INTO attendances VALUES ('a1', 's1', '2026-12-14', 'present', 1, 4), "
                      "('a2', 's1', '2026-12-15', 'absent', 0, 0), ('a3', 's2', '2026-12-15', 'retard', 1, 2);");
        DbService::resetProcessState();
        DbService db(dir.path());
        QVERIFY(db.init());
        // Every row gets the slot journee and keeps its status, sync flag and server revision.
        QCOMPARE(columnTexts(db, "SELECT id || ':' || creneau_id || ':' || status || ':' || is_synced || ':' || "
                                 "server_revision_id FROM attendances ORDER BY id"),
                 (QStringList{"a1:journee:present:1:4", "a2:journee:absent:0:0", "a3:journee:retard:1:2"}));
        QCOMPARE(columnTexts(db, "SELECT name FROM sqlite_master WHERE name = 'idx_attendances_class_date_creneau'"),
                 QStringList{"idx_attendances_class_date_creneau"});
        QCOMPARE(columnTexts(db, "SELECT name FROM pragma_table_info('students') WHERE name = 'is_local_only'"),
                 QStringList{"is_local_only"});
        // The rebuilt table has the per-period unique key.
        QVERIFY(db.execute("INSERT INTO attendances (id, student_id, date, creneau_id, status) "
                           "VALUES ('a4', 's1', '2026-12-15', 'c1', 'present')"));
    }

    // What an interrupted rebuild of an older client left behind: a partial copy beside the old table,
    // or the whole copy alone once the old table was dropped. Either way the next start works and
    // keeps every mark.
    void leftoverRebuildCopyIsRecovered_data()
    {
        QTest::addColumn<bool>("oldTableKept");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("partial copy beside the old table") << true << QStringList{"a1:journee:present", "a2:journee:absent"};
        QTest::newRow("whole copy, old table dropped") << false << QStringList{"a1:journee:present", "a2:journee:absent"};
    }

    void leftoverRebuildCopyIsRecovered()
    {
        QFETCH(bool, oldTableKept);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath("offline.db");
        // The current attendance definition under the name attendances_v2, the name the leftover
        // copy carries.
        QString v2 = initialTableDefinition("attendances");
        v2.replace(QStringLiteral("EXISTS attendances ("), QStringLiteral("EXISTS attendances_v2 ("));
        QString sql = "CREATE TABLE students (id TEXT PRIMARY KEY, first_name TEXT NOT NULL, last_name TEXT NOT NULL, "
                      "class_id TEXT, revision_id INTEGER NOT NULL DEFAULT 0);"
                      "INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné');" +
                      v2 + ";";
        // The old table whole with two marks, and a copy holding only a1.
        if (oldTableKept) {
            sql += "CREATE TABLE attendances (id TEXT PRIMARY KEY, student_id TEXT NOT NULL, date TEXT NOT NULL, "
                   "status TEXT NOT NULL, is_synced INTEGER NOT NULL DEFAULT 0, "
                   "server_revision_id INTEGER NOT NULL DEFAULT 0, UNIQUE(student_id, date));"
                   "INSERT INTO attendances VALUES ('a1', 's1', '2026-12-14', 'present', 1, 4), "
                   "('a2', 's1', '2026-12-15', 'absent', 0, 0);"
                   "INSERT INTO attendances_v2 (id, student_id, creneau_id, date, status) "
                   "VALUES ('a1', 's1', 'journee', '2026-12-14', 'present');";
        } else {
            // The old table gone, and a copy holding both marks.
            sql += "INSERT INTO attendances_v2 (id, student_id, creneau_id, date, status) "
                   "VALUES ('a1', 's1', 'journee', '2026-12-14', 'present'), ('a2', 's1', 'journee', '2026-12-15', "
                   "'absent');";
        }
        rawExec(file, sql);
        // The first start recovers the marks, and the second must find a finished table and change
        // nothing.
        for (int start = 0; start < 2; ++start) {
            DbService::resetProcessState();
            DbService db(dir.path());
            auto opened = db.init();
            QVERIFY2(opened, opened ? "" : qPrintable(opened.error().message));
            QCOMPARE(columnTexts(db, "SELECT id || ':' || creneau_id || ':' || status FROM attendances ORDER BY id"),
                     expected);
            QCOMPARE(columnTexts(db, "SELECT name FROM sqlite_master WHERE name = 'attendances_v2'"), QStringList{});
        }
    }

    // A failure half-way through the rebuild (a power cut) leaves the old table whole and no copy.
    void interruptedRebuildChangesNothing()
    {
        TempDatabase temp;
        DbService& db = temp.db();
        QVERIFY(db.execute("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Koné')"));
        // Swaps the table for the old shape so that runSchema has a rebuild to do.
        QVERIFY(db.execute("DROP TABLE attendances"));
        QVERIFY(db.execute("CREATE TABLE attendances (id TEXT PRIMARY KEY, student_id TEXT NOT NULL, class_id TEXT, "
                           "date TEXT NOT NULL, status TEXT NOT NULL, is_synced INTEGER NOT NULL DEFAULT 0, "
                           "server_revision_id INTEGER NOT NULL DEFAULT 0, UNIQUE(student_id, date))"));
        QVERIFY(db.execute("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2026-12-15', "
                           "'absent')"));
        // Makes any ALTER TABLE on the copy fail.
        db.connection()->setFaultInjector([](const QString& sql) -> std::optional<QString> {
            if (sql.startsWith("ALTER TABLE attendances_v2"))
                return QStringLiteral("disk I/O error");
            return std::nullopt;
        });
        // runSchema reports the failure. The checks below show that the whole rebuild was undone.
        QVERIFY(!db.runSchema());
        QCOMPARE(columnTexts(db, "SELECT name FROM sqlite_master WHERE name LIKE 'attendances%' AND type = 'table'"),
                 QStringList{"attendances"});
        QCOMPARE(columnTexts(db, "SELECT id || ':' || status FROM attendances"), QStringList{"a1:absent"});
        QCOMPARE(columnTexts(db, "SELECT name FROM pragma_table_info('attendances') WHERE name = 'creneau_id'"),
                 QStringList{});

        // Passing an empty function removes the injector.
        db.connection()->setFaultInjector({});
        QVERIFY(db.runSchema());
        QCOMPARE(columnTexts(db, "SELECT id || ':' || creneau_id || ':' || status FROM attendances"),
                 QStringList{"a1:journee:absent"});
    }

    void oldStaffTableGainsKind()
    {
        QTemporaryDir dir;
        rawExec(dir.filePath("offline.db"),
                "CREATE TABLE employees (id TEXT PRIMARY KEY, first_name TEXT NOT NULL, last_name TEXT NOT NULL, "
                "role TEXT, revision_id INTEGER NOT NULL DEFAULT 0);"
                "INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Marc', 'Yao');");
        DbService::resetProcessState();
        DbService db(dir.path());
        QVERIFY(db.init());
        // The existing row is given kind personnel.
        QCOMPARE(columnTexts(db, "SELECT kind FROM employees"), QStringList{"personnel"});
    }

    void runSchemaTwiceChangesNothing()
    {
        TempDatabase temp;
        // Lists the type, name and SQL of every schema object, in name order.
        const QString dump = "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY name";
        const QStringList before = columnTexts(temp.db(), dump);
        QVERIFY(temp.db().runSchema());
        QVERIFY(temp.db().runSchema());
        // Two further runs leave that listing identical.
        QCOMPARE(columnTexts(temp.db(), dump), before);
    }

    void transactionCommitsAllOrNothing()
    {
        TempDatabase temp;
        DbService& db = temp.db();
        // The second insert, with the same key a, fails, so the first insert is rolled back with
        // it.
        auto failed = db.transaction([&]() -> DbResult<void> {
            if (auto r = db.execute("INSERT INTO sync_metadata (key, value) VALUES ('a', '1')"); !r)
                return std::unexpected(r.error());
            if (auto r = db.execute("INSERT INTO sync_metadata (key, value) VALUES ('a', '2')"); !r)
                return std::unexpected(r.error());
            return {};
        });
        QVERIFY(!failed);
        QCOMPARE(columnTexts(db, "SELECT COUNT(*) FROM sync_metadata"), QStringList{"0"});

        auto nested = db.transaction([&]() -> DbResult<void> {
            if (auto r = db.execute("INSERT INTO sync_metadata (key, value) VALUES ('outer', '1')"); !r)
                return std::unexpected(r.error());
            // The inner transaction fails after its insert. Only its own work is undone, and the
            // outer transaction still commits.
            auto inner = db.transaction([&]() -> DbResult<void> {
                (void)db.execute("INSERT INTO sync_metadata (key, value) VALUES ('inner', '1')");
                return std::unexpected(DbError{"refused"});
            });
            // If the inner transaction succeeded, its refusal would have been lost, so the outer
            // lambda turns that case into an error.
            if (inner)
                return std::unexpected(DbError{"inner should have failed"});
            return {};
        });
        QVERIFY(nested);
        QCOMPARE(columnTexts(db, "SELECT key FROM sync_metadata"), QStringList{"outer"});
    }

    void injectedFaultFailsThatStatementOnly()
    {
        TempDatabase temp;
        int seen = 0;
        // Counts INSERT statements and fails only the second one.
        temp.db().connection()->setFaultInjector([&seen](const QString& sql) -> std::optional<QString> {
            if (sql.startsWith("INSERT") && ++seen == 2)
                return QStringLiteral("disk I/O error");
            return std::nullopt;
        });
        QVERIFY(temp.db().execute("INSERT INTO sync_metadata (key, value) VALUES ('a', '1')"));
        auto second = temp.db().execute("INSERT INTO sync_metadata (key, value) VALUES ('b', '1')");
        QVERIFY(!second);
        QCOMPARE(second.error().message, QStringLiteral("disk I/O error"));
        QVERIFY(temp.db().execute("INSERT INTO sync_metadata (key, value) VALUES ('c', '1')"));
        // Only a and c are stored: the failed statement wrote nothing, and the connection kept
        // working afterwards.
        QCOMPARE(columnTexts(temp.db(), "SELECT key FROM sync_metadata ORDER BY key"), (QStringList{"a", "c"}));
    }

    void localCountsCoverTheSeventeenTables()
    {
        TempDatabase temp;
        QVERIFY(temp.db().execute("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload) "
                                  "VALUES ('m1', 'attendance', 'UPSERT', '{}'), ('m2', 'grade', 'CREATE', '{}')"));
        QVERIFY(temp.db().execute("UPDATE offline_mutations SET status = 'SYNCED' WHERE client_mutation_id = 'm2'"));
        // Only m1 is still pending once m2 is marked SYNCED.
        QCOMPARE(countPendingMutations(temp.db()).value(), 1);
        const QList<TableCount> counts = countLocalTables(temp.db());
        // The counts come back in a fixed table order, students first.
        QCOMPARE(counts.size(), 17);
        QCOMPARE(counts.first().table, QStringLiteral("students"));
        QCOMPARE(counts.last().table, QStringLiteral("offline_internat_pointages"));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
