// Pull of a large answer through the whole sync path, first and in the steady state (the whole
// answer again, and a 304), side by side with plain SQLite upserts of the same rows (one
// transaction in the answer's order, one in the merge's own order, and one autocommitted statement
// per row); peak resident size and the longest stall
// of the event loop during each pull; a push of 10 000 pending rows. Prints figures; never fails
// on time.
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "support/ServiceProcess.h"
#include "sync/ApiClient.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// How one set of the pull answer maps onto a table for the baseline upserts. set is the member
// name under data, conflict is the comma-and-space separated ON CONFLICT target, and the extra
// columns and values are appended verbatim after the member columns and placeholders.
struct Spec
{
    const char* set;
    const char* table;
    const char* conflict;
    std::vector<std::pair<const char*, const char*>> members; // member → column
    const char* extraColumns = "";                            // constant columns
    const char* extraValues = "";
    // Appended verbatim after the DO UPDATE SET list, so it must begin with a space.
    const char* where = "";
};

// The position of each entry matters: prepareRows and inKeyOrder keep one Prepared per entry at
// the same index. A "$uuid" member is not read from the answer; a fresh identifier is written into
// that column instead.
const std::vector<Spec> kSpecs = {
    {"classes",
     "classes",
     "id",
     {{"id", "id"},
      {"name", "name"},
      {"school_year", "school_year"},
      {"frais_inscription", "frais_inscription"},
      {"scolarite_annuelle", "scolarite_annuelle"},
      {"revision_id", "revision_id"}}},
    {"students",
     "students",
     "id",
     {{"id", "id"},
      {"first_name", "first_name"},
      {"last_name", "last_name"},
      {"class_id", "class_id"},
      {"revision_id", "revision_id"}},
     ", is_local_only",
     ", 0"},
    {"attendances",
     "attendances",
     "student_id, date, creneau_id",
     {{"$uuid", "id"},
      {"student_id", "student_id"},
      {"class_id", "class_id"},
      {"creneau_id", "creneau_id"},
      {"date", "date"},
      {"statut", "status"},
      {"revision_id", "server_revision_id"}},
     ", is_synced",
     ", 1",
     " WHERE attendances.is_synced <> 0"},
    {"employees",
     "employees",
     "id",
     {{"id", "id"},
      {"first_name", "first_name"},
      {"last_name", "last_name"},
      {"role", "role"},
      {"kind", "kind"},
      {"revision_id", "revision_id"}}},
    {"balances",
     "student_balances",
     "student_id",
     {{"student_id", "student_id"}, {"balance", "balance"}},
     ", revision_id",
     ", 0"},
    {"schedules",
     "schedules",
     "id",
     {{"id", "id"},
      {"class_id", "class_id"},
      {"matiere_id", "matiere_id"},
      {"enseignant_id", "enseignant_id"},
      {"creneau_id", "creneau_id"},
      {"salle_id", "salle_id"},
      {"annee_scolaire_id", "annee_scolaire_id"},
      {"teacher_name", "teacher_name"},
      {"subject_name", "subject_name"},
      {"room_name", "room_name"},
      {"day_of_week", "day_of_week"},
      {"start_time", "start_time"},
      {"end_time", "end_time"},
      {"revision_id", "revision_id"}}},
    {"events",
     "school_events",
     "id",
     {{"id", "id"},
      {"title", "title"},
      {"type", "type"},
      {"date_start", "date_start"},
      {"date_end", "date_end"},
      {"description", "description"},
      {"lieu", "lieu"},
      {"revision_id", "revision_id"}},
     ", is_synced",
     ", 1"},
    {"deadlines",
     "payment_deadlines",
     "id",
     {{"id", "id"},
      {"student_id", "student_id"},
      {"libelle", "libelle"},
      {"amount", "amount"},
      {"paid_amount", "paid_amount"},
      {"due_date", "due_date"},
      {"status", "status"},
      {"revision_id", "revision_id"}}},
};

