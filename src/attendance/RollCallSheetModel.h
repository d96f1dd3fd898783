#pragma once

#include "store/LocalChoices.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class DbService;
class SyncService;

// The state of one roll-call sheet (daily, or one period): the class, its pupils and the marks
// shown. A mark changes what is shown at once, then is written with its outbox entry.
class RollCallSheetModel final : public QObject
{
    Q_OBJECT
public:
    // creneau: none for the daily sheet, else the period identifier as the address gave it.
    RollCallSheetModel(DbService& db, SyncService& sync, QString classId, QString date, std::optional<QString> creneau,
                       QObject* parent = nullptr);

    // Reads the class name, the period label, the pupils and their marks. False on a failure,
    // which is written to the console; what was read before it stays.
    bool load();

    bool isDaily() const { return !m_creneau.has_value(); }
    QString classId() const { return m_classId; }
    QString date() const { return m_date; }
    QString creneau() const { return m_creneau.value_or(QString()); }
    // The class name, or "Classe" when the class is not known locally.
    QString className() const { return m_className; }
    // The period label, or "Créneau" when the period is not known locally (per-period sheet).
    QString periodLabel() const { return m_periodLabel; }
    const QList<LocalChoices::Pupil>& pupils() const { return m_pupils; }
    // The pupil's status in lower case; empty when unmarked.
    QString statusOf(const QString& pupilId) const { return m_marks.value(pupilId); }
    // Pupils counted per status code, in the order of the summary cards.
    QList<int> counts() const;

    // Shows the status at once, then writes the mark; false when the write failed: it is logged, the
    // previous status is shown again and markFailed tells the view.
    bool mark(const QString& pupilId, const QString& status);

Q_SIGNALS:
    void markChanged(const QString& pupilId, const QString& status);
    void markFailed(const QString& pupilId);

private:
    DbService& m_db;
    SyncService& m_sync;
    QString m_classId;
    QString m_date;
    std::optional<QString> m_creneau;
    QString m_className;
    QString m_periodLabel;
    QList<LocalChoices::Pupil> m_pupils;
    QHash<QString, QString> m_marks;
};
