/*
 * Turns text that a person typed into whole numbers. groupedDigits first checks the grouping and
 * strips the group spaces, then parse, parseCount and leadingInteger each apply their own limits
 * to the digits that remain. The problem messages map each rejection to the French text the forms
 * show.
 */
#include "ui/Amount.h"

#include <QStringList>

#include <algorithm>

namespace {
bool isGroupSpace(QChar c)
{
    return c == QChar(0x0020) || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty group fails here, so leading, trailing or doubled group spaces reject the whole
    // text.
    return !text.isEmpty();
}
} // namespace

namespace {
// The digits of a whole number typed with or without groups of three; none when badly grouped or not
// digits at all.
std::optional<QString> groupedDigits(const QString& trimmed)
{
    // Split on single group spaces; "1 5000" or "15  000" is a typing error, not fifteen thousand.
    QStringList groups;
    QString group;
    for (const QChar c : trimmed) {
        if (isGroupSpace(c)) {
            groups.append(group);
            group.clear();
        } else {
            group.append(c);
        }
    }
    groups.append(group);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (!allDigits(groups.at(i)))
            return std::nullopt;
        // With groups, the first holds 1 to 3 digits and every later one exactly 3: "15 000"
        // becomes ["15","000"] and passes, while "1 5000" fails on its second group.
        if (groups.size() > 1 && (i == 0 ? groups.at(i).size() > 3 : groups.at(i).size() != 3))
            return std::nullopt;
    }
    return groups.join(QString());
}

QString withoutLeadingZeros(QString digits)
{
    // The size check keeps one digit, so "000" becomes "0" and then fails as TooSmall, not as
    // Empty.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits;
}
} // namespace

std::expected<qint64, Amount::Problem> Amount::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::unexpected(Problem::Empty);
    const auto digits = groupedDigits(trimmed);
    if (!digits)
        return std::unexpected(Problem::NotWhole);
    // More digits than the maximum has: too large, whatever they say (and no overflow).
    const QString significant = withoutLeadingZeros(*digits);
    // Leading zeros are dropped first, so "000000000150" still counts as 3 digits, and any
    // 10-digit value is refused before toLongLong could overflow.
    if (significant.size() > 9)
        return std::unexpected(Problem::TooLarge);
    const qint64 amount = significant.toLongLong();
    if (amount < 1)
        return std::unexpected(Problem::TooSmall);
    // Nine digits can still exceed the maximum: 150000000 passes the length check but is rejected
    // here.
    if (amount > maximum)
        return std::unexpected(Problem::TooLarge);
    return amount;
}

std::optional<qint64> Amount::parseCount(const QString& text, int maxDigits)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const auto digits = groupedDigits(trimmed);
    // At most 18 digits whatever the field says: beyond, a qint64 overflows.
    if (!digits || digits->size() > std::min(maxDigits, 18))
        return std::nullopt;
    // Leading zeros count toward the digit limit, because the length test runs on the unstripped
    // digits.
    return digits->toLongLong();
}

qint64 Amount::leadingInteger(const QString& text, int maxDigits)
{
    const QString trimmed = text.trimmed();
    QString digits;
    // Reading stops at the digit cap: with maxDigits 3, "12345" reads as 123.
    for (qsizetype i = 0; i < trimmed.size() && digits.size() < std::min(maxDigits, 18); ++i) {
        const QChar c = trimmed.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (!(isGroupSpace(c) && !digits.isEmpty() && i + 1 < trimmed.size()
                   && trimmed.at(i + 1) >= QLatin1Char('0') && trimmed.at(i + 1) <= QLatin1Char('9')))
            break;
    }
    // If no digit was read, the empty string converts to 0, as for "" or "abc".
    return digits.toLongLong();
}

QString Amount::problemMessage(Problem problem)
{
    switch (problem) {
    case Problem::TooLarge:
        return QStringLiteral("Montant trop élevé.");
    case Problem::Empty:
    case Problem::NotWhole:
    case Problem::TooSmall:
        // Every other problem falls through to the same general message below.
        break;
    }
    return QStringLiteral("Saisissez un montant entier de 1 FCFA ou plus.");
}

QString Amount::briefProblemMessage(Problem problem)
{
    return problem == Problem::TooLarge ? problemMessage(problem) : QStringLiteral("Montant invalide.");
}
