#pragma once

// Registers "/finances", the receipt-book payment desk.
void registerCashRoutes();
