// Timetable and clock-in benchmark: opening "/pointage" with 500 employees and 300 000 past clockings,
// clicking its buttons, opening the grid of one class among 17 000 lessons, and saving the time ranges
// of 500 classes, each beside the same reads and writes done with plain prepared SQLite statements.
// Prints figures and ratios; never fails on time.
#include "attendance/ClockInModel.h"
#include "attendance/ClockInView.h"
#include "attendance/Timetable.h"
#include "attendance/TimetableGridView.h"
#include "host/platform/Clock.h"
#include "host/platform/NetworkMonitor.h"
#include "host/platform/Platform.h"
#include "session/SettingsStore.h"
#include "store/DbService.h"
#include "sync/ApiClient.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTableView>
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
// 500 employees each clock IN and OUT on every past day, and 500 classes hold 34 lessons each.
// kRuns is odd, so each median is the time of one actual run.
constexpr int kEmployees = 500;
constexpr int kPastDays = 300; // 500 × 300 × 2 = 300 000 clockings
constexpr int kClasses = 500;
constexpr int kLessonsPerClass = 34; // 17 000 lessons
constexpr int kRuns = 11;





// Steps one statement, checks the result code against what, and resets it so the caller can bind
// the next row.
void run(sqlite3* db, sqlite3_stmt* stmt, const char* what)
{
    check(sqlite3_step(stmt), db, what);
    sqlite3_reset(stmt);
}

// Everything goes in one transaction: employees, then clockings day by day, then classes and their
// lessons. Each statement is prepared once and finalized at the end.
void populate(sqlite3* db, const QString& today)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* employee = prepare(db, "INSERT INTO employees (id, first_name, last_name, role, kind) "
                                         "VALUES (?, ?, ?, 'enseignant', 'enseignant')");
    sqlite3_stmt* clocking = prepare(db, "INSERT INTO employee_attendances (id, employee_id, date, time, type, "
                                         "is_synced) VALUES (?, ?, ?, ?, ?, 1)");
    // first lies kPastDays before today and d stops at kPastDays − 1, so the last day filled is
    // yesterday. Today starts with no clocking.
    const QDate first = QDate::fromString(today, Qt::ISODate).addDays(-kPastDays);
    for (int e = 0; e < kEmployees; ++e) {
        bindText(employee, 1, QStringLiteral("emp-%1").arg(e));
        bindText(employee, 2, QStringLiteral("Prénom%1").arg(e));
        // 37 and 500 share no factor, so every employee gets a distinct surname number. Padding to
        // three digits keeps text order equal to numeric order: employee 1 is "Nom037" and
        // employee 14 is "Nom018".
        bindText(employee, 3, QStringLiteral("Nom%1").arg((e * 37) % kEmployees, 3, 10, QLatin1Char('0')));
        run(db, employee, "employee");
    }
    int serial = 0;
    // Day by day, as a desk fills the table.
    for (int d = 0; d < kPastDays; ++d) {
        const QString date = first.addDays(d).toString(Qt::ISODate);
        for (int e = 0; e < kEmployees; ++e) {
            for (const char* type : {"IN", "OUT"}) {
                bindText(clocking, 1, QStringLiteral("clk-%1").arg(++serial));
                bindText(clocking, 2, QStringLiteral("emp-%1").arg(e));
                bindText(clocking, 3, date);
                // The first letter tells IN from OUT: arrivals are stamped 07:30 and departures
                // 17:00.
                sqlite3_bind_text(clocking, 4, type[0] == 'I' ? "07:30" : "17:00", -1, SQLITE_STATIC);
                sqlite3_bind_text(clocking, 5, type, -1, SQLITE_STATIC);
                run(db, clocking, "clocking");
            }
        }
    }
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    sqlite3_stmt* lesson = prepare(db, "INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, "
                                       "teacher_name, subject_name, room_name, day_of_week, start_time, end_time) "
                                       "VALUES (?, ?, '1', '1', ?, 'Nom Prénom', 'Mathématiques (MATH)', 'Salle 1', "
                                       "?, ?, ?)");
    const char* days[] = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
    serial = 0;
    for (int c = 0; c < kClasses; ++c) {
        // Class ids are the numbers 1 to 500 as text; the grid reads below rebuild them with (n %
        // kClasses) + 1.
        const QString classId = QString::number(c + 1);
        bindText(cls, 1, classId);
        bindText(cls, 2, QStringLiteral("Classe %1").arg(c, 3, 10, QLatin1Char('0')));
        run(db, cls, "class");
        // Lesson l goes to day l % 6 at hour 7 + l / 6. Lessons 0 to 5 fill 07:00–08:00 on the six
        // days. Since 34 = 5 × 6 + 4, the last hour (l = 30 to 33, 12:00–13:00) has lessons only
        // on the first four days.
        for (int l = 0; l < kLessonsPerClass; ++l) {
            bindText(lesson, 1, QString::number(++serial));
            bindText(lesson, 2, classId);
            // Slot ids cycle 1 to 7 independently of the day.
            bindText(lesson, 3, QString::number(l % 7 + 1));
            sqlite3_bind_text(lesson, 4, days[l % 6], -1, SQLITE_STATIC);
            // Two-digit hours keep text order equal to time order, so ORDER BY start_time puts
            // "09:00" before "10:00".
            bindText(lesson, 5, QStringLiteral("%1:00").arg(7 + l / 6, 2, 10, QLatin1Char('0')));
            bindText(lesson, 6, QStringLiteral("%1:00").arg(8 + l / 6, 2, 10, QLatin1Char('0')));
            run(db, lesson, "lesson");
        }
    }
    for (sqlite3_stmt* s : {employee, clocking, cls, lesson})
        sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The desk's two reads with plain prepared statements.
