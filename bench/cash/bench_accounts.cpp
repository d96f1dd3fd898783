// Pupil-accounts benchmark: opening the schedules, debtors, statements and ledger views' models over
// 20 000 pupils, 80 000 deadlines and 30 000 local payments, a search keystroke, and the ledger's print
// document and its print to PDF (total, and the longest the event loop waited meanwhile), beside plain
// prepared SQLite statements reading the same rows. Prints figures and ratios; never fails on time.
#include "cash/AccountBooksViews.h"
#include "cash/AccountStatementModel.h"
#include "cash/DebtorsModel.h"
#include "cash/LedgerModel.h"
#include "cash/PaymentScheduleModel.h"
#include "cash/PaymentScheduleView.h"
#include "cash/ReceiptDuplicateModel.h"
#include "host/platform/Clock.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "host/platform/Printer.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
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
// There are four deadlines per pupil, 30 000 payments spread by a multiplier, and 2 000 cash
// movements. kNow is the fixed instant every stamp and due date is counted from.
constexpr int kClasses = 250;
constexpr int kPupils = 20000;
constexpr int kDeadlines = 80000;
constexpr int kPayments = 30000;
constexpr int kMovements = 2000;
constexpr int kRuns = 7;
const QDateTime kNow(QDate(2026, 12, 14), QTime(17, 0), Qt::UTC);
// Eight surnames, picked by p % 8 and suffixed with p % 997.
const char* const kSurnames[] = {"Koné", "Bamba", "Traoré", "Diallo", "Coulibaly", "Ouattara", "Yao", "Kouassi"};





// Steps one statement, checks the result code and resets it for the next bind.
void step(sqlite3* db, sqlite3_stmt* stmt, const char* what)
{
    check(sqlite3_step(stmt), db, what);
    sqlite3_reset(stmt);
}

