#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"

// The choice lists that many views offer, read from the local tables.
namespace LocalChoices {
// Every class, value = id, label = name, from 6ème to Terminale, by name within a level.
DbResult<ChoiceList> classes(DbService& db);
// Classes listed by name, put from 6ème to Terminale (the name order kept within a level).
void putClassesInSchoolOrder(ChoiceList& classes);

struct Pupil
{
    QString id;
    QString firstName;
    QString lastName;
    // "Nom Prénom", as the lists show it.
    QString displayName() const { return lastName + QLatin1Char(' ') + firstName; }
};

// The pupils of a class (local-only ones included), ordered by last name then first name.
DbResult<QList<Pupil>> pupilsOfClass(DbService& db, const QString& classId);
// The same as choices: value = id, label = "Nom Prénom".
DbResult<ChoiceList> pupilChoices(DbService& db, const QString& classId);
// Every pupil, value = id, label = "Nom Prénom", detail = the class name ("" when the class is not
// known locally), ordered by last name, first name, then class.
DbResult<ChoiceList> allPupilChoices(DbService& db);
// The name of a class; none when the class is not known locally.
DbResult<std::optional<QString>> className(DbService& db, const QString& classId);
} // namespace LocalChoices
