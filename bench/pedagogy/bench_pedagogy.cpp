// Pedagogy benchmarks, each side by side in one run; they print figures and ratios and never fail on time.
// 1. The figures of an 80-pupil class ("/fiche-classe") in a database of 20 000 pupils, 500 000 attendance
//    rows and 200 000 marks, beside the same figures read with plain single-pass SQLite statements (one scan
//    of grades, attendances through their unique key).
// 2. That class's sign-in sheet printed to PDF through the shared document printing, beside QPainter
//    drawing the same table into a QPdfWriter.
#include "pedagogy/ClassSheet.h"
#include "pedagogy/PedagogyStore.h"
#include "pedagogy/SignInSheet.h"
#include "store/DbService.h"
#include "store/LocalChoices.h"
#include "ui/DocumentPrinter.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "support/BenchSupport.h"

namespace {
using bench::median;
using bench::check;
using bench::prepare;
// 250 classes of 80 pupils give 20 000 pupils; each pupil gets 25 attendance rows (500 000 in all)
// and 10 marks (200 000), the sizes the printed titles state.
constexpr int kClasses = 250;
constexpr int kPupilsPerClass = 80; // 20 000 pupils
constexpr int kDays = 25;           // 500 000 attendance rows
constexpr int kMarksPerPupil = 10;  // 200 000 marks
constexpr int kRuns = 15;




// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, which callers rely on, since most
// pass a temporary such as QByteArray("Classe ") + number that dies at the end of the call.
void bindText(sqlite3_stmt* stmt, int index, const QByteArray& text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Steps an insert once and resets it so it can be bound again for the next row; every caller
// rebinds all the statement's parameters before each step, so nothing from the previous row is
// kept.
void run(sqlite3_stmt* stmt, sqlite3* db, const char* what)
{
    check(sqlite3_step(stmt), db, what);
    sqlite3_reset(stmt);
}

void populate(sqlite3* db)
{
    // One transaction around all 720 250 inserts (250 classes, 20 000 pupils, 500 000 attendances,
    // 200 000 grades) instead of one commit per row.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* cls = prepare(db, "INSERT INTO classes (id, name, school_year) VALUES (?, ?, '2026-2027')");
    sqlite3_stmt* pupil = prepare(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* mark = prepare(db, "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, "
                                     "is_synced) VALUES (?, ?, ?, 'journee', ?, ?, 1)");
    sqlite3_stmt* grade = prepare(db, "INSERT INTO grades (id, student_id, subject, score, max_score, date) "
                                      "VALUES (?, ?, 'MATHEMATIQUES', ?, 20, ?)");
    const char* statuses[] = {"present", "present", "present", "absent", "ABSENT", "JUSTIFIED", "retard"};
    // One counter feeds both attendance and grade ids, so no id repeats in either table.
    int serial = 0;
    for (int c = 0; c < kClasses; ++c) {
        const QByteArray classId = QByteArray("class-") + QByteArray::number(c);
        bindText(cls, 1, classId);
        bindText(cls, 2, QByteArray("Classe ") + QByteArray::number(c));
        run(cls, db, "class");
        for (int p = 0; p < kPupilsPerClass; ++p) {
            const QByteArray pupilId = classId + "-pupil-" + QByteArray::number(p);
            bindText(pupil, 1, pupilId);
            bindText(pupil, 2, "Prénom");
            bindText(pupil, 3, QByteArray("Nom ") + QByteArray::number(p));
            bindText(pupil, 4, classId);
            run(pupil, db, "pupil");
            for (int d = 0; d < kDays; ++d) {
                bindText(mark, 1, QByteArray::number(++serial));
                bindText(mark, 2, pupilId);
                bindText(mark, 3, classId);
                bindText(mark, 4, QByteArray("2026-11-") + QByteArray::number(10 + d));
                // The statuses mix case and spelling so that counting has to match "absent",
                // "ABSENT" and "JUSTIFIED" alike; (p + d) % 7 picks them, e.g. pupil 0 on day 3
                // gets "absent", pupil 1 "ABSENT", pupil 2 "JUSTIFIED", pupil 3 "retard".
                bindText(mark, 5, statuses[(p + d) % 7]);
                run(mark, db, "attendance");
            }
            for (int m = 0; m < kMarksPerPupil; ++m) {
                bindText(grade, 1, QByteArray::number(++serial));
                bindText(grade, 2, pupilId);
                // (p * 7 + m * 3) % 21 stays within 0..20, under max_score 20; pupil 2's second
                // mark (m = 1) scores 17.
                sqlite3_bind_double(grade, 3, (p * 7 + m * 3) % 21);
                bindText(grade, 4, QByteArray("2026-10-") + QByteArray::number(10 + m));
                run(grade, db, "grade");
            }
        }
    }
    // All four statements are finalized before COMMIT.
    for (sqlite3_stmt* stmt : {cls, pupil, mark, grade})
        sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The same figures with plain statements: pupils, one grouped scan of grades, absences per pupil by key.
double plainSheet(sqlite3* db, const QByteArray& classId)
{
    // Prepared once, on the first call, against that call's connection and reused by every later
    // run, so only the first timing pays for preparation.
    static sqlite3_stmt* pupils =
        prepare(db, "SELECT id, first_name, last_name FROM students WHERE class_id = ? ORDER BY last_name, first_name");
    static sqlite3_stmt* marks = prepare(db, "SELECT student_id, SUM(score), COUNT(*) FROM grades WHERE student_id IN "
                                             "(SELECT id FROM students WHERE class_id = ?) GROUP BY student_id");
    // Counts "absent" in any case plus exact "JUSTIFIED"; "retard" and "present" are not counted.
    static sqlite3_stmt* absences = prepare(db, "SELECT COUNT(*) FROM attendances WHERE student_id = ? AND "
                                                "(lower(status) = 'absent' OR status = 'JUSTIFIED')");
    QHash<QByteArray, QPair<double, qint64>> sums;
    double total = 0;
    qint64 count = 0;
    bindText(marks, 1, classId);
    while (sqlite3_step(marks) == SQLITE_ROW) {
        const double sum = sqlite3_column_double(marks, 1);
        const qint64 n = sqlite3_column_int64(marks, 2);
        sums.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(marks, 0))), {sum, n});
        // The class average is all scores over all marks, so a pupil with more marks weighs more
        // than in a mean of pupil averages.
        total += sum;
        count += n;
    }
    // Reset after draining so the next call can rebind the class.
    sqlite3_reset(marks);
    int absent = 0;
    bindText(pupils, 1, classId);
    // One keyed count per pupil of the class: 80 small lookups instead of one scan of the
    // attendances.
    while (sqlite3_step(pupils) == SQLITE_ROW) {
        const QByteArray id(reinterpret_cast<const char*>(sqlite3_column_text(pupils, 0)));
        bindText(absences, 1, id);
        check(sqlite3_step(absences), db, "absences");
        absent += sqlite3_column_int(absences, 0);
        sqlite3_reset(absences);
    }
    sqlite3_reset(pupils);
    // Average and absence count folded into one number so main can compare it with classAverage +
    // absences; a class with no marks gives an average of 0, not a division by zero.
    return (count ? total / double(count) : 0) + absent;
}

// The same table drawn by hand: a header, one line per pupil, a new page when the page is full.
int paintByHand(const SignInSheet& sheet, const QString& file)
{
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPainter painter(&writer);
    // The viewport is in the writer's device units, inside the 15 mm margins.
    const QRect page = painter.viewport();
    // A line is one fortieth of the page height, header and title lines included.
    const int line = page.height() / 40;
    // Shares 6:40:18:12:30 add up to 106, so the five columns span the page width, give or take
    // rounding; a row may have at most five cells.
    const QList<int> widths = {page.width() * 6 / 106, page.width() * 40 / 106, page.width() * 18 / 106,
                               page.width() * 12 / 106, page.width() * 30 / 106};
    int pages = 1;
    int y = 0;
    const auto row = [&](const QStringList& cells) {
        int x = 0;
        for (int c = 0; c < cells.size(); ++c) {
            painter.drawRect(x, y, widths.at(c), line);
            // Text is inset 20 units on each side of its cell and centred vertically.
            painter.drawText(QRect(x + 20, y, widths.at(c) - 40, line), Qt::AlignVCenter, cells.at(c));
            x += widths.at(c);
        }
        y += line;
    };
    painter.drawText(QRect(0, y, page.width(), line), Qt::AlignVCenter, sheet.title);
    // The title is followed by one blank line before the header row.
    y += line * 2;
    row(sheet.columns);
    for (const SignInSheet::Line& l : sheet.lines) {
        if (y + line > page.height()) {
            writer.newPage();
            ++pages;
            y = 0;
            row(sheet.columns);
        }
        row({QString::number(l.number), l.name, l.schoolNumber, QStringLiteral("☐"), QString()});
    }
    // end() finishes the PDF before the writer goes out of scope; the page count is printed beside
    // the shared printing's.
    painter.end();
    return pages;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Theme::loadFonts();
    QTemporaryDir dir;
    // init creates the schema in the temporary directory; the plain connection opens the same
    // file, so the rows populate writes are the ones ClassSheet reads.
    DbService db(dir.path());
    if (auto opened = db.init(); !opened) {
        std::fprintf(stderr, "offline.db: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    sqlite3* plain = nullptr;
    check(sqlite3_open(qPrintable(db.filePath()), &plain), plain, "open");
    populate(plain);

    const QByteArray classId = "class-125";
    QList<double> product;
    QList<double> baseline;
    double productFigure = 0;
    double baselineFigure = 0;
    // Model and plain statements alternate inside each run, so both meet the same cache state.
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto sheet = ClassSheet::read(db, QString::fromLatin1(classId));
        product.append(double(timer.nsecsElapsed()) / 1e6);
        if (!sheet) {
            std::fprintf(stderr, "class sheet: %s\n", qPrintable(sheet.error().message));
            return 1;
        }
        productFigure = sheet->classAverage + sheet->absences;
        timer.restart();
        baselineFigure = plainSheet(plain, classId);
        baseline.append(double(timer.nsecsElapsed()) / 1e6);
    }
    // Only the last run's figures are compared; if they disagree nothing is timed or printed, and
    // the program exits with 1.
    if (std::abs(productFigure - baselineFigure) > 1e-9) {
        std::fprintf(stderr, "figures differ: %f vs %f\n", productFigure, baselineFigure);
        return 1;
    }
    const double p = median(product);
    const double b = median(baseline);
    std::printf("/fiche-classe, 80 pupils (20 000 pupils, 500 000 attendances, 200 000 marks)\n");
    std::printf("  class sheet model   %8.2f ms (median of %d)\n", p, kRuns);
    std::printf("  plain statements    %8.2f ms\n", b);
    // The ratio is model over plain: 3 ms against 2 ms prints 1.50, right at the goal; a plain
    // time of 0 prints 0.
    std::printf("  ratio               %8.2f x (goal: at most 1.5)\n", b > 0 ? p / b : 0.0);

    auto classes = PedagogyStore::classes(db);
    auto pupils = LocalChoices::pupilsOfClass(db, QString::fromLatin1(classId));
    // findClass is tried only when the class list was read; either failure ends the program.
    const auto cls = classes ? PedagogyStore::findClass(*classes, QString::fromLatin1(classId)) : std::nullopt;
    if (!cls || !pupils) {
        std::fprintf(stderr, "class %s not readable\n", classId.constData());
        return 1;
    }
    // The same day is passed as first and last date.
    const SignInSheet sheet = SignInSheet::build(*cls, *pupils, SignInSheet::defaultTitle(), QDate(2026, 12, 16),
                                                 QDate(2026, 12, 16));
    QList<double> printed;
    QList<double> drawn;
    int printedPages = 0;
    int drawnPages = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The writer is built inside the timed span, as paintByHand builds its own, so both sides
        // pay for opening their file.
        QPdfWriter writer(dir.filePath(QStringLiteral("feuille.pdf")));
        const PrintDocument document = sheet.print();
        DocumentPrinter::preparePage(document, writer);
        // A fixed timestamp keeps every run's output the same.
        printedPages = DocumentPrinter::paint(document, writer, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        printed.append(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // A separate file name, so each run overwrites only its own PDF.
        drawnPages = paintByHand(sheet, dir.filePath(QStringLiteral("main.pdf")));
        drawn.append(double(timer.nsecsElapsed()) / 1e6);
    }
    const double pr = median(printed);
    const double dr = median(drawn);
    std::printf("\nSign-in sheet of 80 pupils printed to PDF\n");
    std::printf("  document printing   %8.2f ms, %d pages (median of 5)\n", pr, printedPages);
    std::printf("  QPainter by hand    %8.2f ms, %d pages\n", dr, drawnPages);
    // Printing over hand-drawing: 6 ms against 2 ms prints 3.00, the limit of the goal.
    std::printf("  ratio               %8.2f x (goal: at most 3)\n", dr > 0 ? pr / dr : 0.0);
    sqlite3_close(plain);
    return 0;
}
