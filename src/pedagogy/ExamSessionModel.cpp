/*
 * Exam entry model for one class: load reads the class list and selects the first, and setClass
 * rebuilds one entry per pupil with an empty score and the mention "admis". Edits arrive through
 * setData or setScoreText/setMention. recordSession checks every filled score, then passes all
 * inserts and one CREATE_EXAM_RESULT request per result to SyncService::recordChanges in a single
 * call, resets the entries on success and refreshes the recent list. reloadRecent fills a separate
 * list of maps for the recent-results table and emits recentChanged. m_session is only stored by
 * setSession and is read when recording and printing.
 */
#include "pedagogy/ExamSessionModel.h"

#include "host/platform/Clock.h"
#include "pedagogy/Pedagogy.h"
#include "sync/LocalRows.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"

#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
// Default mention, used both for fresh entries and when entries are reset after a successful
// recording.
const QString kAdmis = u"admis"_s;

// Appends " En attente" only when the row is neither synced nor refused, so a pending row reads as
// the syncMark text followed by " En attente".
QString syncText(bool synced, bool refused)
{
    const QString mark = LocalRows::syncMark(synced, refused);
    return synced || refused ? mark : mark + u" En attente"_s;
}
} // namespace

// The session starts at the first entry of Pedagogy::examSessions(), so that list must not be
// empty.
ExamSessionModel::ExamSessionModel(DbService& db, SyncService& sync, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_sync(sync), m_session(Pedagogy::examSessions().first().value)
{
}

// A failed class read is logged and leaves an empty class list, so setClass gets the empty id and
// the table is emptied. The recent list is still reloaded, and true comes back only when all three
// steps succeed.
bool ExamSessionModel::load()
{
    auto classes = LocalChoices::classes(m_db);
    if (!classes)
        qCWarning(lcPedagogy).noquote() << "Erreur chargement classes:" << classes.error().message;
    m_classes = classes.value_or(ChoiceList{});
    const bool pupils = setClass(m_classes.isEmpty() ? QString() : m_classes.first().value);
    const bool recent = reloadRecent();
    return classes.has_value() && pupils && recent;
}

bool ExamSessionModel::setClass(const QString& classId)
{
    // The reset wraps the whole rebuild, so entries are cleared even when reading pupils fails:
    // the table ends up empty and false is returned. An empty id gives an empty table and true.
    beginResetModel();
    m_classId = classId;
    m_entries.clear();
    bool ok = true;
    if (!classId.isEmpty()) {
        auto pupils = LocalChoices::pupilsOfClass(m_db, classId);
        if (!pupils) {
            qCWarning(lcPedagogy).noquote() << "Erreur chargement élèves:" << pupils.error().message;
            ok = false;
        } else {
            // Row index equals the pupil's position in pupilsOfClass's result.
            for (const LocalChoices::Pupil& pupil : std::as_const(*pupils))
                m_entries.append({pupil, {}, kAdmis});
        }
    }
    endResetModel();
    return ok;
}

void ExamSessionModel::setScoreText(int row, const QString& text)
{
    // Rows out of range are ignored without any signal.
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].score = text;
    // Typing a score replaces any hand-chosen mention with the suggested one. The signal spans
    // ScoreColumn through MentionColumn, which are adjacent.
    m_entries[row].mention = Pedagogy::mentionFor(text);
    Q_EMIT dataChanged(index(row, ScoreColumn), index(row, MentionColumn));
}

void ExamSessionModel::setMention(int row, const QString& code)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].mention = code;
    Q_EMIT dataChanged(index(row, MentionColumn), index(row, MentionColumn));
}

