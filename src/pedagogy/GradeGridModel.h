#pragma once

#include "store/LocalChoices.h"
#include "ui/Choice.h"

#include <QAbstractTableModel>
#include <QHash>

class DbService;
class SyncService;

// Today's marks of one class in one subject: one row per pupil ("Élève", "Note / 20", "Statut").
// A mark is committed when its field is left, never per keystroke: the pupil's row for the subject
// and today is created or updated (keeping its id) with an "UPDATE_GRADE" entry, in one transaction.
class GradeGridModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { PupilColumn, MarkColumn, StatusColumn, ColumnCount };
    enum class Outcome { Unchanged, NotANumber, OutOfRange, Saved, Failed };

    GradeGridModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // Reads the classes and selects the first. False on a failure (logged).
    bool load();
    const ChoiceList& classes() const { return m_classes; }
    QString classId() const { return m_classId; }
    // The empty id ("Sélectionner une classe") empties the grid.
    bool setClass(const QString& classId);
    QString subject() const { return m_subject; }
    bool setSubject(const QString& code);

    // The pupil's score shown, if any.
    std::optional<double> scoreOf(const QString& pupilId) const;
    QString pupilIdAt(int row) const { return m_pupils.value(row).id; }

    // Reads the typed text (a decimal comma is read): not a number changes nothing; outside 0–20 the
    // row's status says "Note hors barème (0 à 20)" and nothing is written; the same score as shown
    // writes nothing. A failed write keeps the typed score shown and emits saveFailed.
    Outcome commit(int row, const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    static QString scoreText(double score);

Q_SIGNALS:
    void saveFailed(const QString& message);

private:
    bool reload();

    DbService& m_db;
    SyncService& m_sync;
    ChoiceList m_classes;
    QString m_classId;
    QString m_subject;
    QList<LocalChoices::Pupil> m_pupils;
    QHash<QString, double> m_scores;
    QHash<QString, QString> m_problems; // pupil → status text of the last refused or failed entry
};
