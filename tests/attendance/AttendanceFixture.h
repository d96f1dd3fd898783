#pragma once

#include "store/DbService.h"

#include <QTest>

inline void execOrFail(DbService& db, const char* sql)
{
    auto done = db.execute(QString::fromUtf8(sql));
    if (!done)
        qFatal("%s: %s", sql, qPrintable(done.error().message));
}

// A local school for the roll-call tests: class "c1" (6e A) with three pupils, "c2" empty, "c 3" with
// one pupil; teacher "41" teaching c1 on Monday in periods "12" and "13", in a period whose row is
// missing ("99") and in a lesson without a period.
inline void seedSchool(DbService& db)
{
    execOrFail(db, "INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027'), "
                   "('c2', '5e B', '2026-2027'), ('c 3', '4e C', '2026-2027')");
    execOrFail(db, "INSERT INTO students (id, first_name, last_name, class_id) VALUES "
                   "('p1', 'Awa', 'Koné', 'c1'), ('p2', 'Yao', 'Bamba', 'c1'), ('p3', 'Aya', 'Bamba', 'c1'), "
                   "('p9', 'Ali', 'Diallo', 'c 3')");
    execOrFail(db, "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre) VALUES "
                   "('12', 'M2', '09:00', '10:00', 'cours', 2), ('13', 'M1', '08:00', '09:00', 'cours', 1)");
    execOrFail(db, "INSERT INTO schedules (id, class_id, enseignant_id, creneau_id, subject_name, day_of_week, "
                   "start_time, end_time) VALUES ('s1', 'c1', '41', '12', 'Maths', 'lundi', '09:00', '10:00'), "
                   "('s2', 'c1', '41', '13', 'Français', 'lundi', '08:00', '09:00'), "
                   "('s3', 'c1', '41', '99', 'SVT', 'lundi', '11:00', '12:00'), "
                   "('s4', 'c1', '41', NULL, 'Sport', 'lundi', '15:00', '16:00'), "
                   "('s5', 'c1', '77', '12', 'Anglais', 'mardi', '09:00', '10:00')");
}
