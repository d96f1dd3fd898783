/*
 * Defines six school-life record forms (infirmary visits, early departures, incident reports,
 * leave requests, RAF requests and the boarding roll) as RecordForm specs for the shared
 * record-form machinery. Each spec pairs a field list with a check that returns the first error
 * message, a build that turns the input into a Write with local columns, an outbox entity type, an
 * action and a payload, and a success text. Each also declares a recent list: its SQL, row limit,
 * failure log and column renderers, mostly made from the helpers in the anonymous namespace. all()
 * returns the six in a fixed order.
 */
#include "schoollife/SchoolLifeForms.h"

#include "ui/Format.h"

using RecordForm::Column;
using RecordForm::Field;
using RecordForm::Input;
using RecordForm::Tone;
using RecordForm::Write;

namespace {

// The key is captured by value, so the column stays valid after the QString passed in is gone.
Column textColumn(const QString& header, const QString& key)
{
    return Column{header, [key](const QVariantMap& row) { return textOf(row.value(key)); }};
}

Column pupilColumn()
{
    // Every pupil column reads the pupil_name alias that recentWithPupil selects.
    return textColumn(QStringLiteral("Élève"), QStringLiteral("pupil_name"));
}

Column dateColumn(const QString& header, const QString& key)
{
    // The stored text goes through Format::shortDate for display.
    return Column{header, [key](const QVariantMap& row) { return Format::shortDate(textOf(row.value(key))); }};
}

// The label of a stored value; `fallback` (or the value itself when empty) for a value outside the list.
QString labelOf(const ChoiceList& choices, const QString& value, const QString& fallback = {})
{
    // Linear scan where the first match wins, so a duplicated value would show its first label.
    for (const Choice& choice : choices) {
        if (choice.value == value)
            return choice.label;
    }
    // For example, labelOf(leaveTypes(), "formation") → "Formation"; with the fallback "Présent au
    // dortoir", an unknown "x" → that fallback; with no fallback, "x" → "x".
    return fallback.isEmpty() ? value : fallback;
}

Column labelColumn(const QString& header, const QString& key, const ChoiceList& choices, const QString& fallback = {})
{
    // choices is copied into the lambda, so a temporary list such as reportTypes() can be passed.
    return Column{header, [key, choices, fallback](const QVariantMap& row) {
                      return labelOf(choices, textOf(row.value(key)), fallback);
                  }};
}

// The newest rows of a record table, each with its pupil's name; rows whose pupil is not known
// locally are left out. These tables are written only here, each row stamped with its insertion time,
// so the last inserted are the newest (ties of the same second by insertion order): reading the table
// backwards stops after `size` rows instead of sorting the whole register at every save.
QString recentWithPupil(const QString& table, const QString& extraWhere = {})
{
    // arg() replaces only the %1 and %2 markers; the $1 placeholder stays in the text for the
    // record form to bind to the row limit. The inner JOIN is what drops rows without a local
    // pupil, and pupil_name is the last name and first name joined by a space; with no extra
    // condition, %2 is simply empty.
    return QStringLiteral("SELECT r.*, s.last_name || ' ' || s.first_name AS pupil_name FROM %1 r "
                          "JOIN students s ON s.id = r.student_id %2 "
                          "ORDER BY r.rowid DESC LIMIT $1")
        .arg(table, extraWhere);
}

// The signed-in user's id as the service sends it: a number when it is one.
QJsonValue userIdValue(const QString& userId)
{
    bool number = false;
    // "42" becomes the JSON number 42, "u-7" stays the string "u-7", and an empty id becomes JSON
    // null.
    const qint64 id = userId.toLongLong(&number);
    if (number)
        return double(id);
    return userId.isEmpty() ? QJsonValue() : QJsonValue(userId);
}
} // namespace

ChoiceList SchoolLifeForms::infirmaryDecisions()
{
    return {{QStringLiteral("retour_classe"), QStringLiteral("Retour en classe")},
            {QStringLiteral("repos_infirmerie"), QStringLiteral("Mise en repos à l'infirmerie")},
            {QStringLiteral("retour_domicile"), QStringLiteral("Retour au domicile (Parents alertés)")},
            {QStringLiteral("evacuation_urgence"), QStringLiteral("Évacuation médicale / Hôpital")}};
}

