/*
 * Builds the general ledger from two local tables: receipts in offline_payments become debit lines
 * and petty-cash withdrawals in offline_cash_movements become credit lines. load() reads both
 * lists newest first, merges them into one stored list and emits changed. filtered, totalsLine and
 * document all work from that stored list, so they reflect new rows only after load runs again.
 * document gives the printer a row callback instead of prebuilt rows.
 */
#include "cash/LedgerModel.h"

#include "cash/AccountStatementModel.h"
#include "cash/CashRegisterRows.h"
#include "ui/Format.h"


LedgerModel::LedgerModel(DbService& db, QObject* parent) : QObject(parent), m_db(db)
{
}

void LedgerModel::load()
{
    // Cleared before reading, which is what leaves the book empty when a query fails.
    m_entries.clear();
    // Both kinds come newest first from their query; the book is the merge of the two lists. Rows are read
    // straight from the statement: thousands of receipts, no map per row.
    QList<LedgerEntry> receipts;
    QList<LedgerEntry> expenses;
    // A receipt whose pupil is missing locally still counts in the book: the money was taken.
    auto read = m_db.forEachRow(
        QStringLiteral("SELECT p.id, p.created_at, p.receipt_number, p.amount, p.method, "
                       "IFNULL(s.last_name || ' ' || s.first_name, '') FROM offline_payments p "
                       "LEFT JOIN students s ON s.id = p.student_id ORDER BY p.created_at DESC, p.id DESC"),
        {}, [&receipts](const SqlStatement& row) {
            // A receipt number of 0 is shown as "REC-LOCAL"; any other number, such as 1042, is
            // printed as "1042".
            const qint64 number = row.integer(2);
            // With no matching pupil the name part is empty, so the label reads "Encaissement
            // scolarité — " followed directly by the bracketed method.
            receipts.append({row.text(0), row.text(1),
                             number == 0 ? QStringLiteral("REC-LOCAL") : QString::number(number),
                             QStringLiteral("Encaissement scolarité — ") + row.text(5) + QStringLiteral(" (")
                                 + row.text(4) + QLatin1Char(')'),
                             row.real(3), 0, QStringLiteral("recette")});
        });
    // The second query runs only if the first succeeded, so read holds the first failure met.
    if (read)
        read = m_db.forEachRow(QStringLiteral("SELECT id, created_at, amount, motif FROM offline_cash_movements "
                                              "WHERE type = $1 ORDER BY created_at DESC, rowid DESC"),
                               {QStringLiteral("retrait")}, [&expenses](const SqlStatement& row) {
                                   const QString id = row.text(0);
                                   // An id starting "a1b2c3d4" gives "PC-A1B2C3"; an id shorter
                                   // than six characters is used whole.
                                   expenses.append({id, row.text(1), QStringLiteral("PC-") + id.left(6).toUpper(),
                                                    QStringLiteral("Dépense petite caisse — ") + row.text(3), 0,
                                                    row.real(2), QStringLiteral("depense")});
                               });
    if (!read) {
        qCWarning(lcCashRegister).noquote() << "Erreur chargement grand livre:" << read.error().message;
        Q_EMIT changed();
        return;
    }
    // Newest first on the full created_at text; on a tie the receipts come before the expenses, each kind
    // in the order read.
    m_entries.reserve(receipts.size() + expenses.size());
    auto r = receipts.begin();
    auto e = expenses.begin();
    while (r != receipts.end() || e != expenses.end()) {
        // Two-way merge of lists already sorted descending: the receipt is taken whenever its date
        // is not older than the expense's. Example: receipts at 10:05 and 09:00 and an expense at
        // 10:05 give receipt 10:05, expense 10:05, receipt 09:00. Dates compare as text, so they
        // must share one format.
        if (e == expenses.end() || (r != receipts.end() && !(r->dateOp < e->dateOp)))
            m_entries.append(std::move(*r++));
        else
            m_entries.append(std::move(*e++));
    }
    Q_EMIT changed();
}

QList<LedgerEntry> LedgerModel::filtered(Filter filter) const
{
    if (filter == Filter::All)
        return m_entries;
    // Debits keeps receipts and Credits keeps expenses, matching the column each kind fills.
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
        // Under Debits this keeps receipts; under Credits it keeps every other line, so the debit
        // total comes out 0 because expenses carry no debit.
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
    // Columns 3 and 4 are debit and credit; the five widths pair with the five headers.
    table.rightAligned = {3, 4};
    table.widths = {1.1, 1.2, 3.6, 1.3, 1.3};
    // Each line is formatted when the printer reaches it: the book can hold tens of thousands.
    const QList<LedgerEntry> entries = filtered(filter);
    table.lazyCount = entries.size();
    // The lambda keeps its own copy of the filtered list, so later loads do not change a document
    // already built.
    table.lazyRow = [entries](qsizetype index) {
        const auto money = [](double value) {
            // A zero amount prints as "-", so a receipt line shows "-" in its credit column.
            return value == 0 ? QStringLiteral("-") : Format::groupedAmount(value) + QStringLiteral(" F");
        };
        const LedgerEntry& e = entries.at(index);
        return QStringList{Format::shortDate(e.dateOp), e.pieceRef, e.libelle, money(e.debit), money(e.credit)};
    };
    document.table(std::move(table));
    return document;
}
