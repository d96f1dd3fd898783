#pragma once

#include <QString>

#include <expected>

// Amounts typed by a person: whole CFA francs, digits grouped or not ("15000", "15 000").
namespace Amount {
// The largest amount a form takes: anything above is a typing error, never a payment.
inline constexpr qint64 maximum = 100'000'000;

enum class Problem {
    Empty,    // nothing typed
    NotWhole, // not a whole number of francs: letters, a decimal part, a sign, badly grouped digits
    TooSmall, // zero
    TooLarge, // above maximum
};

// Digits, optionally in groups of three separated by a space (ordinary, no-break or narrow
// no-break), with spaces around the whole ignored.
std::expected<qint64, Problem> parse(const QString& text);

// What the form says about the problem.
QString problemMessage(Problem problem);
} // namespace Amount
