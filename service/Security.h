#pragma once

#include <QString>

namespace security {

// Salted SHA-256, stored as "sha256$<salt hex>$<digest hex>". A stand-in's choice: fast to seed,
// never the clear password.
QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& stored);

// Random bytes as lower-case hexadecimal (URL-safe, so a token can travel in a query string).
QString randomHex(int bytes);
// A new bearer token (the service stores only its digest).
inline QString newToken()
{
    return randomHex(32);
}
QString sha256Hex(const QString& text);

// Signature of a receipt book: HMAC-SHA256 under the service's secret over the device and the range.
QString receiptBookSignature(const QString& secret, const QString& deviceId, qint64 start, qint64 end);
// Compares two texts in time independent of where they differ.
bool sameText(const QString& a, const QString& b);

} // namespace security
