#pragma once

#include "pedagogy/Pedagogy.h"
#include "store/DbService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A pupil's mark in one subject for one term, as the report card consumes it.
struct TermMark
{
    QString subject; // a report-card subject name, compared without regard to case
    double score = 0;
    double maxScore = 20;
};

struct ReportCardLine
{
    QString subject;
    int coefficient = 0;
    std::optional<double> mark; // out of 20
    QString appraisal;

    std::optional<double> points() const;
    QString markText() const;   // "15.00" or "-"
    QString pointsText() const; // "60.00" or "-"
};

// A term report card: every subject of the coefficient table, evaluated or not. Only evaluated
// subjects count in the totals and the average.
struct ReportCard
{
    QList<ReportCardLine> lines;
    int totalCoefficients = 0;
    double totalPoints = 0;
    std::optional<double> average;

    QString averageText() const; // "14.00" or "N/A"
    static ReportCard compute(const QList<TermMark>& marks);
};

namespace ReportCards {
// The pupil's term marks derived from `grades`: rows of the term's months in the class's school year
// (the current one when the class has none), subject codes mapped to the card's names, one record per
// subject whose score is the mean of score ÷ max_score × 20 (rows with max_score 0 left out).
DbResult<QList<TermMark>> termMarks(DbService& db, const QString& pupilId, const QString& classSchoolYear,
                                    Pedagogy::Term term, const QDate& today);
} // namespace ReportCards