ChoiceList SchoolLifeForms::collectorRelations()
{
    // Values and labels match except for the uncle/aunt entry, whose value has no spaces around
    // the slash; the recent list looks up the stored value.
    return {{QStringLiteral("Parent (Père/Mère)"), QStringLiteral("Parent (Père/Mère)")},
            {QStringLiteral("Tuteur légal"), QStringLiteral("Tuteur légal")},
            {QStringLiteral("Chauffeur mandaté"), QStringLiteral("Chauffeur mandaté")},
            {QStringLiteral("Oncle/Tante"), QStringLiteral("Oncle / Tante")},
            {QStringLiteral("Autre adulte autorisé"), QStringLiteral("Autre adulte autorisé")}};
}

ChoiceList SchoolLifeForms::reportTypes()
{
    return {{QStringLiteral("relance_bloquee"), QStringLiteral("Relance bloquée")},
            {QStringLiteral("absence_sensible"), QStringLiteral("Absence sensible")},
            {QStringLiteral("litige"), QStringLiteral("Litige / Conflit")},
            {QStringLiteral("autre"), QStringLiteral("Autre")}};
}

ChoiceList SchoolLifeForms::leaveTypes()
{
    return {{QStringLiteral("permission"), QStringLiteral("Permission")},
            {QStringLiteral("conge_maladie"), QStringLiteral("Congé Maladie")},
            {QStringLiteral("absence_autorisee"), QStringLiteral("Absence Autorisée")},
            {QStringLiteral("formation"), QStringLiteral("Formation")},
            {QStringLiteral("mission"), QStringLiteral("Mission")}};
}

ChoiceList SchoolLifeForms::boardingStatuses()
{
    return {{QStringLiteral("present"), QStringLiteral("Présent au dortoir")},
            {QStringLiteral("permission_weekend"), QStringLiteral("Sortie / Permission week-end")},
            {QStringLiteral("infirmerie"), QStringLiteral("En observation à l'infirmerie")},
            {QStringLiteral("absent_injustifie"), QStringLiteral("Absent injustifié (Alerte)")}};
}

