// The stand-in's dashboard and cash-desk answers at scale (20 000 pupils at --scale 25), each beside
// the plain SQLite statements its figures rest on, run on the same state file in the same run.
// Prints medians and ratios; goals: each answer under 2× its statements and under a second.
#include "support/ServiceProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "support/BenchSupport.h"

namespace {
using bench::median;
constexpr int kRuns = 9;
// The same day text goes to the service as --today and into the bound statements, so both sides
// read the same day.
const char* kToday = "2026-12-15";


// Runs every statement to its last row, binding the day as $1 and a day a week or a month back as $2.
bool runAll(sqlite3* db, const QList<const char*>& statements)
{
    // Each statement is prepared afresh on every call, so parsing counts toward the plain time;
    // the first statement that fails to prepare prints its error and SQL and makes the whole call
    // return false.
    for (const char* text : statements) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(db), text);
            return false;
        }
        // The parameter count decides how many of the two values are bound; a statement with no
        // parameters gets none.
        const int count = sqlite3_bind_parameter_count(stmt);
        if (count >= 1)
            sqlite3_bind_text(stmt, 1, kToday, -1, SQLITE_STATIC);
        if (count >= 2)
            sqlite3_bind_text(stmt, 2, "2026-12-08", -1, SQLITE_STATIC);
        // Rows are stepped to the end and dropped, so the plain time covers reading every row but
        // building no result.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
    }
    return true;
}

// name labels the output row, path is appended to /api/v1, login picks the account whose token is
// sent, and statements are the plain queries timed against that answer.
struct Case
{
    const char* name;
    const char* path;
    const char* login;
    QList<const char*> statements;
};

// The upper bound is the day with 'z' appended: a stamp made of the day followed by a space or 'T'
// and a time sorts between the bare day and that bound, so the range keeps one whole day.
const char* kPayments = "SELECT SUM(amount), COUNT(*) FROM payments WHERE paid_at >= $1 AND paid_at < $1 || 'z'";
const char* kDebts = "SELECT SUM(-balance), COUNT(*) FROM balances WHERE balance < 0";
const char* kAbsentDebtors =
    "SELECT s.id, s.first_name, s.last_name, c.name, -b.balance FROM (SELECT DISTINCT student_id FROM attendances "
    "WHERE date = $1 AND statut = 'absent') a JOIN balances b ON b.student_id = a.student_id JOIN students s ON "
    "s.id = a.student_id LEFT JOIN classes c ON c.id = s.class_id WHERE b.balance < 0 ORDER BY b.balance";
const char* kWave = "SELECT COUNT(*), SUM(p.amount) FROM payments p JOIN desk_payments d ON d.payment_id = p.id "
                    "LEFT JOIN wave_slips w ON w.id = d.wave_slip_id WHERE p.method = 'WAVE' AND "
                    "(w.id IS NULL OR w.statut <> 'valide')";
const char* kOverdue = "SELECT student_id, SUM(amount - paid_amount) AS r FROM deadlines WHERE due_date < $1 AND "
                       "paid_amount < amount GROUP BY student_id ORDER BY r DESC LIMIT 10";
const char* kTreasury = "SELECT method, SUM(amount) FROM payments GROUP BY method";
const char* kMarks = "SELECT SUM(CASE WHEN statut = 'absent' THEN 1 END) FROM attendances WHERE date >= $2 AND "
                     "date <= $1 AND statut IN ('absent', 'retard')";
const char* kAverages = "SELECT s.class_id, AVG(a.m) FROM (SELECT student_id, AVG(moyenne) AS m FROM term_marks "
                        "GROUP BY student_id) a JOIN students s ON s.id = a.student_id GROUP BY s.class_id";
const char* kSubjects = "SELECT matiere_id, AVG(moyenne) FROM term_marks GROUP BY matiere_id";
const char* kDeadlines = "SELECT SUM(amount), SUM(paid_amount) FROM deadlines";
const char* kTopDebtors = "SELECT student_id FROM balances WHERE balance < 0 ORDER BY balance LIMIT 10";
const char* kRemainders = "SELECT COUNT(*) FROM deadlines WHERE libelle = 'Frais d''inscription' AND paid_amount > 0 "
                         "AND paid_amount < amount";
const char* kSms = "SELECT kind, SUM(quantity) FROM sms_ledger GROUP BY kind";
// The first seven characters are the year-month prefix, so expenses are matched to the month of
// the bound day.
const char* kExpenses = "SELECT statut, COUNT(*), SUM(montant) FROM depenses WHERE substr(date_depense, 1, 7) = "
                        "substr($1, 1, 7) GROUP BY statut";
const char* kBudget = "SELECT b.categorie, b.prevu, (SELECT SUM(montant) FROM depenses e WHERE e.categorie = "
                      "b.categorie AND substr(e.date_depense, 1, 7) = b.mois) FROM budget_lines b WHERE b.mois = "
                      "substr($1, 1, 7)";
const char* kPayroll = "SELECT statut, SUM(salaire_net), SUM(prime) FROM payslips WHERE mois = substr($1, 1, 7) "
                       "GROUP BY statut";
const char* kClasses = "SELECT c.id, (SELECT COUNT(*) FROM students s WHERE s.class_id = c.id) FROM classes c";
const char* kFees = "SELECT SUM(paid_amount >= amount), SUM(paid_amount = 0) FROM deadlines WHERE libelle = "
                    "'Frais d''inscription'";
