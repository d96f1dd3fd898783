// Student files benchmark, in a database of 20 000 pupils in 250 classes: the "/dossiers" list read
// by the model beside the same SELECT on a plain prepared statement, and one keystroke's filter
// beside a plain case-insensitive `contains` loop over the same names. Prints figures and ratios
// (goals: read ≤ 1.5×, filter ≤ 2× and under 16 ms); never fails on time.
#include "enrolment/StudentFiles.h"
#include "store/DbService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "support/BenchSupport.h"

namespace {
using bench::median;
constexpr int kClasses = 250;
// 250 classes of 80 pupils gives the 20 000 rows read below.
constexpr int kPupilsPerClass = 80;
constexpr int kRuns = 11;


// Return codes are not checked here; classes get ids "1" to "250" and pupils ids from 1000 upward,
// one serial number running across all classes.
void populate(sqlite3* db)
{
    static const char* firsts[] = {"Awa", "Koffi", "Aya", "Yao", "Mariam", "Ibrahim", "Fatou", "Jean", "Élodie", "Moussa"};
    static const char* lasts[] = {"KONÉ", "KOUASSI", "TRAORÉ", "N'GUESSAN", "BAMBA", "OUATTARA", "DIALLO", "YAO", "COULIBALY", "KOUAMÉ"};
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* cls = nullptr;
    sqlite3_stmt* pupil = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')", -1, &cls, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)", -1, &pupil,
                       nullptr);
    int serial = 0;
    for (int c = 0; c < kClasses; ++c) {
        const QByteArray classId = QByteArray::number(c + 1);
        const QByteArray name = "Classe " + classId;
        sqlite3_bind_text(cls, 1, classId.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cls, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(cls);
        sqlite3_reset(cls);
        for (int p = 0; p < kPupilsPerClass; ++p, ++serial) {
            const QByteArray id = QByteArray::number(1000 + serial);
            // Last names cycle through ten stems with serial / 10 appended: serial 23 takes stem 3
            // with " 2"; first names change every seven serials.
            const QByteArray last = QByteArray(lasts[serial % 10]) + ' ' + QByteArray::number(serial / 10);
            sqlite3_bind_text(pupil, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pupil, 2, firsts[(serial / 7) % 10], -1, SQLITE_STATIC);
            sqlite3_bind_text(pupil, 3, last.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pupil, 4, classId.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(pupil);
            sqlite3_reset(pupil);
        }
    }
    sqlite3_finalize(cls);
    sqlite3_finalize(pupil);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void line(const char* what, double ours, double plain)
{
    std::printf("%-44s %9.3f ms   plain %9.3f ms   ours/plain %6.2f\n", what, ours, plain, plain > 0 ? ours / plain : 0.0);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    sqlite3_open(qPrintable(db.filePath()), &plain);
    sqlite3_busy_timeout(plain, 5000);
    std::printf("Populating %d pupils in %d classes...\n", kClasses * kPupilsPerClass, kClasses);
    populate(plain);

    sqlite3_stmt* query = nullptr;
    // The same SELECT the list reads, ordered by last name, prepared once and reset after each
    // pass.
    sqlite3_prepare_v2(plain,
                       "SELECT s.id, s.first_name, s.last_name, s.class_id, c.name AS class_name FROM students s "
                       "LEFT JOIN classes c ON c.id = s.class_id ORDER BY s.last_name",
                       -1, &query, nullptr);
    QList<double> ours, plainReads;
    StudentListModel list;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        list.load(db);
        ours.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        QStringList names;
        while (sqlite3_step(query) == SQLITE_ROW) {
            // All five columns are copied into QStrings so the plain side pays the same conversion
            // as a model row would.
            for (int c = 0; c < 5; ++c)
                names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, c))));
        }
        sqlite3_reset(query);
        plainReads.append(timer.nsecsElapsed() / 1e6);
    }
    line("\"/dossiers\" list read (20 000 pupils)", median(ours), median(plainReads));

    QStringList names;
    // Each name is built as last name, a space, then first name, in the model's entry order, so
    // the loop searches the same text the filter sees.
    for (int row = 0; row < list.totalCount(); ++row)
        names.append(list.entryAt(row).lastName + QLatin1Char(' ') + list.entryAt(row).firstName);
    QList<double> filters, loops;
    int shown = 0, counted = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Runs alternate between two typed prefixes, so consecutive runs never filter on the same
        // text.
        const QString typed = run % 2 ? QStringLiteral("kou") : QStringLiteral("kon");
        QElapsedTimer timer;
        timer.start();
        list.setFilter(typed);
        filters.append(timer.nsecsElapsed() / 1e6);
        shown = list.rowCount();
        timer.restart();
        QList<int> kept;
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).contains(typed, Qt::CaseInsensitive))
                kept.append(i);
        loops.append(timer.nsecsElapsed() / 1e6);
        counted = int(kept.size());
        // Clearing the filter outside the timers puts the full list back, so each timed setFilter
        // starts from all 20 000 rows.
        list.setFilter({});
    }
    line("one keystroke's filter", median(filters), median(loops));
    // The shown and counted figures from the last run are printed side by side so the two sides'
    // matches can be compared.
    std::printf("(last filter: %d shown, plain loop %d)\n", shown, counted);
    sqlite3_finalize(query);
    sqlite3_close(plain);
    return 0;
}
