#include "cash/ReceiptDuplicateModel.h"

#include "cash/AccountStatementModel.h"
#include "cash/CashRegisterRows.h"
#include "ui/Format.h"

#include <QDateTime>

namespace {
constexpr int labelWidth = 21;

QString line(const QString& label, const QString& value)
{
    return label.leftJustified(labelWidth) + value;
}

// The typed text as a LIKE pattern that matches it literally.
QString containsPattern(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
} // namespace

ReceiptDuplicateModel::ReceiptDuplicateModel(DbService& db, QObject* parent) : QObject(parent), m_db(db)
{
}

QString ReceiptDuplicateModel::issuedAt(const QString& createdAt)
{
    QDateTime when = QDateTime::fromString(createdAt.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        when = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!when.isValid())
        return createdAt;
    when.setTimeSpec(Qt::UTC);
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void ReceiptDuplicateModel::load()
{
    read({});
}

void ReceiptDuplicateModel::search(const QString& text)
{
    read(text.trimmed());
}

void ReceiptDuplicateModel::read(const QString& text)
{
    const QString select = QStringLiteral(
        "SELECT p.id, p.student_id, p.amount, p.method, p.receipt_number, p.created_at, "
        "s.last_name || ' ' || s.first_name AS name FROM offline_payments p JOIN students s ON s.id = p.student_id ");
    const QString order = QStringLiteral(" ORDER BY p.created_at DESC, p.id DESC LIMIT $1");
    auto rows = text.isEmpty()
                    ? m_db.select(select + order, {listLimit})
                    : m_db.select(select
                                      + QStringLiteral("WHERE CAST(p.receipt_number AS TEXT) LIKE $2 ESCAPE '\\' "
                                                       "OR lower(s.last_name || ' ' || s.first_name) LIKE lower($2) "
                                                       "ESCAPE '\\'")
                                      + order,
                                  {listLimit, containsPattern(text)});
    if (!rows) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement paiements:" << rows.error().message;
        return;
    }
    QList<QVariantMap> receipts;
    for (const DbRow& row : std::as_const(*rows)) {
        // SQLite folds ASCII only: accented names are compared again here, ignoring case.
        const QString name = row.value("name").toString();
        if (!text.isEmpty() && !row.value("receipt_number").toString().contains(text)
            && !name.contains(text, Qt::CaseInsensitive))
            continue;
        receipts.append({{QStringLiteral("id"), row.value("id")},
                         {QStringLiteral("student_id"), row.value("student_id")},
                         {QStringLiteral("amount"), row.value("amount")},
                         {QStringLiteral("method"), row.value("method")},
                         {QStringLiteral("receipt_number"), row.value("receipt_number")},
                         {QStringLiteral("created_at"), row.value("created_at")},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("label"), AccountStatementModel::receiptLabel(row.value("receipt_number"))}});
    }
    m_receipts = std::move(receipts);
    m_selected = m_receipts.isEmpty() ? -1 : 0;
    Q_EMIT changed();
}

void ReceiptDuplicateModel::select(int index)
{
    if (index < 0 || index >= m_receipts.size() || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT changed();
}

QStringList ReceiptDuplicateModel::duplicateLines() const
{
    if (m_selected < 0)
        return {};
    const QVariantMap& r = m_receipts.at(m_selected);
    const QString rule(45, QLatin1Char('-'));
    return {QStringLiteral("KORVANE"),
            QStringLiteral("SYSTÈME AUTONOME DE CAISSE SCOLAIRE"),
            QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"),
            rule,
            line(QStringLiteral("N° Reçu :"), r.value(QStringLiteral("label")).toString()),
            line(QStringLiteral("Date d'émission :"), issuedAt(r.value(QStringLiteral("created_at")).toString())),
            line(QStringLiteral("Élève :"), r.value(QStringLiteral("name")).toString().toUpper()),
            line(QStringLiteral("Mode de règlement :"), r.value(QStringLiteral("method")).toString().toUpper()),
            rule,
            line(QStringLiteral("MONTANT ENCAISSÉ :"),
                 Format::groupedAmount(r.value(QStringLiteral("amount"))) + QStringLiteral(" FCFA")),
            rule,
            QStringLiteral("Authentifié par signature cryptographique locale."),
            QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse.")};
}

PrintDocument ReceiptDuplicateModel::document() const
{
    PrintDocument document;
    document.schoolName = QStringLiteral("KORVANE");
    document.title = QStringLiteral("SYSTÈME AUTONOME DE CAISSE SCOLAIRE");
    if (m_selected < 0)
        return document;
    const QVariantMap& r = m_receipts.at(m_selected);
    document.heading(QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"));
    document.pairs({{QStringLiteral("N° Reçu :"), r.value(QStringLiteral("label")).toString()},
                    {QStringLiteral("Date d'émission :"), issuedAt(r.value(QStringLiteral("created_at")).toString())},
                    {QStringLiteral("Élève :"), r.value(QStringLiteral("name")).toString().toUpper()},
                    {QStringLiteral("Mode de règlement :"), r.value(QStringLiteral("method")).toString().toUpper()},
                    {QStringLiteral("MONTANT ENCAISSÉ :"),
                     Format::groupedAmount(r.value(QStringLiteral("amount"))) + QStringLiteral(" FCFA")}});
    document.paragraph(QStringLiteral("Authentifié par signature cryptographique locale."));
    document.paragraph(QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse."));
    return document;
}