double plainDesk(sqlite3* db, const QString& today)
{
    // Prepared once on the first call: the employee list sorted by name, and one day's clockings
    // in insertion order.
    static sqlite3_stmt* employees =
        prepare(db, "SELECT id, first_name, last_name, role, kind FROM employees ORDER BY last_name, first_name");
    static sqlite3_stmt* clockings =
        prepare(db, "SELECT employee_id, type, time FROM employee_attendances WHERE date = ? ORDER BY rowid");
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    // Only the clockings statement has a parameter, bound once before both run. Until the click
    // section below writes some, today has no clockings, so the employee rows alone make rows
    // non-zero.
    bindText(clockings, 1, today);
    for (sqlite3_stmt* stmt : {employees, clockings}) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows += sqlite3_column_bytes(stmt, 0) > 0;
        sqlite3_reset(stmt);
    }
    // rows only detects an empty read; in that case 0 is returned.
    return rows > 0 ? timer.nsecsElapsed() / 1e6 : 0.0;
}

double plainGrid(sqlite3* db, const QString& classId)
{
    // Reads every column of one class's lessons, about 34 rows, sorted by their text start time.
    static sqlite3_stmt* lessons = prepare(
        db, "SELECT id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, teacher_name, subject_name, "
            "room_name, day_of_week, start_time, end_time FROM schedules WHERE class_id = ? ORDER BY start_time");
    QElapsedTimer timer;
    timer.start();
    bindText(lessons, 1, classId);
    int rows = 0;
    while (sqlite3_step(lessons) == SQLITE_ROW)
        ++rows;
    sqlite3_reset(lessons);
    return rows > 0 ? timer.nsecsElapsed() / 1e6 : 0.0;
}

// One batch save: an upsert per range plus a single outbox row carrying all of them, inside one
// immediate transaction.
double plainPlages(sqlite3* db, const QList<Timetable::Plage>& list)
{
    // A new class gets revision 1; for an existing one only the mode is replaced.
    static sqlite3_stmt* upsert =
        prepare(db, "INSERT INTO schedule_plages (classe_id, classe, mode, revision_id) VALUES (?, ?, ?, 1) "
                    "ON CONFLICT(classe_id) DO UPDATE SET mode = excluded.mode");
    static sqlite3_stmt* outbox = prepare(db, "INSERT INTO offline_mutations (client_mutation_id, entity_type, "
                                              "entity_id, action, payload) VALUES (?, 'schedule_plage', "
                                              "'plages-batch', 'UPDATE_CLASSE_PLAGES', ?)");
    QElapsedTimer timer;
    timer.start();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    QString items;
    for (const Timetable::Plage& p : list) {
        bindText(upsert, 1, p.classId);
        bindText(upsert, 2, p.className);
        bindText(upsert, 3, p.mode);
        run(db, upsert, "plage");
        // Each item ends with a comma and chop(1) drops the last one, so two ranges give
        // {"items":[{"classe_id":1,"mode":"libre"},{"classe_id":2,"mode":"libre"}]}. An empty list
        // yields {"items":[]}.
        items += QStringLiteral(R"({"classe_id":%1,"mode":"%2"},)").arg(p.classId, p.mode);
    }
    items.chop(1);
    bindText(outbox, 1, Outbox::newUuid());
    bindText(outbox, 2, QStringLiteral(R"({"items":[%1]})").arg(items));
    run(db, outbox, "outbox");
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // The timing spans BEGIN to COMMIT, including building the payload.
    return timer.nsecsElapsed() / 1e6;
}

void line(const char* what, double view, double plain)
{
    // Same layout as the ratio rows elsewhere; a plain time of 0 prints ratio 0.
    std::printf("%-48s %9.3f ms   plain %9.3f ms   ratio %6.2f\n", what, view, plain, plain > 0 ? view / plain : 0.0);
}

