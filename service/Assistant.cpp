/*
 * Answers a free-text question about the school's data with a French sentence built from SQLite
 * queries, plus citations naming the data it drew on. `answer` folds the question once and looks
 * for a class name in it. It then picks one topic helper by keyword, in a fixed order where the
 * first match wins. Each helper queries the database and returns a `Reply` with text and
 * citations, which `answer` wraps in a JSON object. The helpers share no state; each one gets the
 * connection and, where needed, the reference date passed in.
 */
#include "Assistant.h"

#include "Security.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

namespace assistant {

namespace {

// Result of one topic helper: the sentence shown to the user, and the sources it cites. The
// citations stay empty when there was no data to cite.
struct Reply
{
    QString text;
    QJsonArray citations;
};

// Builds the citation object used in every `Reply`: an `id`, a human-readable provider label and a
// description. The id is sometimes suffixed with a row id so each class or pupil gets its own
// citation.
QJsonObject citation(const QString& id, const QString& provider, const QString& description)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("provider"), provider},
                       {QStringLiteral("description"), description}};
}

// Formats a date in the France French locale with the weekday spelled out. It is used where a
// single day is named, such as a roll-call day, an upcoming deadline or an event.
QString longDate(const QDate& day)
{
    return QLocale(QLocale::French, QLocale::France).toString(day, QStringLiteral("dddd d MMMM yyyy"));
}

// Same locale as `longDate` but without the weekday. It is used for the "as of" date in the debtor
// summary.
QString plainDate(const QDate& day)
{
    return QLocale(QLocale::French, QLocale::France).toString(day, QStringLiteral("d MMMM yyyy"));
}

// Plain substring test, not whole-word, so "seance" also matches "seances" and "retard" matches
// "retards". Callers must pass keywords in the folded form used for the question.
bool mentions(const QString& folded, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (folded.contains(QLatin1String(word)))
            return true;
    return false;
}

// "3ème B", "terminale d", "seconde a" → the class's identifier and name, when one is named.
std::optional<DbRow> namedClass(SqliteConnection& db, QString folded)
{
    // `folded` is taken by value, so these rewrites only shape this match and never reach the
    // caller. They map the spoken forms of level names to the abbreviations tried against class
    // names.
    folded.replace(QRegularExpression(QStringLiteral("\\bterminale\\b")), QStringLiteral("tle"));
    folded.replace(QRegularExpression(QStringLiteral("\\bseconde\\b")), QStringLiteral("2nde"));
    folded.replace(QRegularExpression(QStringLiteral("\\bpremiere\\b")), QStringLiteral("1ere"));
    // Expands "3e" to "3eme" for levels 3 to 6. An existing "3eme" is left alone because there is
    // no word boundary between "e" and "m".
    folded.replace(QRegularExpression(QStringLiteral("\\b([3-6])e\\b")), QStringLiteral("\\1eme"));
    // No ORDER BY, so when several class names occur in the question, the first row the database
    // returns wins.
    for (const DbRow& row : sql::select(db, QStringLiteral("SELECT id, name FROM classes"))) {
        // Class names are folded the same way as the question, so both sides are compared in one
        // normalization.
        const QString name = text::fold(row.value(QStringLiteral("name")).toString());
        // The name is escaped and must be bounded by a string end or a non-word character. If the
        // folded question reads "situation de la 3eme b", a class whose folded name is "3eme b"
        // matches. A bare "3eme" does not, because the " b" is missing.
        const QRegularExpression pattern(QStringLiteral("(^|\\W)%1($|\\W)").arg(QRegularExpression::escape(name)));
        if (pattern.match(folded).hasMatch())
            return row;
    }
    // No class named; `answer` then falls through to the class-free topics.
    return std::nullopt;
}

