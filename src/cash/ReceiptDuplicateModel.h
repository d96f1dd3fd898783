#pragma once

#include "store/DbService.h"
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

    explicit ReceiptDuplicateModel(DbService& db, QObject* parent = nullptr);

    // Reads every local receipt once; shows the 50 newest (the default list), the first one selected.
    void load();
    // Every local receipt whose number (as decimal text) or pupil name contains the text, ignoring case,
    // up to 50, newest first, from what load() read; an empty text gives the default list back.
    void search(const QString& text);
    // Rows keyed "id", "student_id", "amount", "method", "receipt_number", "created_at", "name".
    const QList<QVariantMap>& receipts() const { return m_receipts; }

    void select(int index);
    int selected() const { return m_selected; }
    // The duplicate of the selected receipt, line by line; empty with no selection.
    QStringList duplicateLines() const;
    PrintDocument document() const;

    // "14/12/2026 10:05" in local time from a stored UTC timestamp.
    static QString issuedAt(const QString& createdAt);

Q_SIGNALS:
    void changed();

private:
    void read(const QString& text);

    // One receipt as read once, in display order.
    struct Receipt
    {
        QVariant id, studentId, amount, method, number;
        QString numberText, createdAt, name;
        QString foldedName; // folded once, so a keystroke compares plainly
    };

    DbService& m_db;
    QList<Receipt> m_all;
    bool m_loaded = false;
    QList<QVariantMap> m_receipts;
    int m_selected = -1;
};
