#pragma once

// How the cash register's outbox entries find their rows: movements and closures by their UUID.
void registerCashRegisterLocalRows();
