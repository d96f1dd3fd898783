#pragma once

#include "store/LocalChoices.h"
#include "ui/Choice.h"
#include "ui/PrintDocument.h"

#include <QAbstractTableModel>
#include <QVariantMap>

class DbService;
class SyncService;

// The exam entry of one class: one row per pupil ("#", "Élève", "Note / Moyenne (/20)",
// "Mention / Décision"). Typing a score suggests the mention; the mention can then be chosen by hand.
// A session is recorded whole (every result and its entry in one transaction) or not at all.
class ExamSessionModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NumberColumn, PupilColumn, ScoreColumn, MentionColumn, ColumnCount };

    ExamSessionModel(DbService& db, SyncService& sync, QObject* parent = nullptr);

    // Reads the classes (the first is selected) and the recent results. False on a failure (logged).
    bool load();
    const ChoiceList& classes() const { return m_classes; }
    QString classId() const { return m_classId; }
    // Reads the class's pupils; every entry starts with an empty score and the mention "admis".
    bool setClass(const QString& classId);
    QString session() const { return m_session; }
    void setSession(const QString& code) { m_session = code; }

    QString scoreTextAt(int row) const { return m_entries.value(row).score; }
    QString mentionAt(int row) const { return m_entries.value(row).mention; }
    void setScoreText(int row, const QString& text);
    void setMention(int row, const QString& code);

    struct Submission
    {
        bool recorded = false;
        QString message; // "✅ …" on success; a warning or an error otherwise
    };
    // Records every pupil whose score is filled. Scores must read as numbers from 0 to 20 with at most
    // two decimals, else nothing is written. On success the scores are emptied.
    Submission recordSession();

    // The entry of the class for the chosen session, as typed, laid out for the printer.
    PrintDocument print() const;

    // The 15 newest results (created_at, then insertion order), with "Élève", "Examen", "Moyenne",
    // "Mention" and "Synchro" texts under the keys eleve, examen, moyenne, mention, synchro.
    const QList<QVariantMap>& recent() const { return m_recent; }
    bool reloadRecent();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void recentChanged();

private:
    struct Entry
    {
        LocalChoices::Pupil pupil;
        QString score;
        QString mention;
    };

    DbService& m_db;
    SyncService& m_sync;
    ChoiceList m_classes;
    QString m_classId;
    QString m_session;
    QList<Entry> m_entries;
    QList<QVariantMap> m_recent;
};