// Runs the two sides alternately, so that each is measured cold and warm as often.
void sideBySide(const char* what, const std::function<double()>& product, const std::function<double()>& plain)
{
    // a collects product times and b plain times. Even runs start with plain and odd runs with the
    // product.
    QList<double> a, b;
    for (int r = 0; r < kRuns; ++r) {
        if (r % 2 == 0) {
            b.append(plain());
            a.append(product());
        } else {
            a.append(product());
            b.append(plain());
        }
    }
    line(what, median(a), median(b));
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Turns off the info level of the categories the first rule names and every qt.qpa message,
    // keeping the output to the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.info=false\nqt.qpa.*=false"));
    QTemporaryDir dir;
    Platform::setNetwork(std::make_unique<ManualNetworkMonitor>(false));
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    sqlite3_busy_timeout(plain, 5000);
    sqlite3_exec(plain, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    // The same today feeds populate and plainDesk, so the plain read asks for the day after the
    // last one filled.
    const QString today = Clock::todayUtc();
    std::printf("Populating %d employees, %d clockings, %d classes and %d lessons...\n", kEmployees,
                kEmployees * kPastDays * 2, kClasses, kClasses * kLessonsPerClass);
    populate(plain, today);
    sqlite3_exec(plain, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    SettingsStore settings(QDir(dir.path()).filePath(SettingsStore::defaultFileName()));
    QNetworkAccessManager network;
    ApiClient api(settings, QStringLiteral("http://127.0.0.1:9/api/v1"), &network);
    SyncService sync(db, api, settings);

    sideBySide(
        "/pointage: loading queries (model)",
        [&] {
            QElapsedTimer timer;
            timer.start();
            // The model is built and loaded alone, against plainDesk's two queries.
            ClockInModel model(db, sync);
            model.load();
            return timer.nsecsElapsed() / 1e6;
        },
        [&] { return plainDesk(plain, today); });
    sideBySide(
        "/pointage: opened view (model + table)",
        [&] {
            QElapsedTimer timer;
            timer.start();
            // Each run builds a model and a 1200 × 800 view, shows it and processes events, so the
            // figure includes the first layout and paint.
            auto* model = new ClockInModel(db, sync);
            model->load();
            ClockInView view(model);
            view.resize(1200, 800);
            view.show();
            QCoreApplication::processEvents();
            return timer.nsecsElapsed() / 1e6;
        },
        [&] { return plainDesk(plain, today); });

    // Clicks: 100 arrivals then their departures, each a write and its entry, with the repaint.
    {
        auto* model = new ClockInModel(db, sync);
        model->load();
        ClockInView view(model);
        view.resize(1200, 800);
        view.show();
        QCoreApplication::processEvents();
        QList<double> clicks;
        // All 100 arrivals come first, then the same 100 rows depart, so every OUT follows its
        // row's IN: 200 timings in all.
        for (const QString& type : {ClockInModel::inType(), ClockInModel::outType()}) {
            for (int row = 0; row < 100; ++row) {
                QElapsedTimer timer;
                timer.start();
                // clock writes the clocking for that row; processEvents brings the view's update
                // and repaint inside the timing.
                model->clock(row, type);
                QCoreApplication::processEvents();
                clicks.append(timer.nsecsElapsed() / 1e6);
            }
        }
        std::printf("/pointage: one click (write, entry, repaint)     median %.3f ms   worst %.3f ms\n", median(clicks),
                    *std::max_element(clicks.begin(), clicks.end()));
    }

    // next is shared by both lambdas of each comparison below, and every call advances it, so the
    // two sides read different classes. After the first comparison next is 11: the model query
    // then reads class (11 × 7) % 500 + 1 = 78, and the plain read that follows reads class 13.
    int next = 0;
    sideBySide(
        "grid: one class among 17 000 lessons (view)",
        [&] {
            QElapsedTimer timer;
            timer.start();
            // Only the view's construction is timed, with no class named; the plain side reads one
            // class per run.
            TimetableGridView view(db, true);
            return timer.nsecsElapsed() / 1e6;
        },
        [&] { return plainGrid(plain, QStringLiteral("%1").arg((next++ % kClasses) + 1)); });
    sideBySide(
        "grid: lessons of one class (model query)",
        [&] {
            QElapsedTimer timer;
            timer.start();
            Timetable::lessonsOfClass(db, QString::number((next++ * 7) % kClasses + 1));
            return timer.nsecsElapsed() / 1e6;
        },
        [&] { return plainGrid(plain, QStringLiteral("%1").arg((next++ % kClasses) + 1)); });

    // Every class's ranges are read once; both sides save this same list.
    auto list = Timetable::plages(db);
    int round = 0;
    sideBySide(
        "500 classes' ranges saved in one transaction",
        [&] {
            // The mode flips each round ("libre" on round 0, "matin" on round 1), so every product
            // save changes all the rows instead of rewriting equal values. The plain side writes
            // the list as last set.
            for (auto& p : *list)
                p.mode = (round % 2) ? QStringLiteral("matin") : QStringLiteral("libre");
            ++round;
            QElapsedTimer timer;
            timer.start();
            // Only savePlages is timed; changing the modes happens before the timer starts.
            Timetable::savePlages(db, sync, *list);
            return timer.nsecsElapsed() / 1e6;
        },
        [&] { return plainPlages(plain, *list); });
    // The goals are only printed; the exit code does not depend on them.
    std::printf("Goals: /pointage opens under 50 ms within 1.5x the two plain statements; a click under 16 ms.\n");
    sqlite3_close(plain);
    return 0;
}
