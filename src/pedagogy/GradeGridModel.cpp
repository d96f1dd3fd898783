/*
 * Grade grid model for one class and subject on today's UTC date: pupils, stored scores keyed by
 * pupil id, and per-pupil status texts for refused or failed entries. setClass and setSubject
 * store their value and call reload, which resets the model and rereads pupils and today's grades.
 * commit is the one write path, also used by setData: it validates, updates the in-memory score
 * and gives SyncService::recordChange a find-then-insert-or-update writer with one UPDATE_GRADE
 * request. Its Outcome tells callers whether a write was attempted.
 */
#include "pedagogy/GradeGridModel.h"

#include "host/platform/Clock.h"
#include "pedagogy/Pedagogy.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

// Starts on the first grid subject, so that list must not be empty.
GradeGridModel::GradeGridModel(DbService& db, SyncService& sync, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_sync(sync), m_subject(Pedagogy::gridSubjects().first().value)
{
}

bool GradeGridModel::load()
{
    auto classes = LocalChoices::classes(m_db);
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement classes:" << classes.error().message;
    m_classes = classes.value_or(ChoiceList{});
    const bool read = setClass(m_classes.isEmpty() ? QString() : m_classes.first().value);
    // Class read failure is logged; the grid is then emptied through the empty id.
    return classes.has_value() && read;
}

bool GradeGridModel::setClass(const QString& classId)
{
    m_classId = classId;
    return reload();
}

bool GradeGridModel::setSubject(const QString& code)
{
    m_subject = code;
    return reload();
}

bool GradeGridModel::reload()
{
    // Every reload drops the status texts, and on a failed read the grid stays empty. If several
    // grades exist for one pupil, ORDER BY rowid with insert keeps the last one.
    beginResetModel();
    m_pupils.clear();
    m_scores.clear();
    m_problems.clear();
    bool ok = true;
    if (!m_classId.isEmpty()) {
        auto pupils = LocalChoices::pupilsOfClass(m_db, m_classId);
        auto marks = m_db.select(u"SELECT student_id, score FROM grades WHERE subject = $1 AND date = $2 AND "
                                 "student_id IN (SELECT id FROM students WHERE class_id = $3) ORDER BY rowid"_s,
                                 {m_subject, Clock::todayUtc(), m_classId});
        if (!pupils || !marks) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement élèves/notes:"
                                            << (pupils ? marks.error().message : pupils.error().message);
            ok = false;
        } else {
            m_pupils = *pupils;
            for (const DbRow& row : std::as_const(*marks))
                m_scores.insert(row.value(u"student_id"_s).toString(), row.value(u"score"_s).toDouble());
        }
    }
    endResetModel();
    return ok;
}

std::optional<double> GradeGridModel::scoreOf(const QString& pupilId) const
{
    const auto it = m_scores.constFind(pupilId);
    if (it == m_scores.constEnd())
        return std::nullopt;
    return *it;
}

QString GradeGridModel::scoreText(double score)
{
    // Up to 10 significant digits with no padding: 14.5 gives "14.5" and 15.0 gives "15".
    return QString::number(score, 'g', 10);
}

