/*
 * Computes the figures behind the cashier's desk dashboard, the steering, strategic and teaching
 * dashboards, and the lists those screens open, each built as JSON from database queries run on
 * every call. The private helpers each run one query or a small set of them and return a plain
 * struct: a span's takings, Wave payments waiting, treasury, overdue deadlines, expenses, budget,
 * payroll and term marks. The public functions combine these structs, add queries of their own and
 * shape the JSON keys. These functions keep no state between calls, so a helper used twice reruns
 * its queries; budget() calling expenses() is one case. Dates travel as ISO text and are compared
 * as strings, so stored dates must begin with the ISO day for the ranges to hold.
 */
#include "DeskFigures.h"

#include "Json.h"
#include "ServiceStore.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <cmath>

namespace deskfigures {

namespace {

// Every query below compares these strings lexically against stored date and timestamp columns,
// which orders correctly because the ISO form runs from year down to day.
QString iso(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// A null or non-numeric value reads as 0, as QVariant::toLongLong gives.
long long whole(const QVariant& value)
{
    return value.toLongLong();
}

// Rounds half away from zero at the given number of decimals. With 2, 12.3456 scales to 1234.56,
// rounds to 1235 and returns 12.35; with 1, 47.26 gives 47.3; with 0 it is a plain round.
double rounded(double value, int decimals = 2)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// For queries returning a single value, such as a COUNT or a COALESCEd SUM, read as an integer.
long long scalarInt(SqliteConnection& db, const QString& text, const QVariantList& values = {})
{
    return sql::scalar(db, text, values).toLongLong();
}

// A payment counts unless it was cancelled at the desk.
const QString kLivePayments = QStringLiteral(
    "payments p LEFT JOIN desk_payments d ON d.payment_id = p.id WHERE COALESCE(d.annule, 0) = 0");

// Takings over a span. Total and count cover every live payment whatever its method, while cash
// and wave pick out two methods, so total can exceed cash plus wave.
struct Day
{
    long long total = 0;
    long long count = 0;
    long long cash = 0;
    long long wave = 0;
};

// Sums the live payments with from <= paid_at < to. Payments with no desk row count too, because
// the left join leaves annule null and COALESCE reads it as 0.
Day paymentsBetween(SqliteConnection& db, const QString& from, const QString& to)
{
    // An aggregate with no GROUP BY yields one row even when nothing matches, and each SUM is
    // COALESCEd, so an empty span gives four zeros.
    const DbRow row = *sql::selectOne(
        db, QStringLiteral("SELECT COALESCE(SUM(p.amount), 0) AS total, COUNT(*) AS n, "
                           "COALESCE(SUM(CASE WHEN p.method = 'ESPECES' THEN p.amount END), 0) AS cash, "
                           "COALESCE(SUM(CASE WHEN p.method = 'WAVE' THEN p.amount END), 0) AS wave FROM ") +
                kLivePayments + QStringLiteral(" AND p.paid_at >= $1 AND p.paid_at < $2"),
        {from, to});
    return Day{whole(row.value(QStringLiteral("total"))), whole(row.value(QStringLiteral("n"))),
               whole(row.value(QStringLiteral("cash"))), whole(row.value(QStringLiteral("wave")))};
}

Day paymentsOf(SqliteConnection& db, const QDate& today)
{
    // A day is the span from today up to tomorrow. A stored timestamp carrying a time after its
    // date still sorts between the two ISO day strings, so it falls on its own day.
    return paymentsBetween(db, iso(today), iso(today.addDays(1)));
}

QString monthOf(const QDate& today)
{
    // The month key that the depenses, budget_lines and payslips queries compare with, matching
    // the first seven characters of an ISO date.
    return today.toString(QStringLiteral("yyyy-MM"));
}

Day paymentsOfMonth(SqliteConnection& db, const QDate& today)
{
    // The span runs from the first of the month to the first of the next; addMonths carries
    // December over into January of the following year.
    const QDate start(today.year(), today.month(), 1);
    return paymentsBetween(db, iso(start), iso(start.addMonths(1)));
}

struct WaveWaiting
{
    long long count = 0;
    long long amount = 0;
    QString oldest;
};

// Wave payments not yet in a validated deposit slip.
WaveWaiting waveWaiting(SqliteConnection& db)
{
    // The inner join on desk_payments limits this to payments recorded at the desk. A payment with
    // no slip counts as waiting, and so does one linked to a slip whose statut is not 'valide'.
    const DbRow row = *sql::selectOne(
        db, QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(p.amount), 0) AS total, MIN(p.paid_at) AS oldest "
                           "FROM payments p JOIN desk_payments d ON d.payment_id = p.id "
                           "LEFT JOIN wave_slips w ON w.id = d.wave_slip_id "
                           "WHERE p.method = 'WAVE' AND d.annule = 0 AND (w.id IS NULL OR w.statut <> 'valide')"));
    // oldest is an empty string when nothing waits, since MIN over no rows is null.
    return WaveWaiting{whole(row.value(QStringLiteral("n"))), whole(row.value(QStringLiteral("total"))),
                       row.value(QStringLiteral("oldest")).toString()};
}

// Builds one pupil entry for the lists. The id goes out as text, the class may be null when the
// pupil has none, and amountKey names the figure read from column.
QJsonObject pupilJson(const DbRow& row, const char* amountKey, const QString& column)
{
    return QJsonObject{{QStringLiteral("eleve_id"), row.value(QStringLiteral("id")).toString()},
                       {QStringLiteral("prenom"), row.value(QStringLiteral("first_name")).toString()},
                       {QStringLiteral("nom"), row.value(QStringLiteral("last_name")).toString()},
                       {QStringLiteral("classe"), json::fromVariant(row.value(QStringLiteral("classe")))},
                       {QLatin1String(amountKey), json::fromVariant(row.value(column))}};
}

// Lists absent pupils who owe money, largest debt first. A debt is a negative balance, so
// ascending order puts the most negative first and reste turns it positive. DISTINCT keeps one row
// per pupil even with several absent marks on the day.
QList<DbRow> absentDebtorRows(SqliteConnection& db, const QDate& today)
{
    // From today's absences (few, on the date index) to the balances, never the other way round.
    return sql::select(
        db, QStringLiteral("SELECT s.id, s.first_name, s.last_name, c.name AS classe, -b.balance AS reste "
                           "FROM (SELECT DISTINCT student_id FROM attendances WHERE date = $1 AND statut = 'absent') a "
                           "JOIN balances b ON b.student_id = a.student_id JOIN students s ON s.id = a.student_id "
                           "LEFT JOIN classes c ON c.id = s.class_id WHERE b.balance < 0 "
                           "ORDER BY b.balance, s.last_name, s.first_name"),
        {iso(today)});
}

// Counts messages of one kind sent on one day; gives 0 when there are none.
long long smsSent(SqliteConnection& db, const QString& kind, const QDate& day)
{
    return scalarInt(db, QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM sms_ledger WHERE kind = $1 AND day = $2"),
                     {kind, iso(day)});
}

// Gives the remaining SMS credit. Rows of kind 'credit' add their quantity and every other kind
// subtracts, so sends of any kind draw on it, and the result can go below zero.
long long smsBalance(SqliteConnection& db)
{
    return scalarInt(db, QStringLiteral("SELECT COALESCE(SUM(CASE WHEN kind = 'credit' THEN quantity ELSE -quantity "
                                        "END), 0) FROM sms_ledger"));
}

// Money held, split by channel; payment methods outside the three lists below land in none of the
// three.
struct Treasury
{
    long long cash = 0;
    long long bank = 0;
    long long mobile = 0;
};

// Takes every live payment ever recorded, not just this month's, so these are running balances
// rather than monthly figures.
Treasury treasury(SqliteConnection& db)
{
    const DbRow row = *sql::selectOne(
        db, QStringLiteral("SELECT COALESCE(SUM(CASE WHEN p.method = 'ESPECES' THEN p.amount END), 0) AS cash, "
                           "COALESCE(SUM(CASE WHEN p.method IN ('CHEQUE', 'VIREMENT') THEN p.amount END), 0) AS bank, "
                           "COALESCE(SUM(CASE WHEN p.method IN ('MOBILE_MONEY', 'WAVE', 'ORANGE_MONEY') "
                           "THEN p.amount END), 0) AS mobile FROM ") +
                kLivePayments);
    // Expenses are paid from the cash box.
    const long long paidOut =
        scalarInt(db, QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM depenses WHERE statut = 'payee'"));
    // Cash is reduced by every paid expense, of any date, and goes negative when more was paid out
    // than taken in cash.
    return Treasury{whole(row.value(QStringLiteral("cash"))) - paidOut, whole(row.value(QStringLiteral("bank"))),
                    whole(row.value(QStringLiteral("mobile")))};
}

// Describes overdue deadlines: how many there are, how many distinct pupils hold them, and what
// remains unpaid on them.
struct Overdue
{
    long long deadlines = 0;
    long long pupils = 0;
    long long amount = 0;
};

// Only deadlines strictly before today with something left are read, so one due today is not yet
// overdue. The amount adds what remains on each: 50000 due with 20000 paid adds 30000.
Overdue overdue(SqliteConnection& db, const QDate& today)
{
    const DbRow row = *sql::selectOne(
        db, QStringLiteral("SELECT COUNT(*) AS n, COUNT(DISTINCT student_id) AS pupils, "
                           "COALESCE(SUM(amount - paid_amount), 0) AS total FROM deadlines "
                           "WHERE due_date < $1 AND paid_amount < amount"),
        {iso(today)});
    return Overdue{whole(row.value(QStringLiteral("n"))), whole(row.value(QStringLiteral("pupils"))),
                   whole(row.value(QStringLiteral("total")))};
}

// pending counts every submitted expense whatever its date, through the inner subquery, while the
// other three are limited to the month by the outer WHERE.
struct Expenses
{
    long long pending = 0;
    long long approved = 0;
    long long rejected = 0;
    long long spent = 0; // approved or paid this month
};

Expenses expenses(SqliteConnection& db, const QDate& today)
{
    const QString month = monthOf(today);
    const DbRow row = *sql::selectOne(
        db, QStringLiteral("SELECT "
                           "(SELECT COUNT(*) FROM depenses WHERE statut = 'soumise') AS pending, "
                           "COALESCE(SUM(CASE WHEN statut IN ('approuvee', 'payee') THEN 1 END), 0) AS approved, "
                           "COALESCE(SUM(CASE WHEN statut = 'rejetee' THEN 1 END), 0) AS rejected, "
                           "COALESCE(SUM(CASE WHEN statut IN ('approuvee', 'payee') THEN montant END), 0) AS spent "
                           "FROM depenses WHERE substr(date_depense, 1, 7) = $1"),
        {month});
    return Expenses{whole(row.value(QStringLiteral("pending"))), whole(row.value(QStringLiteral("approved"))),
                    whole(row.value(QStringLiteral("rejected"))), whole(row.value(QStringLiteral("spent")))};
}

// A budget line whose approved and paid expenses exceed its planned amount.
struct BudgetLine
{
    QString category;
    long long planned = 0;
    long long actual = 0;
};

// present tells whether the month has any line, label holds the libelle of the last line read,
// planned sums all lines, and actual is the month's whole spend.
struct Budget
{
    QString label;
    long long planned = 0;
    long long actual = 0;
    QList<BudgetLine> over;
    bool present = false;
};

// Reads the month's lines in id order. Each line's reel sums the approved and paid expenses of its
// category in its own month; a line planned at 100000 with 120000 spent goes into over.
Budget budget(SqliteConnection& db, const QDate& today)
{
    Budget result;
    const QList<DbRow> lines = sql::select(
        db, QStringLiteral("SELECT b.libelle, b.categorie, b.prevu, "
                           "(SELECT COALESCE(SUM(montant), 0) FROM depenses e WHERE e.categorie = b.categorie "
                           "AND e.statut IN ('approuvee', 'payee') AND substr(e.date_depense, 1, 7) = b.mois) AS reel "
                           "FROM budget_lines b WHERE b.mois = $1 ORDER BY b.id"),
        {monthOf(today)});
    for (const DbRow& line : lines) {
        result.present = true;
        // Overwritten on each pass, so the label of the line with the highest id remains.
        result.label = line.value(QStringLiteral("libelle")).toString();
        const long long planned = whole(line.value(QStringLiteral("prevu")));
        const long long actual = whole(line.value(QStringLiteral("reel")));
        result.planned += planned;
        if (actual > planned)
            result.over.append(BudgetLine{line.value(QStringLiteral("categorie")).toString(), planned, actual});
    }
    // The month's actual spending, uncategorised expenses included.
    result.actual = expenses(db, today).spent;
    return result;
}

// This month's payslips. pending and paid count slips by status, while the four sums add every
// slip of the month whatever its status.
struct Payroll
{
    long long pending = 0;
    long long paid = 0;
    long long net = 0;
    long long bonuses = 0;
    long long advances = 0;
    long long deductions = 0;
};

Payroll payroll(SqliteConnection& db, const QDate& today)
{
    const DbRow row = *sql::selectOne(
        db, QStringLiteral("SELECT COALESCE(SUM(CASE WHEN statut = 'en_attente' THEN 1 END), 0) AS pending, "
                           "COALESCE(SUM(CASE WHEN statut = 'payee' THEN 1 END), 0) AS paid, "
                           "COALESCE(SUM(salaire_net), 0) AS net, COALESCE(SUM(prime), 0) AS bonuses, "
                           "COALESCE(SUM(avance), 0) AS advances, COALESCE(SUM(retenue), 0) AS deductions "
                           "FROM payslips WHERE mois = $1"),
        {monthOf(today)});
    return Payroll{whole(row.value(QStringLiteral("pending"))),  whole(row.value(QStringLiteral("paid"))),
                   whole(row.value(QStringLiteral("net"))),      whole(row.value(QStringLiteral("bonuses"))),
                   whole(row.value(QStringLiteral("advances"))), whole(row.value(QStringLiteral("deductions")))};
}

// Counts office instructions not marked done, for every target role.
long long openInstructions(SqliteConnection& db)
{
    return scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM office_instructions WHERE done = 0"));
}

// Counts incident reports whose statut is still 'ouvert'.
long long openIncidents(SqliteConnection& db)
{
    return scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM incident_reports WHERE statut = 'ouvert'"));
}

// headcount counts every pupil placed in the class, while sum and marked cover only pupils who
// have marks, so marked can be below headcount.
struct ClassMarks
{
    QString name;
    QString level;
    long long headcount = 0;
    double sum = 0;
    long long marked = 0;

    // Gives the mean of the marked pupils' averages to two decimals, or null when no pupil of the
    // class has marks, so an unmarked class is not shown as 0.
    QJsonValue average() const
    {
        return marked > 0 ? QJsonValue(rounded(sum / double(marked))) : QJsonValue(QJsonValue::Null);
    }
};

// A pupil averaging below 8. className stays empty when the pupil's class was not among the
// classes read.
struct Pupil
{
    QString id;
    QString firstName;
    QString lastName;
    QString className;
    double average = 0;
};

// The term's averages, read once: each pupil's over the subjects marked, then by class and for the
// school.
struct Marks
{
    // Filled in the order of the classes query, by niveau_id and then name, before any mark is
    // read.
    QList<ClassMarks> classes; // by level, then name
    double sum = 0;
    long long marked = 0;
    // Pupils under 10; every pupil under 8 is counted here as well as in below8.
    long long below10 = 0;
    long long below8 = 0;
    QList<Pupil> struggling; // below 8, weakest first

    // The school mean, each marked pupil weighing one whatever the size of their class; null when
    // nobody has marks.
    QJsonValue average() const
    {
        return marked > 0 ? QJsonValue(rounded(sum / double(marked))) : QJsonValue(QJsonValue::Null);
    }
};

// Works in two passes. The classes come first so that each pupil's class can be found by id; then
// one average is read per pupil.
Marks marks(SqliteConnection& db)
{
    Marks result;
    // Maps a class id, read as text, to its position in classes so the second pass can add to it
    // directly.
    QHash<QString, qsizetype> classIndex;
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT c.id, c.name, n.libelle AS niveau, "
                                "(SELECT COUNT(*) FROM students s WHERE s.class_id = c.id) AS effectif "
                                "FROM classes c LEFT JOIN niveaux n ON n.id = c.niveau_id ORDER BY c.niveau_id, c.name"))) {
        classIndex.insert(row.value(QStringLiteral("id")).toString(), result.classes.size());
        result.classes.append(ClassMarks{row.value(QStringLiteral("name")).toString(),
                                         row.value(QStringLiteral("niveau")).toString(),
                                         whole(row.value(QStringLiteral("effectif")))});
    }
    // Each pupil's average is the plain AVG of their term_marks rows, every row weighing the same.
    // Pupils without any mark are not returned and so are counted nowhere.
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT s.id, s.first_name, s.last_name, s.class_id, a.m FROM "
                                "(SELECT student_id, AVG(moyenne) AS m FROM term_marks GROUP BY student_id) a "
                                "JOIN students s ON s.id = a.student_id"))) {
        const double average = row.value(QStringLiteral("m")).toDouble();
        result.sum += average;
        ++result.marked;
        // A bool adds as 0 or 1.
        result.below10 += average < 10.0;
        result.below8 += average < 8.0;
        // The index is -1 when the pupil has no class, or one not read above. Such a pupil still
        // counts for the school but for no class.
        const qsizetype index = classIndex.value(row.value(QStringLiteral("class_id")).toString(), -1);
        if (index >= 0) {
            result.classes[index].sum += average;
            ++result.classes[index].marked;
        }
        if (average < 8.0)
            result.struggling.append(Pupil{row.value(QStringLiteral("id")).toString(),
                                           row.value(QStringLiteral("first_name")).toString(),
                                           row.value(QStringLiteral("last_name")).toString(),
                                           index >= 0 ? result.classes[index].name : QString(), average});
    }
    // Orders weakest first, with ties by last name. Averages 7.5 (Sow), 6.0 and 7.5 (Ba) sort to
    // 6.0, 7.5 Ba, 7.5 Sow.
    std::sort(result.struggling.begin(), result.struggling.end(), [](const Pupil& a, const Pupil& b) {
        return a.average != b.average ? a.average < b.average : a.lastName < b.lastName;
    });
    // Only the 20 weakest are listed, while below8 still counts them all.
    if (result.struggling.size() > 20)
        result.struggling.resize(20);
    return result;
}

} // namespace

