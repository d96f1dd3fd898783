#pragma once

#include "ui/RecordForm.h"

// The two follow-up forms of the roll call: "/justifications" (an absence justified) and
// "/billets-reprise" (a re-entry ticket), both record forms.
namespace AbsenceForms {
RecordForm::Spec justification();
RecordForm::Spec reentryTicket();

ChoiceList justificationReasons();
ChoiceList reentryDecisions();
// "[Mot écrit des parents] details": the reason's label in brackets, a blank, the details trimmed.
QString composeMotif(const QString& reasonLabel, const QString& details);

// One pupil's absence on one day: every row of that pupil and date whose status is "absent" in any case.
struct Absence
{
    QString attendanceId; // the whole-day row when there is one, else the first period row recorded
    QString studentId;
    QString date;
    QString firstName;
    QString lastName;
    QString className;
    // "Koné Awa (6e A) — Absent le 12/03/2026"
    QString entryText() const;
};

// The `limit` most recent absences, newest day first, of pupils whose current class is known locally.
// Where the database has the (class_id, date) index (one rebuilt by the attendance migration), walks it
// one day at a time and stops once it has `limit` of them; elsewhere, one scan of the absent rows.
DbResult<QList<Absence>> recentAbsences(DbService& db, int limit = 30);
} // namespace AbsenceForms
