/*
 * Hashes passwords, makes random tokens and signs receipt books with Qt's SHA-256 and HMAC.
 * hashPassword stores a fresh 16-byte salt and the digest of "salt:password" joined by '$';
 * verifyPassword splits that text, recomputes the digest with the stored salt and compares the two
 * through sameText.
 */
#include "Security.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace security {

QString randomHex(int bytes)
{
    // Every byte is overwritten below; the hex text is twice as long, e.g. 16 bytes give 32
    // characters.
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        data[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toHex());
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {
QString digest(const QString& salt, const QString& password)
{
    return sha256Hex(salt + QLatin1Char(':') + password);
}
} // namespace

QString hashPassword(const QString& password)
{
    const QString salt = randomHex(16);
    return QStringLiteral("sha256$%1$%2").arg(salt, digest(salt, password));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // A salt from randomHex is hex, so it never holds '$'; any text of another shape is refused.
    if (parts.size() != 3 || parts.at(0) != QLatin1String("sha256"))
        return false;
    return sameText(digest(parts.at(1), password), parts.at(2));
}

QString receiptBookSignature(const QString& secret, const QString& deviceId, qint64 start, qint64 end)
{
    const QByteArray message =
        QStringLiteral("korvane-receipt-book|v1|%1|%2|%3").arg(deviceId).arg(start).arg(end).toUtf8();
    const QByteArray mac = QMessageAuthenticationCode::hash(message, secret.toUtf8(), QCryptographicHash::Sha256);
    // A 32-byte MAC gives 43 unpadded base64url characters after the prefix.
    return QStringLiteral("krb1.") +
           QString::fromLatin1(mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sameText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    // Differences are OR-ed together so the loop runs over the full length whatever the first
    // mismatch.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

} // namespace security