// The cashier's dashboard: today's takings, outstanding debts, absent debtors, Wave payments
// waiting and registration remainders, plus one alert for each of the last three that is above
// zero.
QJsonObject cashDashboard(SqliteConnection& db, const QDate& today)
{
    const Day day = paymentsOf(db, today);
    // Sums every negative balance as a positive debt, and counts the pupils holding one.
    const DbRow debts = *sql::selectOne(
        db, QStringLiteral("SELECT COALESCE(SUM(-balance), 0) AS reste, COUNT(*) AS n FROM balances WHERE balance < 0"));
    // Reads the full list only to count it; absentDebtors() returns the same rows in detail.
    const long long absentDebtors = absentDebtorRows(db, today).size();
    const WaveWaiting wave = waveWaiting(db);
    // Counts registration deadlines started but not finished, with something paid but less than
    // the amount; untouched ones are left out.
    const long long remainders =
        scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM deadlines WHERE libelle = 'Frais d''inscription' "
                                     "AND paid_amount > 0 AND paid_amount < amount"));
    QJsonArray alerts;
    if (wave.count > 0) {
        // A wait is late when the oldest payment's date falls before the day two days back. If
        // today is the 10th the cutoff is the 8th: a payment of the 8th is still normal, one of
        // the 7th is urgent. left(10) keeps only the day part of a timestamp.
        const bool late = wave.oldest.left(10) < iso(today.addDays(-2));
        alerts.append(QJsonObject{
            {QStringLiteral("niveau"), late ? QStringLiteral("urgent") : QStringLiteral("normal")},
            {QStringLiteral("message"),
             late ? QStringLiteral("Dépôt Wave en retard : %1 paiement(s) attendent depuis plus de 48 h.").arg(wave.count)
                  : QStringLiteral("%1 paiement(s) Wave à déposer.").arg(wave.count)}});
    }
    if (absentDebtors > 0)
        alerts.append(QJsonObject{{QStringLiteral("niveau"), QStringLiteral("normal")},
                                  {QStringLiteral("message"),
                                   QStringLiteral("%1 élève(s) absent(s) aujourd'hui avec un reste à payer.")
                                       .arg(absentDebtors)}});
    if (remainders > 0)
        alerts.append(QJsonObject{{QStringLiteral("niveau"), QStringLiteral("normal")},
                                  {QStringLiteral("message"),
                                   QStringLiteral("%1 reliquat(s) d'inscription à compléter.").arg(remainders)}});
    // relances_jour counts today's messages of kind 'relance', and wave_en_attente with
    // montant_depot_wave_attente come from the same waveWaiting() read as the alert.
    return QJsonObject{
        {QStringLiteral("kpis"),
         QJsonObject{{QStringLiteral("encaissements_jour"), day.total},
                     {QStringLiteral("nb_paiements_jour"), day.count},
                     {QStringLiteral("especes_jour"), day.cash},
                     {QStringLiteral("wave_jour"), day.wave},
                     {QStringLiteral("reste_a_recouvrer"), whole(debts.value(QStringLiteral("reste")))},
                     {QStringLiteral("eleves_non_soldes"), whole(debts.value(QStringLiteral("n")))},
                     {QStringLiteral("absents_debiteurs"), absentDebtors},
                     {QStringLiteral("signalements_ouverts"), openIncidents(db)},
                     {QStringLiteral("wave_en_attente"), wave.count},
                     {QStringLiteral("relances_jour"), smsSent(db, QStringLiteral("relance"), today)},
                     {QStringLiteral("reliquats_a_completer"), remainders},
                     {QStringLiteral("montant_depot_wave_attente"), wave.amount}}},
        {QStringLiteral("alertes"), alerts}};
}

