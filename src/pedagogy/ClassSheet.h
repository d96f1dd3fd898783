#pragma once

#include "store/DbService.h"

#include <QList>
#include <QString>

#include <optional>

// One class's figures from the local tables: head count, mark average, absences, fees, pupil list.
struct ClassSheet
{
    struct Pupil
    {
        QString id;
        QString firstName;
        QString lastName;
        std::optional<double> average; // over all its marks
        int absences = 0;
    };
    QString className; // "Classe" when the class is not known locally
    QList<Pupil> pupils;
    // Over every mark of the class's pupils (each mark weighs the same); 0 without marks.
    double classAverage = 0;
    int absences = 0;
    double fraisInscription = 0;
    double scolariteAnnuelle = 0;

    double totalFees() const { return fraisInscription + scolariteAnnuelle; }
    QString classAverageText() const; // "12.00 / 20" or "N/A"
    static QString pupilAverageText(const Pupil& pupil); // "10.00 / 20" or "-"

    // Absences are rows whose status is "absent" in any case, or "JUSTIFIED" (a justified absence).
    // Reads `grades` in one scan and `attendances` through its (pupil, date, period) key.
    static DbResult<ClassSheet> read(DbService& db, const QString& classId);
};
