#pragma once

#include <QString>

namespace text {

// Lower case without diacritics and with apostrophes kept, for accent-blind search ("Koné" → "kone").
QString fold(const QString& value);

// ISO 8601 UTC with milliseconds and "Z", the form of the service's time stamps.
QString nowIso();
// SQLite's UTC text YYYY-MM-DD HH:MM:SS.
QString nowSql();

// French digit grouping and " FCFA": 125000 → "125 000 FCFA".
QString francs(long long amount);

} // namespace text
