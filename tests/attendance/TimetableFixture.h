#pragma once

#include "AttendanceFixture.h"

// A local timetable: classes "c1" (6e A) and "c2" (5e B); subjects "3" Mathématiques (MATH) and
// "4" Anglais without a code; teacher "41" Koné Awa; periods "13" M1 08:00–09:00 (ordre 1) and
// "12" M2 09:00–10:00 (ordre 2); rooms "7" Salle 7 (active) and "8" Labo (inactive); school year
// "3.0" as the pull stores a number.
inline void seedTimetable(DbService& db, bool withYear = true)
{
    execOrFail(db, "INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2026-2027'), "
                   "('c2', '5e B', '2026-2027')");
    execOrFail(db, "INSERT INTO schedule_matieres (id, nom, code) VALUES ('3', 'Mathématiques', 'MATH'), "
                   "('4', 'Anglais', NULL)");
    execOrFail(db, "INSERT INTO schedule_enseignants (id, nom, prenom) VALUES ('41', 'Koné', 'Awa')");
    execOrFail(db, "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre) VALUES "
                   "('12', 'M2', '09:00', '10:00', 'cours', 2), ('13', 'M1', '08:00', '09:00', 'cours', 1)");
    execOrFail(db, "INSERT INTO schedule_salles (id, nom, type, active) VALUES ('7', 'Salle 7', 'classe', 1), "
                   "('8', 'Labo', 'laboratoire', 0)");
    if (withYear)
        execOrFail(db, "INSERT INTO sync_metadata (key, value) VALUES ('edt_annee_scolaire_id', '3.0')");
}

// Staff for the clock-in desk: "e1" Bamba Yao (kind empty), "e2" Koné Awa (enseignant),
// "e3" Bamba Aya (personnel).
inline void seedStaff(DbService& db)
{
    execOrFail(db, "INSERT INTO employees (id, first_name, last_name, role, kind) VALUES "
                   "('e1', 'Yao', 'Bamba', 'gardien', ''), ('e2', 'Awa', 'Koné', 'enseignant', 'enseignant'), "
                   "('e3', 'Aya', 'Bamba', 'secrétaire', 'personnel')");
}
