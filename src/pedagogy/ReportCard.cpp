/*
 * Turns a pupil's stored grades into a term report card. termMarks reads the grade rows dated
 * within the term, maps each one to a subject of the coefficient table and averages them out of
 * 20, giving one TermMark per subject. compute then walks the coefficient table, takes the first
 * matching TermMark for each subject and sums coefficients and points over evaluated subjects
 * only. The text helpers show a missing mark or missing points as "-" and a missing average as
 * "N/A".
 */
#include "pedagogy/ReportCard.h"

#include <QMap>

using namespace Qt::StringLiterals;

// Example: a mark of 15 with coefficient 4 gives 60 points. With no mark there are no points, so
// the line stays out of the totals.
std::optional<double> ReportCardLine::points() const
{
    if (!mark)
        return std::nullopt;
    return *mark * coefficient;
}

QString ReportCardLine::markText() const
{
    return mark ? Pedagogy::twoDecimals(*mark) : u"-"_s;
}

QString ReportCardLine::pointsText() const
{
    const auto p = points();
    return p ? Pedagogy::twoDecimals(*p) : u"-"_s;
}

QString ReportCard::averageText() const
{
    return average ? Pedagogy::twoDecimals(*average) : u"N/A"_s;
}

ReportCard ReportCard::compute(const QList<TermMark>& marks)
{
    ReportCard card;
    for (const Pedagogy::Coefficient& entry : Pedagogy::reportCardCoefficients()) {
        ReportCardLine line{entry.subject, entry.coefficient, std::nullopt, {}};
        for (const TermMark& record : marks) {
            // Subjects are matched without regard to case. The break below means the first
            // matching record wins and any later duplicate is ignored.
            if (record.subject.compare(entry.subject, Qt::CaseInsensitive) != 0)
                continue;
            // A record with maxScore 0 or less leaves the line unmarked, but it still ends the
            // search. Example: 12 out of 16 gives 15.
            if (record.maxScore > 0)
                line.mark = record.score / record.maxScore * 20.0;
            break;
        }
        line.appraisal = Pedagogy::appraisalFor(line.mark);
        // Only marked lines add to the totals. Example: 15 with coefficient 4 and 10 with
        // coefficient 2 give 6 coefficients, 80 points and an average of 13.33.
        if (line.mark) {
            card.totalCoefficients += line.coefficient;
            card.totalPoints += *line.points();
        }
        card.lines.append(line);
    }
    // With no evaluated subject the average stays empty, which avoids a division by zero and
    // prints "N/A".
    if (card.totalCoefficients > 0)
        card.average = card.totalPoints / card.totalCoefficients;
    return card;
}

DbResult<QList<TermMark>> ReportCards::termMarks(DbService& db, const QString& pupilId,
                                                 const QString& classSchoolYear, Pedagogy::Term term,
                                                 const QDate& today)
{
    // Falls back to the school year that contains today when the class's year text yields no start
    // year.
    const int startYear =
        Pedagogy::schoolYearStart(classSchoolYear).value_or(Pedagogy::schoolYearStartOf(today));
    const auto [first, last] = Pedagogy::termDays(startYear, term);
    // Rows are ordered by date, then rowid, so insertion order breaks ties between rows of the
    // same day.
    auto rows = db.select(u"SELECT subject, score, max_score FROM grades WHERE student_id = $1 "
                          "AND date BETWEEN $2 AND $3 ORDER BY date, rowid"_s,
                          {pupilId, first.toString(Qt::ISODate), last.toString(Qt::ISODate)});
    if (!rows)
        return std::unexpected(rows.error());

    struct Sum
    {
        double total = 0;
        int count = 0;
    };
    // Keyed by the card's subject name in its table order, so the records come out in card order.
    QMap<int, Sum> sums;
    const auto& table = Pedagogy::reportCardCoefficients();
    for (const DbRow& row : std::as_const(*rows)) {
        const QString subject = row.value(u"subject"_s).toString();
        // A known subject code is replaced by the card's name. Otherwise the raw subject text
        // itself is tried as a name.
        const QString name = Pedagogy::reportCardSubjectOfCode(subject.trimmed().toUpper()).value_or(subject);
        int index = -1;
        for (int i = 0; i < table.size(); ++i) {
            if (table.at(i).subject.compare(name, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        const QVariant max = row.value(u"max_score"_s);
        // A null max_score counts as out of 20. Rows with an unknown subject or a max_score of 0
        // or less are skipped.
        const double maxScore = max.isNull() ? 20.0 : max.toDouble();
        if (index < 0 || maxScore <= 0)
            continue;
        Sum& sum = sums[index];
        // Each row is scaled to 20 before averaging. Example: 8/10 and 30/40 give 16 and 15, so
        // the record is 15.5 out of 20.
        sum.total += row.value(u"score"_s).toDouble() / maxScore * 20.0;
        ++sum.count;
    }
    QList<TermMark> marks;
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it)
        marks.append({table.at(it.key()).subject, it->total / it->count, 20.0});
    return marks;
}