// Builds the upsert from a Spec. For balances it gives INSERT INTO student_balances (student_id,
// balance, revision_id) VALUES (?1, ?2, 0) ON CONFLICT(student_id) DO UPDATE SET balance =
// excluded.balance. The constant extra columns never appear in the SET list.
QString upsertSql(const Spec& spec)
{
    QStringList columns, placeholders, updates;
    int n = 0;
    for (const auto& [member, column] : spec.members) {
        columns << column;
        placeholders << QStringLiteral("?%1").arg(++n);
        // A column is left out of the SET list when it is id or when its name occurs anywhere in
        // the conflict text. For attendances this leaves out id, student_id, date and creneau_id,
        // so a row that already exists keeps its id.
        if (QString(column) != "id" && !QString(spec.conflict).contains(column))
            updates << QStringLiteral("%1 = excluded.%1").arg(column);
    }
    return QStringLiteral("INSERT INTO %1 (%2%3) VALUES (%4%5) ON CONFLICT(%6) DO UPDATE SET %7%8")
        .arg(spec.table, columns.join(", "), spec.extraColumns, placeholders.join(", "), spec.extraValues,
             spec.conflict, updates.join(", "), spec.where);
}

// One statement and its rows. Each row holds values in member order, so value i binds to
// placeholder ?(i+1).
struct Prepared
{
    QString sql;
    std::vector<std::vector<QVariant>> rows;
};

// The answer turned into plain values before any timing (the baselines measure SQLite alone).
std::vector<Prepared> prepareRows(const QJsonObject& data, qint64& count)
{
    std::vector<Prepared> all;
    // count is reset here and then summed over every set.
    count = 0;
    for (const Spec& spec : kSpecs) {
        Prepared p{upsertSql(spec), {}};
        // A set that is missing from the answer yields an empty array. Its Prepared is still
        // pushed, which keeps the indices aligned with kSpecs.
        for (const QJsonValue& v : data.value(QLatin1String(spec.set)).toArray()) {
            const QJsonObject e = v.toObject();
            std::vector<QVariant> row;
            for (const auto& [member, column] : spec.members) {
                if (QString(member) == "$uuid") {
                    // A random UUID for each row, so every run of the baseline inserts new ids.
                    row.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
                    continue;
                }
                QJsonValue m = e.value(QLatin1String(member));
                // An attendance with a null, absent or empty creneau_id gets "journee". A NULL in
                // that part of the conflict key would never match an existing row, because SQLite
                // treats NULLs in a unique key as distinct.
                if (QString(member) == "creneau_id" && (m.isNull() || m.isUndefined() || m.toString().isEmpty()) &&
                    QString(spec.set) == "attendances")
                    m = QStringLiteral("journee");
                // Only an absent kind is defaulted; an explicit null stays null.
                if (QString(member) == "kind" && m.isUndefined())
                    m = QStringLiteral("personnel");
                if ((QString(member) == "frais_inscription" || QString(member) == "scolarite_annuelle") &&
                    m.isUndefined())
                    m = 0;
                // An absent revision_id becomes 1, and the two fee members above become 0.
                if (QString(member) == "revision_id" && m.isUndefined())
                    m = 1;
                row.push_back(m.toVariant());
            }
            p.rows.push_back(std::move(row));
            ++count;
        }
        all.push_back(std::move(p));
    }
    return all;
}

