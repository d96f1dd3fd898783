/*
 * Defines the staff record forms (teacher replacements, delegations of duties and library loans)
 * as RecordForm specs. Each spec lists fields with layout lines and presets, and a check that
 * returns an error text or nothing. Its build turns the input into a local table row plus a sync
 * entity type, action and payload, and its recent-entries table has its own SQL and columns.
 * Helpers in the anonymous namespace build the repeated columns and fields.
 * LibraryLoans::markReturned backs the loan table's action button: it updates the loan and queues
 * a RETURN_BOOK_LOAN entry through the sync service as one change.
 */
#include "schoollife/StaffForms.h"

#include "host/platform/Clock.h"
#include "sync/Outbox.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QDate>

using RecordForm::Column;
using RecordForm::Field;
using RecordForm::Input;
using RecordForm::Tone;
using RecordForm::Write;

namespace {
// Rejection text for a delegation whose end date comes before its start.
const QString kEndBeforeStart = QStringLiteral("La date de fin doit être après la date de début.");
// Shared failure text for all three forms. Its %1 slot takes one argument.
const QString kLocalFailure = QStringLiteral("Échec de l'enregistrement local : %1");


// With a non-plain tone, every cell of the column gets that same tone whatever the row holds. A
// plain column gets no tone function at all.
Column textColumn(const QString& header, const QString& key, Tone tone = Tone::Plain)
{
    Column column{header, [key](const QVariantMap& row) { return textOf(row.value(key)); }};
    if (tone != Tone::Plain)
        column.tone = [tone](const QVariantMap&) { return tone; };
    return column;
}

// A choice field filled from employeeChoices. The preset index and threshold are passed through as
// given: replacement uses 0 and 1 with a threshold of 2, and delegation uses 0 with 1.
Field employeeField(const QString& key, const QString& label, int presetIndex, int presetWhenAtLeast)
{
    Field field;
    field.kind = Field::Kind::Choice;
    field.key = key;
    field.label = label;
    field.load = &StaffForms::employeeChoices;
    field.presetIndex = presetIndex;
    field.presetWhenAtLeast = presetWhenAtLeast;
    return field;
}

// A date field preset a number of days ahead: 90 for a delegation's end and 14 for a loan's due
// date.
Field daysAheadField(const QString& key, const QString& label, int days)
{
    Field field = RecordForm::dateField(key, label, false, true);
    field.presetKind = Field::Preset::DaysAhead;
    field.presetDays = days;
    return field;
}

// Returns true only when both values parse as ISO dates and the end is strictly earlier. An empty
// or unreadable date passes, and an end on the start day passes.
bool endBeforeStart(const QString& start, const QString& end)
{
    const QDate from = QDate::fromString(start, Qt::ISODate);
    const QDate to = QDate::fromString(end, Qt::ISODate);
    return from.isValid() && to.isValid() && to < from;
}

QString period(const QVariantMap& row, const QString& startKey, const QString& endKey)
{
    // Each date is shown as stored text, with no reformatting, unlike the replacement date column.
    return QStringLiteral("Du %1 au %2").arg(textOf(row.value(startKey)), textOf(row.value(endKey)));
}
} // namespace

ChoiceList StaffForms::delegationScopes()
{
    // The order here is the order the scope choice offers. "caisse" is also the delegation form's
    // default value.
    return {{QStringLiteral("caisse"), QStringLiteral("Caisse (Encaissements, Reçus, Clôture)")},
            {QStringLiteral("recouvrement"), QStringLiteral("Recouvrement (Impayés, Relances débiteurs)")},
            {QStringLiteral("negociation"), QStringLiteral("Négociation (Plans de paiement, Échéanciers)")},
            {QStringLiteral("admission"), QStringLiteral("Admissions & Inscriptions scolaires")},
            {QStringLiteral("pedagogie"), QStringLiteral("Coordination Pédagogique & Suivi des notes")}};
}

