// Cash-register benchmark: the journal, its unchanged poll, the closure's day total and the treasury over
// 50 000 payments of 20 000 pupils, 5 000 movements and 500 closures, beside plain prepared SQLite
// statements reading the same rows with the same keys. Prints figures and ratios; never fails on time.
#include "cash/CashClosureModel.h"
#include "cash/CashJournalModel.h"
#include "cash/TreasuryModel.h"
#include "host/platform/Clock.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "support/BenchSupport.h"

namespace {
using bench::median;
using bench::check;
using bench::prepare;
using bench::bindText;
using bench::timed;
constexpr int kClasses = 250;
constexpr int kPupils = 20000;
constexpr int kPayments = 50000;
constexpr int kMovements = 5000;
constexpr int kClosures = 500;
constexpr int kRuns = 9;
// Fixed instant for the whole run: the clock installed in main reads it, and every stamp written
// by populate is counted back from it, so the models' idea of today and the stored rows agree on
// every run.
const QDateTime kNow(QDate(2026, 12, 14), QTime(17, 0), Qt::UTC);





// Reads the column as UTF-8 with the length from sqlite3_column_bytes; a NULL column, such as the
// class name of a pupil without a class, gives zero bytes and so an empty string.
QString text(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// Counts serial seconds back from kNow, wrapped at spanDays whole days. With 120 days the wrap is
// 10 368 000 s, so serial 0 gives kNow itself and serial 3600 gives one hour earlier on the same
// day.
QString stamp(int serial, int spanDays)
{
    return kNow.addSecs(-qint64(serial % (spanDays * 86400))).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Writes every row inside one transaction so the whole seed commits once; each prepared insert is
// stepped and then reset so the same statement takes the next row's bindings.
void populate(sqlite3* db)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    sqlite3_stmt* pupil = prepare(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)");
    for (int c = 0; c < kClasses; ++c) {
        bindText(cls, 1, QStringLiteral("class-%1").arg(c));
        bindText(cls, 2, QStringLiteral("Classe %1").arg(c));
        check(sqlite3_step(cls), db, "class");
        sqlite3_reset(cls);
    }
    for (int p = 0; p < kPupils; ++p) {
        bindText(pupil, 1, QStringLiteral("pupil-%1").arg(p));
        bindText(pupil, 2, QStringLiteral("Prénom%1").arg(p % 300));
        bindText(pupil, 3, QStringLiteral("Nom%1").arg(p % 700));
        // One pupil in fifty registered offline, still without a class.
        if (p % 50 == 0)
            sqlite3_bind_null(pupil, 4);
        else
            bindText(pupil, 4, QStringLiteral("class-%1").arg(p % kClasses));
        check(sqlite3_step(pupil), db, "pupil");
        sqlite3_reset(pupil);
    }
    sqlite3_stmt* pay = prepare(db, "INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, "
                                    "created_at) VALUES (?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* entry = prepare(db, "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                      "action, payload, status) VALUES (?, ?, ?, ?, ?, ?)");
    const char* methods[] = {"ESPECES", "ESPECES", "MOBILE_MONEY", "CHEQUE"};
    for (int i = 1; i <= kPayments; ++i) {
        // Only the last 300 payments (receipts 49 701 to 50 000) stay PENDING; all earlier ones
        // are SYNCED.
        const bool pending = i > kPayments - 300;
        sqlite3_bind_int64(pay, 1, i);
        // Spreads payers over the pupils: receipt 3 gives 23 757 % 20 000 = 3757, so pupil-3757;
        // the mutation written below uses the same id.
        bindText(pay, 2, QStringLiteral("pupil-%1").arg((i * 7919) % kPupils));
        // Amounts step by 2500 from 5000 up to 102 500; receipt 41 gives 5000 + 1 × 2500 = 7500.
        sqlite3_bind_double(pay, 3, 5000 + (i % 40) * 2500);
        // Two of the four slots hold ESPECES, so half the payments use it and the others split
        // between MOBILE_MONEY and CHEQUE.
        sqlite3_bind_text(pay, 4, methods[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(pay, 5, pending ? "PENDING" : "SYNCED", -1, SQLITE_STATIC);
        // The serial runs from 49 999 down to 0, all under 14 hours, so every payment falls on
        // kNow's calendar day and the newest receipt carries kNow exactly.
        bindText(pay, 6, stamp(kPayments - i, 120));
        check(sqlite3_step(pay), db, "payment");
        sqlite3_reset(pay);
        bindText(entry, 1, QStringLiteral("pay-%1").arg(i));
        sqlite3_bind_text(entry, 2, "payment", -1, SQLITE_STATIC);
        bindText(entry, 3, QStringLiteral("pupil-%1").arg((i * 7919) % kPupils));
        sqlite3_bind_text(entry, 4, "CREATE_PAYMENT", -1, SQLITE_STATIC);
        // The receipt number in the payload is what the refused-receipt query pulls out with
        // json_extract.
        bindText(entry, 5, QStringLiteral(R"({"receipt_number":%1,"amount":5000})").arg(i));
        // Among the pending receipts only multiples of 100 get a FAILED mutation: 49 800, 49 900
        // and 50 000, so three in all.
        sqlite3_bind_text(entry, 6, pending ? (i % 100 == 0 ? "FAILED" : "PENDING") : "SYNCED", -1, SQLITE_STATIC);
        check(sqlite3_step(entry), db, "entry");
        sqlite3_reset(entry);
    }
    sqlite3_stmt* move = prepare(db, "INSERT INTO offline_cash_movements (id, type, amount, motif, created_at, "
                                     "is_synced) VALUES (?, ?, ?, 'Achat de fournitures', ?, 1)");
    for (int i = 0; i < kMovements; ++i) {
        bindText(move, 1, QStringLiteral("mvt-%1").arg(i));
        // Any index not divisible by 3 is a withdrawal, so two movements in three are 'retrait'
        // and indices 0, 3, 6… are deposits.
        sqlite3_bind_text(move, 2, i % 3 ? "retrait" : "depot", -1, SQLITE_STATIC);
        // The modulo binds before the multiplication: index 19 gives 500 + 19 × 250 = 5250.
        sqlite3_bind_double(move, 3, 500 + i % 20 * 250);
        bindText(move, 4, stamp(kMovements - i, 120));
        check(sqlite3_step(move), db, "movement");
        sqlite3_reset(move);
    }
    sqlite3_stmt* close = prepare(db, "INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, "
                                      "ecart, created_at, is_synced) VALUES (?, ?, 100000, 100000, 0, ?, 1)");
    for (int i = 0; i < kClosures; ++i) {
        bindText(close, 1, QStringLiteral("clo-%1").arg(i));
        // One closure per day, counting back i days from kNow's date, so 500 consecutive days
        // whose created_at stamps all sit at kNow's time of day.
        bindText(close, 2, kNow.date().addDays(-i).toString(Qt::ISODate));
        bindText(close, 3, kNow.addDays(-i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        check(sqlite3_step(close), db, "closure");
        sqlite3_reset(close);
    }
    for (sqlite3_stmt* stmt : {cls, pupil, pay, entry, move, close})
        sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The journal's rows and refused receipts with plain statements, into the same entries.
int plainJournal(sqlite3* db)
{
    // Both statements are static, so they are prepared on the first call only and later calls just
    // step them; they stay bound to the connection given on that first call.
    static sqlite3_stmt* rows = prepare(
        db, "SELECT p.id, p.receipt_number, p.amount, p.method, p.status, p.created_at, s.first_name, s.last_name, "
            "c.name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id LEFT JOIN classes c ON "
            "c.id = s.class_id ORDER BY p.id DESC");
    // Receipt numbers of FAILED payment mutations, leaving out any whose 'refused_state:' key plus
    // mutation id is marked 'resent' in sync_metadata.
    static sqlite3_stmt* refused = prepare(
        db, "SELECT CAST(json_extract(f.payload, '$.receipt_number') AS INTEGER) FROM offline_mutations f WHERE "
            "f.status = 'FAILED' AND f.entity_type = 'payment' AND NOT EXISTS (SELECT 1 FROM sync_metadata s WHERE "
            "s.key = 'refused_state:' || f.client_mutation_id AND s.value = 'resent')");
    // A hash set makes each row's refused check one lookup instead of a rescan of the failed list.
    QSet<qint64> numbers;
    while (sqlite3_step(refused) == SQLITE_ROW)
        numbers.insert(sqlite3_column_int64(refused, 0));
    sqlite3_reset(refused);
    QList<JournalEntry> entries;
    entries.reserve(kPayments);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        JournalEntry entry{sqlite3_column_int64(rows, 0),
                           sqlite3_column_int64(rows, 1),
                           sqlite3_column_double(rows, 2),
                           text(rows, 3),
                           text(rows, 4),
                           text(rows, 5),
                           text(rows, 6),
                           text(rows, 7),
                           text(rows, 8),
                           false};
        // A receipt counts as refused only if it is not SYNCED and its number is in the set;
        // receipt 49 800 is PENDING with a FAILED mutation, so it is marked refused.
        entry.refused = entry.status != QLatin1String("SYNCED") && numbers.contains(entry.receiptNumber);
        entries.append(std::move(entry));
    }
    // Resetting here lets the next call restart the static statement from its first row.
    sqlite3_reset(rows);
    return int(entries.size());
}

// Returns 1 when the day's takings are above zero, plus one for each of the ten latest closures
// not listed as refused, so the result is at most 11.
int plainDayTotal(sqlite3* db)
{
    static sqlite3_stmt* total = prepare(db, "SELECT TOTAL(amount) FROM offline_payments WHERE created_at >= ? AND "
                                             "created_at < ?");
    static sqlite3_stmt* history =
        prepare(db, "SELECT id, date_jour, total_systeme, total_declare, ecart, commentaire, is_synced FROM "
                    "offline_cash_closures ORDER BY created_at DESC, rowid DESC LIMIT 10");
    static sqlite3_stmt* refused =
        prepare(db, "SELECT m.entity_id FROM offline_mutations m WHERE m.status = 'FAILED' AND m.entity_type = "
                    "'cash_closure' AND m.entity_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM sync_metadata s WHERE "
                    "s.key = 'refused_state:' || m.client_mutation_id AND s.value = 'resent')");
    QSet<QString> ids;
    while (sqlite3_step(refused) == SQLITE_ROW)
        ids.insert(text(refused, 0));
    sqlite3_reset(refused);
    // The window runs from kNow's date up to the next day's, both as yyyy-MM-dd text; a stamp
    // carrying a time sorts above its bare date and below the following date, so text comparison
    // keeps exactly that day.
    bindText(total, 1, kNow.date().toString(Qt::ISODate));
    bindText(total, 2, kNow.date().addDays(1).toString(Qt::ISODate));
    int n = sqlite3_step(total) == SQLITE_ROW && sqlite3_column_double(total, 0) > 0;
    sqlite3_reset(total);
    while (sqlite3_step(history) == SQLITE_ROW)
        n += !ids.contains(text(history, 0));
    sqlite3_reset(history);
    return n;
}

// Counts one row per payment method plus the single row holding the withdrawal total and the
// closure count; with the three methods seeded that makes 4.
int plainTreasury(sqlite3* db)
{
    static sqlite3_stmt* methods =
        prepare(db, "SELECT method, TOTAL(amount), COUNT(*) FROM offline_payments GROUP BY method ORDER BY method");
    static sqlite3_stmt* others =
        prepare(db, "SELECT (SELECT TOTAL(amount) FROM offline_cash_movements WHERE type = 'retrait'), "
                    "(SELECT COUNT(*) FROM offline_cash_closures)");
    int n = 0;
    for (sqlite3_stmt* stmt : {methods, others}) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++n;
        sqlite3_reset(stmt);
    }
    return n;
}


// The ratio is this code's time over the reference time, printed as 0 when the reference is not
// above zero.
void line(const char* what, double ours, double reference, const char* against = "plain")
{
    std::printf("%-34s %9.3f ms   %-11s %9.3f ms   ratio %6.2f\n", what, ours, against, reference,
                reference > 0 ? ours / reference : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The clock is pinned before any model is built, so the models' notion of today matches the
    // day the seeded payments fall on.
    Clock::install(std::make_unique<ManualClock>(kNow));
    QTemporaryDir dir;
    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    // A second, raw connection to the same file does the seeding and the plain reads, beside the
    // DbService connection the models use.
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    // With two connections on one file, a 5 s busy timeout makes a locked read wait instead of
    // failing at once.
    sqlite3_busy_timeout(plain, 5000);
    std::printf("Populating %d pupils, %d payments, %d movements, %d closures...\n", kPupils, kPayments, kMovements,
                kClosures);
    populate(plain);
    // The result is ignored; the checkpoint runs after the bulk insert so the timed reads don't
    // start behind a large write-ahead log.
    sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    SettingsStore settings(QDir(dir.path()).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, QStringLiteral("http://127.0.0.1:9/api/v1"), &network);
    // The closure model built in the loop takes this sync service along with the database.
    SyncService sync(db, api, settings);

    QList<double> journal, journalPlain, poll, day, dayPlain, treasury, treasuryPlain;
    int redraws = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Both sides alternate who reads first, so neither always meets a cold cache.
        const bool oursFirst = run % 2 == 0;
        auto measurePlain = [&] {
            journalPlain << timed([&] { plainJournal(plain); });
            dayPlain << timed([&] { plainDayTotal(plain); });
            treasuryPlain << timed([&] { plainTreasury(plain); });
        };
        if (!oursFirst)
            measurePlain();
        // A new model each run, so its first refresh is always a full load rather than a poll.
        CashJournalModel model(db);
        journal << timed([&] { (void)model.refresh(); });
        int resets = 0;
        // The signal handlers are connected only after the first refresh, so they count resets and
        // insertions from the unchanged poll alone.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++resets; });
        poll << timed([&] { (void)model.refresh(); });
        // One is taken off reloads() so a run whose only reload was the first refresh adds
        // nothing; with the signal count this gives the redraws figure whose goal is 0.
        redraws += resets + (model.reloads() - 1);
        day << timed([&] {
            // The model is constructed inside the timed block, so its construction counts toward
            // the closure figure along with open().
            CashClosureModel closure(db, sync);
            closure.open();
        });
        treasury << timed([&] {
            TreasuryModel position(db);
            (void)position.load();
        });
        if (oursFirst)
            measurePlain();
    }
    std::printf("\nMedians of %d runs:\n", kRuns);
    line("journal load (50 000 receipts)", median(journal), median(journalPlain));
    // The poll is measured against the model's own full load, not against plain statements.
    line("journal poll, figures unchanged", median(poll), median(journal), "full load");
    std::printf("%-34s %d (goal 0)\n", "redraws on unchanged polls", redraws);
    line("closure: day total and history", median(day), median(dayPlain));
    line("treasury position", median(treasury), median(treasuryPlain));
    std::printf("\nGoals: each ratio to plain under 1.5; the unchanged poll under 0.1 of a full load.\n");
    // main returns 0 whatever the ratios, so the run never fails on time.
    sqlite3_close(plain);
    return 0;
}
