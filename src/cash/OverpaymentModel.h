#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class SyncService;

// "/trop-percus": the pupils whose balance is positive (overpaid), largest credit first, and how each
// credit was settled on this workstation.
class OverpaymentModel final : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        bool ok = false;
        QString message;
    };

    OverpaymentModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // Kinds of settlement in the order of the choice list; "report_annee_suivante" is the default.
    static ChoiceList kinds();
    static QString defaultKind() { return QStringLiteral("report_annee_suivante"); }
    static QString defaultReason() { return QStringLiteral("Régularisation de solde créditeur"); }

    // Both lists; on a failure the previous rows of that list stay and its console line is written.
    void load();
    // Rows keyed "student_id", "balance", "name" (last, first), "class_name".
    const QList<QVariantMap>& overpaid() const { return m_overpaid; }
    // One choice per pupil: "Koné Awa (6e A) — +5 000 F".
    ChoiceList pupilChoices() const;
    // Rows keyed "id", "name", "montant", "type_action", "kind_label", "motif", "date_demande", "synchro".
    const QList<QVariantMap>& settlements() const { return m_settlements; }

    // The settlement row, the pupil's balance lowered by the amount and the
    // "RECORD_TROP_PERCU_REGULARISATION" entry, all in one transaction; then both lists are read again.
    // The amount may exceed the credit.
    Answer record(const QString& studentId, const QString& amountText, const QString& kind, const QString& reason);

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    SyncService& m_sync;
    QList<QVariantMap> m_overpaid;
    QList<QVariantMap> m_settlements;
};

// How a settlement's outbox entry finds its local row.
void registerOverpaymentLocalRows();