// Returns kNow minus serial × 97 seconds as sortable text. Serial 0 is kNow itself; serial 100 is
// 9 700 s, about 2 h 42 min, earlier.
QString stamp(int serial)
{
    return kNow.addSecs(-qint64(serial) * 97).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One transaction: classes, then each pupil with its balance, then deadlines, payments and cash
// movements, so every pupil a later row names already exists.
void populate(sqlite3* db)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    for (int c = 0; c < kClasses; ++c) {
        bindText(cls, 1, QStringLiteral("class-%1").arg(c));
        bindText(cls, 2, QStringLiteral("Classe %1").arg(c));
        step(db, cls, "class");
    }
    sqlite3_stmt* pupil = prepare(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* balance = prepare(db, "INSERT INTO student_balances (student_id, balance) VALUES (?, ?)");
    for (int p = 0; p < kPupils; ++p) {
        // Ids are padded to six digits (pupil-000007), and every later formula naming a pupil pads
        // the same way so the ids match.
        const QString id = QStringLiteral("pupil-%1").arg(p, 6, 10, QLatin1Char('0'));
        bindText(pupil, 1, id);
        bindText(pupil, 2, QStringLiteral("Prénom%1").arg(p));
        bindText(pupil, 3, QString::fromUtf8(kSurnames[p % 8]) + QString::number(p % 997));
        bindText(pupil, 4, QStringLiteral("class-%1").arg(p % kClasses));
        step(db, pupil, "pupil");
        bindText(balance, 1, id);
        // Balances cycle from −37 500 to 37 500 in steps of 12 500. p % 7 of 0, 1 or 2 gives a
        // negative balance, so 8 572 of the 20 000 pupils are debtors.
        sqlite3_bind_double(balance, 2, double((p % 7) - 3) * 12500);
        step(db, balance, "balance");
    }
    sqlite3_stmt* deadline = prepare(db, "INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, "
                                         "due_date, status) VALUES (?, ?, ?, ?, ?, ?, 'a_venir')");
    for (int d = 0; d < kDeadlines; ++d) {
        bindText(deadline, 1, QStringLiteral("deadline-%1").arg(d));
        // d % kPupils gives each pupil four deadlines, and d / kPupils + 1 numbers them Tranche 1
        // to 4.
        bindText(deadline, 2, QStringLiteral("pupil-%1").arg(d % kPupils, 6, 10, QLatin1Char('0')));
        bindText(deadline, 3, QStringLiteral("Tranche %1").arg(d / kPupils + 1));
        sqlite3_bind_double(deadline, 4, 50000);
        // Paid amounts cycle through 0, 25 000 and 50 000 of the 50 000 due.
        sqlite3_bind_double(deadline, 5, double(d % 3) * 25000);
        // Due dates run from 120 days before kNow's day to 119 days after.
        bindText(deadline, 6, kNow.date().addDays((d % 240) - 120).toString(Qt::ISODate));
        step(db, deadline, "deadline");
    }
    sqlite3_stmt* payment = prepare(db, "INSERT INTO offline_payments (receipt_number, student_id, amount, method, "
                                        "created_at) VALUES (?, ?, ?, 'especes', ?)");
    for (int p = 0; p < kPayments; ++p) {
        // Receipt numbers run from 100 000 to 129 999.
        sqlite3_bind_int(payment, 1, 100000 + p);
        // 7 and 20 000 share no factor, so the first 20 000 payments touch every pupil once and
        // the rest touch some a second time. pupil-000007 gets payments 1 and 20 001, so the
        // statement query below returns two rows.
        bindText(payment, 2, QStringLiteral("pupil-%1").arg((p * 7) % kPupils, 6, 10, QLatin1Char('0')));
        sqlite3_bind_double(payment, 3, 5000 + (p % 10) * 500);
        bindText(payment, 4, stamp(p));
        step(db, payment, "payment");
    }
    sqlite3_stmt* movement = prepare(db, "INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) "
                                         "VALUES (?, ?, 1500, 'Fournitures de bureau', ?)");
    for (int m = 0; m < kMovements; ++m) {
        bindText(movement, 1, QStringLiteral("movement-%1").arg(m));
        // One movement in four is a deposit: 500 deposits and 1 500 withdrawals, of which the
        // ledger query reads only the withdrawals.
        bindText(movement, 2, m % 4 == 0 ? QStringLiteral("depot") : QStringLiteral("retrait"));
        bindText(movement, 3, stamp(m * 13));
        step(db, movement, "movement");
    }
    for (sqlite3_stmt* stmt : {cls, pupil, balance, deadline, payment, movement})
        sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// Reads every row and every column of a query, as a view's model would need them.
void plainRead(sqlite3* db, const char* sql, const QString& parameter = {})
{
    // Prepared and finalized on every call, so each plain figure includes preparation.
    sqlite3_stmt* stmt = prepare(db, sql);
    // A null QString, the default, means there is no parameter to bind.
    if (!parameter.isNull())
        bindText(stmt, 1, parameter);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            (void)QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
        ++rows;
    }
    sqlite3_finalize(stmt);
    // An empty result is reported on stderr but not treated as fatal.
    if (rows == 0)
        std::fprintf(stderr, "no row: %s\n", sql);
}


// One print's results: total time, the longest gap between heartbeats, and the success flag passed
// to the done callback.
struct PrintRun
{
    double total = 0;
    double longestWait = 0;
    bool printed = false;
};

// The ledger printed as the view prints it, a slice at a time from the event loop, while a zero timer
// notes how long the loop went without coming back to it (what a click would have waited).
PrintRun printInSlices(const PrintDocument& document)
{
    PrintRun run;
    QObject context;
    QEventLoop loop;
    QElapsedTimer beat;
    QTimer heartbeat;
    // An interval-0 timer fires whenever the loop is idle. Each tick records the gap since the
    // previous one, so a long gap means a slice kept the loop busy.
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        run.longestWait = std::max(run.longestWait, double(beat.nsecsElapsed()) / 1e6);
        beat.restart();
    });
    QElapsedTimer total;
    total.start();
    beat.start();
    heartbeat.start();
    // The done callback stores the result and quits the local loop, which ends exec() below.
    Printer::instance().printDocumentInSlices(document, QStringLiteral("grand-livre"), &context, {},
                                              [&](bool printed) {
                                                  run.printed = printed;
                                                  loop.quit();
                                              });
    // Records the time spent inside the call itself before the loop runs, which no heartbeat tick
    // can measure.
    run.longestWait = std::max(run.longestWait, double(beat.nsecsElapsed()) / 1e6);
    loop.exec();
    // total spans from before the call until the callback quit the loop.
    run.total = double(total.nsecsElapsed()) / 1e6;
    return run;
}

