#include "cash/LedgerModel.h"

#include "cash/AccountStatementModel.h"
#include "cash/CashRegisterRows.h"
#include "ui/Format.h"

#include <algorithm>

LedgerModel::LedgerModel(DbService& db, QObject* parent) : QObject(parent), m_db(db)
{
}

void LedgerModel::load()
{
    m_entries.clear();
    // A receipt whose pupil is missing locally still counts in the book: the money was taken.
    auto payments = m_db.select(QStringLiteral(
        "SELECT p.id, p.created_at, p.receipt_number, p.amount, p.method, "
        "IFNULL(s.last_name || ' ' || s.first_name, '') AS name FROM offline_payments p "
        "LEFT JOIN students s ON s.id = p.student_id ORDER BY p.created_at DESC, p.id DESC"));
    auto expenses = payments ? m_db.select(QStringLiteral("SELECT id, created_at, amount, motif FROM "
                                                          "offline_cash_movements WHERE type = $1 "
                                                          "ORDER BY created_at DESC, rowid DESC"),
                                           {QStringLiteral("retrait")})
                             : DbResult<QList<DbRow>>{};
    if (!payments || !expenses) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement grand livre:"
                                            << (!payments ? payments.error().message : expenses.error().message);
        Q_EMIT changed();
        return;
    }
    m_entries.reserve(payments->size() + expenses->size());
    for (const DbRow& row : std::as_const(*payments))
        m_entries.append({row.value("id").toString(), row.value("created_at").toString(),
                          AccountStatementModel::receiptLabel(row.value("receipt_number")),
                          QStringLiteral("Encaissement scolarité — ") + row.value("name").toString() + QStringLiteral(" (")
                              + row.value("method").toString() + QLatin1Char(')'),
                          row.value("amount").toDouble(), 0, QStringLiteral("recette")});
    for (const DbRow& row : std::as_const(*expenses)) {
        const QString id = row.value("id").toString();
        m_entries.append({id, row.value("created_at").toString(), QStringLiteral("PC-") + id.left(6).toUpper(),
                          QStringLiteral("Dépense petite caisse — ") + row.value("motif").toString(), 0,
                          row.value("amount").toDouble(), QStringLiteral("depense")});
    }
    // Newest first on the full created_at text; on a tie the receipts (read first) stay before the
    // expenses, each kind in the order read.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const LedgerEntry& a, const LedgerEntry& b) { return a.dateOp > b.dateOp; });
    Q_EMIT changed();
}

QList<LedgerEntry> LedgerModel::filtered(Filter filter) const
{
    if (filter == Filter::All)
        return m_entries;
    const QString kind = filter == Filter::Debits ? QStringLiteral("recette") : QStringLiteral("depense");
    QList<LedgerEntry> kept;
    for (const LedgerEntry& entry : m_entries) {
        if (entry.categorie == kind)
            kept.append(entry);
    }
    return kept;
}

QString LedgerModel::totalsLine(Filter filter) const
{
    double debit = 0;
    double credit = 0;
    for (const LedgerEntry& entry : m_entries) {
        if (filter == Filter::All || (filter == Filter::Debits) == (entry.categorie == QLatin1String("recette"))) {
            debit += entry.debit;
            credit += entry.credit;
        }
    }
    return QStringLiteral("Total Débit : ") + Format::groupedAmount(debit) + QStringLiteral(" F")
           + QStringLiteral(" | Total Crédit : ") + Format::groupedAmount(credit) + QStringLiteral(" F");
}

PrintDocument LedgerModel::document(Filter filter) const
{
    PrintDocument document;
    document.schoolName = QStringLiteral("Korvane");
    document.title = QStringLiteral("Grand Livre & Journal Comptable");
    document.paragraph(totalsLine(filter));
    PrintTable table;
    table.headers = {QStringLiteral("Date"), QStringLiteral("Pièce / Réf"), QStringLiteral("Libellé de l'écriture"),
                     QStringLiteral("Débit (+)"), QStringLiteral("Crédit (-)")};
    table.rightAligned = {3, 4};
    table.widths = {1.1, 1.2, 3.6, 1.3, 1.3};
    const auto money = [](double value) {
        return value == 0 ? QStringLiteral("-") : Format::groupedAmount(value) + QStringLiteral(" F");
    };
    const QList<LedgerEntry> entries = filtered(filter);
    table.rows.reserve(entries.size());
    for (const LedgerEntry& e : entries)
        table.rows.append({Format::shortDate(e.dateOp), e.pieceRef, e.libelle, money(e.debit), money(e.credit)});
    document.table(std::move(table));
    return document;
}
