#pragma once

// How cash-desk entries find their payments (see LocalRows).
void registerCashLocalRows();
