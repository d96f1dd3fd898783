#pragma once

#include "store/DbService.h"
#include "ui/PrintDocument.h"

#include <QList>
#include <QObject>
#include <QString>

// One line of the general ledger, built in memory from a receipt (debit) or a petty-cash expense (credit).
struct LedgerEntry
{
    QString id;
    QString dateOp;   // created_at as stored
    QString pieceRef; // receipt number, "REC-LOCAL", or "PC-" + six characters of the movement's id
    QString libelle;
    double debit = 0;
    double credit = 0;
    QString categorie; // "recette" / "depense"
};

// "/grand-livre": the local receipts and the petty-cash expenses in one chronological book, newest first.
// Money put into the till ("depot") is not an expense and stays out.
class LedgerModel final : public QObject
{
    Q_OBJECT
public:
    enum class Filter { All, Debits, Credits };

    explicit LedgerModel(DbService& db, QObject* parent = nullptr);

    // On a failure the book stays empty and "Erreur chargement grand livre:" is logged.
    void load();
    const QList<LedgerEntry>& entries() const { return m_entries; }
    QList<LedgerEntry> filtered(Filter filter) const;
    // "Total Débit : 10 000 F | Total Crédit : 1 500 F" over the filtered entries.
    QString totalsLine(Filter filter) const;
    PrintDocument document(Filter filter) const;

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    QList<LedgerEntry> m_entries;
};
