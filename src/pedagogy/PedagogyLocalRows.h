#pragma once

// How the pedagogy entries find their local rows (marks, exam results, councils, lessons, seating).
void registerPedagogyLocalRows();
