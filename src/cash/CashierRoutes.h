#pragma once

// Registers the cashier's desk: "/caissiere" and its four online views.
void registerCashierRoutes();
