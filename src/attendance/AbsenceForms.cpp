/*
 * Builds the two follow-up forms of the roll call and the list of recent absences that feeds the
 * justification form's choice. recentAbsences looks up the (class_id, date) index by name. If the
 * index exists, it walks the index one day at a time with kPreviousDay and kAbsentRowsOfDay;
 * otherwise it steps through kAbsentRowsNewestFirst. Both paths pass each day's rows to groupDay,
 * which folds them into one Absence per pupil. The justification form chooses among up to 30 of
 * these. Its build writes a justification row and sets that pupil's absent rows for the day to
 * JUSTIFIED. The re-entry form writes a ticket row and lists the latest 15 tickets.
 */
#include "attendance/AbsenceForms.h"

#include "ui/Format.h"

#include <QHash>

#include <algorithm>

using RecordForm::Column;
using RecordForm::Field;
using RecordForm::Input;
using RecordForm::Write;

namespace {

// The class keys of the attendance rows, one index seek each (a skip scan of the (class_id, date) index).
const QString kClassKeys = QStringLiteral(
    "WITH RECURSIVE k(c) AS (SELECT (SELECT MIN(class_id) FROM attendances) "
    "UNION ALL SELECT (SELECT MIN(class_id) FROM attendances WHERE class_id > k.c) FROM k WHERE k.c IS NOT NULL) ");

// The latest day before $1 that has any attendance row, per class key (rows without a class included).
const QString kPreviousDay =
    kClassKeys + QStringLiteral("SELECT MAX(d) AS day FROM ("
                                "SELECT (SELECT MAX(date) FROM attendances WHERE class_id = k.c AND date < $1) AS d "
                                "FROM k WHERE k.c IS NOT NULL "
                                "UNION ALL SELECT (SELECT MAX(date) FROM attendances WHERE class_id IS NULL "
                                "AND date < $1))");

// The absent rows of one day whose pupil and pupil's class are known locally.
const QString kAbsentRowsOfDay =
    kClassKeys +
    QStringLiteral("SELECT a.rowid AS seq, a.id AS id, a.student_id AS student_id, a.creneau_id AS creneau_id, "
                   "s.first_name AS first_name, s.last_name AS last_name, c.name AS class_name "
                   "FROM k CROSS JOIN attendances a ON a.class_id = k.c AND a.date = $1 "
                   "JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
                   "WHERE k.c IS NOT NULL AND lower(a.status) = 'absent' "
                   "UNION ALL "
                   "SELECT a.rowid, a.id, a.student_id, a.creneau_id, s.first_name, s.last_name, c.name "
                   "FROM attendances a JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
                   "WHERE a.class_id IS NULL AND a.date = $1 AND lower(a.status) = 'absent'");

// Without that index (a database created new has none, and none may be added), one scan of the absent
// rows, newest day first, read only until the list is full.
const QString kAbsentRowsNewestFirst = QStringLiteral(
    "SELECT a.rowid AS seq, a.id AS id, a.student_id AS student_id, a.date AS date, a.creneau_id AS creneau_id, "
    "s.first_name AS first_name, s.last_name AS last_name, c.name AS class_name "
    "FROM attendances a JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
    "WHERE lower(a.status) = 'absent' ORDER BY a.date DESC");

// A returned row picks the index walk in recentAbsences; an empty result picks the full scan. Only
// the name is checked, not the columns.
const QString kHasClassDateIndex = QStringLiteral(
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_attendances_class_date_creneau'");

// Greater than any stored date text.
const QString kAfterEveryDay = QString(QChar(0xFFFD));
} // namespace

// Arguments go last name, first name, class, then the stored date passed through
// Format::shortDate.
QString AbsenceForms::Absence::entryText() const
{
    return QStringLiteral("%1 %2 (%3) — Absent le %4").arg(lastName, firstName, className, Format::shortDate(date));
}

namespace {
// One day's absent rows grouped per pupil, the most recently recorded first.
QList<AbsenceForms::Absence> groupDay(const QString& date, const QList<DbRow>& rows)
{
    // firstSeq is the smallest rowid seen, used to pick the earliest period row. lastSeq is the
    // largest rowid, used to order the pupils. wholeDay tells whether the chosen id already comes
    // from the "journee" row.
    struct Group
    {
        AbsenceForms::Absence absence;
        qint64 firstSeq = 0;
        qint64 lastSeq = 0;
        bool wholeDay = false;
    };
    // Keyed by student id. QHash iteration order is arbitrary, so the sort below sets the final
    // order.
    QHash<QString, Group> groups;
    for (const DbRow& row : rows) {
        const QString pupil = textOf(row.value("student_id"));
        const qint64 seq = row.value("seq").toLongLong();
        // A row whose creneau_id is "journee" is the whole-day mark; any other value is a period
        // row.
        const bool wholeDay = textOf(row.value("creneau_id")) == QLatin1String("journee");
        auto found = groups.find(pupil);
        if (found == groups.end()) {
            Group group;
            group.absence = AbsenceForms::Absence{textOf(row.value("id")),         pupil,
                                                  date,
                                                  textOf(row.value("first_name")), textOf(row.value("last_name")),
                                                  textOf(row.value("class_name"))};
            // The first row of a pupil sets both bounds to its own rowid.
            group.firstSeq = group.lastSeq = seq;
            group.wholeDay = wholeDay;
            groups.insert(pupil, group);
            continue;
        }
        Group& group = *found;
        group.lastSeq = std::max(group.lastSeq, seq);
        // The whole-day row names the absence; else the first period row recorded.
        if (!group.wholeDay && (wholeDay || seq < group.firstSeq)) {
            // For example, rows with rowids 7 (period), 4 (period) and 9 (journee) arrive in that
            // order. The id is first 7's, then 4's because 4 < 7, then 9's because it is
            // whole-day. After that no later row replaces it.
            group.absence.attendanceId = textOf(row.value("id"));
            group.wholeDay = wholeDay;
        }
        // The minimum is updated after the comparison, so the test above compares against the
        // earlier rows only. It is updated even once the whole-day row has been taken.
        group.firstSeq = std::min(group.firstSeq, seq);
    }
    QList<Group> ofDay = groups.values();
    // The pupil whose most recent row has the highest rowid comes first; pupils with equal lastSeq
    // are left in no set order.
    std::sort(ofDay.begin(), ofDay.end(), [](const Group& a, const Group& b) { return a.lastSeq > b.lastSeq; });
    QList<AbsenceForms::Absence> absences;
    for (const Group& group : std::as_const(ofDay))
        absences.append(group.absence);
    return absences;
}

// Starts above every date and asks each time for the latest day strictly before the last one read,
// then groups that day's absent rows. A day with no absent rows adds nothing but still moves the
// walk back. The last day is taken whole, so the result can exceed `limit`; recentAbsences trims
// it.
DbResult<QList<AbsenceForms::Absence>> walkClassDateIndex(DbService& db, int limit)
{
    QList<AbsenceForms::Absence> absences;
    QString before = kAfterEveryDay;
    while (absences.size() < limit) {
        auto day = db.select(kPreviousDay, {before});
        if (!day)
            return std::unexpected(day.error());
        // No row, or a day read as empty text, means there is no earlier day, and the walk ends.
        const QString date = day->isEmpty() ? QString() : textOf(day->first().value("day"));
        if (date.isEmpty())
            break;
        // Moving the bound to the day just read keeps the next query strictly earlier; without it
        // the same day would be returned forever.
        before = date;
        auto rows = db.select(kAbsentRowsOfDay, {date});
        if (!rows)
            return std::unexpected(rows.error());
        absences.append(groupDay(date, *rows));
    }
    return absences;
}

// Reads the absent rows in date order, newest first, and buffers the rows of one date. When the
// date changes, or the rows run out, the buffer goes to groupDay. Reading stops only at a day
// boundary, so a day is never split. Because the rows are sorted by date, all rows of a date
// arrive together.
DbResult<QList<AbsenceForms::Absence>> scanNewestFirst(DbService& db, int limit)
{
    if (!db.connection())
        return std::unexpected(DbError{DbService::notInitializedMessage()});
    auto statement = db.connection()->prepare(kAbsentRowsNewestFirst);
    if (!statement)
        return std::unexpected(statement.error());
    QList<AbsenceForms::Absence> absences;
    QString date;
    QList<DbRow> ofDay;
    for (;;) {
        auto stepped = statement->step();
        if (!stepped)
            return std::unexpected(stepped.error());
        // When step reports no further row, an empty row and an empty date stand in, so the branch
        // below flushes the last buffered day.
        const DbRow row = *stepped ? statement->row() : DbRow{};
        const QString rowDate = *stepped ? textOf(row.value("date")) : QString();
        if (!*stepped || rowDate != date) {
            if (!ofDay.isEmpty())
                absences.append(groupDay(date, ofDay));
            ofDay.clear();
            // The limit is checked after a day is flushed and before the new day's first row is
            // buffered. The result can therefore pass `limit` by part of the last day.
            if (!*stepped || absences.size() >= limit)
                break;
            date = rowDate;
        }
        ofDay.append(row);
    }
    // The statement is reset after the loop, whether the rows ran out or the limit was reached.
    statement->reset();
    return absences;
}
} // namespace

// Database errors from the index lookup or from either path are passed through unchanged.
DbResult<QList<AbsenceForms::Absence>> AbsenceForms::recentAbsences(DbService& db, int limit)
{
    auto indexed = db.select(kHasClassDateIndex);
    if (!indexed)
        return std::unexpected(indexed.error());
    auto absences = indexed->isEmpty() ? scanNewestFirst(db, limit) : walkClassDateIndex(db, limit);
    // For example, with limit 30, 28 absences are gathered and then a day of 5 is added, giving
    // 33. Resizing keeps 30 and drops the last 3 of that day, which have the lowest lastSeq.
    if (absences && absences->size() > limit)
        absences->resize(limit);
    return absences;
}

// The value is stored in the "reason" field; the label is what build puts in brackets in the
// motif.
ChoiceList AbsenceForms::justificationReasons()
{
    return {{QStringLiteral("certificat_medical"), QStringLiteral("Certificat médical / Maladie")},
            {QStringLiteral("mot_parent"), QStringLiteral("Mot écrit des parents")},
            {QStringLiteral("deces_famille"), QStringLiteral("Événement familial grave")},
            {QStringLiteral("convocation_officielle"), QStringLiteral("Convocation officielle")},
            {QStringLiteral("autre"), QStringLiteral("Autre motif valable")}};
}

// Value and label are the same text, so the stored conditions_reprise is the shown sentence, and
// the field's default must match one of these texts exactly.
ChoiceList AbsenceForms::reentryDecisions()
{
    ChoiceList decisions;
    for (const QString& text : {QStringLiteral("Admis en classe sans restriction"),
                                QStringLiteral("Admis sous réserve de mot écrit des parents"),
                                QStringLiteral("Admis avec convocation parent ultérieure"),
                                QStringLiteral("Admis pour devoir sur table")})
        decisions.append({text, text});
    return decisions;
}

QString AbsenceForms::composeMotif(const QString& reasonLabel, const QString& details)
{
    // For example, ("Autre motif valable", "  vu  ") gives "[Autre motif valable] vu". Empty
    // details still leave the trailing blank after the bracket.
    return QLatin1Char('[') + reasonLabel + QStringLiteral("] ") + details.trimmed();
}

RecordForm::Spec AbsenceForms::justification()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/justifications");
    spec.icon = QStringLiteral("📋");
    spec.title = QStringLiteral("Justification des Absences");
    spec.subtitle =
        QStringLiteral("Enregistrer les justificatifs des absences passées pour régulariser le dossier de l'élève.");
    spec.submitLabel = QStringLiteral("Valider la Justification");
    spec.errorsInRed = true;

