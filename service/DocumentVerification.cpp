// The address printed as a QR code on documents: /v/<kind>/<number>/<digest>. The stand-in answers
// with what it holds of the document; the digest is recomputed from its own record, so a paper whose
// amount, pupil or method was changed no longer matches.
#include "Html.h"
#include "Http.h"
#include "Routes.h"
#include "ServiceServer.h"
#include "ServiceStore.h"

#include <QCryptographicHash>
#include <QStringList>

#include <cmath>

namespace {
// Joins the parts with '|', hashes the UTF-8 text with SHA-256 and keeps the first 16 hex
// characters. For example, {"recu","12","S1","5000","ESPECES"} hashes "recu|12|S1|5000|ESPECES".
QString digestOf(const QStringList& parts)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Turns a stored payment code into the label shown on the page; any other code is shown as stored.
QString methodLabel(const QString& code)
{
    if (code == QLatin1String("ESPECES"))
        return QStringLiteral("Espèces");
    if (code == QLatin1String("MOBILE_MONEY"))
        return QStringLiteral("Mobile Money");
    if (code == QLatin1String("CHEQUE"))
        return QStringLiteral("Chèque");
    return code;
}

// Every failure shares this one 404 page: a non-numeric number, no such receipt, a digest mismatch
// or an unsupported kind. The page does not say which of these happened.
void unknown(httplib::Response& res)
{
    http::sendHtml(res,
                   html::page(QStringLiteral("Document inconnu ou modifié"),
                              html::paragraph(QStringLiteral("Document inconnu ou modifié")) +
                                  html::paragraph(QStringLiteral("Ce document ne correspond à aucun document émis par "
                                                                 "l'établissement, ou son contenu a été modifié."))),
                   404);
}

void verifyReceipt(ServiceServer& service, const QString& number, const QString& digest, httplib::Response& res)
{
    bool ok = false;
    // Receipt numbers are integers, so a route number such as "A-12", which the route pattern
    // accepts, fails here and gets the unknown page.
    const qint64 receipt = number.toLongLong(&ok);
    if (!ok)
        return unknown(res);
    auto access = service.store().access();
    // The LEFT JOIN still finds a receipt whose pupil row is gone; the names are then empty and
    // the pupil line trims down to nothing.
    const auto row = sql::selectOne(
        access.db(),
        QStringLiteral("SELECT p.student_id AS student_id, p.amount AS amount, p.method AS method, p.paid_at AS paid_at, "
                       "s.first_name AS first_name, s.last_name AS last_name FROM payments p "
                       "LEFT JOIN students s ON s.id = p.student_id WHERE p.receipt_number = $1"),
        {receipt});
    if (!row)
        return unknown(res);
    const QString studentId = row->value(QStringLiteral("student_id")).toString();
    // The stored amount is rounded to a whole number, so 5000.0 enters the digest as "5000" and
    // not as "5000.0".
    const qint64 amount = qint64(std::llround(row->value(QStringLiteral("amount")).toDouble()));
    const QString method = row->value(QStringLiteral("method")).toString();
    // The digest input uses the number text exactly as it appears in the URL. "012" loads receipt
    // 12, but it hashes "012" and so differs from a digest made over "12". The comparison is
    // exact, and the route only lets lowercase hex through.
    if (digestOf({QStringLiteral("recu"), number, studentId, QString::number(amount), method}) != digest)
        return unknown(res);
    const QString pupil = row->value(QStringLiteral("first_name")).toString() + QLatin1Char(' ') +
                          row->value(QStringLiteral("last_name")).toString();
    // Every text value is HTML-escaped. The amount is not, because it is formatted from an
    // integer.
    const QString details = QStringLiteral("<div class=\"card\"><p>Reçu n° %1</p><p>Élève : %2</p><p>Montant : %3 FCFA</p>"
                                           "<p>Moyen de paiement : %4</p><p>Date : %5</p></div>")
                                .arg(html::escape(number), html::escape(pupil.trimmed()), QString::number(amount),
                                     html::escape(methodLabel(method)),
                                     html::escape(row->value(QStringLiteral("paid_at")).toString()));
    http::sendHtml(res, html::page(QStringLiteral("Document authentique"),
                                   html::paragraph(QStringLiteral("Document authentique")) + details));
}
} // namespace

void registerDocumentVerificationRoutes(httplib::Server& http, ServiceServer& service)
{
    // Kind must be lowercase letters, number letters, digits or hyphens, and digest lowercase hex.
    // A URL of any other shape does not reach this handler.
    http.Get(R"(/v/([a-z]+)/([0-9A-Za-z-]+)/([0-9a-f]+))",
             [&service](const httplib::Request& req, httplib::Response& res) {
                 const QString kind = QString::fromStdString(req.matches[1].str());
                 const QString number = QString::fromStdString(req.matches[2].str());
                 const QString digest = QString::fromStdString(req.matches[3].str());
                 // Only receipts ("recu") are checked; any other kind gets the unknown page.
                 if (kind == QLatin1String("recu"))
                     return verifyReceipt(service, number, digest, res);
                 unknown(res);
             });
}
