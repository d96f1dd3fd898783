/*
 * Fills a service database with a demo school: settings, structure, staff and accounts, a weekly
 * timetable, pupils, fees and payments, attendance, calendar, supplies, side records and seating.
 * Seeder carries the state the steps share. Its draws all come from one generator seeded with a
 * constant, so names and figures depend on the order of the calls. seed() sets the day and school
 * year, then runs the steps in a fixed order inside one transaction. Later steps read maps and
 * lists that earlier steps fill. isSeeded() tells whether that already happened, and
 * applyDemoPassword() rehashes demo accounts whose password was never changed.
 */
#include "DemoSeed.h"

#include "DeskData.h"
#include "PreinscriptionDesk.h"

#include "Prng.h"
#include "Security.h"
#include "SeedData.h"
#include "ServiceSchema.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace demoseed {

// A school year is named after the calendar year it starts in. A day from August onward belongs to
// that year, and a day from January to July belongs to the year before.
int schoolYearOf(const QDate& day)
{
    return day.month() >= 8 ? day.year() : day.year() - 1;
}

// Builds the two-year label from the first year, so year Y gives "Y-(Y+1)".
QString schoolYearLabel(int firstYear)
{
    return QStringLiteral("%1-%2").arg(firstYear).arg(firstYear + 1);
}

namespace {

// A constant seed makes every run draw the same sequence; adding, removing or reordering one draw
// anywhere shifts all data generated after it.
constexpr std::uint64_t kSeed = 0x4B6F7276616E65ull;
constexpr qint64 kEtablissementId = 1;
// Index 0 to 5 runs Monday to Saturday. The timetable treats index 2 and index 5 as short days.
const QStringList kDays = {QStringLiteral("lundi"), QStringLiteral("mardi"),    QStringLiteral("mercredi"),
                           QStringLiteral("jeudi"), QStringLiteral("vendredi"), QStringLiteral("samedi")};

// Rounds to the nearest multiple of step, with halves going up for non-negative values. For
// example, roundTo(12499, 5000) gives 14999/5000 = 2, which is 10000, while roundTo(12500, 5000)
// gives 15000.
long long roundTo(long long value, long long step)
{
    return (value + step / 2) / step * step;
}

QString iso(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// Keeps the year and month and moves to day 15, so every due date falls mid-month.
QDate fifteenthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 15);
}

// classIndex is a position in seeddata::classes(), not a class id; halfBoard decides who gets
// canteen records.
struct Student
{
    QString id;
    int classIndex;
    bool halfBoard;
};

// Holds what the seeding steps pass on to one another. structure fills subject ids, staff fills
// teacher lists, and pupils fills students; timetable, finance, attendance, records and seating
// read those.
struct Seeder
{
    Seeder(SqliteConnection& connection, const ServiceOptions& runOptions) : db(connection), options(runOptions) {}

    SqliteConnection& db;
    const ServiceOptions& options;
    // Each helper below draws from this one generator, so calling a helper an extra time changes
    // everything drawn after it.
    Prng rng{kSeed};
    QDate today;
    int year = 0;
    QString yearLabel;
    QString yearId;
    QString receiptSecret;
    SeedSummary summary;

    // Filled by structure() and read by the timetable to turn a subject code into the id stored on
    // each lesson.
    QHash<QString, QString> subjectIdByCode;
    std::map<QString, std::vector<QString>> teachersBySubject; // code → employee ids
    // The first MATH teacher and the first FR teacher, which demo accounts with staffIndex -2 and
    // -3 are bound to.
    QString demoTeacherId;
    QString otherTeacherId;
    std::vector<QString> staffIds; // index as seeddata::staff()
    std::vector<Student> students;

    // Builds "+225 " followed by one of three prefixes, one digit, and four space-separated pairs
    // padded to two digits with leading zeros.
    QString phone()
    {
        static const QStringList prefixes = {QStringLiteral("07"), QStringLiteral("05"), QStringLiteral("01")};
        QString number = QStringLiteral("+225 ") + prefixes.at(int(rng.range(0, 2)));
        number += QString::number(rng.range(0, 9));
        for (int pair = 0; pair < 4; ++pair)
            number += QStringLiteral(" %1").arg(rng.range(0, 99), 2, 10, QLatin1Char('0'));
        return number;
    }

    // With an 18% draw a second name is added. When the second draw repeats the first, the name
    // stays single, so compound names come out slightly under 18%.
    QString firstName(bool girl)
    {
        const QStringList& names = girl ? seeddata::kGirlNames : seeddata::kBoyNames;
        QString name = names.at(int(rng.range(0, names.size() - 1)));
        if (rng.chance(0.18)) {
            const QString second = names.at(int(rng.range(0, names.size() - 1)));
            if (second != name)
                name += QLatin1Char(' ') + second;
        }
        return name;
    }

    QString lastName() { return seeddata::kLastNames.at(int(rng.range(0, seeddata::kLastNames.size() - 1))); }

