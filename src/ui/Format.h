#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// Display formatters shared by every view (French conventions).
namespace Format {
// Narrow no-break space: the fr-FR digit group separator.
inline constexpr QChar groupSeparator{0x202F};

// Whole francs with French grouping: 12500.4 → "12 500" (a missing value counts as 0; halves round up).
QString groupedFrancs(const QVariant& value);
// "12 500 F"
QString formatFrancs(const QVariant& value);
// "12 500 FCFA"
QString formatFcfa(const QVariant& value);
// French grouping without rounding to the franc: 12500 → "12 500", 1500.25 → "1 500,25" (at most three
// decimals; a missing value counts as 0).
QString groupedAmount(const QVariant& value);
// Day, abbreviated month, hour and minute in local time ("15 déc. 14:05"); empty for no timestamp,
// the text unchanged when it is not a date.
QString formatSnapshotTime(const QString& timestamp);
// dd/mm/yyyy from a YYYY-MM-DD text (the text unchanged when it is not a date).
QString shortDate(const QString& isoDate);
// "mardi 15 décembre 2026"
QString longDate(const QDate& date);

// The school number of lists and pickers: "MAT-" and the identifier's first six characters in capitals.
QString schoolNumber(const QString& pupilId, int digits = 6);

// "1 retard", "0 retard", "3 retards": French plural of a count (0 and 1 take the singular).
QString count(qint64 n, const QString& singular, const QString& plural = {});
// Where a class name stands in the school's order: 6ème, 5ème, 4ème, 3ème, Seconde, Première,
// Terminale, then any other name.
int classLevelRank(const QString& className);
// A search result's type as a person reads it: "student" → "Élève", "staff" → "Personnel", …
QString searchTypeLabel(const QString& type);

// What a person reads for a stored code; the stored values never change.
// "ESPECES" → "Espèces", "MOBILE_MONEY" → "Mobile Money", "CHEQUE" → "Chèque" (other codes unchanged).
QString paymentMethodLabel(const QString& code);
// "PENDING" → "En attente", "SYNCED" → "Synchronisé", "FAILED" → "Refusé" (other codes unchanged).
QString syncStatusLabel(const QString& code);
} // namespace Format
