#pragma once

#include "store/DbService.h"
#include "ui/Choice.h"
#include "ui/PrintDocument.h"
#include "ui/RecordForm.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class SyncService;

// "/fournitures": a class's supply list and the hand-over of an item to one of its pupils.
class SupplyHandover final : public QObject
{
    Q_OBJECT
public:
    struct Supply
    {
        QString id;
        QString label;
        QString quantity; // "Qté recommandée : 2"
        QString badge;    // "Obligatoire" / "Optionnel"
        RecordForm::Tone tone = RecordForm::Tone::Plain;
    };

    SupplyHandover(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // Classes by name, the first chosen, then its supplies and pupils.
    void load();
    const ChoiceList& classes() const { return m_classes; }
    QString classId() const { return m_classId; }
    void setClassId(const QString& classId);

    const QList<Supply>& supplies() const { return m_supplies; }
    const ChoiceList& supplyChoices() const { return m_supplyChoices; }
    const ChoiceList& pupils() const { return m_pupils; }
    QString countText() const; // "(3 articles référencés pour cette classe)"

    QString pupilId() const { return m_pupilId; }
    void setPupilId(const QString& id) { m_pupilId = id; }
    QString supplyId() const { return m_supplyId; }
    void setSupplyId(const QString& id) { m_supplyId = id; }
    QString remark() const { return m_remark; }
    void setRemark(const QString& text) { m_remark = text; }

    // "Valider la Remise" is offered only when the class has a pupil and a supply.
    bool submitEnabled() const { return !m_pupils.isEmpty() && !m_supplies.isEmpty(); }
    // Records the hand-over (today, complete). Success empties the remark.
    RecordForm::Message submit();

Q_SIGNALS:
    void classChanged(); // supplies and pupils read again
    void remarkChanged();

private:
    DbService& m_db;
    SyncService& m_sync;
    ChoiceList m_classes;
    QString m_classId;
    QList<Supply> m_supplies;
    ChoiceList m_supplyChoices;
    ChoiceList m_pupils;
    QString m_pupilId;
    QString m_supplyId;
    QString m_remark;
};

// "/cartes-scolaires": a pupil's identity card, shown and printed.
class PupilCardModel final : public QObject
{
    Q_OBJECT
public:
    struct Card
    {
        QString name;      // "Koné Awa"
        QString className; // "6e A"
        QString matricule; // "MAT-P1A2B3C4"
        QString year;      // "Année : 2026-2027"
    };

    explicit PupilCardModel(DbService& db, QObject* parent = nullptr);

    void load();
    const ChoiceList& classes() const { return m_classes; }
    QString classId() const { return m_classId; }
    void setClassId(const QString& classId);
    const ChoiceList& pupils() const { return m_pupils; }
    QString pupilId() const { return m_pupilId; }
    void setPupilId(const QString& pupilId);

    std::optional<Card> card() const;
    // The card alone, ready for the shared document printing.
    PrintDocument document(const QString& schoolName) const;

Q_SIGNALS:
    void changed();

private:
    DbService& m_db;
    ChoiceList m_classes;
    QHash<QString, QString> m_years; // class id → school_year
    QString m_classId;
    ChoiceList m_pupils;
    QString m_pupilId;
};
