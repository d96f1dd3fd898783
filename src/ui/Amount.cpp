#include "ui/Amount.h"

#include <QStringList>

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
    return !text.isEmpty();
}
} // namespace

std::expected<qint64, Amount::Problem> Amount::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::unexpected(Problem::Empty);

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
            return std::unexpected(Problem::NotWhole);
        if (groups.size() > 1 && (i == 0 ? groups.at(i).size() > 3 : groups.at(i).size() != 3))
            return std::unexpected(Problem::NotWhole);
    }
    const QString digits = groups.join(QString());
    // More digits than the maximum has: too large, whatever they say (and no overflow).
    QString significant = digits;
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    if (significant.size() > 9)
        return std::unexpected(Problem::TooLarge);
    const qint64 amount = significant.toLongLong();
    if (amount < 1)
        return std::unexpected(Problem::TooSmall);
    if (amount > maximum)
        return std::unexpected(Problem::TooLarge);
    return amount;
}

QString Amount::problemMessage(Problem problem)
{
    switch (problem) {
    case Problem::TooLarge:
        return QStringLiteral("Montant trop élevé.");
    case Problem::Empty:
    case Problem::NotWhole:
    case Problem::TooSmall:
        break;
    }
    return QStringLiteral("Saisissez un montant entier de 1 FCFA ou plus.");
}
