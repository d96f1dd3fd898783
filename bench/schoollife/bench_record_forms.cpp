// Record-form benchmark, in a database of 20 000 pupils, 500 000 attendance rows and 50 000 infirmary
// visits: the justification list beside the same list read by one plain statement (a full scan);
// "/infirmerie" opened (model and widgets) beside its two reads done with plain prepared statements;
// a save. Prints figures and ratios; never fails on time.
#include "attendance/AbsenceForms.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "schoollife/SchoolLifeForms.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"
#include "ui/RecordFormView.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "support/BenchSupport.h"

namespace {
using bench::median;
using bench::check;
using bench::prepare;
using bench::bindText;
// 250 classes of 80 pupils give 20 000 pupils, and 25 days each give 500 000 attendance rows.
constexpr int kClasses = 250;
constexpr int kPupilsPerClass = 80; // 20 000 pupils
constexpr int kDays = 25;           // 500 000 attendance rows
// 50 000 infirmary visits; every figure is taken over 11 runs, the saves over 20.
constexpr int kVisits = 50000;
constexpr int kRuns = 11;





void populate(sqlite3* db)
{
    // One transaction for all 570 250 inserts.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    sqlite3_stmt* pupil = prepare(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* mark = prepare(db, "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, "
                                     "is_synced) VALUES (?, ?, ?, 'journee', ?, ?, 1)");
    sqlite3_stmt* visit = prepare(db, "INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, symptomes, "
                                      "soins_administres, decision, temperature, created_at) "
                                      "VALUES (?, ?, '10:05', 'Maux de tête', 'Repos', 'retour_classe', 37.5, ?)");
    // About one mark in twenty-five an absence, as in a school.
    const char* statuses[] = {"present", "present", "present", "present", "present", "present", "present",
                              "present", "present", "present", "present", "present", "retard",  "present",
                              "present", "present", "present", "present", "present", "present", "present",
                              "present", "present", "absent",  "excuse"};
    int serial = 0;
    for (int c = 0; c < kClasses; ++c) {
        const QString classId = QStringLiteral("class-%1").arg(c);
        bindText(cls, 1, classId);
        // The name is zero-padded to three digits ("Classe 007"), so sorting names as text keeps
        // class order.
        bindText(cls, 2, QStringLiteral("Classe %1").arg(c, 3, 10, QLatin1Char('0')));
        check(sqlite3_step(cls), db, "class");
        sqlite3_reset(cls);
        for (int p = 0; p < kPupilsPerClass; ++p) {
            const QString pupilId = QStringLiteral("pupil-%1-%2").arg(c).arg(p);
            bindText(pupil, 1, pupilId);
            bindText(pupil, 2, QStringLiteral("Prénom%1").arg(p));
            // (p * 37 + c) % 997 spreads the last names, so ordering by name mixes classes; pupil
            // 1 of class 0 is "Nom37".
            bindText(pupil, 3, QStringLiteral("Nom%1").arg((p * 37 + c) % 997));
            bindText(pupil, 4, classId);
            check(sqlite3_step(pupil), db, "pupil");
            sqlite3_reset(pupil);
            for (int d = 0; d < kDays; ++d) {
                bindText(mark, 1, QStringLiteral("att-%1").arg(++serial));
                bindText(mark, 2, pupilId);
                bindText(mark, 3, classId);
                // ISO dates from 2026-11-01 to 2026-11-25, so sorting the text sorts by date.
                bindText(mark, 4, QDate(2026, 11, 1).addDays(d).toString(Qt::ISODate));
                // 11 shares no factor with 25, so over a pupil's 25 days the index takes every
                // value once: each pupil has exactly one "absent", one "excuse" and one "retard",
                // which makes 20 000 absences. SQLITE_STATIC is enough because the strings are
                // literals.
                sqlite3_bind_text(mark, 5, statuses[(p * 7 + c * 3 + d * 11) % 25], -1, SQLITE_STATIC);
                check(sqlite3_step(mark), db, "attendance");
                sqlite3_reset(mark);
            }
        }
    }
    for (int v = 0; v < kVisits; ++v) {
        bindText(visit, 1, QStringLiteral("visit-%1").arg(v));
        // Visit v goes to class v % 250 and pupil (v / 250) % 80, so v = 251 lands on pupil-1-1;
        // in each class, pupils 0 to 39 get three visits and the rest two.
        bindText(visit, 2, QStringLiteral("pupil-%1-%2").arg(v % kClasses).arg((v / kClasses) % kPupilsPerClass));
        // Bound to created_at: five minutes apart from the first visit, so the newest visits have
        // the highest v.
        bindText(visit, 3, QDateTime(QDate(2026, 1, 5), QTime(8, 0)).addSecs(v * 300).toString(
                               QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        check(sqlite3_step(visit), db, "visit");
        sqlite3_reset(visit);
    }
    // All four statements are finalized before COMMIT.
    sqlite3_finalize(cls);
    sqlite3_finalize(pupil);
    sqlite3_finalize(mark);
    sqlite3_finalize(visit);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// Reads every column as text, as a display would, so SQLite also pays for the conversions; it
// drains the statement, resets it for reuse and returns milliseconds.
double runPlain(sqlite3_stmt* stmt, int* rowsOut = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sqlite3_column_text(stmt, c);
        ++rows;
    }
    sqlite3_reset(stmt);
    if (rowsOut)
        *rowsOut = rows;
    return timer.nsecsElapsed() / 1e6;
}

void line(const char* what, double ours, double plain)
{
    // The ratio is plain over ours, so above 1 means ours is faster: ours 2 ms against plain 10 ms
    // prints 5.00.
    std::printf("%-52s %9.3f ms   plain %9.3f ms   plain/ours %6.2f\n", what, ours, plain, ours > 0 ? plain / ours : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication exists, so the widgets can be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    // Waits up to 5 s for the program's connection to release its locks instead of failing at once
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(plain, 5000);
    sqlite3_exec(plain, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    std::printf("Populating %d pupils, %d attendance rows and %d infirmary visits...\n", kClasses * kPupilsPerClass,
                kClasses * kPupilsPerClass * kDays, kVisits);
    populate(plain);
    // Copies the log from the bulk load into the database file and empties it, so the timings do
    // not start behind a large log.
    sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    SettingsStore settings(QDir(dir.path()).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, QStringLiteral("http://127.0.0.1:9/api/v1"), &network);
    // The form models below take a SyncService, built over this client and settings.
    SyncService sync(db, api, settings);

    // 1. The justification list: the index walked one day at a time, beside the whole table scanned and sorted.
    sqlite3_stmt* partQuery = prepare(
        plain, "SELECT a.id, a.student_id, a.date, s.first_name, s.last_name, c.name FROM attendances a "
               "JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
               "WHERE lower(a.status) = 'absent' ORDER BY a.date DESC LIMIT 30");
    QList<double> walks, scans, freshLists;
    int offered = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto absences = AbsenceForms::recentAbsences(db, 30);
        freshLists.append(timer.nsecsElapsed() / 1e6);
        // The model and the plain statement alternate inside each run, so both meet the same cache
        // state.
        scans.append(runPlain(partQuery));
    }
    line("justification list, new database (one scan)", median(freshLists), median(scans));
    // The same on a database rebuilt by the attendance migration, which carries the (class_id, date) index.
    sqlite3_exec(plain, "CREATE INDEX idx_attendances_class_date_creneau ON attendances(class_id, date, creneau_id)",
                 nullptr, nullptr, nullptr);
    // Re-prepared after the index exists, so the plain statement is planned with it as well.
    sqlite3_finalize(partQuery);
    partQuery = prepare(
        plain, "SELECT a.id, a.student_id, a.date, s.first_name, s.last_name, c.name FROM attendances a "
               "JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
               "WHERE lower(a.status) = 'absent' ORDER BY a.date DESC LIMIT 30");
    // Only the plain series is cleared; freshLists keeps the figures from before the index for the
    // first line.
    scans.clear();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto absences = AbsenceForms::recentAbsences(db, 30);
        walks.append(timer.nsecsElapsed() / 1e6);
        // -1 marks a failed read; the last run's size is printed with the goals.
        offered = absences ? int(absences->size()) : -1;
        scans.append(runPlain(partQuery));
    }
    line("justification list, migrated database (index walk)", median(walks), median(scans));

    // 2. "/infirmerie" opened: pupils and recent visits read, the picker and the list built.
    sqlite3_stmt* pupils = prepare(plain, "SELECT s.id, s.first_name, s.last_name, c.name FROM students s "
                                          "LEFT JOIN classes c ON c.id = s.class_id "
                                          "ORDER BY s.last_name, s.first_name, c.name");
    sqlite3_stmt* visits = prepare(plain, "SELECT r.*, s.last_name || ' ' || s.first_name FROM "
                                          "offline_infirmerie_visites r JOIN students s ON s.id = r.student_id "
                                          "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 15");
    QList<double> opens, plainOpens;
    for (int run = 0; run < kRuns; ++run) {
        auto open = [&] {
            QElapsedTimer timer;
            timer.start();
            // The time is taken before the view is destroyed at the end of the lambda, so teardown
            // is not counted.
            RecordFormView view(new RecordFormModel(db, sync, SchoolLifeForms::infirmary()));
            opens.append(timer.nsecsElapsed() / 1e6);
        };
        auto reads = [&] { plainOpens.append(runPlain(pupils) + runPlain(visits)); };
        // The order changes each run, so neither side always runs second with a warm cache.
        if (run % 2 == 0) {
            open();
            reads();
        } else {
            reads();
            open();
        }
    }
    line("/infirmerie opened (model + widgets)", median(opens), median(plainOpens));

    // 3. Saves: the row, its entry, the recent list read again.
    RecordFormModel form(db, sync, SchoolLifeForms::infirmary());
    // Loaded once; each save below reuses the same model.
    form.load();
    QList<double> saves;
    for (int run = 0; run < 20; ++run) {
        form.setValue(QStringLiteral("symptomes"), QStringLiteral("Toux"));
        form.setValue(QStringLiteral("soins_administres"), QStringLiteral("Sirop"));
        QThread::msleep(650); // past the double-click guard
        QElapsedTimer timer;
        timer.start();
        // Only the submit is timed, not the values or the pause.
        const auto shown = form.submit();
        saves.append(timer.nsecsElapsed() / 1e6);
        // A save counts only when the returned text starts with ✅; a refusal, or no result at all,
        // ends the program with 1.
        if (!shown || !shown->text.startsWith(QStringLiteral("✅"))) {
            std::fprintf(stderr, "save refused: %s\n", shown ? qPrintable(shown->text) : "(ignored)");
            return 1;
        }
    }
    const double worst = *std::max_element(saves.cbegin(), saves.cend());
    std::printf("%-52s %9.3f ms   worst %9.3f ms\n", "save (row, entry, recent list)", median(saves), worst);

    // The goals are only printed, never enforced; the scan figure here is the one taken on the
    // indexed database.
    std::printf("Goals: justification list under 30 ms and at least 5x the plain scan (index walk %.3f ms, %.1fx, "
                "%d offered); "
                "/infirmerie within 1.5x its plain reads (%.2fx); a save under 16 ms (worst %.3f ms).\n",
                median(walks), median(walks) > 0 ? median(scans) / median(walks) : 0.0, offered,
                median(plainOpens) > 0 ? median(opens) / median(plainOpens) : 0.0, worst);
    // Statements are finalized before the connection is closed.
    sqlite3_finalize(partQuery);
    sqlite3_finalize(pupils);
    sqlite3_finalize(visits);
    sqlite3_close(plain);
    return 0;
}
