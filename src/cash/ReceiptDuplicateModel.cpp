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
    // Read once; each keystroke then filters this list in memory instead of scanning the table again.
    auto rows = m_db.select(QStringLiteral(
        "SELECT p.id, p.student_id, p.amount, p.method, p.receipt_number, p.created_at, "
        "s.last_name || ' ' || s.first_name AS name FROM offline_payments p JOIN students s ON s.id = p.student_id "
        "ORDER BY p.created_at DESC, p.id DESC"));
    if (!rows) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement paiements:" << rows.error().message;
        return;
    }
    m_all.clear();
    m_all.reserve(rows->size());
    for (const DbRow& row : std::as_const(*rows)) {
        m_all.append({row.value("id"), row.value("student_id"), row.value("amount"), row.value("method"),
                      row.value("receipt_number"), textOf(row.value("receipt_number")),
                      textOf(row.value("created_at")), textOf(row.value("name")),
                      textOf(row.value("name")).toCaseFolded()});
    }
    m_loaded = true;
    read({});
}

void ReceiptDuplicateModel::search(const QString& text)
{
    if (!m_loaded)
        load();
    read(text.trimmed());
}

void ReceiptDuplicateModel::read(const QString& text)
{
    QList<QVariantMap> receipts;
    const QString folded = text.toCaseFolded();
    for (const Receipt& receipt : std::as_const(m_all)) {
        if (receipts.size() >= listLimit)
            break;
        // The number as decimal text, or the name ignoring case (accented letters included).
        if (!text.isEmpty() && !receipt.numberText.contains(text) && !receipt.foldedName.contains(folded))
            continue;
        receipts.append({{QStringLiteral("id"), receipt.id},
                         {QStringLiteral("student_id"), receipt.studentId},
                         {QStringLiteral("amount"), receipt.amount},
                         {QStringLiteral("method"), receipt.method},
                         {QStringLiteral("receipt_number"), receipt.number},
                         {QStringLiteral("created_at"), receipt.createdAt},
                         {QStringLiteral("name"), receipt.name},
                         {QStringLiteral("label"), AccountStatementModel::receiptLabel(receipt.number)}});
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