RecordForm::Spec SchoolLifeForms::infirmary()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/infirmerie");
    spec.icon = QStringLiteral("🏥");
    spec.title = QStringLiteral("Infirmerie Scolaire & Soins d'Urgence");
    spec.subtitle = QStringLiteral(
        "Registre des passages à l'infirmerie, bilans de santé rapides et administration des soins hors-ligne.");
    spec.submitLabel = QStringLiteral("Enregistrer le Passage Infirmerie");

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève ausculté *"));
    pupil.line = 0;
    Field arrival = RecordForm::timeField(QStringLiteral("heure_arrivee"), QStringLiteral("Heure d'arrivée *"));
    arrival.line = 0;
    // Built by hand as a Decimal field, since no helper is used for it; it is cleared after each
    // save.
    Field temperature;
    temperature.kind = Field::Kind::Decimal;
    temperature.key = QStringLiteral("temperature");
    temperature.label = QStringLiteral("Température (°C)");
    temperature.placeholder = QStringLiteral("ex: 37.8");
    temperature.resetAfterSave = true;
    temperature.line = 0;
    Field symptoms = RecordForm::longTextField(QStringLiteral("symptomes"),
                                               QStringLiteral("Symptômes / Motif de la visite *"), 2,
                                               QStringLiteral("ex: Maux de tête violents, nausées après le sport..."),
                                               true);
    symptoms.resetAfterSave = true;
    symptoms.line = 1;
    Field care = RecordForm::longTextField(
        QStringLiteral("soins_administres"), QStringLiteral("Soins administrés / Traitement *"), 2,
        QStringLiteral("ex: Paracétamol 500mg, repos 30 min, compresse fraîche..."), true);
    care.resetAfterSave = true;
    care.line = 1;
    Field decision = RecordForm::choiceField(QStringLiteral("decision"), QStringLiteral("Décision médicale / Orientation"),
                                             infirmaryDecisions(), QStringLiteral("retour_classe"));
    decision.line = 2;
    // A check box whose state goes into both the row and the payload; it is cleared after a save.
    Field parent;
    parent.kind = Field::Kind::Check;
    parent.key = QStringLiteral("contact_parent_appele");
    parent.label = QStringLiteral("Parent ou tuteur prévenu par téléphone");
    parent.resetAfterSave = true;
    parent.line = 2;
    spec.fields = {pupil, arrival, temperature, symptoms, care, decision, parent};

    spec.check = [](const Input& in) -> std::optional<QString> {
        // The pupil id is tested untrimmed and the two texts trimmed, so symptoms made only of
        // spaces are refused.
        if (in.text(QStringLiteral("student_id")).isEmpty() || in.trimmed(QStringLiteral("symptomes")).isEmpty() ||
            in.trimmed(QStringLiteral("soins_administres")).isEmpty())
            return QStringLiteral("Élève, symptômes et soins administrés sont requis.");
        // The temperature is optional: only a typed value is checked, and it must read as a
        // decimal from 30 to 45 inclusive. For example, 37.8 passes, while 29.9, 45.1 and
        // unreadable text are refused.
        const QString typed = in.trimmed(QStringLiteral("temperature"));
        if (!typed.isEmpty()) {
            const auto value = RecordForm::readDecimal(typed);
            if (!value || *value < 30 || *value > 45)
                return QStringLiteral("Température invalide (30 à 45 °C).");
        }
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        // Read again from the untrimmed text; an empty field yields no value, and the column and
        // the payload then get null.
        const auto temperature = RecordForm::readDecimal(in.text(QStringLiteral("temperature")));
        const bool called = in.checked(QStringLiteral("contact_parent_appele"));
        Write write;
        write.table = QStringLiteral("offline_infirmerie_visites");
        // The parent check is stored as the integer 1 or 0 in the row but sent as a JSON boolean
        // in the payload.
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("heure_arrivee"), in.text(QStringLiteral("heure_arrivee"))},
                         {QStringLiteral("symptomes"), in.trimmed(QStringLiteral("symptomes"))},
                         {QStringLiteral("soins_administres"), in.trimmed(QStringLiteral("soins_administres"))},
                         {QStringLiteral("decision"), in.text(QStringLiteral("decision"))},
                         {QStringLiteral("temperature"), temperature ? QVariant(*temperature) : QVariant()},
                         {QStringLiteral("contact_parent_appele"), qint64(called ? 1 : 0)}};
        write.entityType = QStringLiteral("infirmerie_visite");
        write.action = QStringLiteral("RECORD_INFIRMERIE_VISITE");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("heure_arrivee"), in.text(QStringLiteral("heure_arrivee"))},
                         {QStringLiteral("symptomes"), in.trimmed(QStringLiteral("symptomes"))},
                         {QStringLiteral("soins_administres"), in.trimmed(QStringLiteral("soins_administres"))},
                         {QStringLiteral("decision"), in.text(QStringLiteral("decision"))},
                         {QStringLiteral("temperature"), temperature ? QJsonValue(*temperature) : QJsonValue()},
                         {QStringLiteral("contact_parent_appele"), called}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Fiche de passage à l'infirmerie enregistrée."); };

    // Copied once so that the decision column's lambda owns its own list.
    const ChoiceList decisions = infirmaryDecisions();
    spec.recent.title = QStringLiteral("Dernières visites à l'infirmerie");
    spec.recent.size = 15;
    // No extra condition, so these are the last 15 visits of any day.
    spec.recent.sql = recentWithPupil(QStringLiteral("offline_infirmerie_visites"));
    spec.recent.failureLog = QStringLiteral("Erreur chargement infirmerie:");
    spec.recent.entityType = QStringLiteral("infirmerie_visite");
    spec.recent.columns = {
        pupilColumn(),
        Column{QStringLiteral("Heure / T°"),
               [](const QVariantMap& row) {
                   // Arrival "08:15" with 37.8 gives "08:15 (37,8°C)": 'g' with 4 significant
                   // digits, then the decimal point swapped for a comma. A null or zero
                   // temperature leaves only the time.
                   QString text = textOf(row.value(QStringLiteral("heure_arrivee")));
                   const QVariant t = row.value(QStringLiteral("temperature"));
                   if (!t.isNull() && t.toDouble() != 0)
                       text += QStringLiteral(" (%1°C)").arg(
                           QString::number(t.toDouble(), 'g', 4).replace(QLatin1Char('.'), QLatin1Char(',')));
                   return text;
               }},
        textColumn(QStringLiteral("Symptômes"), QStringLiteral("symptomes")),
        Column{QStringLiteral("Décision"),
               [decisions](const QVariantMap& row) {
                   // An unknown or empty decision reads as a return to class.
                   return labelOf(decisions, textOf(row.value(QStringLiteral("decision"))),
                                  QStringLiteral("Retour en classe"));
               },
               [](const QVariantMap& row) {
                   // Rest at the infirmary is caution and evacuation is alarm; a return to class,
                   // a return home and any other value show as good.
                   const QString value = textOf(row.value(QStringLiteral("decision")));
                   if (value == QLatin1String("repos_infirmerie"))
                       return Tone::Caution;
                   if (value == QLatin1String("evacuation_urgence"))
                       return Tone::Alarm;
                   return Tone::Good;
               }},
        RecordForm::syncColumn(),
    };
    return spec;
}

