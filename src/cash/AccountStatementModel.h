#pragma once

#include "store/DbService.h"
#include "ui/FoldedSearch.h"
#include "ui/PrintDocument.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// "/releves-compte": a pupil's account statement from offline.db alone: the payments taken on this
// workstation and the balance of the last pull.
class AccountStatementModel final : public QObject
{
    Q_OBJECT
public:
    struct Statement
    {
        QString studentId;
        QString firstName;
        QString lastName;
        QString className; // "Classe non assignée" when none
        double balance = 0; // 0 without a balance row
        double collected = 0;
        // Rows keyed "amount", "method", "receipt_number", "created_at".
        QList<QVariantMap> payments;
    };

    explicit AccountStatementModel(DbService& db, QObject* parent = nullptr);

    // Every pupil by last name, then the first one selected.
    void load();
    struct Pupil
    {
        QString id;
        QString firstName;
        QString lastName;
        QString classId;
    };
    const QList<Pupil>& pupils() const { return m_pupils; }
    // How the list shows a pupil: "KONÉ AWA\nMAT-AB12CD".
    static QString pupilLabel(const Pupil& pupil);
    // Where the pupils whose last or first name contains the text, ignoring case, stand in pupils(), in
    // order; every pupil for an empty text.
    QList<qsizetype> matching(const QString& text) const;

    // Reads the statement of one pupil; false (and the previous statement kept) on a failure.
    bool select(const QString& studentId);
    bool hasSelection() const { return !m_statement.studentId.isEmpty(); }
    const Statement& statement() const { return m_statement; }

    static QString shortRegistration(const QString& id) { return QStringLiteral("MAT-") + id.left(6).toUpper(); }
    static QString registration(const QString& id) { return QStringLiteral("MAT-") + id.left(8).toUpper(); }
    // The number, or "REC-LOCAL" for none (0 or empty).
    static QString receiptLabel(const QVariant& number);

    // The statement alone, for the printer.
    PrintDocument document() const;

Q_SIGNALS:
    void pupilsChanged();
    void statementChanged();

private:
    DbService& m_db;
    QList<Pupil> m_pupils;
    FoldedSearch m_search; // last and first names, folded once
    QHash<QString, QString> m_classes;
    Statement m_statement;
};