// The same rows as the merge writes them: each set in the order of its conflict key, and new
// identifiers that grow one after the other (the merge's are time-ordered UUIDs).
std::vector<Prepared> inKeyOrder(const std::vector<Prepared>& all)
{
    // Works on a copy, so the rows in answer order stay available to the other baselines.
    std::vector<Prepared> sorted = all;
    // A single counter that runs across every set and is not reset for each one.
    qint64 nextId = 0;
    for (std::size_t s = 0; s < kSpecs.size(); ++s) {
        const Spec& spec = kSpecs[s];
        std::vector<std::size_t> keyColumns;
        std::optional<std::size_t> freshId;
        // Finds the member positions of the conflict columns in conflict order. For attendances
        // the members give student_id at 1, date at 4 and creneau_id at 3, so keyColumns is 1, 4,
        // 3.
        for (const QString& column : QString(spec.conflict).split(", "))
            for (std::size_t c = 0; c < spec.members.size(); ++c)
                if (column == spec.members[c].second)
                    keyColumns.push_back(c);
        for (std::size_t c = 0; c < spec.members.size(); ++c)
            if (QString(spec.members[c].first) == "$uuid")
                freshId = c;
        auto& rows = sorted[s].rows;
        // Keys are compared as text, so numeric values sort lexically ("10" comes before "9").
        // Rows with equal keys return false and, because the sort is stable, keep their answer
        // order.
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            for (std::size_t c : keyColumns) {
                const int order = a[c].toString().compare(b[c].toString());
                if (order != 0)
                    return order < 0;
            }
            return false;
        });
        // The new ids are decimal numbers zero-padded to 36 characters, the length of an unbraced
        // UUID, so their text order matches their numeric order. The first is 35 zeros followed by
        // 1.
        if (freshId)
            for (auto& row : rows)
                row[*freshId] = QStringLiteral("%1").arg(++nextId, 36, 10, QLatin1Char('0'));
    }
    return sorted;
}

// Binds by type. A null variant becomes NULL, a string becomes UTF-8 text and a bool becomes 0 or
// 1; every other value is bound as a double.
void bindRow(sqlite3_stmt* st, const std::vector<QVariant>& row)
{
    for (int i = 0; i < int(row.size()); ++i) {
        const QVariant& v = row[std::size_t(i)];
        if (v.isNull()) {
            sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray t = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because t is destroyed before
            // sqlite3_step runs.
            sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Bool) {
            sqlite3_bind_int(st, i + 1, v.toBool() ? 1 : 0);
        } else {
            sqlite3_bind_double(st, i + 1, v.toDouble());
        }
    }
}

// Upserts every prepared row; inOneTransaction=false commits each statement on its own, and stops
// after maxRows (the per-row commit is far too slow for the whole answer).
std::pair<qint64, qint64> runBaseline(const QString& dir, const std::vector<Prepared>& all, bool inOneTransaction,
                                      qint64 maxRows)
{
    // Returns the number of rows stepped and the nanoseconds spent. If initialisation fails it
    // returns 0 rows in 1 ns, which perSecond reports as 0.
    DbService db(dir);
    if (!db.init()) {
        std::fprintf(stderr, "baseline database failed\n");
        return {0, 1};
    }
    sqlite3* h = db.connection()->handle();
    // The same page cache as the client's merge connection, so that only the path differs.
    sqlite3_exec(h, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    qint64 done = 0;
    // Without this BEGIN, each sqlite3_step commits on its own.
    if (inOneTransaction)
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    for (const Prepared& p : all) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = p.sql.toUtf8();
        // Each set's statement is prepared once, inside the timed span, and reused for every row.
        // Return codes from prepare, step and the transaction statements are not checked.
        sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        for (const auto& row : p.rows) {
            // done is never reset between sets, so the cap counts rows across all of them. With
            // 3000 the sample comes from the first sets in kSpecs order, and every later set is
            // still prepared and finalized without running a row.
            if (done >= maxRows)
                break;
            bindRow(st, row);
            if (sqlite3_step(st) != SQLITE_DONE) {
                // a row the real merge would also refuse: the baseline just goes on
            }
            // Reset lets the statement run again. The old bindings stay, but every row of a set
            // has the same length, so each one is overwritten.
            sqlite3_reset(st);
            ++done;
        }
        sqlite3_finalize(st);
    }
    if (inOneTransaction)
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    // The time covers everything from before BEGIN to after COMMIT.
    return {done, timer.nsecsElapsed()};
}