RecordForm::Spec SchoolLifeForms::earlyDeparture()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/sorties-anticipees");
    spec.icon = QStringLiteral("🚪");
    spec.title = QStringLiteral("Sorties Anticipées & Sécurité Portail");
    spec.subtitle =
        QStringLiteral("Autorisation de départ d'élèves en cours de journée (éducateur / surveillance portail).");
    spec.submitLabel = QStringLiteral("Valider le Bon de Sortie");

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève à libérer *"));
    pupil.line = 0;
    Field time = RecordForm::timeField(QStringLiteral("heure_sortie"), QStringLiteral("Heure de sortie effective *"));
    time.line = 0;
    Field person = RecordForm::textField(QStringLiteral("personne_retrait_nom"),
                                         QStringLiteral("Nom de la personne accompagnatrice *"),
                                         QStringLiteral("ex: M. Kouadio Jean-Baptiste"), true);
    person.resetAfterSave = true;
    person.line = 1;
    // The preset is the stored value of the first relation.
    Field relation = RecordForm::choiceField(QStringLiteral("personne_retrait_lien"),
                                             QStringLiteral("Lien de parenté / Rôle"), collectorRelations(),
                                             QStringLiteral("Parent (Père/Mère)"));
    relation.line = 1;
    Field reason = RecordForm::textField(
        QStringLiteral("motif"), QStringLiteral("Motif de la sortie"),
        QStringLiteral("ex: Rendez-vous chez le dentiste, convocation administrative..."));
    reason.resetAfterSave = true;
    spec.fields = {pupil, time, person, relation, reason};

    // Only the pupil and the collector's name are required; the reason may stay empty.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("student_id")).isEmpty())
            return QStringLiteral("Veuillez sélectionner un élève.");
        if (in.trimmed(QStringLiteral("personne_retrait_nom")).isEmpty())
            return QStringLiteral("Veuillez saisir le nom de la personne venant chercher l'élève.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        // An empty reason is replaced by a default text before the write, so neither the row nor
        // the payload carries an empty motif.
        QString reason = in.trimmed(QStringLiteral("motif"));
        if (reason.isEmpty())
            reason = QStringLiteral("Rendez-vous / Urgence familiale");
        Write write;
        write.table = QStringLiteral("offline_sorties_anticipees");
        // statut "confirmee" is set only on the local row; the payload leaves it out.
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("personne_retrait_nom"), in.trimmed(QStringLiteral("personne_retrait_nom"))},
                         {QStringLiteral("personne_retrait_lien"), in.text(QStringLiteral("personne_retrait_lien"))},
                         {QStringLiteral("motif"), reason},
                         {QStringLiteral("heure_sortie"), in.text(QStringLiteral("heure_sortie"))},
                         {QStringLiteral("statut"), QStringLiteral("confirmee")}};
        write.entityType = QStringLiteral("sortie_anticipee");
        write.action = QStringLiteral("RECORD_SORTIE_ANTICIPEE");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("personne_retrait_nom"), in.trimmed(QStringLiteral("personne_retrait_nom"))},
                         {QStringLiteral("personne_retrait_lien"), in.text(QStringLiteral("personne_retrait_lien"))},
                         {QStringLiteral("motif"), reason},
                         {QStringLiteral("heure_sortie"), in.text(QStringLiteral("heure_sortie"))}};
        return write;
    };
    spec.success = [](const Input&) {
        return QStringLiteral("✅ Autorisation de sortie anticipée validée et enregistrée.");
    };

    const ChoiceList relations = collectorRelations();
    spec.recent.title = QStringLiteral("Sorties enregistrées aujourd'hui");
    spec.recent.size = 15;
    // Today's departures only: the gate checks who may leave from this list.
    spec.recent.sql = recentWithPupil(QStringLiteral("offline_sorties_anticipees"),
                                      QStringLiteral("WHERE substr(r.created_at, 1, 10) = $2"));
    spec.recent.failureLog = QStringLiteral("Erreur chargement sorties anticipées:");
    spec.recent.entityType = QStringLiteral("sortie_anticipee");
    spec.recent.columns = {
        pupilColumn(),
        Column{QStringLiteral("Accompagnant"),
               [relations](const QVariantMap& row) {
                   // Gives the name with the relation's label in brackets, e.g. "… (Tuteur
                   // légal)"; an unlisted relation shows its stored value.
                   return textOf(row.value(QStringLiteral("personne_retrait_nom"))) + QStringLiteral(" (") +
                          labelOf(relations, textOf(row.value(QStringLiteral("personne_retrait_lien")))) +
                          QLatin1Char(')');
               }},
        textColumn(QStringLiteral("Heure"), QStringLiteral("heure_sortie")),
        textColumn(QStringLiteral("Motif"), QStringLiteral("motif")),
        RecordForm::syncColumn(),
    };
    return spec;
}