    Field absence;
    absence.kind = Field::Kind::Choice;
    absence.key = QStringLiteral("absence");
    absence.label = QStringLiteral("Absence à régulariser *");
    absence.emptyListText = QStringLiteral("Aucune absence non justifiée trouvée dans la base locale");
    absence.submitNeedsChoices = true;
    absence.reloadAfterSave = true;
    absence.loadFailureLog = QStringLiteral("Erreur chargement absents:");
    // Each choice's value is the absence's attendanceId. The row stored under that id carries the
    // pupil, date and names that check, build and success read back through in.chosenRows. A
    // justified absence no longer has status "absent", so the next load leaves it out.
    absence.load = [](DbService& db) -> DbResult<RecordForm::LoadedChoices> {
        auto absences = recentAbsences(db, 30);
        if (!absences)
            return std::unexpected(absences.error());
        RecordForm::LoadedChoices loaded;
        for (const Absence& a : std::as_const(*absences)) {
            loaded.choices.append({a.attendanceId, a.entryText()});
            loaded.rows.insert(a.attendanceId, QVariantMap{{QStringLiteral("student_id"), a.studentId},
                                                           {QStringLiteral("date"), a.date},
                                                           {QStringLiteral("first_name"), a.firstName},
                                                           {QStringLiteral("last_name"), a.lastName}});
        }
        return loaded;
    };
    Field reason = RecordForm::choiceField(QStringLiteral("reason"), QStringLiteral("Type de justificatif *"),
                                           justificationReasons(), QStringLiteral("certificat_medical"));
    Field details = RecordForm::longTextField(QStringLiteral("details"), QStringLiteral("Détails / Précisions"), 3,
                                              QStringLiteral("Numéro de certificat médical, nom du médecin, observation..."));
    details.resetAfterSave = true;
    spec.fields = {absence, reason, details};

