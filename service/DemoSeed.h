#pragma once

#include "ServiceOptions.h"

#include <QString>

class SqliteConnection;

struct SeedSummary
{
    int classes = 0;
    int students = 0;
    int employees = 0;
    int teachers = 0;
    int lessons = 0;
    int attendances = 0;
    int payments = 0;
    int deadlines = 0;
};

// The demo school: Groupe Scolaire Les Flamboyants, Cocody (Abidjan). Seeded once, in one
// transaction, from a fixed generator seed, so two runs with the same options hold the same data.
namespace demoseed {

// True when the state file already holds a seeded school of the current schema.
bool isSeeded(SqliteConnection& db);
// Fills an empty state file. Throws DbFailure.
SeedSummary seed(SqliteConnection& db, const ServiceOptions& options);
// Gives the demo accounts whose password was never changed the run's demo password.
void applyDemoPassword(SqliteConnection& db, const QString& password);

// The school year that contains a day: its first calendar year ("2026" for 2026-2027).
int schoolYearOf(const QDate& day);
QString schoolYearLabel(int firstYear);

} // namespace demoseed