    // Writes the settings that isSeeded() and later runs read. schema_version marks the seed as
    // done, seed_today records the day used, and receipt_secret is the same secret that signs the
    // receipt book in finance(). The single establishment row gets the id that every user row
    // refers to.
    void settings()
    {
        sql::setSetting(db, QStringLiteral("schema_version"), QString::number(kServiceSchemaVersion));
        sql::setSetting(db, QStringLiteral("seeded_at"), text::nowIso());
        sql::setSetting(db, QStringLiteral("seed_today"), iso(today));
        sql::setSetting(db, QStringLiteral("scale"), QString::number(options.scale));
        sql::setSetting(db, QStringLiteral("school_year"), yearLabel);
        sql::setSetting(db, QStringLiteral("annee_scolaire_id"), yearId);
        sql::setSetting(db, QStringLiteral("receipt_secret"), receiptSecret);
        sql::setSetting(db, QStringLiteral("revision"), QStringLiteral("1"));
        sql::exec(db,
                  QStringLiteral("INSERT INTO etablissements (id, nom, ville, commune, telephone, email) "
                                 "VALUES ($1, $2, $3, $4, $5, $6)"),
                  {kEtablissementId, QStringLiteral("Groupe Scolaire Les Flamboyants"), QStringLiteral("Abidjan"),
                   QStringLiteral("Cocody Angré"), QStringLiteral("+225 27 22 52 41 80"),
                   QStringLiteral("contact@gs-flamboyants.ci")});
    }

    // Each level's order equals its id. Each class takes its own id as its room id, and the
    // timetable uses the same id as the class's default room.
    void structure()
    {
        for (const auto& level : seeddata::levels())
            sql::exec(db, QStringLiteral("INSERT INTO niveaux (id, code, libelle, ordre) VALUES ($1, $2, $3, $4)"),
                      {level.id, level.code, level.libelle, level.id});
        for (const auto& room : seeddata::rooms())
            sql::exec(db, QStringLiteral("INSERT INTO salles (id, nom, type, active) VALUES ($1, $2, $3, $4)"),
                      {room.id, room.nom, room.type, room.active ? 1 : 0});
        for (const auto& spec : seeddata::classes())
            sql::exec(db,
                      QStringLiteral("INSERT INTO classes (id, name, niveau_id, school_year, frais_inscription, "
                                     "scolarite_annuelle, salle_id, mode) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"),
                      {spec.id, spec.name, spec.levelId, yearLabel, spec.fraisInscription, spec.scolariteAnnuelle,
                       spec.id, QStringLiteral("libre")});
        summary.classes = int(seeddata::classes().size());
        for (const auto& subject : seeddata::subjects()) {
            sql::exec(db, QStringLiteral("INSERT INTO matieres (id, nom, code) VALUES ($1, $2, $3)"),
                      {subject.id, subject.nom, subject.code});
            subjectIdByCode.insert(subject.code, subject.id);
        }
        for (const auto& period : seeddata::periods())
            sql::exec(db,
                      QStringLiteral("INSERT INTO creneaux (id, libelle, heure_debut, heure_fin, type, ordre) "
                                     "VALUES ($1, $2, $3, $4, $5, $6)"),
                      {period.id, period.libelle, period.start, period.end, period.type, period.ordre});
    }