    // With no absence chosen, for example when the list loaded empty, saving is refused with this
    // message.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (!in.chosenRows.contains(QStringLiteral("absence")))
            return QStringLiteral("Sélectionnez une absence à justifier.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        const QVariantMap absence = in.chosenRows.value(QStringLiteral("absence"));
        const QString pupil = absence.value(QStringLiteral("student_id")).toString();
        const QString date = absence.value(QStringLiteral("date")).toString();
        // The label is found by matching the chosen reason value. If no reason matches, the label
        // stays empty and the motif starts with "[] ".
        QString label;
        for (const Choice& choice : justificationReasons()) {
            if (choice.value == in.text(QStringLiteral("reason")))
                label = choice.label;
        }
        const QString motif = composeMotif(label, in.text(QStringLiteral("details")));
        Write write;
        write.table = QStringLiteral("offline_absence_justifications");
        write.columns = {{QStringLiteral("student_id"), pupil},
                         {QStringLiteral("date"), date},
                         {QStringLiteral("motif"), motif}};
        write.entityType = QStringLiteral("attendance_justification");
        write.action = QStringLiteral("JUSTIFY_ATTENDANCE");
        // Only the payload carries the chosen attendance id; the local row holds the pupil, date
        // and motif.
        write.payload = {{QStringLiteral("attendance_id"), in.text(QStringLiteral("absence"))},
                         {QStringLiteral("student_id"), pupil},
                         {QStringLiteral("date"), date},
                         {QStringLiteral("motif"), motif}};
        // Every absent row of that pupil and day is justified, and left unsynced so that no pull
        // reopens it before the service has the justification.
        write.alsoWrite = [pupil, date](DbService& db) -> DbResult<void> {
            // Matches every absent row of that pupil and date, in any letter case, not only the
            // chosen id. All periods and the whole-day mark are therefore justified together.
            auto updated = db.execute(QStringLiteral("UPDATE attendances SET status = 'JUSTIFIED', is_synced = 0 "
                                                     "WHERE student_id = $1 AND date = $2 AND lower(status) = 'absent'"),
                                      {pupil, date});
            if (!updated)
                return std::unexpected(updated.error());
            return {};
        };
        return write;
    };
    // Names and date come from the chosen absence's row data, not from the saved write.
    spec.success = [](const Input& in) {
        const QVariantMap absence = in.chosenRows.value(QStringLiteral("absence"));
        return QStringLiteral("✅ Absence de %1 %2 du %3 marquée comme justifiée.")
            .arg(absence.value(QStringLiteral("last_name")).toString(),
                 absence.value(QStringLiteral("first_name")).toString(),
                 Format::shortDate(absence.value(QStringLiteral("date")).toString()));
    };
    return spec;
}

