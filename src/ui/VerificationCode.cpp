/*
 * Builds the verification address of a printed document from its kind, its number and a digest of
 * its content; the receipt helpers fix the receipt's kind and content order so every print yields
 * the same address.
 */
#include "ui/VerificationCode.h"

#include <QCryptographicHash>
#include <QUrl>

QString VerificationCode::digest(const QString& kind, const QString& number, const QStringList& content)
{
    // A receipt numbered 128 for pupil E42, amount 15000 and method CASH hashes the text
    // "recu|128|E42|15000|CASH".
    const QByteArray text = (QStringList{kind, number} + content).join(QLatin1Char('|')).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16));
}

QString VerificationCode::address(const QString& siteRoot, const QString& kind, const QString& number,
                                  const QStringList& content)
{
    QString root = siteRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // Percent-encoding keeps a slash inside a number from adding a path segment; the digest hashes
    // the unencoded values.
    return root + QStringLiteral("/v/") + QString::fromLatin1(QUrl::toPercentEncoding(kind)) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(number)) + QLatin1Char('/') + digest(kind, number, content);
}

QStringList VerificationCode::receiptContent(const QString& studentId, qint64 amount, const QString& method)
{
    return {studentId, QString::number(amount), method};
}

QString VerificationCode::receiptAddress(const QString& siteRoot, qint64 number, const QString& studentId,
                                         qint64 amount, const QString& method)
{
    return address(siteRoot, receiptKind(), QString::number(number), receiptContent(studentId, amount, method));
}

QString VerificationCode::receiptHint(const QString& address)
{
    return QStringLiteral("Vérifiez ce reçu en scannant le code, ou à l'adresse ") + address;
}