RecordForm::Spec SchoolLifeForms::incidentReport()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/signalement");
    spec.icon = QStringLiteral("🚨");
    spec.title = QStringLiteral("Signalement Disciplinaire");
    spec.subtitle = QStringLiteral("Créer un signalement concernant un élève — synchronisé au retour du réseau.");
    spec.submitLabel = QStringLiteral("Enregistrer le signalement");
    spec.errorsInRed = true;
    // A 4000 ms message delay, set here and on the boarding roll only.
    spec.messageDelayMs = 4000;

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève concerné *"),
                                         QStringLiteral("-- Sélectionner un élève --"));
    // Unlike the other forms, the pupil choice is cleared and reloaded after each save.
    pupil.resetAfterSave = true;
    pupil.reloadAfterSave = true;
    Field type = RecordForm::choiceField(QStringLiteral("type"), QStringLiteral("Type de signalement *"), reportTypes(),
                                         QStringLiteral("autre"));
    type.line = 1;
    Field date = RecordForm::dateField(QStringLiteral("date"), QStringLiteral("Date *"), true);
    date.line = 1;
    Field description = RecordForm::longTextField(QStringLiteral("description"),
                                                  QStringLiteral("Description / Observation *"), 4,
                                                  QStringLiteral("Décrivez l'incident (min. 10 caractères)..."));
    // minLength and the check below both hold 10; the check counts the trimmed text, so "  bagarre
    // " counts as 7 characters and is refused.
    description.minLength = 10;
    description.resetAfterSave = true;
    spec.fields = {pupil, type, date, description};

    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("student_id")).isEmpty())
            return QStringLiteral("Sélectionnez un élève.");
        if (in.trimmed(QStringLiteral("description")).size() < 10)
            return QStringLiteral("Description trop courte (min 10 caractères).");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        Write write;
        write.table = QStringLiteral("offline_signalements");
        // The description is trimmed in both the row and the payload; type and date go as
        // selected.
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("description"), in.trimmed(QStringLiteral("description"))},
                         {QStringLiteral("date"), in.text(QStringLiteral("date"))}};
        write.entityType = QStringLiteral("signalement");
        write.action = QStringLiteral("CREATE_SIGNALEMENT");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("description"), in.trimmed(QStringLiteral("description"))},
                         {QStringLiteral("date"), in.text(QStringLiteral("date"))}};
        return write;
    };
    spec.success = [](const Input&) {
        return QStringLiteral("✅ Signalement enregistré et mis en file de synchronisation.");
    };

    spec.recent.title = QStringLiteral("Derniers signalements locaux");
    spec.recent.size = 10;
    spec.recent.sql = recentWithPupil(QStringLiteral("offline_signalements"));
    spec.recent.failureLog = QStringLiteral("Erreur chargement signalements:");
    spec.recent.entityType = QStringLiteral("signalement");
    // Date first, then pupil and the type label; an unknown type shows its stored value.
    spec.recent.columns = {dateColumn(QStringLiteral("Date"), QStringLiteral("date")), pupilColumn(),
                           labelColumn(QStringLiteral("Type"), QStringLiteral("type"), reportTypes()),
                           RecordForm::syncColumn(QStringLiteral("✅ Synchro"), QStringLiteral("⏳ En attente"))};
    return spec;
}