Reply debtors(SqliteConnection& db, const QDate& today)
{
    // An aggregate with no GROUP BY yields one row, so `totals` is dereferenced without a check.
    // `owed` is coalesced, and the other sums read as 0 via `toLongLong` when the table is empty.
    const auto totals = sql::selectOne(
        db, QStringLiteral("SELECT COUNT(*) AS pupils, SUM(CASE WHEN balance < 0 THEN 1 ELSE 0 END) AS debtors, "
                           "COALESCE(SUM(CASE WHEN balance < 0 THEN -balance ELSE 0 END), 0) AS owed, "
                           "SUM(CASE WHEN balance > 0 THEN 1 ELSE 0 END) AS overpaid FROM balances"));
    QString text = QStringLiteral("Au %1, %2 élèves sur %3 ont un solde débiteur, pour un total restant dû de %4. "
                                  "%5 élèves ont un trop-perçu.")
                       .arg(plainDate(today))
                       .arg(totals->value(QStringLiteral("debtors")).toLongLong())
                       .arg(totals->value(QStringLiteral("pupils")).toLongLong())
                       .arg(text::francs(totals->value(QStringLiteral("owed")).toLongLong()))
                       .arg(totals->value(QStringLiteral("overpaid")).toLongLong());
    // Ascending balance puts the most negative, that is the largest debts, first. Ties go to last
    // name, and at most three rows are kept. The LEFT JOIN keeps pupils with no class.
    const QList<DbRow> top = sql::select(
        db, QStringLiteral("SELECT s.last_name, s.first_name, c.name AS classe, b.balance FROM balances b "
                           "JOIN students s ON s.id = b.student_id LEFT JOIN classes c ON c.id = s.class_id "
                           "WHERE b.balance < 0 ORDER BY b.balance, s.last_name LIMIT 3"));
    if (!top.isEmpty()) {
        text += QStringLiteral("\nLes plus gros restes à payer :");
        // The balance is negated so a debt shows as a positive amount: a balance of -45000 prints
        // as `francs(45000)`.
        for (const DbRow& row : top)
            text += QStringLiteral("\n• %1 %2 (%3) : %4")
                        .arg(row.value(QStringLiteral("last_name")).toString(),
                             row.value(QStringLiteral("first_name")).toString(),
                             row.value(QStringLiteral("classe")).toString(),
                             text::francs(-row.value(QStringLiteral("balance")).toLongLong()));
    }
    // The citation carries the numeric day/month/year form, while the sentence uses the
    // written-out date.
    return {text,
            QJsonArray{citation(
                QStringLiteral("soldes-eleves"), QStringLiteral("Comptabilité"),
                QStringLiteral("Soldes des comptes élèves au %1").arg(today.toString(QStringLiteral("dd/MM/yyyy"))))}};
}

Reply deadlines(SqliteConnection& db, const QDate& today)
{
    // ISO text, so the string comparisons with `due_date` below order dates correctly.
    const QString day = today.toString(Qt::ISODate);
    // Overdue means due strictly before today and not fully paid. The sum is the unpaid remainder,
    // `amount - paid_amount`.
    const auto late = sql::selectOne(
        db,
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(amount - paid_amount), 0) AS due FROM deadlines "
                       "WHERE paid_amount < amount AND due_date < $1"),
        {day});
    // The earliest not-fully-paid deadline from today on, grouped by date and label. With no
    // upcoming deadline the query returns no row, hence the `if (next)` below.
    const auto next = sql::selectOne(
        db,
        QStringLiteral(
            "SELECT due_date, libelle, COUNT(*) AS n, SUM(amount - paid_amount) AS due FROM deadlines "
            "WHERE paid_amount < amount AND due_date >= $1 GROUP BY due_date, libelle ORDER BY due_date LIMIT 1"),
        {day});
    QString text = QStringLiteral("%1 échéances sont en retard, pour %2 non encore réglés.")
                       .arg(late->value(QStringLiteral("n")).toLongLong())
                       .arg(text::francs(late->value(QStringLiteral("due")).toLongLong()));
    // The two-argument `arg` fills %1 and %2 together. The following `arg` calls then take the
    // lowest remaining markers, %3 and %4.
    if (next)
        text += QStringLiteral("\nProchaine échéance : « %1 » le %2, %3 élèves concernés (%4 attendus).")
                    .arg(next->value(QStringLiteral("libelle")).toString(),
                         longDate(QDate::fromString(next->value(QStringLiteral("due_date")).toString(), Qt::ISODate)))
                    .arg(next->value(QStringLiteral("n")).toLongLong())
                    .arg(text::francs(next->value(QStringLiteral("due")).toLongLong()));
    return {text, QJsonArray{citation(QStringLiteral("echeancier"), QStringLiteral("Échéancier"),
                                      QStringLiteral("Échéances de paiement des élèves"))}};
}

