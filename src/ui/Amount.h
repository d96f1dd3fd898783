#pragma once

#include <QString>

#include <expected>
#include <optional>

// Amounts and counts typed by a person: whole CFA francs, digits grouped or not ("15000", "15 000").
// The one parser of every amount field (payments, the cashier's desk, petty cash, promises, the count
// of a cash closure).
namespace Amount {
// The largest amount a form takes: anything above is a typing error, never a payment.
inline constexpr qint64 maximum = 100'000'000;

enum class Problem {
    Empty,    // nothing typed
    NotWhole, // not a whole number of francs: letters, a decimal part, a sign, badly grouped digits
    TooSmall, // zero
    TooLarge, // above maximum (or, for a count, more digits than the field takes)
};

// An amount from 1 to maximum: digits, optionally in groups of three separated by a space (ordinary,
// no-break or narrow no-break), with spaces around the whole ignored.
std::expected<qint64, Problem> parse(const QString& text);

// A count (notes of a denomination, coins in francs) from 0 upward, at most maxDigits digits, grouped
// as an amount may be; empty reads as 0. None for anything else.
std::optional<qint64> parseCount(const QString& text, int maxDigits);

// The value of the leading digits (group spaces between them allowed) while the person is still
// typing, for live totals: "12abc" → 12, "1 500x" → 1500, "" → 0; at most maxDigits digits are read.
qint64 leadingInteger(const QString& text, int maxDigits);

// What a payment form says about the problem.
QString problemMessage(Problem problem);
// The short form of the registers' forms: "Montant trop élevé." or "Montant invalide.".
QString briefProblemMessage(Problem problem);
} // namespace Amount
