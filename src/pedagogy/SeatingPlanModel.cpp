/*
 * Holds one class's seating plan in memory and writes it back. setClass reads the class's pupils
 * and its stored seat rows into a map from "row-seat" keys to pupil ids. place edits that map and
 * removes the pupil from any other seat. save replaces the class's stored rows and queues the
 * whole plan through SyncService in a single recordChange call. planChanged follows every class
 * read and every placement, so the view refills its seat boxes each time.
 */
#include "pedagogy/SeatingPlanModel.h"

#include "pedagogy/Pedagogy.h"
#include "sync/SyncService.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

SeatingPlanModel::SeatingPlanModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync)
{
}

bool SeatingPlanModel::load()
{
    auto classes = LocalChoices::classes(m_db);
    // On a failure the class list is left empty, and setClass still runs with an empty id, which
    // clears the plan and emits planChanged.
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement classes:" << classes.error().message;
    m_classes = classes.value_or(ChoiceList{});
    const bool read = setClass(m_classes.isEmpty() ? QString() : m_classes.first().value);
    // True only when both the class list and the class's own data were read.
    return classes.has_value() && read;
}

bool SeatingPlanModel::setClass(const QString& classId)
{
    m_classId = classId;
    // Both are cleared before reading, so a failed read never leaves the previous class's pupils
    // or seats in place.
    m_pupils.clear();
    m_plan.clear();
    bool ok = true;
    if (!classId.isEmpty()) {
        auto pupils = LocalChoices::pupilsOfClass(m_db, classId);
        auto seats = m_db.select(u"SELECT student_id, row_num, col_num FROM offline_class_seating WHERE class_id = $1 "
                                 "ORDER BY rowid"_s,
                                 {classId});
        // If either read fails, both lists stay empty. The logged message comes from the seats
        // read only when the pupils read succeeded.
        if (!pupils || !seats) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement plan de classe:"
                                            << (pupils ? seats.error().message : pupils.error().message);
            ok = false;
        } else {
            m_pupils = *pupils;
            for (const DbRow& row : std::as_const(*seats))
                m_plan.insert(seatKey(row.value(u"row_num"_s).toInt(), row.value(u"col_num"_s).toInt()),
                              row.value(u"student_id"_s).toString());
        }
    }
    Q_EMIT planChanged();
    return ok;
}

ChoiceList SeatingPlanModel::seatChoices() const
{
    // The first entry has an empty value, which lets a seat be emptied from its box.
    ChoiceList choices{{QString(), u"(Vide)"_s}};
    for (const LocalChoices::Pupil& pupil : m_pupils)
        choices.append({pupil.id, pupil.lastName + u' ' + pupil.firstName.left(1) + u'.'});
    return choices;
}

void SeatingPlanModel::place(const QString& key, const QString& pupilId)
{
    // An empty id only empties the target seat and moves no one.
    if (!pupilId.isEmpty()) {
        for (auto it = m_plan.begin(); it != m_plan.end(); ++it) {
            if (it.key() != key && it.value() == pupilId)
                it.value().clear();
        }
    }
    m_plan.insert(key, pupilId);
    Q_EMIT planChanged();
}

std::expected<void, QString> SeatingPlanModel::save()
{
    // With no class selected, this reports success without writing anything.
    if (m_classId.isEmpty())
        return {};
    QJsonObject seating;
    // The payload carries every key in the map, including emptied seats with empty ids.
    for (auto it = m_plan.constBegin(); it != m_plan.constEnd(); ++it)
        seating.insert(it.key(), it.value());
    const auto written = m_sync.recordChange(
        [&]() -> DbResult<void> {
            // All of the class's rows are deleted, then the seated ones are reinserted. Any
            // failing statement returns its error out of recordChange.
            if (auto gone = m_db.execute(u"DELETE FROM offline_class_seating WHERE class_id = $1"_s, {m_classId}); !gone)
                return std::unexpected(gone.error());
            for (auto it = m_plan.constBegin(); it != m_plan.constEnd(); ++it) {
                // An emptied seat gets no stored row.
                if (it.value().isEmpty())
                    continue;
                // Example: key "2-4" gives row 2, column 4. A part that is missing or not a number
                // becomes 0.
                const QStringList parts = it.key().split(u'-');
                auto done = m_db.execute(u"INSERT INTO offline_class_seating (id, class_id, student_id, row_num, "
                                         "col_num, is_synced, updated_at) VALUES ($1, $2, $3, $4, $5, 0, "
                                         "CURRENT_TIMESTAMP)"_s,
                                         {rowId(m_classId, it.value()), m_classId, it.value(),
                                          parts.value(0).toInt(), parts.value(1).toInt()});
                if (!done)
                    return std::unexpected(done.error());
            }
            return {};
        },
        MutationRequest{u"class_seating"_s, m_classId, u"SAVE_CLASS_SEATING"_s,
                        QJsonObject{{u"class_id"_s, m_classId}, {u"seating"_s, seating}}});
    if (!written) {
        qCWarning(lcPedagogy).noquote() << "Erreur sauvegarde plan de classe:" << written.error().message;
        // The database message is wrapped in a sentence the view shows as it is.
        return std::unexpected(u"Échec de l'enregistrement du plan : %1"_s.arg(written.error().message));
    }
    return {};
}