Reply attendance(SqliteConnection& db, const QDate& today)
{
    // The latest roll-call day on or before `today`. `MAX` over no rows gives NULL, which reads as
    // an empty string.
    const QString last = sql::scalar(db, QStringLiteral("SELECT MAX(date) FROM attendances WHERE date <= $1"),
                                     {today.toString(Qt::ISODate)})
                             .toString();
    if (last.isEmpty())
        return {QStringLiteral("Aucun appel n'a encore été enregistré."), {}};
    // In SQLite a comparison is 0 or 1, so summing `statut = 'absent'` counts the absent marks.
    const auto counts = sql::selectOne(
        db,
        QStringLiteral("SELECT COUNT(*) AS marks, SUM(statut = 'absent') AS absents, SUM(statut = 'retard') AS retards "
                       "FROM attendances WHERE date = $1"),
        {last});
    const qint64 marks = counts->value(QStringLiteral("marks")).toLongLong();
    const qint64 absents = counts->value(QStringLiteral("absents")).toLongLong();
    // The rate is absents over all marks that day: 3 absents out of 40 marks gives "7,5". A day
    // with zero marks prints 0 instead of dividing by zero.
    QString text =
        QStringLiteral("Appel du %1 : %2 absents et %3 retards sur %4 élèves pointés (%5 % d'absentéisme).")
            .arg(longDate(QDate::fromString(last, Qt::ISODate)))
            .arg(absents)
            .arg(counts->value(QStringLiteral("retards")).toLongLong())
            .arg(marks)
            .arg(QLocale(QLocale::French).toString(marks ? 100.0 * double(absents) / double(marks) : 0.0, 'f', 1));
    // Up to three classes with the most absences that day; ties are broken by class name.
    const QList<DbRow> worst = sql::select(
        db,
        QStringLiteral("SELECT c.name, COUNT(*) AS n FROM attendances a JOIN classes c ON c.id = a.class_id "
                       "WHERE a.date = $1 AND a.statut = 'absent' GROUP BY c.id ORDER BY n DESC, c.name LIMIT 3"),
        {last});
    if (!worst.isEmpty()) {
        QStringList parts;
        for (const DbRow& row : worst)
            parts << QStringLiteral("%1 (%2)")
                         .arg(row.value(QStringLiteral("name")).toString())
                         .arg(row.value(QStringLiteral("n")).toLongLong());
        text += QStringLiteral("\nClasses les plus touchées : ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    // Unlike the sentence, the citation shows the raw ISO day.
    return {text, QJsonArray{citation(QStringLiteral("registre-appel"), QStringLiteral("Registre d'appel"),
                                      QStringLiteral("Appel journalier du %1").arg(last))}};
}

Reply headcount(SqliteConnection& db)
{
    // The inner join drops levels that have no class. The LEFT JOIN with `COUNT(s.id)` keeps
    // classes with no pupils at 0, and rows follow the level's `ordre`.
    const QList<DbRow> rows = sql::select(
        db,
        QStringLiteral("SELECT n.libelle, COUNT(s.id) AS pupils FROM niveaux n JOIN classes c ON c.niveau_id = n.id "
                       "LEFT JOIN students s ON s.class_id = c.id GROUP BY n.id ORDER BY n.ordre"));
    // The total is summed from the per-level rows, so only pupils in classes linked to a level are
    // counted. The class count below covers every class row.
    qint64 total = 0;
    QStringList parts;
    for (const DbRow& row : rows) {
        total += row.value(QStringLiteral("pupils")).toLongLong();
        parts << QStringLiteral("%1 : %2")
                     .arg(row.value(QStringLiteral("libelle")).toString())
                     .arg(row.value(QStringLiteral("pupils")).toLongLong());
    }
    const qint64 classes = sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM classes")).toLongLong();
    return {QStringLiteral("L'établissement compte %1 élèves répartis dans %2 classes.\nPar niveau — %3.")
                .arg(total)
                .arg(classes)
                .arg(parts.join(QStringLiteral(" ; "))),
            QJsonArray{citation(QStringLiteral("effectifs"), QStringLiteral("Effectifs"),
                                QStringLiteral("Liste des élèves inscrits par classe"))}};
}

Reply timetable(SqliteConnection& db, const QDate& today, const std::optional<DbRow>& cls)
{
    static const QStringList days = {QStringLiteral("lundi"),   QStringLiteral("mardi"),    QStringLiteral("mercredi"),
                                     QStringLiteral("jeudi"),   QStringLiteral("vendredi"), QStringLiteral("samedi"),
                                     QStringLiteral("dimanche")};
    // `dayOfWeek` runs from 1 for Monday to 7 for Sunday, hence the -1. The French day name is the
    // value stored in `day_of_week`.
    const QString day = days.at(today.dayOfWeek() - 1);
    // With no class named, only weekly and same-day session counts are given, with a prompt to
    // name a class.
    if (!cls) {
        const qint64 lessons = sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM seances")).toLongLong();
        // Named with a trailing underscore so it does not clash with the `today` parameter.
        const qint64 today_ =
            sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM seances WHERE day_of_week = $1"), {day}).toLongLong();
        return {
            QStringLiteral("L'emploi du temps compte %1 séances par semaine, dont %2 aujourd'hui (%3). "
                           "Précisez une classe pour voir sa journée, par exemple « emploi du temps de la 6ème A ».")
                .arg(lessons)
                .arg(today_)
                .arg(day),
            QJsonArray{citation(QStringLiteral("emploi-du-temps"), QStringLiteral("Emploi du temps"),
                                QStringLiteral("Séances hebdomadaires de toutes les classes"))}};
    }
    const QString name = cls->value(QStringLiteral("name")).toString();
    // Sessions are in slot order. The teacher and room joins are LEFT so a session without them
    // still appears, and the trim keeps a missing first name from leaving a leading space.
    const QList<DbRow> rows = sql::select(
        db,
        QStringLiteral(
            "SELECT c.heure_debut, c.heure_fin, m.nom AS matiere, trim(coalesce(e.prenom, '') || ' ' || e.nom) "
            "AS enseignant, r.nom AS salle FROM seances s JOIN creneaux c ON c.id = s.creneau_id "
            "JOIN matieres m ON m.id = s.matiere_id LEFT JOIN enseignants e ON e.id = s.enseignant_id "
            "LEFT JOIN salles r ON r.id = s.salle_id WHERE s.class_id = $1 AND s.day_of_week = $2 "
            "ORDER BY c.ordre"),
        {cls->value(QStringLiteral("id")), day});
    QString text;
    // A class with no sessions on that day gets a "no lessons" sentence instead of an empty list.
    if (rows.isEmpty()) {
        text = QStringLiteral("La %1 n'a pas cours aujourd'hui (%2).").arg(name, day);
    } else {
        text = QStringLiteral("Journée de la %1 (%2) :").arg(name, day);
        for (const DbRow& row : rows)
            text += QStringLiteral("\n• %1–%2 %3 avec %4, %5")
                        .arg(row.value(QStringLiteral("heure_debut")).toString(),
                             row.value(QStringLiteral("heure_fin")).toString(),
                             row.value(QStringLiteral("matiere")).toString(),
                             row.value(QStringLiteral("enseignant")).toString(),
                             row.value(QStringLiteral("salle")).toString());
    }
    // The citation id is suffixed with the class id, so each class has its own timetable source.
    return {text,
            QJsonArray{citation(QStringLiteral("emploi-du-temps-") + cls->value(QStringLiteral("id")).toString(),
                                QStringLiteral("Emploi du temps"), QStringLiteral("Séances de la %1").arg(name))}};
}

Reply calendar(SqliteConnection& db, const QDate& today)
{
    // `date_end >= today` keeps events already under way as well as future ones. At most three are
    // shown, earliest start first.
    const QList<DbRow> rows = sql::select(
        db,
        QStringLiteral(
            "SELECT title, date_start, date_end FROM events WHERE date_end >= $1 ORDER BY date_start LIMIT 3"),
        {today.toString(Qt::ISODate)});
    if (rows.isEmpty())
        return {QStringLiteral("Aucun événement à venir dans le calendrier scolaire."), {}};
    QString text = QStringLiteral("Prochains événements du calendrier :");
    for (const DbRow& row : rows) {
        const QDate start = QDate::fromString(row.value(QStringLiteral("date_start")).toString(), Qt::ISODate);
        const QDate end = QDate::fromString(row.value(QStringLiteral("date_end")).toString(), Qt::ISODate);
        // A one-day event prints a single long date; otherwise it prints "du … au …".
        text += QStringLiteral("\n• %1 : %2")
                    .arg(row.value(QStringLiteral("title")).toString(),
                         start == end ? longDate(start)
                                      : QStringLiteral("du %1 au %2").arg(longDate(start), longDate(end)));
    }
    return {text, QJsonArray{citation(QStringLiteral("calendrier"), QStringLiteral("Calendrier scolaire"),
                                      QStringLiteral("Événements de l'année scolaire"))}};
}

Reply cash(SqliteConnection& db, const QDate& today)
{
    // Year-month prefix of `today`, compared with the first seven characters of `paid_at` to
    // select this month's payments.
    const QString month = today.toString(QStringLiteral("yyyy-MM"));
    const auto totals = sql::selectOne(
        db,
        QStringLiteral(
            "SELECT COUNT(*) AS n, COALESCE(SUM(amount), 0) AS total FROM payments WHERE substr(paid_at, 1, 7) = $1"),
        {month});
    // No date filter: this covers every payment row in the table.
    const auto all =
        sql::selectOne(db, QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(amount), 0) AS total FROM payments"));
    // Counts receipt books whose `device_id` is any value other than the one excluded here.
    const qint64 books =
        sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM receipt_books WHERE device_id <> 'guichet-siege'"))
            .toLongLong();
    return {QStringLiteral("Ce mois-ci : %1 encaissements pour %2. Depuis la rentrée : %3 reçus pour %4. "
                           "%5 carnet(s) de reçus attribué(s) aux postes Korvane Desktop.")
                .arg(totals->value(QStringLiteral("n")).toLongLong())
                .arg(text::francs(totals->value(QStringLiteral("total")).toLongLong()))
                .arg(all->value(QStringLiteral("n")).toLongLong())
                .arg(text::francs(all->value(QStringLiteral("total")).toLongLong()))
                .arg(books),
            QJsonArray{citation(QStringLiteral("journal-caisse"), QStringLiteral("Journal de caisse"),
                                QStringLiteral("Encaissements enregistrés par le service"))}};
}

Reply classSituation(SqliteConnection& db, const DbRow& cls)
{
    // The id comes from a `classes` row found by `namedClass`, so the grouped query below returns
    // exactly that one class.
    const QString id = cls.value(QStringLiteral("id")).toString();
    // LEFT JOINs keep a class with no pupils or no balances, giving 0 pupils and 0 owed.
    // `COUNT(s.id)` counts pupils, not joined balance rows.
    const auto info = sql::selectOne(
        db,
        QStringLiteral(
            "SELECT c.name, c.frais_inscription, c.scolarite_annuelle, COUNT(s.id) AS pupils, "
            "SUM(CASE WHEN b.balance < 0 THEN 1 ELSE 0 END) AS debtors, "
            "COALESCE(SUM(CASE WHEN b.balance < 0 THEN -b.balance ELSE 0 END), 0) AS owed "
            "FROM classes c LEFT JOIN students s ON s.class_id = c.id LEFT JOIN balances b ON b.student_id = s.id "
            "WHERE c.id = $1 GROUP BY c.id"),
        {id});
    // Two citations: one for the class's own pupils and balances, and the shared account-balance
    // source.
    return {
        QStringLiteral("%1 : %2 élèves. Frais d'inscription %3, scolarité annuelle %4. "
                       "%5 élèves doivent encore de l'argent, %6 au total.")
            .arg(info->value(QStringLiteral("name")).toString())
            .arg(info->value(QStringLiteral("pupils")).toLongLong())
            .arg(text::francs(info->value(QStringLiteral("frais_inscription")).toLongLong()))
            .arg(text::francs(info->value(QStringLiteral("scolarite_annuelle")).toLongLong()))
            .arg(info->value(QStringLiteral("debtors")).toLongLong())
            .arg(text::francs(info->value(QStringLiteral("owed")).toLongLong())),
        QJsonArray{
            citation(QStringLiteral("classe-") + id, QStringLiteral("Effectifs"),
                     QStringLiteral("Élèves et soldes de la %1").arg(info->value(QStringLiteral("name")).toString())),
            citation(QStringLiteral("soldes-eleves"), QStringLiteral("Comptabilité"),
                     QStringLiteral("Soldes des comptes élèves"))}};
}

std::optional<Reply> pupil(SqliteConnection& db, const QString& folded)
{
    QStringList words;
    // Splits on anything other than word characters, apostrophes and hyphens, so hyphenated names
    // stay whole.
    for (const QString& word : folded.split(QRegularExpression(QStringLiteral("[^\\w'-]+")), Qt::SkipEmptyParts))
        if (word.size() >= 3)
            words << word;
    // Words under three letters are dropped, and at least two must remain. For words w1 w2 w3 the
    // pairs tried are (w1,w2) and then (w2,w3); the first pair that finds a pupil wins.
    if (words.size() < 2)
        return std::nullopt;
    // Two consecutive words of the question that name one pupil (last and first name).
    for (int i = 0; i + 1 < words.size(); ++i) {
        // `search_key` is padded with spaces and each word with "% … %", so both words must match
        // whole tokens of the key, in either order. LIMIT 2 only serves to detect a homonym.
        const QList<DbRow> rows = sql::select(
            db,
            QStringLiteral(
                "SELECT s.id, s.first_name, s.last_name, c.name AS classe, b.balance FROM students s "
                "LEFT JOIN classes c ON c.id = s.class_id LEFT JOIN balances b ON b.student_id = s.id "
                "WHERE (' ' || s.search_key || ' ') LIKE $1 AND (' ' || s.search_key || ' ') LIKE $2 LIMIT 2"),
            {QStringLiteral("% %1 %").arg(words.at(i)), QStringLiteral("% %1 %").arg(words.at(i + 1))});
        if (rows.isEmpty())
            continue;
        const DbRow& row = rows.first();
        // A pupil with no balance row reads as 0 here, and is reported as "Compte soldé".
        const qint64 balance = row.value(QStringLiteral("balance")).toLongLong();
        // The matricule shown is the first six characters of the pupil id, upper-cased.
        QString text = QStringLiteral("%1 %2 (MAT-%3) est en %4. ")
                           .arg(row.value(QStringLiteral("last_name")).toString(),
                                row.value(QStringLiteral("first_name")).toString(),
                                row.value(QStringLiteral("id")).toString().left(6).toUpper(),
                                row.value(QStringLiteral("classe")).toString());
        text += balance < 0   ? QStringLiteral("Reste à payer : %1.").arg(text::francs(-balance))
                : balance > 0 ? QStringLiteral("Trop-perçu : %1.").arg(text::francs(balance))
                              : QStringLiteral("Compte soldé.");
        // A second matching pupil adds a request to name the class; the reply still describes the
        // first row.
        if (rows.size() > 1)
            text += QStringLiteral(" (Plusieurs élèves portent ce nom ; précisez la classe.)");
        return Reply{text, QJsonArray{citation(QStringLiteral("eleve-") + row.value(QStringLiteral("id")).toString(),
                                               QStringLiteral("Dossier élève"),
                                               QStringLiteral("Dossier et compte de l'élève"))}};
    }
    // No consecutive pair named a pupil, so `answer` moves on to the headcount keywords.
    return std::nullopt;
}

} // namespace

// `today` is passed in rather than read from the clock, so every helper uses the same reference
// date.
QJsonObject answer(SqliteConnection& db, const QString& question, const QDate& today)
{
    const QString folded = text::fold(question);
    // Looked up before routing because both the timetable and the class-situation branches use it.
    const std::optional<DbRow> cls = namedClass(db, folded);
    // Default-constructed; exactly one branch below assigns it.
    Reply reply;
    // Order decides ties. Timetable words come first, so "emploi du temps de la 6eme A" gets that
    // class's day. Deadlines come before the class check, so "échéances de la 3eme B" gives the
    // global schedule. The class check comes before debt words, so "solde de la 3eme B" gives the
    // class situation. The pupil lookup, which costs queries, runs only after the keyword topics,
    // and "combien" is tried after it.
    if (mentions(folded, {"emploi du temps", "edt", "cours", "seance"}))
        reply = timetable(db, today, cls);
    else if (mentions(folded, {"echeance", "tranche"}))
        reply = deadlines(db, today);
    else if (cls)
        reply = classSituation(db, *cls);
    else if (mentions(folded, {"impaye", "debiteur", "doit", "doivent", "solde", "recouvrement", "arriere", "dette"}))
        reply = debtors(db, today);
    else if (mentions(folded, {"absence", "absent", "presence", "appel", "retard"}))
        reply = attendance(db, today);
    else if (mentions(folded, {"evenement", "calendrier", "agenda", "vacances", "examen", "conge"}))
        reply = calendar(db, today);
    else if (mentions(folded, {"encaiss", "paiement", "recette", "caisse", "recu"}))
        reply = cash(db, today);
    else if (auto found = pupil(db, folded))
        reply = *found;
    else if (mentions(folded, {"effectif", "eleves", "inscrits", "combien"}))
        reply = headcount(db);
    else
        reply = {
            QStringLiteral("Je réponds à partir des données de l'établissement : impayés et débiteurs, échéances, "
                           "absences, effectifs, emploi du temps, calendrier, encaissements, la situation d'une classe "
                           "(« situation de la 3ème B ») ou d'un élève (nom et prénom)."),
            {}};
    // `success` is always true here. Each call gets a fresh random `request_id`, and `citations`
    // is empty for the fallback help text and the no-data replies.
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("answer"), reply.text},
                       {QStringLiteral("request_id"), QStringLiteral("req_") + security::randomHex(8)},
                       {QStringLiteral("citations"), reply.citations}};
}

} // namespace assistant