    // Ids are the running employee count as text, so staff from seeddata get 1, 2, … and teachers
    // continue after them; the search key is the folded "first last".
    QString addEmployee(const QString& first, const QString& last, const QString& role, const QString& kind)
    {
        const QString id = QString::number(++summary.employees);
        sql::exec(db,
                  QStringLiteral("INSERT INTO employees (id, first_name, last_name, role, kind, telephone, search_key) "
                                 "VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                  {id, first, last, role, kind, phone(), text::fold(first + QLatin1Char(' ') + last)});
        return id;
    }

    void staff()
    {
        for (const auto& member : seeddata::staff())
            staffIds.push_back(addEmployee(member.firstName, member.lastName, member.role, member.kind));

        // Teachers: enough per subject for about 21 hours a week each.
        std::map<QString, int> hours;
        for (const auto& spec : seeddata::classes())
            for (const auto& [code, h] : seeddata::weeklyHours(spec))
                hours[code] += h;
        for (const auto& subject : seeddata::subjects()) {
            const int total = hours[subject.code];
            // Rounds hours / 21 up with at least one teacher: 50 hours gives 70/21 = 3 teachers,
            // and 0 hours still gives 1. That keeps every subject's list non-empty for the front()
            // calls below.
            const int count = std::max(1, (total + 20) / 21);
            for (int i = 0; i < count; ++i) {
                const bool woman = rng.chance(0.45);
                // Teachers keep only the first word of a compound first name.
                const QString first = firstName(woman).section(QLatin1Char(' '), 0, 0);
                const QString last = lastName();
                const QString id = addEmployee(first, last, QStringLiteral("enseignant"), QStringLiteral("enseignant"));
                sql::exec(
                    db, QStringLiteral("INSERT INTO enseignants (id, nom, prenom, matiere_id) VALUES ($1, $2, $3, $4)"),
                    {id, last, first, subject.id});
                teachersBySubject[subject.code].push_back(id);
                ++summary.teachers;
            }
        }
        // Relies on the subjects including the codes MATH and FR.
        demoTeacherId = teachersBySubject[QStringLiteral("MATH")].front();
        otherTeacherId = teachersBySubject[QStringLiteral("FR")].front();
    }

    // staffIndex 0 or more points into staffIds, -2 selects the demo teacher and -3 the other
    // teacher. Any other negative value leaves the account without an employee and keeps the names
    // from seeddata. Every account is hashed from the same demo password and marked is_demo = 1.
    void accounts()
    {
        for (const auto& account : seeddata::demoAccounts()) {
            QString prenom = account.prenom;
            QString nom = account.nom;
            QVariant employeeId;
            if (account.staffIndex >= 0)
                employeeId = staffIds.at(std::size_t(account.staffIndex));
            else if (account.staffIndex == -2)
                employeeId = demoTeacherId;
            else if (account.staffIndex == -3)
                employeeId = otherTeacherId;
            if (!employeeId.isNull()) {
                // The id was just inserted by addEmployee, so the row is there; the account takes
                // the employee's names.
                const auto row = sql::selectOne(
                    db, QStringLiteral("SELECT first_name, last_name FROM employees WHERE id = $1"), {employeeId});
                prenom = row->value(QStringLiteral("first_name")).toString();
                nom = row->value(QStringLiteral("last_name")).toString();
            }
            sql::exec(db,
                      QStringLiteral(
                          "INSERT INTO users (email, telephone, password_hash, prenom, nom, role, etablissement_id, "
                          "is_gerant, is_mandataire, employee_id, teacher_profile_id, is_demo) "
                          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, 1)"),
                      {account.login, account.telephone, security::hashPassword(options.demoPassword), prenom, nom,
                       account.role, kEtablissementId, account.isGerant ? 1 : 0, account.isMandataire ? 1 : 0,
                       employeeId, account.teacherProfile ? QVariant(employeeId.toString()) : QVariant()});
        }
    }

    // Works in two phases. First, for each class it gives each subject the least-loaded teacher
    // and chooses the week's slots. Then it walks day, period and class and places lessons,
    // checking teacher, room and class conflicts through shared keys. A second pass puts leftover
    // hours in the class's other open periods.
    void timetable()
    {
        // Only these creneau ids take lessons; they are bound as creneau_id, and periods 8 and 9
        // count as afternoon.
        static const QStringList allPeriods = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                               QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("8"),
                                               QStringLiteral("9")};
        const auto& classes = seeddata::classes();
        struct Plan
        {
            QSet<QString> usedSlots;            // "day|period" planned for the class
            QStringList openSlots;              // every "day|period" the class may use
            std::map<QString, int> remaining;   // subject code → hours left
            std::map<QString, QString> teacher; // subject code → employee id
        };
        std::vector<Plan> plans(classes.size());
        std::map<QString, int> teacherLoad;
        for (std::size_t c = 0; c < classes.size(); ++c) {
            const auto& spec = classes[c];
            Plan& plan = plans[c];
            int needed = 0;
            for (const auto& [code, h] : seeddata::weeklyHours(spec)) {
                plan.remaining[code] += h;
                needed += h;
            }
            for (const auto& [code, h] : plan.remaining) {
                const auto& candidates = teachersBySubject[code];
                // A teacher replaces the best one only with a strictly lower load, so ties go to
                // the earliest hired. The load adds hours over the classes already handled.
                QString best = candidates.front();
                for (const QString& id : candidates)
                    if (teacherLoad[id] < teacherLoad[best])
                        best = id;
                plan.teacher[code] = best;
                teacherLoad[best] += h;
            }
            QStringList morning;
            QStringList afternoon;
            for (int d = 0; d < 6; ++d) {
                const QString& day = kDays.at(d);
                // Saturday is kept only for levels 4 and 7.
                if (d == 5 && spec.levelId != 4 && spec.levelId != 7)
                    continue;
                for (const QString& p : allPeriods) {
                    // Wednesday drops periods 8 and 9, and Saturday also drops 5 and 6. A
                    // Monday-to-Friday class therefore has 4×7 + 5 = 33 slots, and Saturday adds 3
                    // for 36.
                    if ((d == 2 || d == 5) && (p == QLatin1String("8") || p == QLatin1String("9") ||
                                               (d == 5 && (p == QLatin1String("5") || p == QLatin1String("6")))))
                        continue;
                    const QString slot = day + QLatin1Char('|') + p;
                    (p == QLatin1String("8") || p == QLatin1String("9") ? afternoon : morning).append(slot);
                }
            }
            // Free periods fall on afternoons first, as in most timetables.
            plan.openSlots = morning + afternoon;
            // For example, 33 open slots and 30 hours needed gives 3 afternoon slots dropped at
            // random. When the hours exceed the slots, toDrop is negative and nothing is dropped.
            int toDrop = int(morning.size() + afternoon.size()) - needed;
            while (toDrop > 0 && !afternoon.isEmpty()) {
                afternoon.removeAt(int(rng.range(0, afternoon.size() - 1)));
                --toDrop;
            }
            while (toDrop > 0 && !morning.isEmpty()) {
                morning.removeAt(int(rng.range(0, morning.size() - 1)));
                --toDrop;
            }
            for (const QString& slot : morning + afternoon)
                plan.usedSlots.insert(slot);
        }

        QSet<QString> busy; // "t:teacher|day|period", "r:room|day|period", "c:class|subject|day|period", "o:class|slot"
        auto stmt = sql::prepare(db, QStringLiteral("INSERT INTO seances (id, class_id, matiere_id, enseignant_id, "
                                                    "creneau_id, salle_id, annee_scolaire_id, day_of_week) "
                                                    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"));
        // Subjects with their own room. EPS always takes its room, even when another class holds
        // it in the same slot. Other subjects take theirs only if it is free that slot, otherwise
        // they stay in the class's own room.
        static const std::map<QString, QString> special = {{QStringLiteral("SVT"), QStringLiteral("21")},
                                                           {QStringLiteral("PC"), QStringLiteral("22")},
                                                           {QStringLiteral("INFO"), QStringLiteral("23")},
                                                           {QStringLiteral("EPS"), QStringLiteral("25")}};
        int next = 0;
        // Places one lesson of the class in the slot when a subject with hours left has its teacher free.
        auto place = [&](std::size_t c, const QString& day, const QString& p, int maxPerDay) {
            Plan& plan = plans[c];
            const QString& classId = classes[c].id;
            const QString slot = day + QLatin1Char('|') + p;
            // The "o:" key stops a slot already used in the first pass from being filled again in
            // the second.
            if (busy.contains(QStringLiteral("o:%1|%2").arg(classId, slot)))
                return;
            QString chosen;
            int chosenLeft = 0;
            for (const auto& [code, left] : plan.remaining) {
                if (left <= 0 || busy.contains(QStringLiteral("t:") + plan.teacher[code] + QLatin1Char('|') + slot))
                    continue;
                int sameDay = 0;
                // Counts the lessons of this subject already placed for the class on this day,
                // across all periods.
                for (const QString& q : allPeriods)
                    if (busy.contains(QStringLiteral("c:%1|%2|%3|%4").arg(classId, code, day, q)))
                        ++sameDay;
                if (sameDay >= maxPerDay)
                    continue;
                // chosenLeft starts at 0 and every candidate has left > 0, so the first eligible
                // subject is always taken. On an equal count a coin flip decides, which costs a
                // draw.
                if (left > chosenLeft || (left == chosenLeft && rng.chance(0.5))) {
                    chosen = code;
                    chosenLeft = left;
                }
            }
            if (chosen.isEmpty())
                return;
            const QString teacher = plan.teacher[chosen];
            QString room = classId;
            if (auto it = special.find(chosen); it != special.end()) {
                if (chosen == QLatin1String("EPS") ||
                    !busy.contains(QStringLiteral("r:") + it->second + QLatin1Char('|') + slot)) {
                    room = it->second;
                    busy.insert(QStringLiteral("r:") + room + QLatin1Char('|') + slot);
                }
            }
            busy.insert(QStringLiteral("t:") + teacher + QLatin1Char('|') + slot);
            busy.insert(QStringLiteral("c:%1|%2|%3|%4").arg(classId, chosen, day, p));
            busy.insert(QStringLiteral("o:%1|%2").arg(classId, slot));
            plan.remaining[chosen] -= 1;
            // Lesson ids run from 1 in placement order, and the final count is the number of
            // lessons.
            stmt.bindText(1, QString::number(++next));
            stmt.bindText(2, classId);
            stmt.bindText(3, subjectIdByCode.value(chosen));
            stmt.bindText(4, teacher);
            stmt.bindText(5, p);
            stmt.bindText(6, room);
            stmt.bindText(7, yearId);
            stmt.bindText(8, day);
            sql::run(stmt);
        };
        // Because classes are visited in the same order within each slot, earlier classes get
        // first pick of shared teachers, with at most 2 lessons of a subject per day.
        for (int d = 0; d < 6; ++d)
            for (const QString& p : allPeriods)
                for (std::size_t c = 0; c < classes.size(); ++c)
                    if (plans[c].usedSlots.contains(kDays.at(d) + QLatin1Char('|') + p))
                        place(c, kDays.at(d), p, 2);
        // Hours that found no teacher free go to the class's other open periods.
        for (std::size_t c = 0; c < classes.size(); ++c)
            for (const QString& slot : plans[c].openSlots)
                place(c, slot.section(QLatin1Char('|'), 0, 0), slot.section(QLatin1Char('|'), 1, 1), 3);
        summary.lessons = next;
    }

    // Each class gets 36 to 44 pupils times the scale, with ids from 1001 upward in class order.
    void pupils()
    {
        const auto& classes = seeddata::classes();
        auto stmt = sql::prepare(
            db,
            QStringLiteral(
                "INSERT INTO students (id, first_name, last_name, class_id, sexe, date_naissance, telephone_parent, "
                "statut_eleve, matricule, search_key) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"));
        qint64 nextId = 1001;
        for (std::size_t c = 0; c < classes.size(); ++c) {
            const auto& spec = classes[c];
            const int count = int(rng.range(36, 44)) * options.scale;
            for (int i = 0; i < count; ++i) {
                const bool girl = rng.chance(0.5);
                const QString first = firstName(girl);
                const QString last = lastName();
                const QString id = QString::number(nextId++);
                // A pupil is about 10 + level years younger than the school year's first year, and
                // one in five is a year older. For example, level 1 in year Y gives Y-11 or Y-12.
                const int birthYear = year - (10 + spec.levelId) - (rng.chance(0.2) ? 1 : 0);
                // The day is capped at 28 so every month gives a valid date.
                const QDate birth(birthYear, int(rng.range(1, 12)), int(rng.range(1, 28)));
                const QString matricule =
                    QStringLiteral("%1%2").arg(rng.range(10000000, 29999999)).arg(QChar('A' + int(rng.range(0, 25))));
                stmt.bindText(1, id);
                stmt.bindText(2, first);
                stmt.bindText(3, last);
                stmt.bindText(4, spec.id);
                stmt.bindText(5, girl ? QStringLiteral("F") : QStringLiteral("M"));
                stmt.bindText(6, iso(birth));
                stmt.bindText(7, phone());
                stmt.bindText(8, rng.chance(0.35) ? QStringLiteral("affecte") : QStringLiteral("non_affecte"));
                stmt.bindText(9, matricule);
                stmt.bindText(10, text::fold(last + QLatin1Char(' ') + first));
                sql::run(stmt);
                students.push_back({id, int(c), rng.chance(0.15)});
            }
        }
        summary.students = int(students.size());
    }

    // Dates are set relative to today, each moved to the 15th: the rentrée about 100 days back,
    // instalments about 60 days back and 30 and 120 days ahead. spanDays, at least 1, is the count
    // from ten days before the rentrée to today.
    void finance()
    {
        const auto& classes = seeddata::classes();
        const QDate rentree = fifteenthOf(today.addDays(-100));
        const QDate tranche1 = fifteenthOf(today.addDays(-60));
        const QDate tranche2 = fifteenthOf(today.addDays(30));
        const QDate tranche3 = fifteenthOf(today.addDays(120));
        const int spanDays = std::max<qint64>(1, rentree.addDays(-10).daysTo(today));
        static const QStringList methods = {QStringLiteral("ESPECES"), QStringLiteral("MOBILE_MONEY"),
                                            QStringLiteral("CHEQUE")};

        struct Payment
        {
            QString studentId;
            long long amount;
            QString method;
            QDate day;
        };
        std::vector<Payment> payments;
        auto balanceStmt =
            sql::prepare(db, QStringLiteral("INSERT INTO balances (student_id, balance) VALUES ($1, $2)"));
        auto deadlineStmt = sql::prepare(
            db, QStringLiteral("INSERT INTO deadlines (id, student_id, libelle, amount, paid_amount, due_date, ordre) "
                               "VALUES ($1, $2, $3, $4, $5, $6, $7)"));
        for (const Student& student : students) {
            const auto& spec = classes[std::size_t(student.classIndex)];
            const long long due = spec.fraisInscription + spec.scolariteAnnuelle;
            // 38% pay in full and 55% pay part of the fees; the remaining 7% overpay by 5000 to
            // 25000. Of the partial payers, 4% pay nothing, and the rest pay 20–90% of the total
            // rounded to 5000, at most due − 5000. For example, with due = 150000 and a draw of
            // 0.5, 82500 rounds to 85000.
            const double kind = rng.unit();
            long long paid = 0;
            if (kind < 0.38)
                paid = due;
            else if (kind < 0.93)
                paid =
                    rng.chance(0.04) ? 0 : std::min(due - 5000, roundTo(llround(due * (0.2 + 0.7 * rng.unit())), 5000));
            else
                paid = due + 5000 * rng.range(1, 5);
            balanceStmt.bindText(1, student.id);
            // The balance is paid − due, negative while something is owed.
            balanceStmt.bindInt(2, paid - due);
            sql::run(balanceStmt);

            // Split what was paid into one to three payments since the start of the year.
            if (paid > 0) {
                std::vector<long long> parts;
                // Someone who paid no more than the registration fee pays once; others pay one to
                // three times. Each part except the last is what is left divided by the parts
                // remaining, rounded to 5000 and at least 5000. For example, 85000 in 3 parts
                // gives 30000, 30000 and 25000.
                const int count = paid <= spec.fraisInscription ? 1 : int(rng.range(1, 3));
                long long left = paid;
                for (int k = 0; k < count - 1; ++k) {
                    const long long part = std::max<long long>(5000, roundTo(left / (count - k), 5000));
                    // A part that would use up all of what is left ends the split early, and the
                    // remainder becomes the last part.
                    if (part >= left)
                        break;
                    parts.push_back(part);
                    left -= part;
                }
                parts.push_back(left);
                for (long long part : parts)
                    payments.push_back({student.id, part, methods.at(rng.chance(0.6) ? 0 : (rng.chance(0.75) ? 1 : 2)),
                                        rentree.addDays(-10 + rng.range(0, spanDays - 1))});
            }

            // The tranches take 40% and 35% rounded to 5000, and the third takes the rest so the
            // three add up exactly. For example, 150000 gives 60000, 55000 and 35000.
            const long long t1 = roundTo(spec.scolariteAnnuelle * 40 / 100, 5000);
            const long long t2 = roundTo(spec.scolariteAnnuelle * 35 / 100, 5000);
            const long long t3 = spec.scolariteAnnuelle - t1 - t2;
            const std::vector<std::tuple<QString, long long, QDate>> instalments = {
                {QStringLiteral("Frais d'inscription"), spec.fraisInscription, rentree},
                {QStringLiteral("Scolarité — 1re tranche"), t1, tranche1},
                {QStringLiteral("Scolarité — 2e tranche"), t2, tranche2},
                {QStringLiteral("Scolarité — 3e tranche"), t3, tranche3}};
            // Money paid is applied to the instalments in order, registration first. Each
            // instalment is covered at most in full, and anything paid beyond the total is left
            // unallocated.
            long long toAllocate = paid;
            int order = 0;
            for (const auto& [label, amount, dueDate] : instalments) {
                const long long covered = std::min(amount, toAllocate);
                toAllocate -= covered;
                ++order;
                deadlineStmt.bindText(1, QStringLiteral("%1-%2").arg(student.id).arg(order));
                deadlineStmt.bindText(2, student.id);
                deadlineStmt.bindText(3, label);
                deadlineStmt.bindInt(4, amount);
                deadlineStmt.bindInt(5, covered);
                deadlineStmt.bindText(6, iso(dueDate));
                deadlineStmt.bindInt(7, order);
                sql::run(deadlineStmt);
                ++summary.deadlines;
            }
        }

        // Receipts of the office's own desk, numbered in date order from 1.
        std::stable_sort(payments.begin(), payments.end(),
                         [](const Payment& a, const Payment& b) { return a.day < b.day; });
        const qint64 lastNumber = qint64(payments.size());
        // A single book covers numbers 1 to N and is signed with this run's secret. With no
        // payments it still spans 1 to 1. It is issued ten days before the rentrée, the earliest
        // day a payment can fall on.
        const qint64 bookId =
            sql::exec(
                db,
                QStringLiteral("INSERT INTO receipt_books (device_id, start_number, end_number, signature, issued_at) "
                               "VALUES ($1, $2, $3, $4, $5)"),
                {QStringLiteral("guichet-siege"), 1, std::max<qint64>(1, lastNumber),
                 security::receiptBookSignature(receiptSecret, QStringLiteral("guichet-siege"), 1,
                                                std::max<qint64>(1, lastNumber)),
                 iso(rentree.addDays(-10)) + QStringLiteral(" 07:00:00")})
                .lastInsertId;
        auto paymentStmt =
            sql::prepare(db, QStringLiteral("INSERT INTO payments (student_id, amount, method, receipt_number, "
                                            "receipt_book_id, device_id, source, paid_at) "
                                            "VALUES ($1, $2, $3, $4, $5, 'guichet-siege', 'guichet', $6)"));
        qint64 number = 0;
        for (const Payment& payment : payments) {
            paymentStmt.bindText(1, payment.studentId);
            paymentStmt.bindInt(2, payment.amount);
            paymentStmt.bindText(3, payment.method);
            paymentStmt.bindInt(4, ++number);
            paymentStmt.bindInt(5, bookId);
            // Each payment gets a time from 07 to 16 hours, drawn separately. Times within one day
            // therefore need not follow receipt order.
            paymentStmt.bindText(6, QStringLiteral("%1 %2:%3:00")
                                        .arg(iso(payment.day))
                                        .arg(rng.range(7, 16), 2, 10, QLatin1Char('0'))
                                        .arg(rng.range(0, 59), 2, 10, QLatin1Char('0')));
            sql::run(paymentStmt);
        }
        summary.payments = int(payments.size());
    }

    // School days (Monday to Friday) up to today, newest first.
    std::vector<QDate> schoolDays(int count)
    {
        std::vector<QDate> days;
        // Today is included when it is a weekday; Saturday and Sunday, dayOfWeek 6 and 7, are
        // skipped.
        for (QDate d = today; int(days.size()) < count; d = d.addDays(-1))
            if (d.dayOfWeek() <= 5)
                days.push_back(d);
        return days;
    }

    void attendance()
    {
        const auto& classes = seeddata::classes();
        // At least 5 days, and as many as the scale beyond that: scale 10 gives 10 days of rows
        // for every pupil.
        const std::vector<QDate> days = schoolDays(std::max(5, options.scale));
        auto stmt = sql::prepare(db, QStringLiteral("INSERT INTO attendances (student_id, class_id, creneau_id, date, "
                                                    "statut) VALUES ($1, $2, 'journee', $3, $4)"));
        static const QString present = QStringLiteral("present");
        static const QString absent = QStringLiteral("absent");
        static const QString late = QStringLiteral("retard");
        static const QString excused = QStringLiteral("excuse");
        for (const QDate& day : days) {
            const QString date = iso(day);
            for (const Student& student : students) {
                const double r = rng.unit();
                stmt.bindText(1, student.id);
                stmt.bindText(2, classes[std::size_t(student.classIndex)].id);
                stmt.bindText(3, date);
                // Statuses split about 90% present, 6% absent, 3% late and 1% excused, all from
                // one draw.
                stmt.bindText(4, r < 0.90 ? present : r < 0.96 ? absent : r < 0.99 ? late : excused);
                sql::run(stmt);
                ++summary.attendances;
            }
        }
    }

    // Events are placed at fixed months from y, the school year's first year, from the September
    // start through the June exams of y + 1. An empty description or place is stored as NULL.
    void calendar()
    {
        const int y = year;
        struct Event
        {
            QString title;
            QString type;
            QDate start;
            QDate end;
            QString description;
            QString lieu;
        };
        const std::vector<Event> events = {
            {QStringLiteral("Rentrée des classes"), QStringLiteral("autre"), QDate(y, 9, 8), QDate(y, 9, 8),
             QStringLiteral("Accueil des élèves et des parents, distribution des emplois du temps."),
             QStringLiteral("Cour principale")},
            {QStringLiteral("Réunion de rentrée avec les parents d'élèves"), QStringLiteral("reunion"), QDate(y, 9, 27),
             QDate(y, 9, 27), QStringLiteral("Présentation de l'équipe pédagogique et du règlement intérieur."),
             QStringLiteral("Amphithéâtre")},
            {QStringLiteral("Conseil de gestion de l'établissement"), QStringLiteral("reunion"), QDate(y, 10, 10),
             QDate(y, 10, 10), QStringLiteral("Budget et recouvrement du premier trimestre."),
             QStringLiteral("Bureau du fondateur")},
            {QStringLiteral("Fête de la Toussaint"), QStringLiteral("ferie"), QDate(y, 11, 1), QDate(y, 11, 1), {}, {}},
            {QStringLiteral("Journée nationale de la paix"),
             QStringLiteral("ferie"),
             QDate(y, 11, 15),
             QDate(y, 11, 15),
             {},
             {}},
            {QStringLiteral("Conseils de classe du 1er trimestre"), QStringLiteral("pedagogique"), QDate(y, 12, 8),
             QDate(y, 12, 12), QStringLiteral("Bilan des résultats du trimestre, classe par classe."),
             QStringLiteral("Salle des professeurs")},
            {QStringLiteral("Remise des bulletins du 1er trimestre"), QStringLiteral("reunion"), QDate(y, 12, 18),
             QDate(y, 12, 18), QStringLiteral("Les parents retirent les bulletins auprès des professeurs principaux."),
             QStringLiteral("Salles de classe")},
            {QStringLiteral("Vacances de Noël"),
             QStringLiteral("vacances"),
             QDate(y, 12, 20),
             QDate(y + 1, 1, 4),
             {},
             {}},
            {QStringLiteral("Journée pédagogique des enseignants"), QStringLiteral("pedagogique"), QDate(y + 1, 1, 21),
             QDate(y + 1, 1, 21), QStringLiteral("Harmonisation des progressions ; pas de cours pour les élèves."),
             QStringLiteral("Amphithéâtre")},
            {QStringLiteral("Examen blanc du BEPC"), QStringLiteral("examen"), QDate(y + 1, 2, 10), QDate(y + 1, 2, 13),
             QStringLiteral("Classes de 3ème, conditions d'examen."), QStringLiteral("Salles 10 à 12")},
            {QStringLiteral("Examen blanc du BAC"), QStringLiteral("examen"), QDate(y + 1, 3, 3), QDate(y + 1, 3, 6),
             QStringLiteral("Classes de Terminale A, C et D."), QStringLiteral("Amphithéâtre")},
            {QStringLiteral("Vacances de Pâques"),
             QStringLiteral("vacances"),
             QDate(y + 1, 4, 4),
             QDate(y + 1, 4, 19),
             {},
             {}},
            {QStringLiteral("Fête du Travail"),
             QStringLiteral("ferie"),
             QDate(y + 1, 5, 1),
             QDate(y + 1, 5, 1),
             {},
             {}},
            {QStringLiteral("Journée culturelle et sportive"), QStringLiteral("autre"), QDate(y + 1, 5, 22),
             QDate(y + 1, 5, 22), QStringLiteral("Danses, théâtre et tournoi de football inter-classes."),
             QStringLiteral("Terrain de sport")},
            {QStringLiteral("Épreuves écrites du BEPC"),
             QStringLiteral("examen"),
             QDate(y + 1, 6, 9),
             QDate(y + 1, 6, 12),
             {},
             QStringLiteral("Centre d'examen désigné par la DECO")},
            {QStringLiteral("Épreuves écrites du BAC"),
             QStringLiteral("examen"),
             QDate(y + 1, 6, 23),
             QDate(y + 1, 6, 27),
             {},
             QStringLiteral("Centre d'examen désigné par la DECO")},
        };
        int id = 0;
        for (const Event& event : events)
            sql::exec(db,
                      QStringLiteral("INSERT INTO events (id, title, type, date_start, date_end, description, lieu) "
                                     "VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                      {QString::number(++id), event.title, event.type, iso(event.start), iso(event.end),
                       event.description.isEmpty() ? QVariant() : QVariant(event.description),
                       event.lieu.isEmpty() ? QVariant() : QVariant(event.lieu)});
    }

    void supplies()
    {
        // Supply ids run from 1 across all classes, not per class.
        int id = 0;
        for (const auto& spec : seeddata::classes())
            for (const auto& item : seeddata::suppliesFor(spec))
                sql::exec(db,
                          QStringLiteral(
                              "INSERT INTO supplies (id, class_id, libelle, quantite_recommandee, est_obligatoire) "
                              "VALUES ($1, $2, $3, $4, $5)"),
                          {QString::number(++id), spec.id, item.libelle, item.quantite, item.obligatoire ? 1 : 0});
    }

    // Canteen records are written for half-board pupils over the last three school days, with one
    // drawn menu per day shared by all. Five drawn pupils, possibly repeated, also get a nurse
    // visit and a bus record dated today. Each payload is stored as compact JSON text.
    void records()
    {
        auto stmt = sql::prepare(db, QStringLiteral("INSERT INTO school_records (id, record_type, student_id, payload, "
                                                    "recorded_at) VALUES ($1, $2, $3, $4, $5)"));
        auto add = [&](const QString& id, const QString& type, const QString& studentId, const QJsonObject& payload,
                       const QString& at) {
            stmt.bindText(1, id);
            stmt.bindText(2, type);
            stmt.bindText(3, studentId);
            stmt.bindText(4, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
            stmt.bindText(5, at);
            sql::run(stmt);
        };
        int n = 0;
        for (const QDate& day : schoolDays(3)) {
            const QString menu = seeddata::kCanteenMenus.at(int(rng.range(0, seeddata::kCanteenMenus.size() - 1)));
            for (const Student& student : students) {
                if (!student.halfBoard)
                    continue;
                add(QStringLiteral("cantine-%1").arg(++n), QStringLiteral("cantine_pointage"), student.id,
                    QJsonObject{{QStringLiteral("date_repas"), iso(day)},
                                {QStringLiteral("menu"), menu},
                                {QStringLiteral("a_mange"), rng.chance(0.95)}},
                    iso(day) + QStringLiteral(" 12:40:00"));
            }
        }
        // A few records of other kinds, which the desktop does not keep.
        for (int i = 0; i < 5 && !students.empty(); ++i) {
            // The draw takes a random pupil and can pick the same one twice.
            const Student& student = students[std::size_t(rng.range(0, qint64(students.size()) - 1))];
            add(QStringLiteral("infirmerie-%1").arg(i + 1), QStringLiteral("infirmerie_visite"), student.id,
                QJsonObject{{QStringLiteral("symptomes"), QStringLiteral("Maux de tête")},
                            {QStringLiteral("decision"), QStringLiteral("retour_classe")}},
                iso(today) + QStringLiteral(" 10:05:00"));
            add(QStringLiteral("transport-%1").arg(i + 1), QStringLiteral("transport_pointage"), student.id,
                QJsonObject{{QStringLiteral("ligne_bus"), QStringLiteral("Ligne 2 — Riviera Palmeraie")},
                            {QStringLiteral("type_trajet"), QStringLiteral("matin")}},
                iso(today) + QStringLiteral(" 06:50:00"));
        }
    }

    // Pupils are seated in the order they were inserted, so the first 30 of each " A" class get a
    // seat. For example, the 14th pupil has i = 13 and sits in row 2, seat 1.
    void seating()
    {
        const auto& classes = seeddata::classes();
        auto stmt = sql::prepare(
            db, QStringLiteral("INSERT INTO seating (class_id, student_id, row_num, col_num) VALUES ($1, $2, $3, $4)"));
        std::vector<int> placed(classes.size(), 0);
        for (const Student& student : students) {
            // Seating plans exist for one class of each level.
            const auto& spec = classes[std::size_t(student.classIndex)];
            if (!spec.name.endsWith(QLatin1String(" A")))
                continue;
            // Rows and seats count from 0; the grid holds 5 rows of 6 seats, the others wait for a place.
            const int i = placed[std::size_t(student.classIndex)]++;
            if (i >= 30)
                continue;
            stmt.bindText(1, spec.id);
            stmt.bindText(2, student.id);
            stmt.bindInt(3, i / 6);
            stmt.bindInt(4, i % 6);
            sql::run(stmt);
        }
    }
};

} // namespace

// A database counts as seeded only when its schema version matches this build and it holds at
// least one user; an older version reads as unseeded.
bool isSeeded(SqliteConnection& db)
{
    return sql::setting(db, QStringLiteral("schema_version")) == QString::number(kServiceSchemaVersion) &&
           sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM users")).toLongLong() > 0;
}

// The day, year, label and secret are set before the steps run, because settings, timetable,
// pupils and finance read them. The receipt secret is random, so the book signature differs
// between seeds. The desk and pre-registration seeds run last, inside the same transaction, after
// the main tables are filled.
SeedSummary seed(SqliteConnection& db, const ServiceOptions& options)
{
    Seeder seeder(db, options);
    seeder.today = options.today;
    seeder.year = schoolYearOf(options.today);
    seeder.yearLabel = schoolYearLabel(seeder.year);
    seeder.yearId = QString::number(seeder.year);
    seeder.receiptSecret = security::randomHex(32);
    sql::transaction(db, [&] {
        seeder.settings();
        seeder.structure();
        seeder.staff();
        seeder.accounts();
        seeder.timetable();
        seeder.pupils();
        seeder.finance();
        seeder.attendance();
        seeder.calendar();
        seeder.supplies();
        seeder.records();
        seeder.seating();
        desk::seed(db, options);
        preinscriptiondesk::seed(db, options);
    });
    return seeder.summary;
}

// Only demo accounts whose password was never changed are touched. A hash that already matches the
// password is left as it is, so running this again with the same password writes nothing.
void applyDemoPassword(SqliteConnection& db, const QString& password)
{
    const QList<DbRow> rows = sql::select(
        db, QStringLiteral("SELECT id, password_hash FROM users WHERE is_demo = 1 AND password_changed = 0"));
    for (const DbRow& row : rows) {
        if (security::verifyPassword(password, row.value(QStringLiteral("password_hash")).toString()))
            continue;
        sql::exec(db, QStringLiteral("UPDATE users SET password_hash = $1 WHERE id = $2"),
                  {security::hashPassword(password), row.value(QStringLiteral("id"))});
    }
}

} // namespace demoseed
