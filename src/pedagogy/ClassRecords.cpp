/*
 * Writes and reads two offline teaching records: class council minutes and lesson-log entries.
 * Each record function trims and checks its input, makes a new id, and passes
 * SyncService::recordChange two things. The first is a callback that inserts the local row with
 * is_synced 0. The second is a MutationRequest carrying the same values as JSON under that same
 * id. The recent functions read the newest rows with their class name and add a "synchro" mark.
 * The mark comes from the row's is_synced flag and the ids that LocalRows reports as refused for
 * that entity type. Optional texts left empty become null in both the row and the payload.
 */
#include "pedagogy/ClassRecords.h"

#include "pedagogy/Pedagogy.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// For optional columns, an empty string becomes a null QVariant instead of an empty text.
// Non-empty text passes through unchanged.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The JSON counterpart: an empty string becomes JSON null, so the payload keeps the key with a
// null value rather than "".
QJsonValue jsonTextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

std::expected<QString, QString> ClassRecords::recordCouncil(DbService& db, SyncService& sync, const Council& council)
{
    // Checks stop at the first failure. A missing class is therefore reported even when the agenda
    // is also too short.
    if (council.classId.isEmpty())
        return std::unexpected(u"Veuillez sélectionner une classe."_s);
    const QString agenda = council.agenda.trimmed();
    // The length is taken after trimming. "  Bilan  " counts 5 characters and passes, while "Vote"
    // (4) is refused.
    if (agenda.size() < 5)
        return std::unexpected(u"L'ordre du jour est requis."_s);
    // Place and decisions are trimmed but not required. Decisions that trim to "" are stored and
    // sent as null.
    const QString place = council.place.trimmed();
    const QString decisions = council.decisions.trimmed();
    // The same id names the local row and the sync entry, which is what lets addSyncMarks match
    // refused entries to rows.
    const QString id = Outbox::newUuid();
    // The insert is handed to recordChange as a callback that returns its database error. A failed
    // local write therefore surfaces through the same result as a failed queueing.
    const auto written = sync.recordChange(
        [&]() -> DbResult<void> {
            // statut is always 'tenu' and is_synced always 0 here. The start time has no column
            // and exists only in the payload below.
            auto done = db.execute(u"INSERT INTO offline_conseils_classe (id, class_id, date_conseil, lieu, ordre_du_jour, "
                                   "decision_generale, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'tenu', 0)"_s,
                                   {id, council.classId, council.date, place, agenda, textOrNull(decisions)});
            if (!done)
                return std::unexpected(done.error());
            return {};
        },
        MutationRequest{u"conseil_classe"_s, id, u"CREATE_CONSEIL_CLASSE"_s,
                        QJsonObject{{u"class_id"_s, council.classId},
                                    {u"date_conseil"_s, council.date},
                                    {u"heure_debut"_s, council.startTime},
                                    {u"lieu"_s, place},
                                    {u"ordre_du_jour"_s, agenda},
                                    {u"decision_generale"_s, jsonTextOrNull(decisions)},
                                    {u"statut"_s, u"tenu"_s}}});
    if (!written) {
        qCWarning(lcPedagogy).noquote() << "Erreur enregistrement conseil de classe:" << written.error().message;
        // The database message is logged and also embedded in the text returned to the view, which
        // shows it as an error.
        return std::unexpected(u"Échec de l'enregistrement du PV : %1"_s.arg(written.error().message));
    }
    return id;
}

namespace {
// The "Synchro" mark of each row: sent, waiting, or refused by the service.
DbResult<void> addSyncMarks(DbService& db, QList<QVariantMap>& rows, const QString& entityType)
{
    // The refused ids are read once per call, then looked up row by row.
    auto refused = LocalRows::refusedEntityIds(db, entityType);
    if (!refused)
        return std::unexpected(refused.error());
    // A row counts as synced only when is_synced converts to 1. A NULL or any other value is
    // passed as not synced.
    for (QVariantMap& row : rows)
        row.insert(u"synchro"_s, LocalRows::syncMark(row.value(u"is_synced"_s).toInt() == 1,
                                                     refused->contains(row.value(u"id"_s).toString())));
    return {};
}
} // namespace

