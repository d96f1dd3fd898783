/*
 * Records cash-desk payments against a pupil's open instalments and fills the desk tables of the
 * demo school. `collect` checks a cashier's request field by field and looks up its idempotency
 * key in `desk_payments`. A known key with the same request hash returns the stored answer; a new
 * key goes, inside one transaction, through `record`, and the answer is then saved for later
 * replays. `record` writes the payment, moves the pupil's balance and spreads the amount over the
 * open deadlines, all under one revision number. `seed` draws every demo row from a fixed-seed
 * generator and reuses `record` for the Wave and counter payments, so the order of its draws fixes
 * the data.
 */
#include "DeskData.h"

#include "Http.h"
#include "Json.h"
#include "Prng.h"
#include "Security.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace desk {

// Every statement uses IF NOT EXISTS, so running the script again keeps tables and rows already
// there. The UNIQUE pairs matter to `seed`: a second run for the same month fails on budget_lines
// (mois, categorie) and payslips (employee_id, mois). desk_payments is one-to-one with payments
// through its primary key, and its unique idempotency_key is what `collect` replays by.
QString schemaSql()
{
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS depenses (
  id INTEGER PRIMARY KEY,
  libelle TEXT NOT NULL,
  categorie TEXT,
  montant INTEGER NOT NULL,
  statut TEXT NOT NULL,
  date_depense TEXT NOT NULL,
  demandeur TEXT,
  decided_by INTEGER REFERENCES users(id),
  decided_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_depenses_date ON depenses(date_depense);

CREATE TABLE IF NOT EXISTS budget_lines (
  id INTEGER PRIMARY KEY,
  mois TEXT NOT NULL,
  libelle TEXT NOT NULL,
  categorie TEXT NOT NULL,
  prevu INTEGER NOT NULL,
  UNIQUE (mois, categorie)
);

CREATE TABLE IF NOT EXISTS employee_contracts (
  employee_id TEXT PRIMARY KEY REFERENCES employees(id),
  contrat TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS payslips (
  id INTEGER PRIMARY KEY,
  employee_id TEXT NOT NULL REFERENCES employees(id),
  mois TEXT NOT NULL,
  salaire_net INTEGER NOT NULL,
  prime INTEGER NOT NULL DEFAULT 0,
  avance INTEGER NOT NULL DEFAULT 0,
  retenue INTEGER NOT NULL DEFAULT 0,
  statut TEXT NOT NULL,
  UNIQUE (employee_id, mois)
);

CREATE TABLE IF NOT EXISTS sms_ledger (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  day TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS term_marks (
  student_id TEXT NOT NULL REFERENCES students(id),
  matiere_id TEXT NOT NULL REFERENCES matieres(id),
  trimestre INTEGER NOT NULL,
  moyenne REAL NOT NULL,
  PRIMARY KEY (student_id, matiere_id, trimestre)
);

CREATE TABLE IF NOT EXISTS wave_slips (
  id INTEGER PRIMARY KEY,
  reference TEXT NOT NULL UNIQUE,
  date_depot TEXT NOT NULL,
  statut TEXT NOT NULL,
  valide_par INTEGER REFERENCES users(id)
);

CREATE TABLE IF NOT EXISTS desk_payments (
  payment_id INTEGER PRIMARY KEY REFERENCES payments(id),
  mode TEXT NOT NULL,
  poste_cible TEXT NOT NULL,
  idempotency_key TEXT NOT NULL UNIQUE,
  request_hash TEXT NOT NULL,
  answer TEXT NOT NULL,
  answer_status INTEGER NOT NULL,
  user_id INTEGER REFERENCES users(id),
  wave_slip_id INTEGER REFERENCES wave_slips(id),
  annule INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS payment_attempts (
  id INTEGER PRIMARY KEY,
  received_at TEXT NOT NULL,
  user_id INTEGER,
  idempotency_key TEXT,
  body TEXT NOT NULL,
  status INTEGER NOT NULL,
  outcome TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS office_instructions (
  id INTEGER PRIMARY KEY,
  target_role TEXT NOT NULL,
  item_key TEXT,
  titre TEXT NOT NULL,
  created_on TEXT NOT NULL,
  done INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS incident_reports (
  id INTEGER PRIMARY KEY,
  student_id TEXT REFERENCES students(id),
  motif TEXT NOT NULL,
  statut TEXT NOT NULL,
  reported_on TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS clockin_alerts (
  id INTEGER PRIMARY KEY,
  employee_id TEXT NOT NULL REFERENCES employees(id),
  kind TEXT NOT NULL,
  day TEXT NOT NULL,
  traitee INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS user_delegations (
  user_id INTEGER NOT NULL REFERENCES users(id),
  code TEXT NOT NULL,
  PRIMARY KEY (user_id, code)
);
)SQL");
}

namespace {

// Requests must use these exact lowercase spellings; `record` stores the mode uppercased in
// payments.method but as given in desk_payments.mode.
const QStringList kModes = {QStringLiteral("especes"), QStringLiteral("cheque"), QStringLiteral("virement"),
                            QStringLiteral("wave"), QStringLiteral("orange_money")};
const QStringList kTargets = {QStringLiteral("auto"), QStringLiteral("inscription"), QStringLiteral("scolarite")};
// The deadline label that marks the registration fee; `record` uses it both to filter and to sort
// the open deadlines.
const QString kRegistration = QStringLiteral("Frais d'inscription");

QString iso(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// Single-line JSON, the form kept in desk_payments.answer and parsed back on a replay.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What one recorded payment produced: the new payments row id, the pupil's balance read back after
// the update, and one entry per deadline the amount reached.
struct Recorded
{
    qint64 paymentId = 0;
    long long balance = 0;
    QJsonArray allocations;
};

// Records one desk payment: the payment row, its desk details, the balance and the instalments.
Recorded record(SqliteConnection& db, const QString& studentId, long long amount, const QString& mode,
                const QString& target, const QString& key, const QString& requestHash, qint64 userId,
                const QString& deviceId, const QString& paidAt, const QVariant& waveSlip)
{
    Recorded done;
    // An empty device id is stored as NULL and the source is always 'caisse'.
    done.paymentId = sql::exec(db,
                               QStringLiteral("INSERT INTO payments (student_id, amount, method, device_id, source, "
                                              "paid_at) VALUES ($1, $2, $3, $4, 'caisse', $5)"),
                               {studentId, amount, mode.toUpper(), deviceId.isEmpty() ? QVariant() : deviceId, paidAt})
                         .lastInsertId;
    // One revision number tags the balance and every deadline this payment touches, so they change
    // together.
    const qint64 revision = sql::nextRevision(db);
    // A pupil with no balances row starts at the paid amount; otherwise the amount is added, e.g.
    // -80000 plus 25000 gives -55000. The whole amount lands in the balance even when the
    // deadlines absorb less of it.
    sql::exec(db,
              QStringLiteral("INSERT INTO balances (student_id, balance, revision_id) VALUES ($1, $2, $3) "
                             "ON CONFLICT(student_id) DO UPDATE SET balance = balance + excluded.balance, "
                             "revision_id = excluded.revision_id"),
              {studentId, amount, revision});
    // "auto" settles the registration first, then the tuition instalments in order.
    QString filter;
    // The fallback filter only references $2 so the parameter list stays the same for all three
    // targets; kRegistration is not NULL, so it keeps every open deadline.
    if (target == QLatin1String("inscription"))
        filter = QStringLiteral(" AND libelle = $2");
    else if (target == QLatin1String("scolarite"))
        filter = QStringLiteral(" AND libelle <> $2");
    else
        filter = QStringLiteral(" AND ($2 IS NOT NULL)");
    // Only deadlines still short of their amount come back. Registration sorts first and the rest
    // follow by ordre, which gives the order of the loop below.
    const QList<DbRow> open = sql::select(
        db,
        QStringLiteral("SELECT id, libelle, amount, paid_amount FROM deadlines WHERE student_id = $1 AND paid_amount < "
                       "amount") +
            filter + QStringLiteral(" ORDER BY CASE WHEN libelle = $2 THEN 0 ELSE 1 END, ordre"),
        {studentId, kRegistration});
    long long left = amount;
    for (const DbRow& deadline : open) {
        // Once the amount is used up, later deadlines stay untouched.
        if (left <= 0)
            break;
        // Worked case: paying 50000 with a registration fee short by 20000 and a first instalment
        // short by 100000 covers 20000, then 30000, and the loop ends with nothing left.
        const long long due = deadline.value(QStringLiteral("amount")).toLongLong() -
                              deadline.value(QStringLiteral("paid_amount")).toLongLong();
        const long long covered = std::min(due, left);
        left -= covered;
        sql::exec(db, QStringLiteral("UPDATE deadlines SET paid_amount = paid_amount + $1, revision_id = $2 WHERE id = $3"),
                  {covered, revision, deadline.value(QStringLiteral("id"))});
        done.allocations.append(QJsonObject{{QStringLiteral("echeance_id"), deadline.value(QStringLiteral("id")).toString()},
                                            {QStringLiteral("libelle"), deadline.value(QStringLiteral("libelle")).toString()},
                                            {QStringLiteral("montant"), covered}});
    }
    // Read back rather than computed, so the answer shows the stored total after the upsert.
    done.balance =
        sql::scalar(db, QStringLiteral("SELECT balance FROM balances WHERE student_id = $1"), {studentId}).toLongLong();
    // The answer column starts as '{}' with status 201; `collect` overwrites it in the same
    // transaction, while rows written by `seed` keep these placeholder values.
    sql::exec(db,
              QStringLiteral("INSERT INTO desk_payments (payment_id, mode, poste_cible, idempotency_key, request_hash, "
                             "answer, answer_status, user_id, wave_slip_id) VALUES ($1, $2, $3, $4, $5, '{}', 201, $6, $7)"),
              {done.paymentId, mode, target, key, requestHash, userId > 0 ? QVariant(userId) : QVariant(), waveSlip});
    return done;
}

QString requestHash(const QString& studentId, long long amount, const QString& mode, const QString& target)
{
    // The key itself is not hashed, only what was asked, e.g. "12|50000|wave|auto"; a reused key
    // with a different request gives a different hash.
    return security::sha256Hex(QStringLiteral("%1|%2|%3|%4").arg(studentId).arg(amount).arg(mode, target));
}

// Byte 6 gets the version nibble 4 and byte 8 the RFC 4122 variant bits, so the result parses as a
// standard version-4 UUID.
QString uuidFrom(Prng& rng)
{
    // A version-4 UUID drawn from the seed's generator, so a reseed gives the same keys.
    QByteArray bytes(16, 0);
    for (int i = 0; i < 16; ++i)
        bytes[i] = char(rng.range(0, 255));
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// Rounds to the nearest multiple, with halves going up for positive values: roundTo(12345, 500)
// gives (12595 / 500) * 500 = 12500, and roundTo(12250, 500) gives 12500 too.
long long roundTo(long long value, long long step)
{
    return (value + step / 2) / step * step;
}

} // namespace

// True only when the user holds a row for this exact code.
bool holdsDelegation(SqliteConnection& db, qint64 userId, const QString& code)
{
    return sql::selectOne(db, QStringLiteral("SELECT 1 FROM user_delegations WHERE user_id = $1 AND code = $2"),
                          {userId, code})
        .has_value();
}

// A user id of zero or less and an empty key are stored as NULL; received_at is always the current
// time, not the demo day.
void recordAttempt(SqliteConnection& db, qint64 userId, const QString& body, const QString& key, int status,
                   const QString& outcome)
{
    sql::exec(db,
              QStringLiteral("INSERT INTO payment_attempts (received_at, user_id, idempotency_key, body, status, outcome) "
                             "VALUES ($1, $2, $3, $4, $5, $6)"),
              {text::nowIso(), userId > 0 ? QVariant(userId) : QVariant(), key.isEmpty() ? QVariant() : key, body,
               status, outcome});
}

// Checks run in a fixed order and the first bad field answers 422, so a request with several
// faults reports only the first.
DeskAnswer collect(SqliteConnection& db, const Account& cashier, const QJsonObject& request, const QString& deviceId)
{
    const QJsonValue pupilValue = request.value(QStringLiteral("eleve_id"));
    // A value that is not a JSON number counts as missing, so a quoted "12" is rejected as well.
    const auto pupil = pupilValue.isDouble() ? json::wholeNumber(pupilValue) : std::nullopt;
    if (!pupil || *pupil <= 0)
        http::fail(422, QStringLiteral("L'identifiant de l'élève (eleve_id) doit être un nombre entier."));
    // The pupil id is turned into its decimal text, because students.id is compared as text.
    const QString studentId = QString::number(*pupil);
    if (!sql::selectOne(db, QStringLiteral("SELECT 1 FROM students WHERE id = $1"), {studentId}))
        http::fail(422, QStringLiteral("Élève introuvable (%1).").arg(studentId));
    const QJsonValue amountValue = request.value(QStringLiteral("montant"));
    const auto amount = amountValue.isDouble() ? json::wholeNumber(amountValue) : std::nullopt;
    if (!amount || *amount <= 0)
        http::fail(422, QStringLiteral("Le montant doit être un nombre entier de francs supérieur à 0."));
    const QString mode = request.value(QStringLiteral("mode")).toString();
    if (!kModes.contains(mode))
        http::fail(422, QStringLiteral("Mode de paiement inconnu : choisissez espèces, chèque, virement, Wave ou "
                                       "Orange Money."));
    const QString target = request.value(QStringLiteral("poste_cible")).toString();
    if (!kTargets.contains(target))
        http::fail(422, QStringLiteral("Poste cible inconnu : auto, inscription ou scolarite."));
    const QString key = request.value(QStringLiteral("idempotency_key")).toString();
    // The key must be the canonical brace-less form; uppercase hex passes because both sides are
    // compared in lower case, and the lowercased form is stored and looked up from here on.
    const QUuid uuid = QUuid::fromString(key);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces) != key.toLower())
        http::fail(422, QStringLiteral("Clé d'idempotence (idempotency_key) invalide : un UUID est attendu."));

    const QString hash = requestHash(studentId, *amount, mode, target);
    // The lookup happens before the transaction; a reused key replays the stored status and body
    // without writing anything, with the third member set to true.
    if (const auto known = sql::selectOne(
            db, QStringLiteral("SELECT request_hash, answer, answer_status FROM desk_payments WHERE idempotency_key = $1"),
            {key.toLower()})) {
        if (known->value(QStringLiteral("request_hash")).toString() != hash)
            http::fail(409, QStringLiteral("Cette clé d'idempotence a déjà servi pour un autre paiement."));
        return DeskAnswer{known->value(QStringLiteral("answer_status")).toInt(),
                          QJsonDocument::fromJson(known->value(QStringLiteral("answer")).toString().toUtf8()).object(),
                          true};
    }

    DeskAnswer answer;
    sql::transaction(db, [&] {
        // When the seed_today setting holds a valid date, payments take that day with the current
        // clock time after the first ten characters of nowSql, so new payments line up with the
        // demo calendar.
        const QDate day = QDate::fromString(sql::setting(db, QStringLiteral("seed_today")), Qt::ISODate);
        const QString paidAt = (day.isValid() ? iso(day) : text::nowSql().left(10)) + text::nowSql().mid(10);
        const Recorded done =
            record(db, studentId, *amount, mode, target, key.toLower(), hash, cashier.id, deviceId, paidAt, QVariant());
        answer.body = QJsonObject{{QStringLiteral("success"), true},
                                  {QStringLiteral("message"), QStringLiteral("Paiement enregistré.")},
                                  {QStringLiteral("data"),
                                   QJsonObject{{QStringLiteral("id"), done.paymentId},
                                               {QStringLiteral("eleve_id"), *pupil},
                                               {QStringLiteral("montant"), *amount},
                                               {QStringLiteral("mode"), mode},
                                               {QStringLiteral("poste_cible"), target},
                                               {QStringLiteral("idempotency_key"), key.toLower()},
                                               {QStringLiteral("solde"), done.balance},
                                               {QStringLiteral("affectations"), done.allocations}}}};
        // Saving the full answer under the payment makes a later replay of the same key return the
        // same body, including the balance and allocations as they were then.
        sql::exec(db, QStringLiteral("UPDATE desk_payments SET answer = $1, answer_status = $2 WHERE payment_id = $3"),
                  {compact(answer.body), answer.status, done.paymentId});
    });
    return answer;
}

void seed(SqliteConnection& db, const ServiceOptions& options)
{
    // Every draw below depends on the ones before it, so adding, removing or reordering a call on
    // rng changes all the data that follows.
    Prng rng(0x4465736B2D32ull);
    const QDate today = options.today;
    const QString month = today.toString(QStringLiteral("yyyy-MM"));
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate previousMonthStart = monthStart.addMonths(-1);
    static const QStringList monthNames = {
        QStringLiteral("Janvier"), QStringLiteral("Février"),  QStringLiteral("Mars"),     QStringLiteral("Avril"),
        QStringLiteral("Mai"),     QStringLiteral("Juin"),     QStringLiteral("Juillet"),  QStringLiteral("Août"),
        QStringLiteral("Septembre"), QStringLiteral("Octobre"), QStringLiteral("Novembre"), QStringLiteral("Décembre")};
    // The month name and year, used as the label of every budget line of this month.
    const QString monthLabel = monthNames.at(today.month() - 1) + QLatin1Char(' ') + QString::number(today.year());

    // Takes the lowest id holding the role, so the same account is chosen on each run.
    auto userOf = [&db](const QString& role) {
        return sql::scalar(db, QStringLiteral("SELECT id FROM users WHERE role = $1 ORDER BY id LIMIT 1"), {role})
            .toLongLong();
    };
    // The accountant signs off decided expenses and validated Wave slips; the cashier is credited
    // with every seeded desk payment.
    const qint64 comptable = userOf(QStringLiteral("comptable"));
    const qint64 caissier = userOf(QStringLiteral("caissier"));

    // Desk delegations: the cashier and the accountant collect debts and handle Wave; the second
    // cashier holds none.
    for (qint64 user : {caissier, comptable})
        for (const QString& code : {QStringLiteral("recouvrement"), QStringLiteral("wave")})
            sql::exec(db, QStringLiteral("INSERT INTO user_delegations (user_id, code) VALUES ($1, $2)"), {user, code});

    // Expenses over this month and the last one.
    struct Category
    {
        QString name;
        long long budget;
        QStringList labels;
    };
    const std::vector<Category> categories = {
        {QStringLiteral("Fournitures de bureau"), 300000,
         {QStringLiteral("Ramettes de papier A4"), QStringLiteral("Cartouches d'encre"), QStringLiteral("Registres")}},
        {QStringLiteral("Entretien"), 250000,
         {QStringLiteral("Réparation des climatiseurs"), QStringLiteral("Produits d'entretien"),
          QStringLiteral("Peinture des salles")}},
        {QStringLiteral("Électricité"), 150000, {QStringLiteral("Facture CIE"), QStringLiteral("Groupe électrogène")}},
        {QStringLiteral("Eau"), 120000, {QStringLiteral("Facture SODECI")}},
        {QStringLiteral("Transport"), 200000, {QStringLiteral("Carburant des bus"), QStringLiteral("Vidange des bus")}},
        {QStringLiteral("Informatique"), 350000,
         {QStringLiteral("Abonnement Internet"), QStringLiteral("Onduleur salle informatique")}},
    };
    static const QStringList requesters = {QStringLiteral("Intendance"), QStringLiteral("Direction des études"),
                                           QStringLiteral("Vie scolaire"), QStringLiteral("Comptabilité")};
    // Thirty expenses: the first 18 fall in this month between its first day and today, and the
    // other 12 fall anywhere in the previous month.
    for (int i = 0; i < 30; ++i) {
        const bool thisMonth = i < 18;
        const QDate start = thisMonth ? monthStart : previousMonthStart;
        // On the tenth of the month, daysTo gives 9 and span 10, so days one to ten can be drawn;
        // the floor of 1 keeps the range non-empty.
        const int span = int(thisMonth ? std::max<qint64>(1, monthStart.daysTo(today) + 1) : start.daysInMonth());
        const QDate day = start.addDays(rng.range(0, span - 1));
        // The eighth expense has no category: its label is fixed and categorie is stored as NULL.
        const bool uncategorised = i == 7;
        const Category& category = rng.pick(categories);
        const double r = rng.unit();
        // Roughly 30% submitted, 30% approved, 25% paid and 15% rejected; only submitted ones have
        // no decider or decision time.
        const QString status = r < 0.3    ? QStringLiteral("soumise")
                               : r < 0.6  ? QStringLiteral("approuvee")
                               : r < 0.85 ? QStringLiteral("payee")
                                          : QStringLiteral("rejetee");
        // Electricity runs over its budget this month: the dashboards show one line overspent.
        const long long amount = category.name == QLatin1String("Électricité") && thisMonth
                                     ? 95000
                                     : roundTo(rng.range(15000, 180000), 500);
        // The values in the braced list are evaluated left to right, so the label and requester
        // draws happen in a fixed order.
        sql::exec(db,
                  QStringLiteral("INSERT INTO depenses (libelle, categorie, montant, statut, date_depense, demandeur, "
                                 "decided_by, decided_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"),
                  {uncategorised ? QStringLiteral("Achat divers") : rng.pick(std::vector<QString>(
                                                                          category.labels.begin(), category.labels.end())),
                   uncategorised ? QVariant() : QVariant(category.name), amount, status, iso(day),
                   rng.pick(std::vector<QString>(requesters.begin(), requesters.end())),
                   status == QLatin1String("soumise") ? QVariant() : QVariant(comptable),
                   status == QLatin1String("soumise") ? QVariant() : QVariant(iso(day) + QStringLiteral(" 16:00:00"))});
    }
    // Electricity gets a 90000 budget line here instead of the 150000 in its category, below the
    // fixed 95000 of each of its expenses this month.
    for (const Category& category : categories)
        sql::exec(db,
                  QStringLiteral("INSERT INTO budget_lines (mois, libelle, categorie, prevu) VALUES ($1, $2, $3, $4)"),
                  {month, monthLabel, category.name, category.name == QLatin1String("Électricité") ? 90000
                                                                                                  : category.budget});

    // Contracts and this month's payslips.
    const QList<DbRow> employees =
        sql::select(db, QStringLiteral("SELECT id, kind FROM employees ORDER BY CAST(id AS INTEGER), id"));
    // Employees are read in numeric id order, with the text id as tie-break, so each draw lands on
    // the same employee from run to run.
    for (const DbRow& employee : employees) {
        const QString id = employee.value(QStringLiteral("id")).toString();
        const QString kind = employee.value(QStringLiteral("kind")).toString();
        const bool teacher = kind == QLatin1String("enseignant");
        // Teachers are about 60% tenured, 30% part-time and 10% contract; other staff are about
        // 70% tenured and 30% contract.
        const double r = rng.unit();
        const QString contract = teacher ? (r < 0.6 ? QStringLiteral("titulaire")
                                                    : r < 0.9 ? QStringLiteral("vacataire")
                                                              : QStringLiteral("contractuel"))
                                         : (r < 0.7 ? QStringLiteral("titulaire") : QStringLiteral("contractuel"));
        sql::exec(db, QStringLiteral("INSERT INTO employee_contracts (employee_id, contrat) VALUES ($1, $2)"),
                  {id, contract});
        // Net pay is drawn per kind and rounded to 5000. Bonus, advance and deduction are each
        // present with their own chance, about 20%, 10% and 15%, and about 60% of payslips are
        // paid.
        const long long net = teacher                                   ? roundTo(rng.range(250000, 450000), 5000)
                              : kind == QLatin1String("administratif") ? roundTo(rng.range(200000, 600000), 5000)
                                                                        : roundTo(rng.range(80000, 150000), 5000);
        sql::exec(db,
                  QStringLiteral("INSERT INTO payslips (employee_id, mois, salaire_net, prime, avance, retenue, statut) "
                                 "VALUES ($1, $2, $3, $4, $5, $6, $7)"),
                  {id, month, net, rng.chance(0.2) ? roundTo(rng.range(10000, 50000), 5000) : 0,
                   rng.chance(0.1) ? roundTo(rng.range(25000, 100000), 5000) : 0,
                   rng.chance(0.15) ? roundTo(rng.range(5000, 20000), 1000) : 0,
                   rng.chance(0.6) ? QStringLiteral("payee") : QStringLiteral("en_attente")});
    }

    // SMS: credits bought since the start of the year, messages and reminders sent.
    sql::exec(db, QStringLiteral("INSERT INTO sms_ledger (kind, quantity, day) VALUES ('credit', 1500, $1)"),
              {iso(today.addDays(-90))});
    // Leaves 1500 credits bought three months back, against 1240 messages sent yesterday, 23 today
    // and 14 reminders today.
    sql::exec(db, QStringLiteral("INSERT INTO sms_ledger (kind, quantity, day) VALUES ('sms', 1240, $1)"),
              {iso(today.addDays(-1))});
    sql::exec(db, QStringLiteral("INSERT INTO sms_ledger (kind, quantity, day) VALUES ('sms', 23, $1)"), {iso(today)});
    sql::exec(db, QStringLiteral("INSERT INTO sms_ledger (kind, quantity, day) VALUES ('relance', 14, $1)"),
              {iso(today)});

    // Term marks per pupil and subject, for the subjects each class is taught. Three class and
    // subject pairs have no marks yet: the teachers' late marks.
    const QList<DbRow> taught = sql::select(
        db, QStringLiteral("SELECT DISTINCT class_id, matiere_id FROM seances ORDER BY class_id, matiere_id"));
    QHash<QString, QStringList> subjectsOf;
    // Rows with index 5, 42 and 79 are dropped, at most three; with fewer than 80 taught pairs,
    // fewer are dropped.
    int skipped = 0;
    for (int i = 0; i < taught.size(); ++i) {
        const QString classId = taught.at(i).value(QStringLiteral("class_id")).toString();
        // A skip removes only that class and subject pair; the class keeps its other subjects.
        if (skipped < 3 && i % 37 == 5) {
            ++skipped;
            continue;
        }
        subjectsOf[classId].append(taught.at(i).value(QStringLiteral("matiere_id")).toString());
    }
    // One prepared statement is rebound for each mark, and every mark is stored for term 1.
    auto markStmt = sql::prepare(
        db, QStringLiteral("INSERT INTO term_marks (student_id, matiere_id, trimestre, moyenne) VALUES ($1, $2, 1, $3)"));
    const QList<DbRow> pupils =
        sql::select(db, QStringLiteral("SELECT id, class_id FROM students ORDER BY CAST(id AS INTEGER)"));
    for (const DbRow& pupil : pupils) {
        // For draws between 0 and 1, the sum of three draws gives an ability between 5.5 and 17.5
        // that clusters near 11.5.
        const double ability = 5.5 + 4.0 * (rng.unit() + rng.unit() + rng.unit());
        for (const QString& subject : subjectsOf.value(pupil.value(QStringLiteral("class_id")).toString())) {
            // Each subject moves the mark up to 3 points either side of the ability, kept between
            // 1 and 19.75.
            const double mark = std::clamp(ability + 3.0 * (rng.unit() - 0.5) * 2.0, 1.0, 19.75);
            markStmt.bindText(1, pupil.value(QStringLiteral("id")).toString());
            markStmt.bindText(2, subject);
            // Rounds to quarter points: 12.38 times 4 is 49.52, which rounds to 50, giving 12.5.
            markStmt.bindDouble(3, std::round(mark * 4.0) / 4.0);
            sql::run(markStmt);
        }
    }

    // Desk payments: Wave slips of the last weeks (three validated, one awaiting its deposit), and
    // today's activity at the desk, Wave included.
    const QList<DbRow> debtors = sql::select(
        db, QStringLiteral("SELECT student_id FROM balances WHERE balance <= -60000 ORDER BY CAST(student_id AS "
                           "INTEGER) LIMIT 60"));
    int nextDebtor = 0;
    // Hands out debtors in turn and wraps around when the list runs out; the floor of 1 avoids a
    // modulo by zero.
    auto debtor = [&] { return debtors.at(nextDebtor++ % std::max<qsizetype>(1, debtors.size())).value(QStringLiteral("student_id")).toString(); };
    const QString deskDevice = QStringLiteral("guichet-caisse");
    if (!debtors.isEmpty()) {
        for (int s = 0; s < 4; ++s) {
            // Deposits fall 26, 19, 12 and 5 days before today; the first three are validated by
            // the accountant.
            const QDate depositDay = today.addDays(-7 * (4 - s) + 2);
            const bool validated = s < 3;
            const qint64 slip =
                sql::exec(db,
                          QStringLiteral("INSERT INTO wave_slips (reference, date_depot, statut, valide_par) "
                                         "VALUES ($1, $2, $3, $4)"),
                          {QStringLiteral("WV-%1-%2").arg(depositDay.toString(QStringLiteral("yyyyMMdd"))).arg(s + 1, 2, 10, QLatin1Char('0')),
                           iso(depositDay), validated ? QStringLiteral("valide") : QStringLiteral("en_attente"),
                           validated ? QVariant(comptable) : QVariant()})
                    .lastInsertId;
            // Each slip carries a drawn number of Wave payments, dated the day before its deposit
            // at 11:03, 11:10, 11:17 and so on.
            const int count = int(rng.range(3, 6));
            for (int p = 0; p < count; ++p) {
                const long long amount = roundTo(rng.range(10000, 50000), 2500);
                const QString student = debtor();
                const QString key = uuidFrom(rng);
                record(db, student, amount, QStringLiteral("wave"), QStringLiteral("auto"), key,
                       requestHash(student, amount, QStringLiteral("wave"), QStringLiteral("auto")), caissier,
                       deskDevice, iso(depositDay.addDays(-1)) + QStringLiteral(" 11:%1:00").arg(p * 7 + 3, 2, 10, QLatin1Char('0')), slip);
            }
        }
        const std::vector<std::pair<QString, long long>> todays = {
            {QStringLiteral("especes"), 25000},      {QStringLiteral("wave"), 15000},
            {QStringLiteral("especes"), 50000},      {QStringLiteral("cheque"), 75000},
            {QStringLiteral("wave"), 30000},         {QStringLiteral("orange_money"), 20000},
            {QStringLiteral("especes"), 10000},      {QStringLiteral("wave"), 12500}};
        // Pre-increment means the eight counter payments fall at hours 8 to 15 of today, with
        // drawn minutes.
        int hour = 7;
        for (const auto& [mode, amount] : todays) {
            const QString student = debtor();
            record(db, student, amount, mode, QStringLiteral("auto"), uuidFrom(rng),
                   requestHash(student, amount, mode, QStringLiteral("auto")), caissier, deskDevice,
                   iso(today) + QStringLiteral(" %1:%2:00").arg(++hour, 2, 10, QLatin1Char('0')).arg(rng.range(0, 59), 2, 10, QLatin1Char('0')),
                   QVariant());
        }
    }

    // Office instructions waiting for the direction (two share a key).
    const std::vector<std::tuple<QString, QString, QString>> instructions = {
        {QStringLiteral("directeur"), QStringLiteral("valider_notes"), QStringLiteral("Valider les notes du 1er trimestre — 3ème B")},
        {QStringLiteral("directeur"), QStringLiteral("valider_notes"), QStringLiteral("Valider les notes du 1er trimestre — Tle D")},
        {QStringLiteral("directeur"), QStringLiteral("conseil_classe"), QStringLiteral("Préparer les conseils de classe")},
        {QStringLiteral("directeur"), QStringLiteral("emploi_du_temps"), QStringLiteral("Revoir l'emploi du temps de la 2nde C")},
        {QStringLiteral("directeur"), QString(), QStringLiteral("Note de service sans suite")},
        {QStringLiteral("fondateur"), QStringLiteral("signature_budget"), QStringLiteral("Signer le budget du trimestre")},
        {QStringLiteral("gestionnaire"), QStringLiteral("contrats"), QStringLiteral("Renouveler les contrats des vacataires")},
    };
    // An empty key is stored as NULL; every instruction is dated yesterday.
    for (const auto& [role, key, title] : instructions)
        sql::exec(db,
                  QStringLiteral("INSERT INTO office_instructions (target_role, item_key, titre, created_on) "
                                 "VALUES ($1, $2, $3, $4)"),
                  {role, key.isEmpty() ? QVariant() : QVariant(key), title, iso(today.addDays(-1))});

    // Incident reports (three open) and clock-in alerts (two untreated, one teacher absent today).
    for (int i = 0; i < 5 && !pupils.isEmpty(); ++i)
        sql::exec(db,
                  QStringLiteral("INSERT INTO incident_reports (student_id, motif, statut, reported_on) "
                                 "VALUES ($1, $2, $3, $4)"),
                  {pupils.at((i * 97) % pupils.size()).value(QStringLiteral("id")),
                   i % 2 ? QStringLiteral("Bagarre dans la cour") : QStringLiteral("Insolence envers un professeur"),
                   i < 3 ? QStringLiteral("ouvert") : QStringLiteral("clos"), iso(today.addDays(-i))});
    // The first three teachers in text id order: the first is absent today, the second was late
    // yesterday and the third was late two days ago, with only that last alert treated.
    const QList<DbRow> teachers =
        sql::select(db, QStringLiteral("SELECT id FROM employees WHERE kind = 'enseignant' ORDER BY id LIMIT 3"));
    for (int i = 0; i < teachers.size(); ++i)
        sql::exec(db,
                  QStringLiteral("INSERT INTO clockin_alerts (employee_id, kind, day, traitee) VALUES ($1, $2, $3, $4)"),
                  {teachers.at(i).value(QStringLiteral("id")), i == 0 ? QStringLiteral("absence") : QStringLiteral("retard"),
                   i == 0 ? iso(today) : iso(today.addDays(-i)), i == 2 ? 1 : 0});
}

} // namespace desk