RecordForm::Spec SchoolLifeForms::leaveRequest()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/conges");
    spec.icon = QStringLiteral("📅");
    spec.title = QStringLiteral("Demande de Congé / Permission");
    spec.subtitle =
        QStringLiteral("Déposez votre demande même sans réseau — synchronisation automatique au retour.");
    spec.submitLabel = QStringLiteral("Déposer la demande");
    spec.errorsInRed = true;

    // No pupil field: the request is tied to the signed-in user through the payload's user_id.
    Field type = RecordForm::choiceField(QStringLiteral("type"), QStringLiteral("Type de demande *"), leaveTypes(),
                                         QStringLiteral("permission"));
    Field start = RecordForm::dateField(QStringLiteral("date_debut"), QStringLiteral("Date de début *"), false);
    // Both dates clear after each save, and the end may not precede the start.
    start.resetAfterSave = true;
    start.line = 1;
    Field end = RecordForm::dateField(QStringLiteral("date_fin"), QStringLiteral("Date de fin *"), false);
    end.resetAfterSave = true;
    end.notBefore = QStringLiteral("date_debut");
    end.line = 1;
    // A Note field computed by durationText from the two dates' current values; check and build
    // never read its key.
    Field duration;
    duration.kind = Field::Kind::Note;
    duration.key = QStringLiteral("duree");
    duration.note = [](const RecordForm::Values& values) {
        return RecordForm::durationText(values.value(QStringLiteral("date_debut")).toString(),
                                        values.value(QStringLiteral("date_fin")).toString());
    };
    Field reason = RecordForm::longTextField(
        QStringLiteral("motif"), QStringLiteral("Motif *"), 4,
        QStringLiteral("Expliquez brièvement le motif de votre demande (min. 10 caractères)..."));
    reason.minLength = 10;
    reason.resetAfterSave = true;
    spec.fields = {type, start, end, duration, reason};

    spec.check = [](const Input& in) -> std::optional<QString> {
        const QDate from = QDate::fromString(in.text(QStringLiteral("date_debut")), Qt::ISODate);
        const QDate to = QDate::fromString(in.text(QStringLiteral("date_fin")), Qt::ISODate);
        if (!from.isValid() || !to.isValid())
            return QStringLiteral("Les dates sont obligatoires.");
        // Same-day leave passes; 2026-05-04 to 2026-05-02 is refused.
        if (to < from)
            return QStringLiteral("La date de fin doit être après la date de début.");
        // The 10-character minimum counts the trimmed text.
        if (in.trimmed(QStringLiteral("motif")).size() < 10)
            return QStringLiteral("Le motif doit contenir au moins 10 caractères.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        Write write;
        write.table = QStringLiteral("offline_conges");
        // Status "en_attente" goes only on the local row; the payload carries the requester
        // instead.
        write.columns = {{QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("date_debut"), in.text(QStringLiteral("date_debut"))},
                         {QStringLiteral("date_fin"), in.text(QStringLiteral("date_fin"))},
                         {QStringLiteral("motif"), in.trimmed(QStringLiteral("motif"))},
                         {QStringLiteral("statut"), QStringLiteral("en_attente")}};
        write.entityType = QStringLiteral("conge");
        write.action = QStringLiteral("CREATE_CONGE");
        // The requester travels with the request: on a shared desk the push may run under another user.
        write.payload = {{QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("date_debut"), in.text(QStringLiteral("date_debut"))},
                         {QStringLiteral("date_fin"), in.text(QStringLiteral("date_fin"))},
                         {QStringLiteral("motif"), in.trimmed(QStringLiteral("motif"))},
                         {QStringLiteral("user_id"), userIdValue(in.userId)}};
        return write;
    };
    spec.success = [](const Input&) {
        return QStringLiteral("✅ Demande enregistrée. Elle sera transmise dès le retour du réseau.");
    };

    spec.recent.title = QStringLiteral("Mes demandes locales");
    spec.recent.size = 20;
    // The signed-in user's own requests, found through the requester their entry carries.
    spec.recent.sql = QStringLiteral(
        "SELECT r.* FROM offline_mutations m JOIN offline_conges r ON r.id = m.entity_id "
        "WHERE m.entity_type = 'conge' AND m.action = 'CREATE_CONGE' "
        "AND CAST(json_extract(m.payload, '$.user_id') AS TEXT) = $3 "
        "ORDER BY r.rowid DESC LIMIT $1");
    spec.recent.failureLog = QStringLiteral("Erreur chargement congés:");
    spec.recent.entityType = QStringLiteral("conge");
    // The status column shows the stored value, e.g. "en_attente", as is.
    spec.recent.columns = {labelColumn(QStringLiteral("Type"), QStringLiteral("type"), leaveTypes()),
                           dateColumn(QStringLiteral("Début"), QStringLiteral("date_debut")),
                           dateColumn(QStringLiteral("Fin"), QStringLiteral("date_fin")),
                           textColumn(QStringLiteral("Statut"), QStringLiteral("statut")), RecordForm::syncColumn()};
    return spec;
}