void line(const char* what, double ours, double reference, const char* against = "plain")
{
    // against labels the reference column and defaults to "plain"; a zero reference prints ratio
    // 0.
    std::printf("%-36s %9.3f ms   %-6s %9.3f ms   ratio %6.2f\n", what, ours, against, reference,
                reference > 0 ? ours / reference : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    // A platform already set in the environment is kept; offscreen is used only otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::loadFonts();
    // Fixes the clock at kNow, the instant populate counts every stamp and due date from.
    Clock::install(std::make_unique<ManualClock>(kNow));
    QTemporaryDir dir;
    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    // A second connection to the same file, waiting up to 5 s on the product's locks.
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    sqlite3_busy_timeout(plain, 5000);
    std::printf("Populating %d pupils, %d deadlines, %d payments, %d movements...\n", kPupils, kDeadlines, kPayments,
                kMovements);
    populate(plain);
    sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    SettingsStore settings(QDir(dir.path()).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, QStringLiteral("http://127.0.0.1:9/api/v1"), &network);
    SyncService sync(db, api, settings);

    QList<double> schedules, schedulesPlain, debtors, debtorsPlain, statement, statementPlain, ledger, ledgerPlain;
    QList<double> keystroke, receiptSearch, ledgerDocument;
    for (int run = 0; run < kRuns; ++run) {
        // The order alternates per run, so each side runs first on about half the runs.
        const bool oursFirst = run % 2 == 0;
        // Four plain figures: the statement and ledger figures each cover two queries, matching
        // what those pages read.
        auto measurePlain = [&] {
            schedulesPlain << timed([&] {
                plainRead(plain, "SELECT d.id, d.student_id, s.first_name, s.last_name, c.name, d.libelle, d.amount, "
                                 "d.paid_amount, d.due_date FROM payment_deadlines d JOIN students s ON "
                                 "s.id = d.student_id JOIN classes c ON c.id = s.class_id ORDER BY d.due_date");
            });
            debtorsPlain << timed([&] {
                plainRead(plain, "SELECT s.id, s.first_name, s.last_name, c.name, b.balance FROM student_balances b "
                                 "JOIN students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id "
                                 "WHERE b.balance < 0 ORDER BY b.balance");
            });
            statementPlain << timed([&] {
                plainRead(plain, "SELECT id, first_name, last_name, class_id FROM students ORDER BY last_name");
                plainRead(plain, "SELECT amount, method, receipt_number, created_at FROM offline_payments WHERE "
                                 "student_id = ? ORDER BY created_at DESC",
                          QStringLiteral("pupil-000007"));
            });
            ledgerPlain << timed([&] {
                plainRead(plain, "SELECT p.id, p.created_at, p.receipt_number, p.amount, p.method, s.last_name, "
                                 "s.first_name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id "
                                 "ORDER BY p.created_at DESC");
                plainRead(plain, "SELECT id, created_at, amount, motif FROM offline_cash_movements WHERE type = "
                                 "'retrait' ORDER BY created_at DESC");
            });
        };
        if (!oursFirst)
            measurePlain();
        // Each model is built, loaded and destroyed inside timed, so construction and destruction
        // count too.
        schedules << timed([&] {
            PaymentScheduleModel model(db, sync);
            (void)model.load();
        });
        debtors << timed([&] {
            DebtorsModel model(db, sync);
            (void)model.load();
        });
        // The statement model is kept after its load so the keystroke below is timed on the same
        // loaded model.
        AccountStatementModel statements(db);
        statement << timed([&] { statements.load(); });
        keystroke << timed([&] { (void)statements.matching(QStringLiteral("kon")); });
        ReceiptDuplicateModel receipts(db);
        receipts.load(); // the view reads once on opening; a keystroke filters
        receiptSearch << timed([&] { receipts.search(QStringLiteral("1203")); });
        LedgerModel book(db);
        ledger << timed([&] { book.load(); });
        // Builds the whole ledger's print document without printing it.
        ledgerDocument << timed([&] { (void)book.document(LedgerModel::Filter::All); });
        if (oursFirst)
            measurePlain();
    }
    // The print takes seconds: three runs, apart from the reads above.
    QTemporaryDir printed;
    // PDFs are written into a temporary directory that QTemporaryDir removes on destruction.
    Printer::install(std::make_unique<PdfPrinter>(printed.path()));
    QList<double> printTotal, printWait;
    {
        LedgerModel book(db);
        book.load();
        for (int run = 0; run < 3; ++run) {
            // A failed print is reported, and its timings are still kept.
            const PrintRun print = printInSlices(book.document(LedgerModel::Filter::All));
            if (!print.printed)
                std::fprintf(stderr, "ledger print failed\n");
            printTotal << print.total;
            printWait << print.longestWait;
        }
    }
    // The pages themselves (model, page and table built, not drawn), beside the model's read alone above.
    QList<double> scheduleView, ledgerView;
    for (int run = 0; run < 3; ++run) {
        // Each view is local to its lambda, so its destructor is timed as well; it is never shown,
        // so nothing is drawn.
        scheduleView << timed([&] { PaymentScheduleView view(new PaymentScheduleModel(db, sync)); });
        ledgerView << timed([&] { LedgerView view(new LedgerModel(db)); });
    }
    std::printf("\nMedians of %d runs:\n", kRuns);
    line("open /echeanciers (80 000 deadlines)", median(schedules), median(schedulesPlain));
    line("open /debiteurs", median(debtors), median(debtorsPlain));
    line("open /releves-compte (20 000 pupils)", median(statement), median(statementPlain));
    line("open /grand-livre (30 000 receipts)", median(ledger), median(ledgerPlain));
    std::printf("%-36s %9.3f ms   (page built, median of 3)\n", "  /echeanciers view", median(scheduleView));
    std::printf("%-36s %9.3f ms   (page built, median of 3)\n", "  /grand-livre view", median(ledgerView));
    std::printf("%-36s %9.3f ms   (goal under 16 ms)\n", "statement search keystroke", median(keystroke));
    std::printf("%-36s %9.3f ms   (goal under 16 ms)\n", "duplicates search keystroke", median(receiptSearch));
    std::printf("%-36s %9.3f ms\n", "ledger print document (30 000+)", median(ledgerDocument));
    std::printf("%-36s %9.3f ms   longest event-loop wait %7.3f ms (goal under 100 ms), median of 3\n",
                "ledger printed to PDF in slices", median(printTotal), median(printWait));
    // The goal is only printed; the program returns 0 whatever the ratios.
    std::printf("\nGoals: each open within 3x plain.\n");
    sqlite3_close(plain);
    return 0;
}