// Uses the same ordering as the staff directory, so both list employees alike. The label is "Last
// First (role)" with the stored role as is, so an empty role gives "()" here where the directory
// shows "Personnel". A failed query passes its error back unchanged.
DbResult<RecordForm::LoadedChoices> StaffForms::employeeChoices(DbService& db)
{
    auto rows = db.select(QStringLiteral("SELECT id, first_name, last_name, role FROM employees "
                                         "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, rowid"));
    if (!rows)
        return std::unexpected(rows.error());
    RecordForm::LoadedChoices loaded;
    for (const DbRow& row : std::as_const(*rows)) {
        const QString id = textOf(row.value("id"));
        const QString name = textOf(row.value("last_name")) + QLatin1Char(' ') + textOf(row.value("first_name"));
        loaded.choices.append({id, QStringLiteral("%1 (%2)").arg(name, textOf(row.value("role")))});
    }
    return loaded;
}

QString StaffForms::delegationState(const QString& start, const QString& end, const QString& today)
{
    // Dates are YYYY-MM-DD, so text order is date order; an unreadable date never hides the row.
    if (!start.isEmpty() && today < start)
        return QStringLiteral("À venir");
    if (!end.isEmpty() && today > end)
        return QStringLiteral("Expirée");
    return QStringLiteral("Active");
}

