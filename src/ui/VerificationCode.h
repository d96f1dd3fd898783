#pragma once

#include <QString>
#include <QStringList>

// The verification code of a printed document: a short address on the service's site root naming
// the document's kind and number with a digest of its content. The service answers that address with
// what it holds of the document, so a changed paper no longer matches.
namespace VerificationCode {
// The first 16 hexadecimal digits of SHA-256 over "kind|number|content…" (UTF-8).
QString digest(const QString& kind, const QString& number, const QStringList& content);
// siteRoot + "/v/" + kind + "/" + number + "/" + digest, e.g. "https://…/v/recu/128/3f2a9c41b7e0d5aa".
QString address(const QString& siteRoot, const QString& kind, const QString& number, const QStringList& content);

// A receipt: the pupil, the whole amount and the method code, as the service records them.
inline QString receiptKind()
{
    return QStringLiteral("recu");
}
QStringList receiptContent(const QString& studentId, qint64 amount, const QString& method);
// The address of one receipt, as printed on the receipt and on its duplicates.
QString receiptAddress(const QString& siteRoot, qint64 number, const QString& studentId, qint64 amount,
                       const QString& method);
// The line under the code, for a reader without a scanner.
QString receiptHint(const QString& address);
} // namespace VerificationCode
