#pragma once

// Registers "/justifications" and "/billets-reprise".
void registerAbsenceRoutes();
