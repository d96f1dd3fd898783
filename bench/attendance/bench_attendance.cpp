// Roll-call benchmark: opening the daily sheet of an 80-pupil class in a database of 20 000 pupils and
// 500 000 attendance rows, and marking 80 pupils in a row, beside the same reads and writes done with
// plain prepared SQLite statements. Prints figures and ratios; never fails on time.
#include "attendance/RollCallSheetModel.h"
#include "attendance/RollCallSheetView.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/StatusButtonGroup.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "support/BenchSupport.h"

namespace {
using bench::median;
using bench::check;
using bench::prepare;
using bench::bindText;
// These constants size the data: 250 classes of 80 pupils, each pupil with one attendance row per
// day over kDays days. Every figure is a median over kRuns repetitions.
constexpr int kClasses = 250;
constexpr int kPupilsPerClass = 80; // 20 000 pupils
constexpr int kDays = 25;           // 500 000 attendance rows
constexpr int kRuns = 15;
// This is the day every sheet opens on and every mark is written for. populate's days include it,
// so the sheet reads existing marks and each mark updates a row rather than inserting one.
const QString kDate = QStringLiteral("2026-11-20");





// Fills the tables in one transaction with three statements, each prepared once and reset after
// each step. Rows go in parents first (a class, its pupils, then each pupil's days), so every
// reference exists when foreign keys are checked.
void populate(sqlite3* db)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    sqlite3_stmt* pupil = prepare(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* mark = prepare(db, "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, "
                                     "is_synced) VALUES (?, ?, ?, 'journee', ?, ?, 1)");
    // The table has six entries, three of them "present", indexed by (p + d) % 6 so the status
    // rotates across pupils and days. For pupil 2 on day 1 the index is 3, which gives "absent".
    const char* statuses[] = {"present", "present", "present", "absent", "retard", "excuse"};
    int serial = 0;
    for (int c = 0; c < kClasses; ++c) {
        const QString classId = QStringLiteral("class-%1").arg(c);
        bindText(cls, 1, classId);
        // Padding to three digits makes the names sort by text in class order: class 7 is named
        // "Classe 007".
        bindText(cls, 2, QStringLiteral("Classe %1").arg(c, 3, 10, QLatin1Char('0')));
        check(sqlite3_step(cls), db, "class");
        sqlite3_reset(cls);
        for (int p = 0; p < kPupilsPerClass; ++p) {
            const QString pupilId = QStringLiteral("pupil-%1-%2").arg(c).arg(p);
            bindText(pupil, 1, pupilId);
            bindText(pupil, 2, QStringLiteral("Prénom%1").arg(p));
            // 37 and 80 share no factor, so (p * 37) % 80 gives each of a class's 80 pupils a
            // different number, in an order unlike p. Pupils 1, 2 and 3 get 37, 74 and 31, so
            // sorting by last name reorders the rows.
            bindText(pupil, 3, QStringLiteral("Nom%1").arg((p * 37) % kPupilsPerClass));
            bindText(pupil, 4, classId);
            check(sqlite3_step(pupil), db, "pupil");
            sqlite3_reset(pupil);
            for (int d = 0; d < kDays; ++d) {
                // serial runs across all classes, so attendance ids stay unique over the 500 000
                // rows.
                bindText(mark, 1, QStringLiteral("att-%1").arg(++serial));
                bindText(mark, 2, pupilId);
                bindText(mark, 3, classId);
                bindText(mark, 4, QDate(2026, 11, 1).addDays(d).toString(Qt::ISODate));
                // SQLITE_STATIC is enough here because the bound strings are literals that outlive
                // the step.
                sqlite3_bind_text(mark, 5, statuses[(p + d) % 6], -1, SQLITE_STATIC);
                check(sqlite3_step(mark), db, "attendance");
                sqlite3_reset(mark);
            }
        }
    }
    sqlite3_finalize(cls);
    sqlite3_finalize(pupil);
    sqlite3_finalize(mark);
    // The single COMMIT turns the roughly 520 000 inserts into one write.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The sheet's three reads with plain prepared statements.
double plainLoad(sqlite3* db, const QString& classId)
{
    // The statements are static: prepared on the first call and reused on later runs, so the
    // timings leave out preparation.
    static sqlite3_stmt* name = prepare(db, "SELECT name FROM classes WHERE id = ?");
    static sqlite3_stmt* pupils = prepare(db, "SELECT id, first_name, last_name FROM students WHERE class_id = ? "
                                              "ORDER BY last_name, first_name");
    // CROSS JOIN keeps students as SQLite's outer loop, so the class's pupils drive lookups into
    // attendances. ?1 is bound once and serves both class filters; ?2 is the day.
    static sqlite3_stmt* marks = prepare(db, "SELECT a.student_id, a.status FROM students s CROSS JOIN attendances a "
                                             "ON a.student_id = s.id AND a.date = ?2 AND a.creneau_id = 'journee' "
                                             "WHERE s.class_id = ?1 AND a.class_id = ?1");
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    // The three statements run in order (name, pupil list, marks), each stepped to its last row
    // and reset so the next call can rebind it.
    for (sqlite3_stmt* stmt : {name, pupils, marks}) {
        bindText(stmt, 1, classId);
        // Only the marks query has a second parameter.
        if (stmt == marks)
            bindText(stmt, 2, kDate);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows += sqlite3_column_bytes(stmt, 0) > 0;
        sqlite3_reset(stmt);
    }
    // Returns 0 when nothing was read.
    return rows > 0 ? timer.nsecsElapsed() / 1e6 : 0.0;
}

// One mark with plain prepared statements: read the id, upsert, outbox row, in one transaction.
double plainMark(sqlite3* db, const QString& pupilId, const QString& classId, const char* status)
{
    // These three statements mirror one mark: find the existing row's id for the pupil, day and
    // slot; upsert it; then queue an outbox row.
    static sqlite3_stmt* find =
        prepare(db, "SELECT id FROM attendances WHERE student_id = ? AND date = ? AND creneau_id = ?");
    // On a conflict on (student_id, date, creneau_id) the existing row keeps its id and takes the
    // new status and class. is_synced goes back to 0, so a re-mark is queued again.
    static sqlite3_stmt* upsert =
        prepare(db, "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) VALUES "
                    "(?, ?, ?, 'journee', ?, ?, 0) ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET "
                    "status = excluded.status, class_id = excluded.class_id, is_synced = 0");
    static sqlite3_stmt* outbox =
        prepare(db, "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                    "action, payload) VALUES (?, 'attendance', ?, 'MARK_ATTENDANCE', ?)");
    QElapsedTimer timer;
    timer.start();
    // BEGIN IMMEDIATE takes the write lock before the read, so the id that was looked up cannot
    // change before the upsert. A lock held by the other connection is waited on through the busy
    // timeout.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    bindText(find, 1, pupilId);
    bindText(find, 2, kDate);
    sqlite3_bind_text(find, 3, "journee", -1, SQLITE_STATIC);
    // A fresh id is drawn first and kept only when no row exists. On this data every pupil already
    // has a row for kDate, so the id that is found replaces it.
    QString id = Outbox::newUuid();
    if (sqlite3_step(find) == SQLITE_ROW)
        id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(find, 0)));
    sqlite3_reset(find);
    bindText(upsert, 1, id);
    bindText(upsert, 2, pupilId);
    bindText(upsert, 3, classId);
    bindText(upsert, 4, kDate);
    sqlite3_bind_text(upsert, 5, status, -1, SQLITE_STATIC);
    check(sqlite3_step(upsert), db, "upsert");
    sqlite3_reset(upsert);
    bindText(outbox, 1, Outbox::newUuid());
    bindText(outbox, 2, pupilId);
    bindText(
        outbox, 3,
        QStringLiteral(R"({"classe_id":"%1","date":"%2","statut":"%3"})").arg(classId, kDate, QLatin1String(status)));
    check(sqlite3_step(outbox), db, "outbox");
    sqlite3_reset(outbox);
    // The timing spans BEGIN to COMMIT, including UUID generation and building the payload text.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    return timer.nsecsElapsed() / 1e6;
}