// Counts the members of every array under data, including arrays that kSpecs does not list. This
// figure can therefore differ from the row count that prepareRows returns.
qint64 countRows(const QJsonObject& data)
{
    qint64 n = 0;
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.value().isArray())
            n += it.value().toArray().size();
    return n;
}

// For example, 50 000 rows in 2e9 ns gives 25 000 rows/s; a zero or negative time gives 0.
double perSecond(qint64 rows, qint64 ns)
{
    return ns > 0 ? double(rows) * 1e9 / double(ns) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The pull's own breakdown (download and parse, reading the stored rows, commits).
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.sync.debug=true"));
    // Reads "--scale N" anywhere among the arguments. A value that is not a number makes toInt
    // return 0.
    int scale = 25;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--scale")
            scale = QByteArray(argv[i + 1]).toInt();

    std::printf("== Sync engine benchmark (korvane-service --scale %d)\n", scale);
    ServiceProcess service;
    QElapsedTimer seeding;
    seeding.start();
    if (!service.start({"--scale", QString::number(scale)}, 900000)) {
        std::fprintf(stderr, "korvane-service did not start\n");
        return 1;
    }
    std::printf("stand-in ready in %.1f s\n", double(seeding.elapsed()) / 1000);

    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(true));
    QTemporaryDir dir;
    // The client database and its settings file share the "client" directory under the temporary
    // root.
    DbService db(dir.filePath("client"));
    if (!db.init())
        return 1;
    SettingsStore settings(QDir(dir.filePath("client")).filePath(SettingsStore::defaultFileName()));
    // The same random device id is stored under ApiClient's key and used for the login that yields
    // the token.
    const QString device = QUuid::createUuid().toString(QUuid::WithoutBraces);
    settings.setValue(ApiClient::deviceIdKey(), device);
    settings.setValue(SyncService::tokenKey(), service.login("directeur@demo.korvane.ci", device));
    QNetworkAccessManager network;
    ApiClient api(settings, service.baseUrl(), &network);
    SyncService engine(db, api, settings);

    // One sync through the whole path (HTTP, streaming parse, comparison, upsert), with a heartbeat
    // on the interface thread; the pull's own figures (rows, peak resident) come from the engine.
    struct Run
    {
        double seconds = 0;
        qint64 longestGapMs = 0;
        std::vector<std::pair<qint64, qint64>> stalls; // (end of the stall since the start, its length), in ms
        PullFigures figures;
    };
    // Runs one sync with a 5 ms heartbeat. Each tick measures the time since the previous tick,
    // and any gap above 50 ms is recorded with the moment it ended. With ticks at 5 ms and 87 ms,
    // the gap is 82 ms and (87, 82) is recorded. QCoro::waitFor keeps the event loop running so
    // that the timer can fire during the sync.
    auto runSync = [&](const char* label) -> std::optional<Run> {
        Run run;
        QElapsedTimer beat;
        QElapsedTimer whole;
        QTimer heartbeat;
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 gap = beat.restart();
            run.longestGapMs = std::max(run.longestGapMs, gap);
            if (gap > 50)
                run.stalls.emplace_back(whole.elapsed(), gap);
        });
        whole.start();
        beat.start();
        heartbeat.start();
        const SyncResult result = QCoro::waitFor(engine.triggerSync());
        heartbeat.stop();
        run.seconds = double(whole.nsecsElapsed()) / 1e9;
        // A status other than Synced, or no figures from the engine, counts as a failure for that
        // run.
        if (result.status != SyncResult::Status::Synced || !engine.lastPullFigures()) {
            std::fprintf(stderr, "%s: sync failed: %s\n", label, qPrintable(result.message));
            return std::nullopt;
        }
        run.figures = *engine.lastPullFigures();
        return run;
    };
    // Bytes are turned into MB by integer division: 157 286 400 bytes prints as 150.
    auto print = [](const char* label, const Run& run, double goalSeconds) {
        std::printf("%s: %.2f s (goal <= %.1f s), %lld rows read, %lld written, peak resident %lld MB, "
                    "longest event-loop gap %lld ms%s\n",
                    label, run.seconds, goalSeconds, run.figures.rowsRead, run.figures.rowsWritten,
                    run.figures.peakResidentBytes / (1024 * 1024), run.longestGapMs,
                    run.figures.notModified ? " (304)" : "");
        for (const auto& [at, gap] : run.stalls)
            std::printf("  stall of %lld ms ending %.2f s into the sync\n", gap, double(at) / 1000);
    };

    // The stand-in builds its answer on the first request after a change and keeps it: that is the
    // service's time, not the client's, so it is spent here, before the first pull is measured.
    struct Discard final : BodySink
    {
        qint64 bytes = 0;
        bool write(QByteArray chunk) override
        {
            bytes += chunk.size();
            return true;
        }
    } discard;
    QElapsedTimer warming;
    warming.start();
    // The body of the warm-up is discarded. Only its size and its time are printed.
    if (const auto warmed = QCoro::waitFor(api.getStreamed(SyncService::pullPath(), {}, discard)); !warmed) {
        std::fprintf(stderr, "warm-up request failed: %s\n", qPrintable(warmed.error().message));
        return 1;
    }
    std::printf("stand-in built and sent its answer (%.1f MB) in %.2f s, before the first pull\n",
                double(discard.bytes) / 1e6, double(warming.nsecsElapsed()) / 1e9);

    const auto first = runSync("first pull");
    if (!first)
        return 1;
    // The same answer again, with the ETag forgotten: the service sends it whole.
    db.execute("DELETE FROM sync_metadata WHERE key IN ('pull_etag', 'pull_etag_outbox_seq')");
    const auto steady = runSync("steady state, whole answer");
    if (!steady)
        return 1;
    const auto notModified = runSync("steady state, 304");
    if (!notModified)
        return 1;

    // The answer itself, for the side-by-side baselines (read after the pulls: its parse costs
    // hundreds of megabytes that would count in their peaks).
    const ApiResult answer = QCoro::waitFor(api.get(SyncService::pullPath()));
    if (!answer) {
        std::fprintf(stderr, "pull failed: %s\n", qPrintable(answer.error().message));
        return 1;
    }
    const QJsonObject data = answer->toObject().value("data").toObject();
    const qint64 answerRows = countRows(data);
    // The size in MB comes from the first pull's body, not from this request.
    std::printf("answer: %lld rows (%lld pupils, %lld attendance rows), %.1f MB\n", answerRows,
                qint64(data.value("students").toArray().size()), qint64(data.value("attendances").toArray().size()),
                double(first->figures.bodyBytes) / 1e6);

    qint64 baselineRows = 0;
    const std::vector<Prepared> prepared = prepareRows(data, baselineRows);
    // Each baseline writes into its own new database under a, b or c, so none of them finds
    // another's rows. Run (a) takes every row, (b) stops after 3000, and (c) takes every row in
    // key order.
    const auto [aRows, aNs] = runBaseline(dir.filePath("a"), prepared, true, baselineRows);
    const auto [bRows, bNs] = runBaseline(dir.filePath("b"), prepared, false, 3000);
    const auto [cRows, cNs] = runBaseline(dir.filePath("c"), inKeyOrder(prepared), true, baselineRows);

    // The first pull's rate counts every array row of the answer against its whole time, including
    // HTTP and parsing.
    const double whole_rps = first->seconds > 0 ? double(answerRows) / first->seconds : 0;
    const double a_rps = perSecond(aRows, aNs);
    const double b_rps = perSecond(bRows, bNs);
    std::printf("\n-- pull\n");
    print("first pull (HTTP, streaming parse, comparison, upsert)", *first, 8.0);
    print("steady state, nothing changed, whole answer", *steady, 1.5);
    print("steady state, nothing changed, 304", *notModified, 0.3);
    std::printf("first pull: %lld rows = %.0f rows/s\n", answerRows, whole_rps);
    std::printf("(a) prepared upserts, one transaction:    %lld rows in %.2f s = %.0f rows/s\n", aRows,
                double(aNs) / 1e9, a_rps);
    std::printf("(b) one autocommitted statement per row:  %lld rows in %.2f s = %.0f rows/s (sample)\n", bRows,
                double(bNs) / 1e9, b_rps);
    std::printf("(c) as (a), rows in key order, growing ids:  %lld rows in %.2f s = %.0f rows/s\n", cRows,
                double(cNs) / 1e9, perSecond(cRows, cNs));
    // For example, 40 000 rows/s for the pull against 50 000 rows/s for (a) prints 80.0 %. If (a)
    // measured nothing, it prints 0.
    std::printf("ratio first pull / (a) = %.1f %%   (goal >= 60 %%)\n", a_rps > 0 ? 100.0 * whole_rps / a_rps : 0);
    std::printf("ratio first pull / (c) = %.1f %%   (the merge's own write order, in one transaction)\n",
                perSecond(cRows, cNs) > 0 ? 100.0 * whole_rps / perSecond(cRows, cNs) : 0);
    std::printf("ratio first pull / (b) = %.0fx\n", b_rps > 0 ? whole_rps / b_rps : 0);
    std::printf("peak resident, largest of the three pulls: %lld MB (goal <= 200 MB)\n",
                std::max({first->figures.peakResidentBytes, steady->figures.peakResidentBytes,
                          notModified->figures.peakResidentBytes}) /
                    (1024 * 1024));
    std::printf("longest event-loop gap, all three pulls: %lld ms (goal <= 50 ms)\n",
                std::max({first->longestGapMs, steady->longestGapMs, notModified->longestGapMs}));

    // Push of 10 000 pending rows: one request, marked SYNCED in one transaction.
    const int pending = 10000;
    // The pending rows are queued inside one transaction. The first failed insert is returned, and
    // main then exits with 1.
    auto queued = db.transaction([&]() -> DbResult<void> {
        for (int i = 0; i < pending; ++i) {
            auto stored = Outbox::insert(db, MutationRequest{"grade", QString("bench-%1").arg(i), "UPDATE_GRADE",
                                                             QJsonObject{{"score", i % 20}, {"subject", "Maths"}}});
            if (!stored)
                return std::unexpected(stored.error());
        }
        return {};
    });
    if (!queued)
        return 1;
    QElapsedTimer push;
    push.start();
    const auto pushed = QCoro::waitFor(engine.pushMutations());
    const qint64 pushNs = push.nsecsElapsed();
    // Counted after the push. If the query fails, -1 is printed.
    auto left = db.select("SELECT COUNT(*) AS n FROM offline_mutations WHERE status = 'PENDING'");
    // The marking alone, measured again on the same statement shape.
    QStringList ids;
    // New random ids, so the timed call carries as many ids as the push did.
    for (int i = 0; i < pending; ++i)
        ids << QUuid::createUuid().toString(QUuid::WithoutBraces);
    QElapsedTimer mark;
    mark.start();
    Outbox::markSynced(db, ids);
    const qint64 markNs = mark.nsecsElapsed();
    std::printf("\n-- push\n");
    // When the push fails, its error message is printed in place of "acknowledged".
    std::printf("push of %d rows in one request: %.2f s (%s), %lld left pending\n", pending, double(pushNs) / 1e9,
                pushed ? "acknowledged" : qPrintable(pushed.error().message),
                left ? left->first().value("n").toLongLong() : -1);
    std::printf("marking %d rows SYNCED in one transaction: %.1f ms\n", pending, double(markNs) / 1e6);
    // Stops the service process before exiting.
    service.stop();
    return 0;
}