const char* kLateMarks = "SELECT COUNT(*) FROM (SELECT DISTINCT class_id, matiere_id FROM seances) t WHERE NOT EXISTS "
                         "(SELECT 1 FROM term_marks m JOIN students s ON s.id = m.student_id WHERE s.class_id = "
                         "t.class_id AND m.matiere_id = t.matiere_id)";
const char* kRegistrations =
    "SELECT d.rowid, s.id, c.name FROM deadlines d JOIN students s ON s.id = d.student_id LEFT JOIN classes c ON "
    "c.id = s.class_id WHERE d.libelle = 'Frais d''inscription' AND d.paid_amount < d.amount "
    "ORDER BY c.name, s.last_name LIMIT 200";
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int scale = 25;
    // Only a --scale followed by a value is read; a trailing --scale is ignored, and a value that
    // isn't a number gives 0 through toInt.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--scale")
            scale = QByteArray(argv[i + 1]).toInt();

    std::printf("== Dashboards and cash desk (korvane-service --scale %d)\n", scale);
    ServiceProcess service;
    QElapsedTimer seeding;
    seeding.start();
    if (!service.start({"--scale", QString::number(scale), "--today", QString::fromLatin1(kToday)}, 900000)) {
        std::fprintf(stderr, "korvane-service did not start\n");
        return 1;
    }
    std::printf("stand-in ready in %.1f s\n", double(seeding.elapsed()) / 1000);

    sqlite3* db = nullptr;
    // The service's state file is opened read-only, so the plain statements cannot change the data
    // the answers are computed from.
    if (sqlite3_open_v2(service.dataFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "state file: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);

    const QList<Case> cases = {
        {"cash home", "/comptable/dashboard", "caissier@demo.korvane.ci", {kPayments, kDebts, kAbsentDebtors, kWave, kRemainders, kSms}},
        {"registrations", "/comptable/inscriptions-a-encaisser", "caissier@demo.korvane.ci", {kRegistrations}},
        {"absent debtors", "/comptable/absents-debiteurs", "caissier@demo.korvane.ci", {kAbsentDebtors}},
        {"Wave slips", "/comptable/finances/depots-wave", "caissier@demo.korvane.ci", {kWave}},
        {"steering", "/director/dashboard/pilotage", "fondateur@demo.korvane.ci",
         {kPayments, kTreasury, kOverdue, kMarks, kExpenses, kBudget, kPayroll, kWave, kSms}},
        {"strategy", "/director/dashboard/strategique", "fondateur@demo.korvane.ci",
         {kPayments, kTreasury, kDeadlines, kTopDebtors, kAverages, kClasses, kExpenses, kBudget, kPayroll, kOverdue}},
        {"follow-up", "/director/dashboard/pedagogie-suivi", "directeur@demo.korvane.ci",
         {kAverages, kClasses, kSubjects, kOverdue, kFees, kLateMarks}},
        {"office instructions", "/me/today?limit=5", "directeur@demo.korvane.ci",
         {"SELECT item_key FROM office_instructions WHERE done = 0 LIMIT 5"}},
    };

    std::printf("%-20s %12s %12s %8s  %s\n", "answer", "answer ms", "queries ms", "ratio", "goals (< 2×, < 1 s)");
    bool met = true;
    for (const Case& c : cases) {
        // One login per case; the token is reused for the warm-up and all timed requests of that
        // case.
        const QString token = service.login(QString::fromLatin1(c.login));
        const QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + token.toUtf8()}};
        QList<double> answers;
        QList<double> plain;
        // This untimed request absorbs first-read costs before the timed runs.
        service.send("GET", "/api/v1" + QString::fromLatin1(c.path), {}, headers); // warm the page cache
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            // The timer covers the whole HTTP round trip, from sending the request to the parsed
            // reply.
            const ServiceReply reply = service.send("GET", "/api/v1" + QString::fromLatin1(c.path), {}, headers);
            answers.append(double(timer.nsecsElapsed()) / 1e6);
            // Any status other than 200 ends the run with exit code 1 and prints the body.
            if (reply.status != 200) {
                std::fprintf(stderr, "%s: HTTP %d %s\n", c.path, reply.status, reply.body.constData());
                return 1;
            }
            timer.restart();
            // The plain statements run right after each answer, in the same run, so both sides see
            // the same cache state.
            if (!runAll(db, c.statements))
                return 1;
            plain.append(double(timer.nsecsElapsed()) / 1e6);
        }
        const double answer = median(answers);
        const double queries = median(plain);
        // The ratio is 0 when the plain time is 0, which passes the 2× goal and leaves the
        // one-second goal to decide.
        const double ratio = queries > 0 ? answer / queries : 0;
        // A case meets its goals only if its median answer is under twice its statements and under
        // 1000 ms.
        const bool ok = ratio < 2.0 && answer < 1000.0;
        met = met && ok;
        std::printf("%-20s %12.1f %12.1f %7.2f×  %s\n", c.name, answer, queries, ratio, ok ? "met" : "NOT met");
    }
    sqlite3_close(db);
    std::printf("%s\n", met ? "all goals met" : "some goals not met");
    // Unmet goals are printed but the exit code stays 0.
    return 0;
}