// Lists up to 200 registration deadlines not fully paid, by class name and then pupil name. Pupils
// with no class have a null class name, which SQLite sorts first.
QJsonArray registrationsToCollect(SqliteConnection& db)
{
    // The id returned is the deadline's rowid, not the pupil's id.
    const QList<DbRow> rows = sql::select(
        db, QStringLiteral("SELECT d.rowid AS id, d.amount, d.paid_amount, s.id AS eleve_id, s.first_name, s.last_name, "
                           "c.name AS classe FROM deadlines d JOIN students s ON s.id = d.student_id "
                           "LEFT JOIN classes c ON c.id = s.class_id "
                           "WHERE d.libelle = 'Frais d''inscription' AND d.paid_amount < d.amount "
                           "ORDER BY c.name, s.last_name, s.first_name LIMIT 200"));
    QJsonArray list;
    for (const DbRow& row : rows) {
        // A deadline reads partiel once anything is paid and preinscrit while nothing is. reste is
        // amount less paid, so 25000 less 10000 gives 15000.
        const bool started = whole(row.value(QStringLiteral("paid_amount"))) > 0;
        list.append(QJsonObject{
            {QStringLiteral("id"), whole(row.value(QStringLiteral("id")))},
            {QStringLiteral("eleve"), QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("eleve_id")).toLongLong()},
                                                  {QStringLiteral("prenom"), row.value(QStringLiteral("first_name")).toString()},
                                                  {QStringLiteral("nom"), row.value(QStringLiteral("last_name")).toString()}}},
            {QStringLiteral("classe"), QJsonObject{{QStringLiteral("nom"), json::fromVariant(row.value(QStringLiteral("classe")))}}},
            {QStringLiteral("statut_inscription"), started ? QStringLiteral("partiel") : QStringLiteral("preinscrit")},
            {QStringLiteral("reste_inscription"),
             whole(row.value(QStringLiteral("amount"))) - whole(row.value(QStringLiteral("paid_amount")))}});
    }
    return list;
}