GradeGridModel::Outcome GradeGridModel::commit(int row, const QString& text)
{
    if (row < 0 || row >= m_pupils.size())
        return Outcome::Unchanged;
    const QString pupilId = m_pupils.at(row).id;
    // Refreshes both the mark and status cells of the row.
    const auto changed = [this, row] {
        Q_EMIT dataChanged(index(row, MarkColumn), index(row, StatusColumn));
    };
    const auto mark = Pedagogy::readMark(text);
    if (!mark) {
        // A non-number leaves both the score and the status untouched, and emits nothing.
        if (mark.error() == Pedagogy::MarkProblem::NotANumber)
            return Outcome::NotANumber;
        m_problems.insert(pupilId, Pedagogy::outOfRangeMessage());
        changed();
        return Outcome::OutOfRange;
    }
    // A pupil with a pending problem is rewritten even with the same score, so retyping after a
    // failure retries. A pupil with no score never compares equal.
    if (scoreOf(pupilId) == *mark && !m_problems.contains(pupilId))
        return Outcome::Unchanged;

    const double score = *mark;
    const QString date = Clock::todayUtc();
    // The score is shown and the problem cleared before writing, so a failed write keeps the typed
    // score visible beside "Non enregistré".
    m_scores.insert(pupilId, score);
    m_problems.remove(pupilId);
    const auto written = m_sync.recordChange(
        [&]() -> DbResult<void> {
            // Updates the oldest row for this pupil, subject and date, keeping its id, or inserts
            // a new one. The request is keyed by pupil id, not the grade row id.
            auto existing = m_db.select(u"SELECT id FROM grades WHERE student_id = $1 AND subject = $2 AND date = $3 "
                                        "ORDER BY rowid LIMIT 1"_s,
                                        {pupilId, m_subject, date});
            if (!existing)
                return std::unexpected(existing.error());
            auto done = existing->isEmpty()
                            ? m_db.execute(u"INSERT INTO grades (id, student_id, subject, score, max_score, date, "
                                           "is_synced) VALUES ($1, $2, $3, $4, 20.0, $5, 0)"_s,
                                           {Outbox::newUuid(), pupilId, m_subject, score, date})
                            : m_db.execute(u"UPDATE grades SET score = $1, max_score = 20.0, is_synced = 0 "
                                           "WHERE id = $2"_s,
                                           {score, existing->first().value(u"id"_s)});
            if (!done)
                return std::unexpected(done.error());
            return {};
        },
        MutationRequest{u"grade"_s, pupilId, u"UPDATE_GRADE"_s,
                        QJsonObject{{u"subject"_s, m_subject},
                                    {u"score"_s, score},
                                    {u"max_score"_s, 20},
                                    {u"date"_s, date}}});
    if (!written) {
        qCWarning(lcPedagogy).noquote() << "Erreur sauvegarde note:" << written.error().message;
        m_problems.insert(pupilId, u"Non enregistré"_s);
        changed();
        Q_EMIT saveFailed(u"Erreur sauvegarde note : %1"_s.arg(written.error().message));
        return Outcome::Failed;
    }
    changed();
    return Outcome::Saved;
}

int GradeGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_pupils.size());
}

int GradeGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GradeGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const LocalChoices::Pupil& pupil = m_pupils.at(index.row());
    const auto score = scoreOf(pupil.id);
    switch (index.column()) {
    case PupilColumn:
        if (role == Qt::DisplayRole)
            return pupil.lastName + u", "_s + pupil.firstName;
        break;
    case MarkColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return score ? scoreText(*score) : QString();
        if (role == Qt::ToolTipRole)
            return u"Ex: 14.5"_s;
        break;
    case StatusColumn:
        // A problem text takes precedence; otherwise the status is "✓ Enregistré" with a score, or
        // "-" without one.
        if (role == Qt::DisplayRole) {
            if (m_problems.contains(pupil.id))
                return m_problems.value(pupil.id);
            return score ? u"✓ Enregistré"_s : u"-"_s;
        }
        // Refusals and failures in the error style; a saved mark in the success style.
        if (role == Qt::UserRole)
            return m_problems.contains(pupil.id) ? u"error"_s : (score ? u"good"_s : QString());
        break;
    default:
        break;
    }
    return {};
}

QVariant GradeGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PupilColumn:
        return u"Élève"_s;
    case MarkColumn:
        return u"Note / 20"_s;
    case StatusColumn:
        return u"Statut"_s;
    default:
        return {};
    }
}

Qt::ItemFlags GradeGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == MarkColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool GradeGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the mark column is written through here.
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != MarkColumn)
        return false;
    const Outcome outcome = commit(index.row(), value.toString());
    // True only when a write was attempted. OutOfRange returns false even though its status cell
    // has already changed.
    return outcome == Outcome::Saved || outcome == Outcome::Failed;
}