RecordForm::Spec AbsenceForms::reentryTicket()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/billets-reprise");
    spec.icon = QStringLiteral("🎫");
    spec.title = QStringLiteral("Billets d'Entrée & Reprise de Cours");
    spec.subtitle = QStringLiteral(
        "Délivrance immédiate d'un bon d'admission en cours après absence ou retard (Éducateur / Vie scolaire).");
    spec.submitLabel = QStringLiteral("Délivrer le Billet d'Entrée");

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève réadmis *"));
    pupil.line = 0;
    Field date = RecordForm::dateField(QStringLiteral("date_reprise"), QStringLiteral("Date de réadmission *"), true, true);
    date.line = 0;
    // The reason starts filled with the preset sentence, and build stores it trimmed.
    Field reason = RecordForm::textField(QStringLiteral("motif"), QStringLiteral("Motif de régularisation"), {}, true);
    reason.preset = QStringLiteral("Absence justifiée par certificat / billet des parents");
    Field decision = RecordForm::choiceField(QStringLiteral("conditions_reprise"),
                                             QStringLiteral("Décision / Conditions de reprise"), reentryDecisions(),
                                             QStringLiteral("Admis en classe sans restriction"));
    spec.fields = {pupil, date, reason, decision};

    // Only the pupil is checked here; the other fields are passed on as entered.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("student_id")).isEmpty())
            return QStringLiteral("Veuillez sélectionner un élève.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        Write write;
        write.table = QStringLiteral("offline_billets_reprise");
        // The local columns and the payload carry the same four values, with motif and decision
        // trimmed in both.
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("date_reprise"), in.text(QStringLiteral("date_reprise"))},
                         {QStringLiteral("motif"), in.trimmed(QStringLiteral("motif"))},
                         {QStringLiteral("conditions_reprise"), in.trimmed(QStringLiteral("conditions_reprise"))}};
        write.entityType = QStringLiteral("billet_reprise");
        write.action = QStringLiteral("CREATE_BILLET_REPRISE");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("date_reprise"), in.text(QStringLiteral("date_reprise"))},
                         {QStringLiteral("motif"), in.trimmed(QStringLiteral("motif"))},
                         {QStringLiteral("conditions_reprise"), in.trimmed(QStringLiteral("conditions_reprise"))}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Billet d'entrée en classe délivré avec succès."); };

    spec.recent.title = QStringLiteral("Derniers billets émis");
    spec.recent.size = 15;
    // Newest tickets first by rowid. The inner join leaves out tickets whose pupil is missing from
    // students.
    spec.recent.sql = QStringLiteral("SELECT r.*, s.last_name || ' ' || s.first_name AS pupil_name "
                                     "FROM offline_billets_reprise r JOIN students s ON s.id = r.student_id "
                                     "ORDER BY r.rowid DESC LIMIT $1");
    spec.recent.failureLog = QStringLiteral("Erreur chargement billets reprise:");
    spec.recent.entityType = QStringLiteral("billet_reprise");
    spec.recent.columns = {
        Column{QStringLiteral("Élève"), [](const QVariantMap& row) { return textOf(row.value(QStringLiteral("pupil_name"))); }},
        Column{QStringLiteral("Date"),
               [](const QVariantMap& row) { return Format::shortDate(textOf(row.value(QStringLiteral("date_reprise")))); }},
        Column{QStringLiteral("Motif"), [](const QVariantMap& row) { return textOf(row.value(QStringLiteral("motif"))); }},
        Column{QStringLiteral("Décision"),
               [](const QVariantMap& row) { return textOf(row.value(QStringLiteral("conditions_reprise"))); }},
        RecordForm::syncColumn(),
    };
    return spec;
}