RecordForm::Spec SchoolLifeForms::rafRequest()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/demandes-raf");
    spec.icon = QStringLiteral("📜");
    spec.title = QStringLiteral("Demandes RAF & Statut Élève (SIGFNE)");
    spec.subtitle =
        QStringLiteral("Saisie des demandes de renonciation au statut d'affecté de l'État en mode hors-ligne.");
    spec.submitLabel = QStringLiteral("Enregistrer la Demande RAF");

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève concerné *"));
    Field origin = RecordForm::textField(QStringLiteral("etablissement_origine"),
                                         QStringLiteral("Établissement public d'origine"),
                                         QStringLiteral("ex: Lycée Moderne de Cocody"));
    origin.resetAfterSave = true;
    Field reason = RecordForm::longTextField(QStringLiteral("motif"), QStringLiteral("Motif de la renonciation"), 3,
                                             QStringLiteral("Justification de la demande..."));
    reason.resetAfterSave = true;
    spec.fields = {pupil, origin, reason};

    // Only the pupil is required; origin and reason may stay empty.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("student_id")).isEmpty())
            return QStringLiteral("Veuillez sélectionner un élève.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        // Both optional texts are read once and reused for the row and the payload, where
        // fromVariant sends a null QVariant as JSON null.
        const QVariant origin = in.textOrNull(QStringLiteral("etablissement_origine"));
        const QVariant reason = in.textOrNull(QStringLiteral("motif"));
        Write write;
        write.table = QStringLiteral("offline_demandes_raf");
        // statut "en_attente" is set only locally; the payload leaves it out.
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("etablissement_origine"), origin},
                         {QStringLiteral("motif"), reason},
                         {QStringLiteral("statut"), QStringLiteral("en_attente")}};
        write.entityType = QStringLiteral("demande_raf");
        write.action = QStringLiteral("CREATE_DEMANDE_RAF");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("etablissement_origine"), QJsonValue::fromVariant(origin)},
                         {QStringLiteral("motif"), QJsonValue::fromVariant(reason)}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Demande RAF enregistrée localement."); };

    spec.recent.title = QStringLiteral("Dernières demandes locales");
    spec.recent.size = 10;
    spec.recent.sql = recentWithPupil(QStringLiteral("offline_demandes_raf"));
    spec.recent.failureLog = QStringLiteral("Erreur chargement demandes RAF:");
    spec.recent.entityType = QStringLiteral("demande_raf");
    spec.recent.columns = {pupilColumn(),
                           Column{QStringLiteral("Origine"),
                                  [](const QVariantMap& row) {
                                      const QString origin = textOf(row.value(QStringLiteral("etablissement_origine")));
                                      // An empty or null origin shows as "N/A".
                                      return origin.isEmpty() ? QStringLiteral("N/A") : origin;
                                  }},
                           textColumn(QStringLiteral("Statut"), QStringLiteral("statut")), RecordForm::syncColumn()};
    return spec;
}