ExamSessionModel::Submission ExamSessionModel::recordSession()
{
    // Nothing before the first separator may be '.' or ',', and at most one separator may follow
    // with 0 to 2 digits. For example, "14.50" and "14," match, while "14.505" and "1.2.3" do not.
    // The range check comes first.
    static const QRegularExpression twoDecimalsAtMost(u"^[^.,]*([.,]\\d{0,2})?$"_s);
    struct Result
    {
        QString id;
        QString pupilId;
        double score;
        QString mention;
    };
    QList<Result> results;
    for (const Entry& entry : std::as_const(m_entries)) {
        // Blank scores, after trimming, are skipped, so that pupil gets no result.
        const QString text = entry.score.trimmed();
        if (text.isEmpty())
            continue;
        const auto mark = Pedagogy::readMark(text);
        // The first bad score stops everything before any write. Any readMark failure, including a
        // non-number, gets the range message.
        if (!mark)
            return {false, u"Les notes doivent être comprises entre 0 et 20."_s};
        if (!twoDecimalsAtMost.match(text).hasMatch())
            return {false, u"Les notes s'écrivent avec au plus deux décimales (ex: 14.50)."_s};
        // One fresh id serves as both the row id and the request's entity id, so the outbox entry
        // and the local row name the same record.
        results.append({Outbox::newUuid(), entry.pupil.id, *mark, entry.mention});
    }
    if (results.isEmpty())
        return {false, u"⚠️ Veuillez renseigner au moins une note."_s};

    // Every result of the session shares this single date.
    const QString date = Clock::todayUtc();
    QList<MutationRequest> requests;
    requests.reserve(results.size());
    for (const Result& r : std::as_const(results))
        requests.append({u"exam_result"_s, r.id, u"CREATE_EXAM_RESULT"_s,
                         QJsonObject{{u"student_id"_s, r.pupilId},
                                     {u"type_examen"_s, m_session},
                                     {u"score"_s, r.score},
                                     {u"mention"_s, r.mention},
                                     {u"date"_s, date}}});
    // The writer stops at the first failed INSERT and returns its error. Rows are written with
    // max_score 20.0 and is_synced 0.
    const auto written = m_sync.recordChanges(
        [&]() -> DbResult<void> {
            for (const Result& r : std::as_const(results)) {
                auto done = m_db.execute(u"INSERT INTO offline_exam_results (id, student_id, type_examen, score, "
                                         "max_score, mention, date, is_synced) VALUES ($1, $2, $3, $4, 20.0, $5, $6, 0)"_s,
                                         {r.id, r.pupilId, m_session, r.score, r.mention, date});
                if (!done)
                    return std::unexpected(done.error());
            }
            return {};
        },
        requests);
    if (!written) {
        qCWarning(lcPedagogy).noquote() << "Erreur enregistrement session d'examen:" << written.error().message;
        return {false, u"Échec de l'enregistrement : %1. Aucun résultat de la session n'a été enregistré."_s.arg(
                           written.error().message)};
    }
    // Only on success are all scores emptied and mentions reset to "admis"; the class and pupil
    // list stay as they are.
    for (Entry& entry : m_entries) {
        entry.score.clear();
        entry.mention = kAdmis;
    }
    // Guarded because an empty list would give a last row of -1.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_entries.size()) - 1, ColumnCount - 1));
    // The reload result is ignored. The count is the number of filled scores, so 3 filled out of
    // 25 pupils gives "3 résultat(s)".
    reloadRecent();
    return {true, u"✅ %1 résultat(s) d'examen enregistrés et prêts à synchroniser."_s.arg(results.size())};
}