// Lists the same rows that the cashier's dashboard counts, each with its debt, and total_reste
// sums those debts.
QJsonObject absentDebtors(SqliteConnection& db, const QDate& today)
{
    QJsonArray rows;
    long long total = 0;
    for (const DbRow& row : absentDebtorRows(db, today)) {
        total += whole(row.value(QStringLiteral("reste")));
        rows.append(pupilJson(row, "reste", QStringLiteral("reste")));
    }
    return QJsonObject{{QStringLiteral("total_reste"), total}, {QStringLiteral("rows"), rows}};
}

// The last 20 Wave slips, newest deposit date first and higher id first within a day. Each carries
// the count and sum of its desk payments that are not cancelled.
QJsonObject waveDeposits(SqliteConnection& db)
{
    const QList<DbRow> slips = sql::select(
        db, QStringLiteral("SELECT w.id, w.reference, w.date_depot, w.statut, u.prenom, u.nom, "
                           "(SELECT COUNT(*) FROM desk_payments d WHERE d.wave_slip_id = w.id AND d.annule = 0) AS n, "
                           "(SELECT COALESCE(SUM(p.amount), 0) FROM desk_payments d JOIN payments p ON p.id = d.payment_id "
                           "WHERE d.wave_slip_id = w.id AND d.annule = 0) AS total "
                           "FROM wave_slips w LEFT JOIN users u ON u.id = w.valide_par "
                           "ORDER BY w.date_depot DESC, w.id DESC LIMIT 20"));
    QJsonArray recent;
    for (const DbRow& slip : slips) {
        // A validator is shown only when the join to users found a row with a first name;
        // otherwise valide_par goes out null.
        const bool validated = !slip.value(QStringLiteral("prenom")).isNull();
        recent.append(QJsonObject{
            {QStringLiteral("id"), whole(slip.value(QStringLiteral("id")))},
            {QStringLiteral("reference"), slip.value(QStringLiteral("reference")).toString()},
            {QStringLiteral("date_depot"), slip.value(QStringLiteral("date_depot")).toString()},
            {QStringLiteral("statut"), slip.value(QStringLiteral("statut")).toString()},
            {QStringLiteral("nombre_paiements"), whole(slip.value(QStringLiteral("n")))},
            {QStringLiteral("montant_total"), whole(slip.value(QStringLiteral("total")))},
            {QStringLiteral("valide_par"),
             validated ? QJsonValue(QJsonObject{{QStringLiteral("prenom"), slip.value(QStringLiteral("prenom")).toString()},
                                                {QStringLiteral("nom"), slip.value(QStringLiteral("nom")).toString()}})
                       : QJsonValue(QJsonValue::Null)}});
    }
    // montant_total is the Wave amount still waiting for a validated slip, not the sum of the
    // slips listed above.
    return QJsonObject{{QStringLiteral("montant_total"), waveWaiting(db).amount},
                       {QStringLiteral("depots_recents"), recent}};
}