RecordForm::Spec SchoolLifeForms::boardingRoll()
{
    RecordForm::Spec spec;
    spec.route = QStringLiteral("/internat");
    spec.icon = QStringLiteral("🛏️");
    spec.title = QStringLiteral("Internat & Dortoirs Scolaires");
    spec.subtitle = QStringLiteral(
        "Pointage des présences du soir, couvre-feu et suivi des résidents en dortoir hors-ligne.");
    spec.submitLabel = QStringLiteral("Enregistrer le Pointage Nuitée");
    spec.messageDelayMs = 4000;

    Field pupil = RecordForm::pupilField(QStringLiteral("student_id"), QStringLiteral("Élève Interne *"));
    pupil.line = 0;
    Field room = RecordForm::textField(QStringLiteral("numero_chambre"), QStringLiteral("Chambre / Pavillon *"), {},
                                       true);
    // The room starts from a preset text and has no resetAfterSave set, so entries for the same
    // room follow one another without retyping.
    room.preset = QStringLiteral("Chambre 101 — Pavillon A");
    room.line = 0;
    Field night = RecordForm::dateField(QStringLiteral("date_nuit"), QStringLiteral("Date de la nuitée"), true, true);
    night.line = 1;
    Field status = RecordForm::choiceField(QStringLiteral("statut"), QStringLiteral("Statut Présence Couvre-feu"),
                                           boardingStatuses(), QStringLiteral("present"));
    status.line = 1;
    spec.fields = {pupil, room, night, status};

    // Only the pupil is checked; room and night are passed on as typed, even when empty.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.text(QStringLiteral("student_id")).isEmpty())
            return QStringLiteral("Veuillez sélectionner un interne.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        Write write;
        write.table = QStringLiteral("offline_internat_pointages");
        // All four values go untrimmed and identical to the row and the payload.
        write.columns = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("numero_chambre"), in.text(QStringLiteral("numero_chambre"))},
                         {QStringLiteral("date_nuit"), in.text(QStringLiteral("date_nuit"))},
                         {QStringLiteral("statut"), in.text(QStringLiteral("statut"))}};
        write.entityType = QStringLiteral("internat_pointage");
        write.action = QStringLiteral("RECORD_INTERNAT_POINTAGE");
        write.payload = {{QStringLiteral("student_id"), in.text(QStringLiteral("student_id"))},
                         {QStringLiteral("numero_chambre"), in.text(QStringLiteral("numero_chambre"))},
                         {QStringLiteral("date_nuit"), in.text(QStringLiteral("date_nuit"))},
                         {QStringLiteral("statut"), in.text(QStringLiteral("statut"))}};
        return write;
    };
    spec.success = [](const Input&) { return QStringLiteral("✅ Pointage dortoir enregistré."); };

    const ChoiceList statuses = boardingStatuses();
    spec.recent.title = QStringLiteral("Derniers pointages dortoirs");
    spec.recent.size = 20;
    spec.recent.sql = recentWithPupil(QStringLiteral("offline_internat_pointages"));
    spec.recent.failureLog = QStringLiteral("Erreur chargement internat:");
    spec.recent.entityType = QStringLiteral("internat_pointage");
    spec.recent.columns = {
        pupilColumn(),
        Column{QStringLiteral("Chambre / Date"),
               [](const QVariantMap& row) {
                   // Room above night in one cell, e.g. "Chambre 101 — Pavillon A\n2026-03-12";
                   // the night is shown as stored, not through Format::shortDate.
                   return textOf(row.value(QStringLiteral("numero_chambre"))) + QLatin1Char('\n') +
                          textOf(row.value(QStringLiteral("date_nuit")));
               }},
        Column{QStringLiteral("Statut"),
               [statuses](const QVariantMap& row) {
                   // An unknown or empty status reads as present.
                   return labelOf(statuses, textOf(row.value(QStringLiteral("statut"))),
                                  QStringLiteral("Présent au dortoir"));
               },
               [](const QVariantMap& row) {
                   // Observation at the infirmary is caution and an unjustified absence is alarm;
                   // presence, weekend permission and any other value show as good.
                   const QString value = textOf(row.value(QStringLiteral("statut")));
                   if (value == QLatin1String("infirmerie"))
                       return Tone::Caution;
                   if (value == QLatin1String("absent_injustifie"))
                       return Tone::Alarm;
                   return Tone::Good;
               }},
        RecordForm::syncColumn(),
    };
    return spec;
}

QList<RecordForm::Spec> SchoolLifeForms::all()
{
    // A fixed order of the six specs; each call builds fresh specs with new lambdas.
    return {infirmary(), earlyDeparture(), incidentReport(), leaveRequest(), rafRequest(), boardingRoll()};
}
