#pragma once

// How the entries of the school-life record forms find their rows (one row per entry, by its id).
void registerSchoolLifeLocalRows();