// The steering dashboard. The helper figures are read once at the top, then the alerts, the
// pending actions and the sections are built from them, plus a few queries of its own.
QJsonObject pilotage(SqliteConnection& db, const QDate& today)
{
    const Day day = paymentsOf(db, today);
    const Day month = paymentsOfMonth(db, today);
    const Treasury cash = treasury(db);
    const Overdue late = overdue(db, today);
    const Expenses spent = expenses(db, today);
    const Budget plan = budget(db, today);
    const Payroll pay = payroll(db, today);
    const WaveWaiting wave = waveWaiting(db);
    const long long sms = smsBalance(db);

    QJsonArray alerts;
    // Alerts come in a fixed order: overdue fees, overspent budget lines, low SMS credit, then
    // expenses to approve. Each appears only when its figure calls for it.
    if (late.amount > 0)
        alerts.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("impayes")},
                                  {QStringLiteral("niveau"), QStringLiteral("danger")},
                                  {QStringLiteral("message"),
                                   QStringLiteral("%1 échéance(s) en retard chez %2 élève(s).")
                                       .arg(late.deadlines)
                                       .arg(late.pupils)}});
    if (!plan.over.isEmpty())
        alerts.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("budget")},
                                  {QStringLiteral("niveau"), QStringLiteral("warning")},
                                  {QStringLiteral("message"),
                                   QStringLiteral("%1 ligne(s) budgétaire(s) en dépassement ce mois.").arg(plan.over.size())}});
    // The threshold is 50 messages, so a balance at or below zero raises the alert too.
    if (sms < 50)
        alerts.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("sms")},
                                  {QStringLiteral("niveau"), QStringLiteral("warning")},
                                  {QStringLiteral("message"), QStringLiteral("Solde SMS bas : %1 message(s).").arg(sms)}});
    if (spent.pending > 0)
        alerts.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("depenses")},
                                  {QStringLiteral("niveau"), QStringLiteral("info")},
                                  {QStringLiteral("message"),
                                   QStringLiteral("%1 dépense(s) attendent une validation.").arg(spent.pending)}});

    QJsonArray actions;
    // Adds an action only when its count is above zero, so the list holds nothing that is already
    // cleared.
    auto action = [&actions](const QString& key, long long count, const QString& label, const QJsonValue& screen) {
        if (count > 0)
            actions.append(QJsonObject{{QStringLiteral("key"), key},
                                       {QStringLiteral("count"), count},
                                       {QStringLiteral("label"), label},
                                       {QStringLiteral("mobile_screen"), screen}});
    };
    action(QStringLiteral("depenses"), spent.pending, QStringLiteral("Dépenses à valider"), QStringLiteral("depenses"));
    action(QStringLiteral("impayes"), late.pupils, QStringLiteral("Élèves en retard de paiement"),
           QStringLiteral("impayes"));
    action(QStringLiteral("wave"), wave.count, QStringLiteral("Paiements Wave à déposer"), QStringLiteral("wave"));
    action(QStringLiteral("signalements"), openIncidents(db), QStringLiteral("Signalements ouverts"),
           QStringLiteral("signalements"));
    // Office instructions have no mobile screen, so mobile_screen goes out as null for them.
    action(QStringLiteral("instructions_bureaux"), openInstructions(db), QStringLiteral("Instructions des bureaux"),
           QJsonValue(QJsonValue::Null));
    action(QStringLiteral("fiches_paie"), pay.pending, QStringLiteral("Fiches de paie à régler"),
           QStringLiteral("paie"));

    // The ten pupils owing most on overdue deadlines, their remainders summed per pupil, largest
    // first and by last name on ties.
    const QList<DbRow> latePupils = sql::select(
        db, QStringLiteral("SELECT s.id, s.first_name, s.last_name, c.name AS classe, o.reste FROM "
                           "(SELECT student_id, SUM(amount - paid_amount) AS reste FROM deadlines "
                           "WHERE due_date < $1 AND paid_amount < amount GROUP BY student_id) o "
                           "JOIN students s ON s.id = o.student_id LEFT JOIN classes c ON c.id = s.class_id "
                           "ORDER BY o.reste DESC, s.last_name LIMIT 10"),
        {iso(today)});
    QJsonArray lateList;
    for (const DbRow& row : latePupils)
        lateList.append(pupilJson(row, "reste", QStringLiteral("reste")));

    QJsonArray byCategory;
    // This month's approved and paid expenses per category, uncategorised ones grouped under a
    // single label, biggest total first.
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT COALESCE(categorie, 'Sans catégorie') AS categorie, SUM(montant) AS total "
                                "FROM depenses WHERE statut IN ('approuvee', 'payee') AND substr(date_depense, 1, 7) = $1 "
                                "GROUP BY COALESCE(categorie, 'Sans catégorie') ORDER BY total DESC"),
             {monthOf(today)}))
        byCategory.append(QJsonObject{{QStringLiteral("categorie"), row.value(QStringLiteral("categorie")).toString()},
                                      {QStringLiteral("total"), whole(row.value(QStringLiteral("total")))}});

    // total counts the employees table, while the three contract counts come from
    // employee_contracts, so the three need not add up to it.
    const DbRow contracts = *sql::selectOne(
        db, QStringLiteral("SELECT (SELECT COUNT(*) FROM employees) AS total, "
                           "COALESCE(SUM(CASE WHEN contrat = 'titulaire' THEN 1 END), 0) AS titulaires, "
                           "COALESCE(SUM(CASE WHEN contrat = 'vacataire' THEN 1 END), 0) AS vacataires, "
                           "COALESCE(SUM(CASE WHEN contrat = 'contractuel' THEN 1 END), 0) AS contractuels "
                           "FROM employee_contracts"));

    // One pass over the eight days up to today. It counts today's absences and lateness, and
    // counts as billets the absences of the seven days before today.
    const DbRow marks = *sql::selectOne(
        db, QStringLiteral("SELECT COALESCE(SUM(CASE WHEN date = $1 AND statut = 'absent' THEN 1 END), 0) AS absents, "
                           "COALESCE(SUM(CASE WHEN date = $1 AND statut = 'retard' THEN 1 END), 0) AS retards, "
                           "COALESCE(SUM(CASE WHEN date < $1 AND statut = 'absent' THEN 1 END), 0) AS billets "
                           "FROM attendances WHERE date >= $2 AND date <= $1 AND statut IN ('absent', 'retard')"),
        {iso(today), iso(today.addDays(-7))});

    // paiements_annules_mois counts cancelled desk payments whose payment date falls in this
    // month. The budget section is added below only when the month has budget lines.
    QJsonObject data{
        {QStringLiteral("alertes"), alerts},
        {QStringLiteral("actions_a_traiter"), actions},
        {QStringLiteral("tresorerie"),
         QJsonObject{{QStringLiteral("paiements_jour"), day.total},
                     {QStringLiteral("paiements_mois"), month.total},
                     {QStringLiteral("caisse"), cash.cash},
                     {QStringLiteral("banque"), cash.bank},
                     {QStringLiteral("mobile_money"), cash.mobile},
                     {QStringLiteral("paiements_annules_mois"),
                      scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM desk_payments d JOIN payments p ON p.id = "
                                                   "d.payment_id WHERE d.annule = 1 AND substr(p.paid_at, 1, 7) = $1"),
                                {monthOf(today)})}}},
        {QStringLiteral("recouvrement"),
         QJsonObject{{QStringLiteral("total_en_retard"), late.amount},
                     {QStringLiteral("relancees_aujourdhui"), smsSent(db, QStringLiteral("relance"), today)},
                     {QStringLiteral("echeances_en_retard"), lateList}}},
        {QStringLiteral("depenses"),
         QJsonObject{{QStringLiteral("en_attente"), spent.pending},
                     {QStringLiteral("approuvees_mois"), spent.approved},
                     {QStringLiteral("rejetees_mois"), spent.rejected},
                     {QStringLiteral("par_categorie_mois"), byCategory}}},
        {QStringLiteral("personnel"),
         QJsonObject{{QStringLiteral("total_actif"), whole(contracts.value(QStringLiteral("total")))},
                     {QStringLiteral("titulaires"), whole(contracts.value(QStringLiteral("titulaires")))},
                     {QStringLiteral("vacataires"), whole(contracts.value(QStringLiteral("vacataires")))},
                     {QStringLiteral("contractuels"), whole(contracts.value(QStringLiteral("contractuels")))}}},
        {QStringLiteral("fiches_paie"),
         QJsonObject{{QStringLiteral("en_attente"), pay.pending},
                     {QStringLiteral("payees"), pay.paid},
                     {QStringLiteral("masse_salariale_nette"), pay.net},
                     {QStringLiteral("primes_mois"), pay.bonuses},
                     {QStringLiteral("avances_mois"), pay.advances},
                     {QStringLiteral("retenues_mois"), pay.deductions}}},
        {QStringLiteral("discipline"),
         QJsonObject{{QStringLiteral("absences_eleves_jour"), whole(marks.value(QStringLiteral("absents")))},
                     {QStringLiteral("retards_eleves_jour"), whole(marks.value(QStringLiteral("retards")))},
                     {QStringLiteral("billets_absence_non_traites"), whole(marks.value(QStringLiteral("billets")))}}},
        {QStringLiteral("communication"),
         QJsonObject{{QStringLiteral("solde_sms"), sms},
                     {QStringLiteral("sms_envoyes_jour"), smsSent(db, QStringLiteral("sms"), today)},
                     {QStringLiteral("relances_envoyees_jour"), smsSent(db, QStringLiteral("relance"), today)}}},
    };
    if (plan.present)
        data.insert(QStringLiteral("budget"),
                    QJsonObject{{QStringLiteral("prevu"), plan.planned},
                                {QStringLiteral("reel"), plan.actual},
                                {QStringLiteral("lignes_en_depassement"), qint64(plan.over.size())}});
    return data;
}

