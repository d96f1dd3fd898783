#pragma once

#include "store/LocalChoices.h"
#include "ui/Choice.h"

#include <QMap>
#include <QObject>

#include <expected>
#include <optional>

class DbService;
class SyncService;

// The seating plan of one class: seat keys "row-seat" (both from 0, row 0 nearest the board) to pupil
// identifiers; an empty text is an emptied seat. Rows from the pull outside the 5 × 6 grid stay in the plan.
class SeatingPlanModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr int rows = 5;
    static constexpr int seatsPerRow = 6;
    static QString seatKey(int row, int seat) { return QStringLiteral("%1-%2").arg(row).arg(seat); }
    // The local row id of a pupil's seat, the one the pull gives it: class id, "-", pupil id.
    static QString rowId(const QString& classId, const QString& pupilId) { return classId + u'-' + pupilId; }

    SeatingPlanModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // Reads the classes and selects the first. False on a failure (logged).
    bool load();
    const ChoiceList& classes() const { return m_classes; }
    QString classId() const { return m_classId; }
    // Reads the class's pupils and its seating rows; unsaved changes of the former class are dropped.
    bool setClass(const QString& classId);

    const QList<LocalChoices::Pupil>& pupils() const { return m_pupils; }
    // "(Vide)" (empty value) then each pupil as "Nom P.".
    ChoiceList seatChoices() const;
    const QMap<QString, QString>& plan() const { return m_plan; }
    QString pupilAt(const QString& key) const { return m_plan.value(key); }
    // Seats the pupil there (an empty id empties the seat). A pupil seated elsewhere leaves that seat,
    // which is then sent as emptied.
    void place(const QString& key, const QString& pupilId);

    // Replaces the class's local rows with the plan and queues "SAVE_CLASS_SEATING" with the whole plan,
    // in one transaction. No class: nothing happens. On a failure the stored plan is unchanged.
    std::expected<void, QString> save();

Q_SIGNALS:
    void planChanged();

private:
    DbService& m_db;
    SyncService& m_sync;
    ChoiceList m_classes;
    QString m_classId;
    QList<LocalChoices::Pupil> m_pupils;
    QMap<QString, QString> m_plan;
};
