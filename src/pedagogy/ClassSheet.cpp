/*
 * Computes one class's figures from the local tables. read issues four queries: the class row, its
 * pupils sorted by last then first name, each pupil's mark sum and count, and each pupil's absence
 * count. It returns the first one that failed. It then folds the sums into per-pupil averages, a
 * class average over every mark and an absence total. The two text helpers format averages with
 * two decimals out of 20 and fall back to a placeholder when there is nothing to show.
 */
#include "pedagogy/ClassSheet.h"

#include "pedagogy/Pedagogy.h"

#include <QHash>

using namespace Qt::StringLiterals;

QString ClassSheet::classAverageText() const
{
    // An average of exactly 0 shows "N/A", the same as a class without marks. A class whose marks
    // are all 0 therefore also shows "N/A".
    return classAverage > 0 ? Pedagogy::twoDecimals(classAverage) + u" / 20"_s : u"N/A"_s;
}

QString ClassSheet::pupilAverageText(const Pupil& pupil)
{
    // Only a pupil with no marks shows "-". A real average of 0 is still set and shows "0.00 /
    // 20".
    return pupil.average ? Pedagogy::twoDecimals(*pupil.average) + u" / 20"_s : u"-"_s;
}

DbResult<ClassSheet> ClassSheet::read(DbService& db, const QString& classId)
{
    ClassSheet sheet;
    // All four queries run before any result is checked.
    auto cls = db.select(u"SELECT name, frais_inscription, scolarite_annuelle FROM classes WHERE id = $1"_s, {classId});
    auto pupils = db.select(u"SELECT id, first_name, last_name FROM students WHERE class_id = $1 "
                            "ORDER BY last_name, first_name"_s,
                            {classId});
    auto marks = db.select(u"SELECT student_id, SUM(score) AS total, COUNT(*) AS n FROM grades "
                           "WHERE student_id IN (SELECT id FROM students WHERE class_id = $1) GROUP BY student_id"_s,
                           {classId});
    // The IN list makes SQLite search attendances by its (pupil, date, period) key pupil by pupil;
    // a join would let it scan the whole table.
    auto absences = db.select(u"SELECT student_id, COUNT(*) AS n FROM attendances "
                              "WHERE student_id IN (SELECT id FROM students WHERE class_id = $1) "
                              "AND (lower(status) = 'absent' OR status = 'JUSTIFIED') GROUP BY student_id"_s,
                              {classId});
    // Results are checked in the order class, pupils, marks, absences. Only the first failure is
    // logged and returned.
    for (const auto* read : {&cls, &pupils, &marks, &absences}) {
        if (!*read) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement fiche classe:" << read->error().message;
            return std::unexpected(read->error());
        }
    }
    // An unknown class id still succeeds, with the name "Classe" and both fees at 0.
    if (cls->isEmpty()) {
        sheet.className = u"Classe"_s;
    } else {
        sheet.className = cls->first().value(u"name"_s).toString();
        sheet.fraisInscription = cls->first().value(u"frais_inscription"_s).toDouble();
        sheet.scolariteAnnuelle = cls->first().value(u"scolarite_annuelle"_s).toDouble();
    }
    // Maps a student id to its (sum of scores, number of marks).
    QHash<QString, QPair<double, qint64>> markSums;
    double total = 0;
    qint64 count = 0;
    for (const DbRow& row : std::as_const(*marks)) {
        const double sum = row.value(u"total"_s).toDouble();
        const qint64 n = row.value(u"n"_s).toLongLong();
        markSums.insert(row.value(u"student_id"_s).toString(), {sum, n});
        // Every mark weighs the same in the class average. A pupil with marks 10 and 20 and
        // another with one 6 give (30 + 6) / 3 = 12, not (15 + 6) / 2 = 10.5.
        total += sum;
        count += n;
    }
    QHash<QString, int> absent;
    for (const DbRow& row : std::as_const(*absences)) {
        absent.insert(row.value(u"student_id"_s).toString(), row.value(u"n"_s).toInt());
        sheet.absences += row.value(u"n"_s).toInt();
    }
    // With no marks the average is 0.0, which classAverageText shows as "N/A".
    sheet.classAverage = count > 0 ? total / double(count) : 0.0;
    for (const DbRow& row : std::as_const(*pupils)) {
        Pupil pupil{row.value(u"id"_s).toString(), row.value(u"first_name"_s).toString(),
                    row.value(u"last_name"_s).toString(), std::nullopt, 0};
        // Pupils with no grade row, or a count of 0, keep no average instead of dividing by zero.
        if (const auto it = markSums.constFind(pupil.id); it != markSums.constEnd() && it->second > 0)
            pupil.average = it->first / double(it->second);
        // QHash::value returns 0 for a pupil with no absence row.
        pupil.absences = absent.value(pupil.id);
        sheet.pupils.append(pupil);
    }
    return sheet;
}
