#pragma once

// How the entries of the justification and re-entry ticket forms find their rows.
void registerAbsenceLocalRows();
