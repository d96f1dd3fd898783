/*
 * Reads the whole-franc amounts typed in the cash views. parseCount and parsePositive accept only
 * ASCII digits, within a digit limit and no higher than largestExact. leadingInteger keeps only
 * the leading digits, for totals shown while the cashier types.
 */
#include "cash/CashAmount.h"

namespace {
bool digitsOnly(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

std::optional<qint64> CashAmount::parsePositive(const QString& text)
{
    const auto amount = parseCount(text, 16);
    if (!amount || *amount < 1 || text.trimmed().isEmpty())
        return std::nullopt;
    return amount;
}

std::optional<qint64> CashAmount::parseCount(const QString& text, int maxDigits)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    if (trimmed.size() > maxDigits || !digitsOnly(trimmed))
        return std::nullopt;
    const qint64 value = trimmed.toLongLong();
    // The length check alone is not enough: "9999999999999999" has only 16 digits but is above
    // largestExact, so it is refused here.
    if (value > largestExact)
        return std::nullopt;
    return value;
}

qint64 CashAmount::leadingInteger(const QString& text, int maxDigits)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    // The unicode() < 128 test keeps isDigit from accepting other scripts' digits. With maxDigits
    // 7, "12abc" stops at "12" and "123456789" stops at "1234567".
    while (end < trimmed.size() && end < maxDigits && trimmed.at(end).isDigit() && trimmed.at(end).unicode() < 128)
        ++end;
    return trimmed.left(end).toLongLong();
}
