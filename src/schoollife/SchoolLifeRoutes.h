#pragma once

// Registers the school-life record forms: "/infirmerie", "/sorties-anticipees", "/signalement",
// "/conges", "/demandes-raf", "/internat".
void registerSchoolLifeRoutes();
