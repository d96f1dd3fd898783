#pragma once

// Registers the cash register's views: "/journal-caisse", "/mouvements-caisse", "/cloture-caisse",
// "/tresorerie-locale".
void registerCashRegisterRoutes();