RecordForm::Spec StaffForms::replacement()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/suppleances");
    spec.icon = QStringLiteral("🔄");
    spec.title = QStringLiteral("Remplacements & Suppléances Enseignants");
    spec.subtitle =
        QStringLiteral("Affecter rapidement un collègue pour assurer un cours en cas d'absence d'un professeur.");
    spec.submitLabel = QStringLiteral("Valider la Suppléance");
    spec.errorsInRed = true;
    spec.failureText = kLocalFailure;

    Field absent = employeeField(QStringLiteral("enseignant_absent_id"), QStringLiteral("Enseignant absent *"), 0, 2);
    absent.line = 0;
    Field replacing =
        employeeField(QStringLiteral("enseignant_remplacant_id"), QStringLiteral("Enseignant remplaçant *"), 1, 2);
    replacing.line = 0;
    Field date = RecordForm::dateField(QStringLiteral("date"), QStringLiteral("Date du remplacement *"), true, true);
    date.line = 1;
    Field reason = RecordForm::textField(QStringLiteral("motif"), QStringLiteral("Motif / Contexte"),
                                         QStringLiteral("ex: Maladie, formation pédagogique, mission..."));
    reason.resetAfterSave = true;
    reason.line = 1;
    spec.fields = {absent, replacing, date, reason};

    // The two teachers are compared by id, so choosing the same person twice is rejected after the
    // empty check.
    spec.check = [](const Input& in) -> std::optional<QString> {
        const QString absentId = in.text(QStringLiteral("enseignant_absent_id"));
        const QString replacingId = in.text(QStringLiteral("enseignant_remplacant_id"));
        if (absentId.isEmpty() || replacingId.isEmpty())
            return QStringLiteral("Veuillez sélectionner les enseignants.");
        if (absentId == replacingId)
            return QStringLiteral("L'enseignant remplaçant doit être différent de l'enseignant absent.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        // A blank reason is stored and sent as "Remplacement ponctuel". The "confirme" status goes
        // only into the local row, not the payload.
        const QString reason = in.trimmed(QStringLiteral("motif")).isEmpty() ? QStringLiteral("Remplacement ponctuel")
                                                                            : in.trimmed(QStringLiteral("motif"));
        Write write;
        write.table = QStringLiteral("offline_suppleances");
        write.columns = {{QStringLiteral("date"), in.text(QStringLiteral("date"))},
                         {QStringLiteral("enseignant_absent_id"), in.text(QStringLiteral("enseignant_absent_id"))},
                         {QStringLiteral("enseignant_remplacant_id"), in.text(QStringLiteral("enseignant_remplacant_id"))},
                         {QStringLiteral("motif"), reason},
                         {QStringLiteral("statut"), QStringLiteral("confirme")}};
        write.entityType = QStringLiteral("suppleance");
        write.action = QStringLiteral("CREATE_SUPPLEANCE");
        write.payload = {{QStringLiteral("enseignant_absent_id"), in.text(QStringLiteral("enseignant_absent_id"))},
                         {QStringLiteral("enseignant_remplacant_id"), in.text(QStringLiteral("enseignant_remplacant_id"))},
                         {QStringLiteral("date"), in.text(QStringLiteral("date"))},
                         {QStringLiteral("motif"), reason}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Suppléance confirmée et enregistrée en base locale."); };

    spec.recent.title = QStringLiteral("Dernières suppléances enregistrées");
    spec.recent.size = 10;
    // Newest first by created_at, then rowid for ties, with $1 as the row limit. Both joins are
    // inner, so a replacement whose teacher is missing from employees is not listed.
    spec.recent.sql = QStringLiteral(
        "SELECT r.*, a.last_name || ' ' || a.first_name AS absent_name, "
        "b.last_name || ' ' || b.first_name AS replacing_name FROM offline_suppleances r "
        "JOIN employees a ON a.id = r.enseignant_absent_id JOIN employees b ON b.id = r.enseignant_remplacant_id "
        "ORDER BY r.created_at DESC, r.rowid DESC LIMIT $1");
    spec.recent.failureLog = QStringLiteral("Erreur chargement suppléances:");
    spec.recent.entityType = QStringLiteral("suppleance");
    // The absent teacher is always in the alarm tone and the replacement always in the good tone.
    // The date column reformats the stored date.
    spec.recent.columns = {
        textColumn(QStringLiteral("Professeur Absent"), QStringLiteral("absent_name"), Tone::Alarm),
        textColumn(QStringLiteral("Remplaçant"), QStringLiteral("replacing_name"), Tone::Good),
        Column{QStringLiteral("Date"),
               [](const QVariantMap& row) { return Format::shortDate(textOf(row.value(QStringLiteral("date")))); }},
        textColumn(QStringLiteral("Motif"), QStringLiteral("motif")),
        RecordForm::syncColumn(),
    };
    return spec;
}

RecordForm::Spec StaffForms::delegation()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/gouvernance");
    spec.icon = QStringLiteral("🛡️");
    spec.title = QStringLiteral("Gouvernance Équipe & Délégations");
    spec.subtitle = QStringLiteral(
        "Délégation de responsabilités opérationnelles (caisse, recouvrement, négociation) à l'équipe locale.");
    spec.submitLabel = QStringLiteral("Octroyer la Délégation");
    spec.errorsInRed = true;
    spec.failureText = kLocalFailure;

    Field employee = employeeField(QStringLiteral("employee_id"), QStringLiteral("Collaborateur bénéficiaire *"), 0, 1);
    employee.line = 0;
    Field scope = RecordForm::choiceField(QStringLiteral("type_delegation"), QStringLiteral("Périmètre délégué *"),
                                          delegationScopes(), QStringLiteral("caisse"));
    scope.line = 0;
    Field start = RecordForm::dateField(QStringLiteral("date_debut"), QStringLiteral("Date d'effet (Début)"), true, true);
    start.line = 1;
    Field end = daysAheadField(QStringLiteral("date_fin"), QStringLiteral("Date d'expiration (Fin)"), 90);
    end.notBefore = QStringLiteral("date_debut");
    end.line = 1;
    Field reason = RecordForm::textField(
        QStringLiteral("motif"), QStringLiteral("Motif / Décision de nomination"),
        QStringLiteral("ex: Remplacement du régisseur principal / Renfort période d'inscriptions"));
    reason.resetAfterSave = true;
    spec.fields = {employee, scope, start, end, reason};

    // Only the employee is required. Empty or unreadable dates pass the order test in
    // endBeforeStart.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("employee_id")).isEmpty())
            return QStringLiteral("Veuillez sélectionner un collaborateur.");
        if (endBeforeStart(in.text(QStringLiteral("date_debut")), in.text(QStringLiteral("date_fin"))))
            return kEndBeforeStart;
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        // A blank reason becomes "Délégation fonctionnelle". The "active" status goes only into
        // the local row.
        const QString reason = in.trimmed(QStringLiteral("motif")).isEmpty() ? QStringLiteral("Délégation fonctionnelle")
                                                                            : in.trimmed(QStringLiteral("motif"));
        Write write;
        write.table = QStringLiteral("offline_delegations");
        write.columns = {{QStringLiteral("employee_id"), in.text(QStringLiteral("employee_id"))},
                         {QStringLiteral("type_delegation"), in.text(QStringLiteral("type_delegation"))},
                         {QStringLiteral("date_debut"), in.text(QStringLiteral("date_debut"))},
                         {QStringLiteral("date_fin"), in.text(QStringLiteral("date_fin"))},
                         {QStringLiteral("motif"), reason},
                         {QStringLiteral("statut"), QStringLiteral("active")}};
        write.entityType = QStringLiteral("delegation");
        write.action = QStringLiteral("CREATE_DELEGATION");
        write.payload = {{QStringLiteral("employee_id"), in.text(QStringLiteral("employee_id"))},
                         {QStringLiteral("type_delegation"), in.text(QStringLiteral("type_delegation"))},
                         {QStringLiteral("date_debut"), in.text(QStringLiteral("date_debut"))},
                         {QStringLiteral("date_fin"), in.text(QStringLiteral("date_fin"))},
                         {QStringLiteral("motif"), reason}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Délégation fonctionnelle accordée et enregistrée."); };

    // The scope list is copied into the Périmètre column, which maps a stored value to its label
    // and shows an unknown value as stored.
    const ChoiceList scopes = delegationScopes();
    spec.recent.title = QStringLiteral("Délégations fonctionnelles actives");
    spec.recent.size = 100000; // every delegation
    // $2 is selected as today, so every row carries the comparison date into state without a clock
    // read per cell.
    spec.recent.sql = QStringLiteral("SELECT r.*, e.last_name || ' ' || e.first_name AS employee_name, $2 AS today "
                                     "FROM offline_delegations r JOIN employees e ON e.id = r.employee_id "
                                     "ORDER BY r.created_at DESC, r.rowid DESC LIMIT $1");
    spec.recent.failureLog = QStringLiteral("Erreur chargement délégations:");
    spec.recent.entityType = QStringLiteral("delegation");
    // One function gives both the text and the tone of the status column, so the two cannot
    // disagree.
    auto state = [](const QVariantMap& row) {
        return StaffForms::delegationState(textOf(row.value(QStringLiteral("date_debut"))),
                                           textOf(row.value(QStringLiteral("date_fin"))),
                                           textOf(row.value(QStringLiteral("today"))));
    };
    spec.recent.columns = {
        textColumn(QStringLiteral("Collaborateur"), QStringLiteral("employee_name")),
        Column{QStringLiteral("Périmètre"),
               [scopes](const QVariantMap& row) {
                   const QString value = textOf(row.value(QStringLiteral("type_delegation")));
                   for (const Choice& scope : scopes) {
                       if (scope.value == value)
                           return scope.label;
                   }
                   return value;
               }},
        Column{QStringLiteral("Période"),
               [](const QVariantMap& row) {
                   return period(row, QStringLiteral("date_debut"), QStringLiteral("date_fin"));
               }},
        Column{QStringLiteral("Statut"), state,
               [state](const QVariantMap& row) {
                   const QString shown = state(row);
                   // Active is good, "À venir" is caution, and "Expirée" is plain.
                   return shown == QStringLiteral("Active") ? Tone::Good
                                                            : shown == QStringLiteral("À venir") ? Tone::Caution
                                                                                                  : Tone::Plain;
               }},
        RecordForm::syncColumn(),
    };
    return spec;
}

RecordForm::Spec StaffForms::bookLoan()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/bibliotheque");
    spec.icon = QStringLiteral("📚");
    spec.title = QStringLiteral("Bibliothèque & Prêt de Manuels");
    spec.subtitle =
        QStringLiteral("Gestion des emprunts, retours d'ouvrages et manuels scolaires en mode déconnecté.");
    spec.submitLabel = QStringLiteral("Enregistrer l'Emprunt");
    spec.errorsInRed = true;
    spec.failureText = kLocalFailure;

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève emprunteur *"));
    pupil.line = 0;
    Field code = RecordForm::textField(QStringLiteral("code_isbn_ou_cote"), QStringLiteral("Cote / Code-barres ou ISBN"),
                                       QStringLiteral("ex: ROM-AFR-042 ou 978-2-07-036002-4"));
    code.resetAfterSave = true;
    code.line = 0;
    Field title = RecordForm::textField(QStringLiteral("titre_livre"), QStringLiteral("Titre de l'ouvrage / Manuel *"),
                                        QStringLiteral("ex: L'Enfant noir — Camara Laye"));
    title.resetAfterSave = true;
    Field loaned = RecordForm::dateField(QStringLiteral("date_emprunt"), QStringLiteral("Date d'emprunt"), true, true);
    loaned.line = 2;
    Field due = daysAheadField(QStringLiteral("date_retour_prevue"),
                               QStringLiteral("Date limite de restitution (14 jours)"), 14);
    due.line = 2;
    spec.fields = {pupil, code, title, loaned, due};

    // A pupil and a non-blank title are required, and the code is optional.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("student_id")).isEmpty() || in.trimmed(QStringLiteral("titre_livre")).isEmpty())
            return QStringLiteral("Veuillez sélectionner un élève et indiquer le titre de l'ouvrage.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        // A blank code is stored and sent as "BIB-GEN". Unlike the other forms, the payload also
        // repeats the "en_cours" status.
        const QString code = in.trimmed(QStringLiteral("code_isbn_ou_cote")).isEmpty()
                                 ? QStringLiteral("BIB-GEN")
                                 : in.trimmed(QStringLiteral("code_isbn_ou_cote"));
        Write write;
        write.table = QStringLiteral("offline_book_loans");
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("titre_livre"), in.trimmed(QStringLiteral("titre_livre"))},
                         {QStringLiteral("code_isbn_ou_cote"), code},
                         {QStringLiteral("date_emprunt"), in.text(QStringLiteral("date_emprunt"))},
                         {QStringLiteral("date_retour_prevue"), in.text(QStringLiteral("date_retour_prevue"))},
                         {QStringLiteral("statut"), QStringLiteral("en_cours")}};
        write.entityType = QStringLiteral("book_loan");
        write.action = QStringLiteral("RECORD_BOOK_LOAN");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("titre_livre"), in.trimmed(QStringLiteral("titre_livre"))},
                         {QStringLiteral("code_isbn_ou_cote"), code},
                         {QStringLiteral("date_emprunt"), in.text(QStringLiteral("date_emprunt"))},
                         {QStringLiteral("date_retour_prevue"), in.text(QStringLiteral("date_retour_prevue"))},
                         {QStringLiteral("statut"), QStringLiteral("en_cours")}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Emprunt d'ouvrage enregistré avec succès."); };

    spec.recent.title = QStringLiteral("Emprunts en cours & Historique");
    spec.recent.size = 100000; // every loan
    // Lists every loan joined to its pupil, newest first. A loan whose pupil is missing from
    // students is not shown.
    spec.recent.sql = QStringLiteral("SELECT r.*, s.last_name || ' ' || s.first_name AS pupil_name, $2 AS today "
                                     "FROM offline_book_loans r JOIN students s ON s.id = r.student_id "
                                     "ORDER BY r.created_at DESC, r.rowid DESC LIMIT $1");
    spec.recent.failureLog = QStringLiteral("Erreur chargement emprunts bibliothèque:");
    spec.recent.entityType = QStringLiteral("book_loan");
    auto status = [](const QVariantMap& row) {
        const QString statut = textOf(row.value(QStringLiteral("statut")));
        // A returned loan shows "Rendu" whatever its due date.
        if (statut == QStringLiteral("rendu"))
            return QStringLiteral("Rendu");
        const QString due = textOf(row.value(QStringLiteral("date_retour_prevue")));
        const QDate dueDate = QDate::fromString(due, Qt::ISODate);
        // The loan is late only when it is still open, its due date parses, and the due text sorts
        // strictly before today, so it is not late on the due day itself. Any other status, or an
        // unreadable due date, shows "En cours".
        if (statut == QStringLiteral("en_cours") && dueDate.isValid() &&
            due < textOf(row.value(QStringLiteral("today"))))
            return QStringLiteral("En retard depuis le %1").arg(dueDate.toString(QStringLiteral("dd/MM/yyyy")));
        return QStringLiteral("En cours");
    };
    spec.recent.columns = {
        textColumn(QStringLiteral("Élève"), QStringLiteral("pupil_name")),
        Column{QStringLiteral("Ouvrage / Cote"),
               [](const QVariantMap& row) {
                   return textOf(row.value(QStringLiteral("titre_livre"))) + QLatin1Char('\n') +
                          textOf(row.value(QStringLiteral("code_isbn_ou_cote")));
               },
               {}, true},
        Column{QStringLiteral("Période"),
               [](const QVariantMap& row) {
                   return period(row, QStringLiteral("date_emprunt"), QStringLiteral("date_retour_prevue"));
               }},
        Column{QStringLiteral("Statut"), status,
               [status](const QVariantMap& row) {
                   const QString shown = status(row);
                   // Returned is good, late is alarm, and every other status is caution.
                   return shown == QStringLiteral("Rendu") ? Tone::Good
                                                           : shown.startsWith(QStringLiteral("En retard")) ? Tone::Alarm
                                                                                                            : Tone::Caution;
               }},
        RecordForm::syncColumn(),
        Column{QStringLiteral("Action"),
               [](const QVariantMap& row) {
                   // Only an open loan gets a button label, so a returned loan shows an empty
                   // action cell.
                   return textOf(row.value(QStringLiteral("statut"))) == QStringLiteral("en_cours")
                              ? QStringLiteral("Marquer Rendu")
                              : QString();
               },
               [](const QVariantMap&) { return Tone::Good; }, false,
               [](DbService& db, SyncService& sync, const QVariantMap& row) {
                   // The button hands the row's id to markReturned.
                   return LibraryLoans::markReturned(db, sync, textOf(row.value(QStringLiteral("id"))));
               },
               QStringLiteral("✅ Livre marqué comme restitué."), 3000},
    };
    return spec;
}

