#pragma once

#include <QString>

#include <optional>

// Typed amounts of the cash views: whole francs, digits only.
namespace CashAmount {
// Largest amount a double (the REAL columns, the JSON numbers) holds exactly.
inline constexpr qint64 largestExact = 9007199254740991;

// A whole amount from 1 upward, typed as digits only (at most 16); none for anything else
// ("", "0", "-5", "1500.5", "1 500", "abc", 17 digits).
std::optional<qint64> parsePositive(const QString& text);
// A count or amount from 0 upward, at most maxDigits digits; empty reads as 0. None when anything else is typed.
std::optional<qint64> parseCount(const QString& text, int maxDigits);
// The integer part of what is typed (live totals while the cashier types): "12abc" → 12, "" → 0.
qint64 leadingInteger(const QString& text, int maxDigits);
} // namespace CashAmount