// The strategic dashboard: the month's result, treasury, payroll health, fee collection, term
// marks and a financial score.
QJsonObject strategique(SqliteConnection& db, const QDate& today)
{
    const Day month = paymentsOfMonth(db, today);
    const Treasury cash = treasury(db);
    const Expenses spent = expenses(db, today);
    const Budget plan = budget(db, today);
    const Payroll pay = payroll(db, today);
    const Overdue late = overdue(db, today);

    // Costs are the month's approved or paid expenses plus the net payroll. With 300000 spent and
    // 400000 net against 1000000 received, the result is 300000.
    const long long monthCosts = spent.spent + pay.net;
    const long long result = month.total - monthCosts;
    // The payroll's share of the month's receipts, to one decimal: 400000 net against 1000000
    // gives 40.0, within the limit of 50, so the payroll counts as healthy. With no receipts the
    // ratio is 0 and healthy is false.
    const double payrollRatio = month.total > 0 ? rounded(100.0 * double(pay.net) / double(month.total), 1) : 0.0;
    const bool healthy = month.total > 0 && payrollRatio <= 50.0;

    // Sums over every deadline of any date, not only the overdue ones.
    const DbRow expected = *sql::selectOne(
        db, QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS due, COALESCE(SUM(paid_amount), 0) AS paid FROM deadlines"));
    const long long due = whole(expected.value(QStringLiteral("due")));
    const long long paid = whole(expected.value(QStringLiteral("paid")));
    // The rate is paid over due to one decimal, so 750000 of 1000000 gives 75.0; it is 0 when
    // nothing is due.
    const double rate = due > 0 ? rounded(100.0 * double(paid) / double(due), 1) : 0.0;

    QJsonArray top;
    // The ten largest debts by balance, most negative first.
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT s.id, s.first_name, s.last_name, c.name AS classe, -b.balance AS reste "
                                "FROM balances b JOIN students s ON s.id = b.student_id "
                                "LEFT JOIN classes c ON c.id = s.class_id WHERE b.balance < 0 "
                                "ORDER BY b.balance, s.last_name LIMIT 10")))
        top.append(pupilJson(row, "reste", QStringLiteral("reste")));

    const Marks term = marks(db);
    QJsonArray byClass;
    for (const ClassMarks& classMarks : term.classes)
        byClass.append(QJsonObject{{QStringLiteral("classe"), classMarks.name},
                                   {QStringLiteral("effectif"), classMarks.headcount},
                                   {QStringLiteral("moyenne"), classMarks.average()}});

    // A simple score: the share of fees collected, less ten points per overspent budget line, plus
    // twenty when the payroll is within half the month's receipts.
    const double score = std::clamp(rate * 0.8 - 10.0 * double(plan.over.size()) + (healthy ? 20.0 : 0.0), 0.0, 100.0);
    // One alert per overspent line, its id built from the category and its message carrying the
    // actual and planned amounts.
    QJsonArray financialAlerts;
    for (const BudgetLine& line : plan.over)
        financialAlerts.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("budget-") + line.category},
            {QStringLiteral("titre"), QStringLiteral("Dépassement budgétaire : ") + line.category},
            {QStringLiteral("message"), QStringLiteral("%1 F dépensés pour %2 F prévus ce mois.").arg(line.actual).arg(line.planned)}});

    // The score goes out rounded to a whole number. A rate of 75.0 counts for 60, one overspent
    // line takes off 10 and a healthy payroll adds 20, giving 70; the clamp keeps it between 0 and
    // 100.
    QJsonObject data{
        {QStringLiteral("finances"),
         QJsonObject{{QStringLiteral("mois_en_cours"),
                      QJsonObject{{QStringLiteral("revenus"), month.total},
                                  {QStringLiteral("depenses"), monthCosts},
                                  {QStringLiteral("resultat"), result},
                                  {QStringLiteral("beneficiaire"), result > 0}}},
                     {QStringLiteral("tresorerie"),
                      QJsonObject{{QStringLiteral("total"), cash.cash + cash.bank + cash.mobile},
                                  {QStringLiteral("caisse"), cash.cash},
                                  {QStringLiteral("banque"), cash.bank},
                                  {QStringLiteral("mobile_money"), cash.mobile}}},
                     {QStringLiteral("masse_salariale"),
                      QJsonObject{{QStringLiteral("total"), pay.net},
                                  {QStringLiteral("ratio_revenus"), payrollRatio},
                                  {QStringLiteral("sain"), healthy}}}}},
        {QStringLiteral("recouvrement"),
         QJsonObject{{QStringLiteral("total_attendu"), due},
                     {QStringLiteral("total_paye"), paid},
                     {QStringLiteral("reste"), due - paid},
                     {QStringLiteral("taux"), rate},
                     {QStringLiteral("echeances_en_retard"),
                      QJsonObject{{QStringLiteral("nombre"), late.deadlines}, {QStringLiteral("montant"), late.amount}}},
                     {QStringLiteral("top_debiteurs"), top}}},
        {QStringLiteral("depenses"),
         QJsonObject{{QStringLiteral("en_attente"), spent.pending},
                     {QStringLiteral("validees_ce_mois"), spent.approved},
                     {QStringLiteral("rejetees_ce_mois"), spent.rejected},
                     {QStringLiteral("lignes_en_depassement"), qint64(plan.over.size())}}},
        {QStringLiteral("pedagogie"),
         QJsonObject{{QStringLiteral("moyenne_generale"), term.average()},
                     {QStringLiteral("eleves_en_difficulte"), term.below10},
                     {QStringLiteral("moyennes_par_classe"), byClass}}},
        {QStringLiteral("gouvernance_alertes"),
         QJsonObject{{QStringLiteral("score_financier"), QJsonObject{{QStringLiteral("score"), rounded(score, 0)}}},
                     {QStringLiteral("alertes_financieres_critiques"), qint64(plan.over.size())},
                     {QStringLiteral("alertes_pointage_non_traitees"),
                      scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM clockin_alerts WHERE traitee = 0"))},
                     {QStringLiteral("alertes_financieres"), financialAlerts}}},
    };
    // consomme_pourcent is actual over planned to one decimal, or 0 when nothing is planned. ecart
    // goes negative when spending passes the plan: 100000 planned and 120000 spent give 120.0 and
    // -20000.
    if (plan.present)
        data.insert(QStringLiteral("budget"),
                    QJsonObject{{QStringLiteral("libelle"), plan.label},
                                {QStringLiteral("consomme_pourcent"),
                                 plan.planned > 0 ? rounded(100.0 * double(plan.actual) / double(plan.planned), 1) : 0.0},
                                {QStringLiteral("ecart"), plan.planned - plan.actual}});
    return data;
}

