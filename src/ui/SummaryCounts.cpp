/*
 * Tallies map values by the position of their exact code: codes {P, A} and values A, A, X give {0,
 * 2}.
 */
#include "ui/SummaryCounts.h"

QList<int> SummaryCounts::tally(const QHash<QString, QString>& valueByKey, const QStringList& codes)
{
    QList<int> counts(codes.size(), 0);
    for (const QString& value : valueByKey) {
        const qsizetype at = codes.indexOf(value);
        if (at >= 0)
            ++counts[at];
    }
    return counts;
}