DbResult<QList<QVariantMap>> ClassRecords::recentCouncils(DbService& db)
{
    // Newest first by created_at, with rowid separating rows of equal created_at, and at most 10
    // rows. The LEFT JOIN keeps councils whose class is not in the local classes table; their
    // classe comes back without a name.
    auto rows = db.select(u"SELECT k.id, c.name AS classe, k.date_conseil, k.lieu, k.statut, k.is_synced "
                          "FROM offline_conseils_classe k LEFT JOIN classes c ON c.id = k.class_id "
                          "ORDER BY k.created_at DESC, k.rowid DESC LIMIT 10"_s);
    if (!rows)
        return std::unexpected(rows.error());
    QList<QVariantMap> list;
    // Each row is copied, so the added display date does not change the query result.
    for (DbRow row : std::as_const(*rows)) {
        // The formatted date is added under "date" and the raw date_conseil stays in the row.
        row.insert(u"date"_s, Format::shortDate(row.value(u"date_conseil"_s).toString()));
        list.append(row);
    }
    // A failure to read the refused ids fails the whole call, even though the rows themselves were
    // read.
    if (auto marked = addSyncMarks(db, list, u"conseil_classe"_s); !marked)
        return std::unexpected(marked.error());
    return list;
}

std::expected<QString, QString> ClassRecords::recordLesson(DbService& db, SyncService& sync, const Lesson& lesson)
{
    const QString title = lesson.title.trimmed();
    const QString content = lesson.content.trimmed();
    // Title and content are checked after trimming, so whitespace-only text counts as missing. All
    // three required fields share one message.
    if (lesson.classId.isEmpty() || title.isEmpty() || content.isEmpty())
        return std::unexpected(u"Classe, titre de la leçon et déroulement de séance sont requis."_s);
    const QString homework = lesson.homework.trimmed();
    // The due date is kept only with homework. A due date entered without homework is neither
    // stored nor sent.
    const QString due = homework.isEmpty() ? QString() : lesson.dueDate;
    const QString id = Outbox::newUuid();
    const auto written = sync.recordChange(
        [&]() -> DbResult<void> {
            auto done = db.execute(u"INSERT INTO offline_cahier_texte (id, class_id, matiere, date_cours, titre_lecon, "
                                   "contenu_seance, devoir_a_faire, date_limite_devoir, is_synced) "
                                   "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 0)"_s,
                                   {id, lesson.classId, lesson.subject, lesson.date, title, content,
                                    textOrNull(homework), textOrNull(due)});
            if (!done)
                return std::unexpected(done.error());
            return {};
        },
        MutationRequest{u"cahier_texte"_s, id, u"CREATE_CAHIER_TEXTE"_s,
                        QJsonObject{{u"class_id"_s, lesson.classId},
                                    {u"matiere"_s, lesson.subject},
                                    {u"date_cours"_s, lesson.date},
                                    {u"titre_lecon"_s, title},
                                    {u"contenu_seance"_s, content},
                                    {u"devoir_a_faire"_s, jsonTextOrNull(homework)},
                                    {u"date_limite_devoir"_s, jsonTextOrNull(due)}}});
    if (!written) {
        qCWarning(lcPedagogy).noquote() << "Erreur enregistrement cahier de texte:" << written.error().message;
        return std::unexpected(u"Échec de l'enregistrement de la séance : %1"_s.arg(written.error().message));
    }
    return id;
}

DbResult<QList<QVariantMap>> ClassRecords::recentLessons(DbService& db)
{
    auto rows = db.select(u"SELECT t.id, c.name AS classe, t.date_cours, t.matiere, t.titre_lecon, t.contenu_seance, "
                          "t.devoir_a_faire, t.date_limite_devoir, t.is_synced FROM offline_cahier_texte t "
                          "LEFT JOIN classes c ON c.id = t.class_id ORDER BY t.created_at DESC, t.rowid DESC LIMIT 15"_s);
    // This placeholder error is always overwritten by one of the two branches. A failed read and a
    // failed mark then take the same logging path.
    DbResult<void> marked = std::unexpected(DbError{});
    if (rows)
        marked = addSyncMarks(db, *rows, u"cahier_texte"_s);
    else
        marked = std::unexpected(rows.error());
    if (!marked) {
        qCWarning(lcPedagogy).noquote() << "Erreur chargement cahier de texte:" << marked.error().message;
        return std::unexpected(marked.error());
    }
    // Unlike recentCouncils, no display date is added here. Rows keep the raw date_cours, and only
    // the synchro key is added.
    return *rows;
}