// The teaching dashboard: results by class, subject and exam class, struggling pupils, the fee
// standing of pupils, and teacher figures.
QJsonObject pedagogieSuivi(SqliteConnection& db, const QDate& today)
{
    // Rounds a subject average to two decimals and keeps null as null.
    auto mark = [](const QVariant& value) {
        return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(rounded(value.toDouble()));
    };
    const Marks term = marks(db);
    QJsonArray byClass;
    QJsonArray examClasses;
    long long examHeadcount = 0;
    double examSum = 0;
    long long examMarked = 0;
    for (const ClassMarks& classMarks : term.classes) {
        // A class is en_difficulte only when its average is below 10. An unmarked class has a null
        // average and is not flagged.
        const QJsonValue average = classMarks.average();
        const QJsonObject entry{{QStringLiteral("classe"), classMarks.name},
                                {QStringLiteral("niveau"), classMarks.level},
                                {QStringLiteral("effectif"), classMarks.headcount},
                                {QStringLiteral("moyenne"), average},
                                {QStringLiteral("en_difficulte"), !average.isNull() && average.toDouble() < 10.0}};
        byClass.append(entry);
        // Exam classes are chosen by their level label, which must match one of these two exactly.
        if (classMarks.level == QLatin1String("3ème") || classMarks.level == QLatin1String("Terminale")) {
            examClasses.append(entry);
            examHeadcount += classMarks.headcount;
            // The exam mean pools the pupils rather than averaging the classes. A class of 10
            // averaging 12 and one of 30 averaging 8 give 360 over 40, so 9.0 rather than 10.0.
            examSum += classMarks.sum;
            examMarked += classMarks.marked;
        }
    }

    QJsonArray bySubject;
    // Each subject's mean over all of its term_marks rows, listed by subject name.
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT m.id, m.nom, t.moyenne FROM (SELECT matiere_id, AVG(moyenne) AS moyenne "
                                "FROM term_marks GROUP BY matiere_id) t JOIN matieres m ON m.id = t.matiere_id "
                                "ORDER BY m.nom")))
        bySubject.append(QJsonObject{
            {QStringLiteral("matiere"), QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                                                    {QStringLiteral("nom"), row.value(QStringLiteral("nom")).toString()}}},
            {QStringLiteral("moyenne"), mark(row.value(QStringLiteral("moyenne")))},
            {QStringLiteral("en_difficulte"), row.value(QStringLiteral("moyenne")).toDouble() < 10.0}});

    QJsonArray struggling;
    for (const Pupil& pupil : term.struggling)
        struggling.append(QJsonObject{{QStringLiteral("eleve_id"), pupil.id},
                                      {QStringLiteral("prenom"), pupil.firstName},
                                      {QStringLiteral("nom"), pupil.lastName},
                                      {QStringLiteral("classe"), pupil.className.isEmpty()
                                                                     ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(pupil.className)},
                                      {QStringLiteral("moyenne"), rounded(pupil.average)}});

    // Counts registration deadlines, not distinct pupils. Fully paid ones count as inscrits and
    // those with nothing paid as sans_inscription; partly paid ones are in neither count.
    const DbRow fees = *sql::selectOne(
        db, QStringLiteral(
                "SELECT COALESCE(SUM(CASE WHEN r.paid_amount >= r.amount THEN 1 END), 0) AS inscrits, "
                "COALESCE(SUM(CASE WHEN r.paid_amount = 0 THEN 1 END), 0) AS sans_inscription "
                "FROM deadlines r WHERE r.libelle = 'Frais d''inscription'"));
    // Reads the pupils with overdue money left and their total. orienter counts those among them
    // with no payment since thirty days back.
    const DbRow behind = *sql::selectOne(
        db, QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(o.reste), 0) AS reste, "
                           "COALESCE(SUM(CASE WHEN NOT EXISTS (SELECT 1 FROM payments p WHERE p.student_id = o.student_id "
                           "AND p.paid_at >= $2) THEN 1 END), 0) AS orienter FROM "
                           "(SELECT student_id, SUM(amount - paid_amount) AS reste FROM deadlines "
                           "WHERE due_date < $1 AND paid_amount < amount GROUP BY student_id) o"),
        {iso(today), iso(today.addDays(-30))});
    // eleves_a_jour below is every pupil less those behind, so a pupil with no deadline at all
    // counts as up to date.
    const long long pupils = scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM students"));

    // Counts class and subject pairs that have sessions in seances but no term mark for any pupil
    // of that class in that subject.
    const long long lateMarks = scalarInt(
        db, QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT class_id, matiere_id FROM seances) t "
                           "WHERE NOT EXISTS (SELECT 1 FROM term_marks m JOIN students s ON s.id = m.student_id "
                           "WHERE s.class_id = t.class_id AND m.matiere_id = t.matiere_id)"));

    return QJsonObject{
        {QStringLiteral("situation_administrative_scolarite"),
         QJsonObject{{QStringLiteral("eleves_inscrits"), whole(fees.value(QStringLiteral("inscrits")))},
                     {QStringLiteral("eleves_sans_inscription"), whole(fees.value(QStringLiteral("sans_inscription")))},
                     {QStringLiteral("eleves_a_jour"), pupils - whole(behind.value(QStringLiteral("n")))},
                     {QStringLiteral("eleves_non_a_jour"), whole(behind.value(QStringLiteral("n")))},
                     {QStringLiteral("reste_global_non_a_jour"), whole(behind.value(QStringLiteral("reste")))},
                     {QStringLiteral("parents_a_orienter"), whole(behind.value(QStringLiteral("orienter")))}}},
        {QStringLiteral("vue_generale"),
         QJsonObject{{QStringLiteral("nombre_classes"), scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM classes"))},
                     {QStringLiteral("effectif_total"), pupils},
                     {QStringLiteral("moyenne_generale_ecole"), term.average()},
                     {QStringLiteral("professeurs_actifs"),
                      scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM enseignants"))}}},
        {QStringLiteral("resultats_par_classe"), byClass},
        {QStringLiteral("resultats_par_matiere"), bySubject},
        {QStringLiteral("eleves_en_difficulte"),
         QJsonObject{{QStringLiteral("moins_de_10"), term.below10},
                     {QStringLiteral("moins_de_8"), term.below8},
                     {QStringLiteral("liste"), struggling}}},
        {QStringLiteral("professeurs"),
         QJsonObject{{QStringLiteral("evaluations_notes_en_retard"), lateMarks},
                     {QStringLiteral("absences_enseignants_jour"),
                      scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM clockin_alerts WHERE kind = 'absence' AND day = $1"),
                                {iso(today)})},
                     {QStringLiteral("alertes_pointage_non_traitees"),
                      scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM clockin_alerts WHERE traitee = 0"))}}},
        {QStringLiteral("classes_examen"),
         QJsonObject{{QStringLiteral("effectif_total"), examHeadcount},
                     {QStringLiteral("moyenne_generale"),
                      examMarked > 0 ? QJsonValue(rounded(examSum / double(examMarked))) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("classes"), examClasses}}},
    };
}

// Lists the open office instructions for one role, lowest id first, up to limit.
QJsonObject today(SqliteConnection& db, const QString& role, int limit)
{
    QJsonArray items;
    for (const DbRow& row : sql::select(
             db, QStringLiteral("SELECT id, item_key, titre, created_on FROM office_instructions "
                                "WHERE target_role = $1 AND done = 0 ORDER BY id LIMIT $2"),
             {role, limit}))
        items.append(QJsonObject{{QStringLiteral("id"), whole(row.value(QStringLiteral("id")))},
                                 {QStringLiteral("item_key"), json::fromVariant(row.value(QStringLiteral("item_key")))},
                                 {QStringLiteral("titre"), row.value(QStringLiteral("titre")).toString()},
                                 {QStringLiteral("created_on"), row.value(QStringLiteral("created_on")).toString()}});
    return QJsonObject{{QStringLiteral("items"), items}};
}

} // namespace deskfigures
