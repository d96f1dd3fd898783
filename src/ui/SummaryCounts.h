#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The figures of a summary-card row: how many entries of a map hold each code exactly
// (values matching no code are counted nowhere).
namespace SummaryCounts {
QList<int> tally(const QHash<QString, QString>& valueByKey, const QStringList& codes);
} // namespace SummaryCounts