// Both queries run before m_recent is cleared, so on either failure the previous list and no
// signal remain. The log shows whichever error occurred, the refused-ids error when the select
// succeeded.
bool ExamSessionModel::reloadRecent()
{
    auto refused = LocalRows::refusedEntityIds(m_db, u"exam_result"_s);
    // The LEFT JOIN keeps results whose pupil row is absent; their name then reads as a single
    // space.
    auto rows = m_db.select(u"SELECT r.id, r.type_examen, r.score, r.mention, r.is_synced, s.last_name, s.first_name "
                            "FROM offline_exam_results r LEFT JOIN students s ON s.id = r.student_id "
                            "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 15"_s);
    if (!rows || !refused) {
        qCWarning(lcPedagogy).noquote() << "Erreur chargement résultats d'examens:"
                                        << (rows ? refused.error().message : rows.error().message);
        return false;
    }
    m_recent.clear();
    for (const DbRow& row : std::as_const(*rows)) {
        m_recent.append(QVariantMap{
            {u"eleve"_s, row.value(u"last_name"_s).toString() + u' ' + row.value(u"first_name"_s).toString()},
            {u"examen"_s, Pedagogy::labelOf(Pedagogy::examSessions(), row.value(u"type_examen"_s).toString())},
            {u"moyenne"_s, Pedagogy::twoDecimals(row.value(u"score"_s).toDouble()) + u" / 20"_s},
            {u"mention"_s, Pedagogy::labelOf(Pedagogy::mentions(), row.value(u"mention"_s).toString())},
            {u"synchro"_s, syncText(row.value(u"is_synced"_s).toInt() == 1,
                                    refused->contains(row.value(u"id"_s).toString()))}});
    }
    Q_EMIT recentChanged();
    return true;
}

int ExamSessionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int ExamSessionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExamSessionModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Entry& entry = m_entries.at(index.row());
    const bool shown = role == Qt::DisplayRole;
    switch (index.column()) {
    case NumberColumn:
        // The number is the 1-based row position, not a stored value.
        return shown ? QVariant(index.row() + 1) : QVariant();
    case PupilColumn:
        return shown ? QVariant(entry.pupil.lastName + u", "_s + entry.pupil.firstName) : QVariant();
    case ScoreColumn:
        // Score text is returned raw, as typed, for both display and editing.
        if (shown || role == Qt::EditRole)
            return entry.score;
        return role == Qt::ToolTipRole ? QVariant(u"ex: 14.50"_s) : QVariant();
    case MentionColumn:
        // Display shows the mention's label, while editing works on its code.
        if (shown)
            return Pedagogy::labelOf(Pedagogy::mentions(), entry.mention);
        return role == Qt::EditRole ? QVariant(entry.mention) : QVariant();
    default:
        return {};
    }
}

QVariant ExamSessionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Header order must follow the Column enum; sections beyond the list yield an empty QString
    // through value().
    static const QStringList headers = {u"#"_s, u"Élève"_s, u"Note / Moyenne (/20)"_s, u"Mention / Décision"_s};
    return headers.value(section);
}

Qt::ItemFlags ExamSessionModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the score and mention cells can be edited.
    if (index.isValid() && (index.column() == ScoreColumn || index.column() == MentionColumn))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ExamSessionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // Returns true once delegated; a score edit also rewrites that row's mention.
    if (index.column() == ScoreColumn) {
        setScoreText(index.row(), value.toString());
        return true;
    }
    if (index.column() == MentionColumn) {
        setMention(index.row(), value.toString());
        return true;
    }
    return false;
}

// Prints every entry as typed, including blank and not-yet-checked scores, under the current class
// label and session label.
PrintDocument ExamSessionModel::print() const
{
    PrintDocument doc;
    doc.schoolName = u"Korvane — Collège & Lycée"_s;
    doc.title = u"Résultats d'Examens & Jurys Blancs"_s;
    doc.pairs({{u"Classe"_s, Pedagogy::labelOf(m_classes, m_classId)},
               {u"Session / Type d'Examen"_s, Pedagogy::labelOf(Pedagogy::examSessions(), m_session)}});
    PrintTable table;
    table.headers = {u"#"_s, u"Élève"_s, u"Note / Moyenne (/20)"_s, u"Mention / Décision"_s};
    // Columns 0 (#) and 2 (score) are right-aligned, and the widths are relative shares of the
    // four columns.
    table.rightAligned = {0, 2};
    table.widths = {0.6, 4, 2, 2};
    int number = 0;
    for (const Entry& entry : m_entries)
        table.rows.append({QString::number(++number), entry.pupil.lastName + u", "_s + entry.pupil.firstName,
                           entry.score.trimmed(), Pedagogy::labelOf(Pedagogy::mentions(), entry.mention)});
    doc.table(table);
    return doc;
}