// Prints one aligned row: label, product time, plain time and their ratio. A plain time of 0
// prints a ratio of 0 rather than dividing by zero.
void line(const char* what, double view, double plain)
{
    std::printf("%-46s %9.3f ms   plain %9.3f ms   ratio %6.2f\n", what, view, plain, plain > 0 ? view / plain : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    // Qt's offscreen platform lets the sheet's widgets be built, shown and repainted without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
    DbService db(dir.path());
    // A failed init prints its message and exits with 1 before anything is timed.
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    // A second connection to the same file, so the plain side reads exactly the schema and rows
    // the product sees.
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    // Waits up to 5 s on a lock held by the product's connection instead of failing with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(plain, 5000);
    // Foreign keys are per connection; this is why populate inserts parents first.
    sqlite3_exec(plain, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    std::printf("Populating %d pupils and %d attendance rows...\n", kClasses * kPupilsPerClass,
                kClasses * kPupilsPerClass * kDays);
    populate(plain);
    // Start from a checkpointed file, so neither side pays for the bulk load's log.
    sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    SettingsStore settings(QDir(dir.path()).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, QStringLiteral("http://127.0.0.1:9/api/v1"), &network);
    SyncService sync(db, api, settings);

    QList<double> modelLoads, viewOpens, plainLoads;
    for (int run = 0; run < kRuns; ++run) {
        // 17 and 250 share no factor and 14 × 17 = 238 < 250, so the 15 runs read 15 different
        // classes: 0, 17, 34 up to 238. Both sides read the same class within a run.
        const QString classId = QStringLiteral("class-%1").arg((run * 17) % kClasses);
        // Each side reads a class once cold and once warm over the runs: the order alternates.
        const auto measureModel = [&] {
            QElapsedTimer timer;
            timer.start();
            // The first timing is a model built and loaded alone, compared against plainLoad's
            // three queries.
            RollCallSheetModel model(db, sync, classId, kDate, std::nullopt);
            model.load();
            modelLoads.append(timer.nsecsElapsed() / 1e6);
            timer.restart();
            // The second timing builds another model, loads it again and constructs the view on
            // it. viewOpens therefore holds a full load plus widget construction; the view is
            // never shown.
            auto* sheetModel = new RollCallSheetModel(db, sync, classId, kDate, std::nullopt);
            sheetModel->load();
            RollCallSheetView view(sheetModel);
            viewOpens.append(timer.nsecsElapsed() / 1e6);
        };
        if (run % 2 == 0) {
            plainLoads.append(plainLoad(plain, classId));
            measureModel();
        } else {
            measureModel();
            plainLoads.append(plainLoad(plain, classId));
        }
    }
    // Both rows are measured against the same plain median.
    line("daily sheet: loading queries (model)", median(modelLoads), median(plainLoads));
    line("daily sheet: opened view (model + widgets)", median(viewOpens), median(plainLoads));

    // Marking 80 pupils in a row through the sheet's buttons, interleaved with the same marks made with
    // plain statements on another class.
    QList<double> viewMarks, plainMarks;
    // Worst cases are kept beside the medians because the goal printed below is about the slowest
    // mark.
    double worstView = 0;
    double worstPlain = 0;
    {
        // Class 3 is marked through the view and class 4 through plain statements, so neither side
        // updates rows the other just wrote.
        const QString classId = QStringLiteral("class-3");
        auto* sheetModel = new RollCallSheetModel(db, sync, classId, kDate, std::nullopt);
        sheetModel->load();
        RollCallSheetView view(sheetModel);
        // Showing the view and processing events before the loop keeps the first click from also
        // paying for the first layout and paint.
        view.show();
        QCoreApplication::processEvents();
        int p = 0;
        for (const LocalChoices::Pupil& pupil : sheetModel->pupils()) {
            // Each pupil's buttons are found by object name: "statusButtons_" followed by the
            // pupil's id.
            auto* group = view.findChild<StatusButtonGroup*>(QStringLiteral("statusButtons_") + pupil.id);
            QElapsedTimer timer;
            timer.start();
            group->button(QStringLiteral("absent"))->click();
            // processEvents lets queued updates and the repaint run inside the timing, so each
            // figure spans click to repaint.
            QCoreApplication::processEvents();
            const double ms = timer.nsecsElapsed() / 1e6;
            viewMarks.append(ms);
            worstView = std::max(worstView, ms);
            const double plainMs =
                plainMark(plain, QStringLiteral("pupil-4-%1").arg(p++), QStringLiteral("class-4"), "absent");
            plainMarks.append(plainMs);
            worstPlain = std::max(worstPlain, plainMs);
        }
    }
    // The totals are plain sums of the per-mark timings.
    double viewTotal = 0, plainTotal = 0;
    for (double v : viewMarks)
        viewTotal += v;
    for (double v : plainMarks)
        plainTotal += v;
    line("80 marks in a row: total (click to repaint)", viewTotal, plainTotal);
    line("one mark: median", median(viewMarks), median(plainMarks));
    line("one mark: worst", worstView, worstPlain);
    // The goals are only printed; the program returns 0 whatever the times.
    std::printf("Goals: loading queries under 50 ms (median %.3f ms); a mark under 16 ms (worst %.3f ms).\n",
                median(modelLoads), worstView);
    sqlite3_close_v2(plain);
    return 0;
}
