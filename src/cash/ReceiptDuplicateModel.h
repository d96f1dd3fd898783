#pragma once

#include "store/DbService.h"
#include "ui/FoldedSearch.h"
#include "ui/PrintDocument.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// "/duplicatas": the receipts issued on this workstation and the fixed-width duplicate of one of them.
// Nothing is stored.
class ReceiptDuplicateModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr int listLimit = 50;

    // siteRoot: where the printed duplicate's verification code leads (none: no code).
    explicit ReceiptDuplicateModel(DbService& db, QString siteRoot = {}, QObject* parent = nullptr);

    // Reads every local receipt once; shows the 50 newest (the default list), the first one selected.
    void load();
    // Every local receipt whose number (as decimal text) or pupil name contains the text, ignoring case,
    // up to 50, newest first, from what load() read; an empty text gives the default list back.
    void search(const QString& text);
    // Rows keyed "id", "student_id", "amount", "method", "receipt_number", "created_at", "name", "label".
    const QList<QVariantMap>& receipts() const { return m_receipts; }

    void select(int index);
    int selected() const { return m_selected; }
    // The duplicate of the selected receipt, line by line; empty with no selection.
    QStringList duplicateLines() const;
    // The duplicate for the printer, with the receipt's verification code when it has a number.
    PrintDocument document() const;

    // "14/12/2026 10:05" in local time from a stored UTC timestamp.
    static QString issuedAt(const QString& createdAt);

Q_SIGNALS:
    void changed();

private:
    void read(const QString& text);

    // One receipt as read once, newest first.
    struct Receipt
    {
        qint64 id = 0;
        QString studentId;
        double amount = 0;
        QString method;
        qint64 number = 0;
        QString createdAt;
        QString name;
    };

    DbService& m_db;
    QString m_siteRoot;
    QList<Receipt> m_all;
    FoldedSearch m_search; // each receipt's number and pupil name, folded once, newest first
    bool m_loaded = false;
    QList<QVariantMap> m_receipts;
    QList<qsizetype> m_shown; // the index in m_all of each listed receipt
    int m_selected = -1;
};
