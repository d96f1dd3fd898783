/*
 * Small text helpers: accent-blind folding, two UTC time-stamp forms, and amounts grouped by
 * thousands.
 */
#include "Text.h"

#include <QDateTime>

namespace text {

QString fold(const QString& value)
{
    // NFD splits "é" into "e" plus a combining mark, which the loop drops. simplified() then trims
    // the result and collapses whitespace.
    const QString decomposed = value.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out.append(c.toLower());
    }
    return out.simplified();
}

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString nowSql()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString francs(long long amount)
{
    const bool negative = amount < 0;
    QString digits = QString::number(negative ? -amount : amount);
    // The sign is removed first so that only digits are grouped. For "125000", i=3 inserts U+202F
    // once, and the loop stops before adding a leading separator.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x202F));
    return (negative ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" FCFA");
}

} // namespace text
