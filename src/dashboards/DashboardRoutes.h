#pragma once

// Registers "/pilotage", "/strategie" and "/suivi-pedagogique".
void registerDashboardRoutes();