QList<RecordForm::Spec> StaffForms::all()
{
    // The order sets the order of the staff form routes and of their local row links.
    return {replacement(), delegation(), bookLoan()};
}

DbResult<bool> LibraryLoans::markReturned(DbService& db, SyncService& sync, const QString& loanId)
{
    // The return date is today's date in UTC.
    const QString today = Clock::todayUtc();
    // This separates "the loan was already closed" from a real database failure once recordChange
    // hands back an error. A second click on the same loan updates no row and ends with false.
    bool notCurrent = false;
    // The conditional update is recordChange's write step. Because of its WHERE clause, only an
    // open loan changes.
    auto write = [&]() -> DbResult<void> {
        auto done = db.execute(QStringLiteral("UPDATE offline_book_loans SET statut = 'rendu', "
                                              "date_retour_effective = $1, is_synced = 0 "
                                              "WHERE id = $2 AND statut = 'en_cours'"),
                               {today, loanId});
        if (!done)
            return std::unexpected(done.error());
        notCurrent = done->rowsAffected == 0;
        if (notCurrent) // nothing to return: roll back so that no entry is queued
            return std::unexpected(DbError{QStringLiteral("Cet emprunt n'est plus en cours.")});
        return {};
    };
    // The entity type and loan id match the book_loan link registered for RETURN_BOOK_LOAN. The
    // payload carries only the new status and return date.
    auto recorded = sync.recordChange(write, MutationRequest{QStringLiteral("book_loan"), loanId,
                                                             QStringLiteral("RETURN_BOOK_LOAN"),
                                                             QJsonObject{{QStringLiteral("statut"), QStringLiteral("rendu")},
                                                                         {QStringLiteral("date_retour_effective"), today}}});
    if (!recorded) {
        // A loan that was no longer open gives false rather than an error, so the caller can tell
        // it apart from a failed write.
        if (notCurrent)
            return false;
        return std::unexpected(recorded.error());
    }
    return true;
}
