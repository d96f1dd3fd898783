/*
 * Turns rows of the local school_events and offline_annonces tables into display cards for the
 * calendar and the notice board, and builds the two record-form specs that add rows there. Both
 * readers follow the same pattern: one ordered SELECT, a lookup of the entity ids whose outbox
 * entry was refused, and a per-row mapping through the label, tone and date helpers below. Each
 * form spec validates input in check, then has build turn it into a Write that carries the local
 * columns plus the payload queued under an entity type and action. Nothing here keeps state
 * between calls, so each call reads the base afresh.
 */
#include "schoollife/SchoolBoards.h"

#include "store/SqliteConnection.h"
#include "sync/LocalRows.h"

#include <QDate>
#include <QDebug>

using RecordForm::Field;
using RecordForm::Input;
using RecordForm::Tone;
using RecordForm::Write;

namespace {
// Shared failure text of both forms; its %1 is left for the record form to fill.
const QString kLocalFailure = QStringLiteral("Échec de l'enregistrement local : %1");
} // namespace

// The order matters: the dialog offers the choices as listed, and eventTypeLabel searches this
// same list, so a value added here is labelled everywhere.
ChoiceList SchoolBoards::eventTypes()
{
    return {{QStringLiteral("examen"), QStringLiteral("Examen / Évaluation")},
            {QStringLiteral("reunion"), QStringLiteral("Réunion / Conseil")},
            {QStringLiteral("ferie"), QStringLiteral("Jour Férié")},
            {QStringLiteral("vacances"), QStringLiteral("Vacances / Congés")},
            {QStringLiteral("pedagogique"), QStringLiteral("Journée Pédagogique")},
            {QStringLiteral("autre"), QStringLiteral("Autre Événement")}};
}

// Linear search over the six choices; any value not in the list, an empty one included, gets the
// same label as "autre".
QString SchoolBoards::eventTypeLabel(const QString& type)
{
    for (const Choice& choice : eventTypes()) {
        if (choice.value == type)
            return choice.label;
    }
    return QStringLiteral("Autre Événement");
}

// Exams, meetings and teaching days share the good tone, public holidays alarm, holidays caution;
// "autre" and every unrecognised value fall through to Plain.
Tone SchoolBoards::eventTypeTone(const QString& type)
{
    if (type == QStringLiteral("examen") || type == QStringLiteral("reunion") ||
        type == QStringLiteral("pedagogique"))
        return Tone::Good;
    if (type == QStringLiteral("ferie"))
        return Tone::Alarm;
    if (type == QStringLiteral("vacances"))
        return Tone::Caution;
    return Tone::Plain;
}

QString SchoolBoards::shortMonth(const QString& isoDate)
{
    // Index 0 is January, so a QDate month in 1..12 maps through month() - 1.
    static const QStringList months{
        QStringLiteral("JANV."), QStringLiteral("FÉVR."), QStringLiteral("MARS"), QStringLiteral("AVR."),
        QStringLiteral("MAI"),   QStringLiteral("JUIN"),  QStringLiteral("JUIL."), QStringLiteral("AOÛT"),
        QStringLiteral("SEPT."), QStringLiteral("OCT."),  QStringLiteral("NOV."), QStringLiteral("DÉC.")};
    // Only the first ten characters are parsed, so a full timestamp such as "2026-03-12T08:00:00"
    // still yields March → "MARS"; an empty or malformed text gives an invalid date and "?".
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    return date.isValid() ? months.at(date.month() - 1) : QStringLiteral("?");
}

ChoiceList SchoolBoards::noticeTypes()
{
    return {{QStringLiteral("information"), QStringLiteral("Information")},
            {QStringLiteral("urgent"), QStringLiteral("Urgent / Alerte")},
            {QStringLiteral("pedagogique"), QStringLiteral("Pédagogique")},
            {QStringLiteral("evenement"), QStringLiteral("Événement")}};
}

// The values are what gets stored, and the card shows the stored value as is ("Audience : tous");
// the labels serve only the dialog.
ChoiceList SchoolBoards::noticeAudiences()
{
    return {{QStringLiteral("tous"), QStringLiteral("Toute l'école")},
            {QStringLiteral("enseignants"), QStringLiteral("Enseignants uniquement")},
            {QStringLiteral("parents"), QStringLiteral("Parents d'élèves")},
            {QStringLiteral("eleves"), QStringLiteral("Élèves")}};
}

// The board's labels differ from the dialog's noticeTypes labels for "urgent" and "evenement";
// "information" and any unknown type read as general information.
QString SchoolBoards::noticeBoardLabel(const QString& type)
{
    if (type == QStringLiteral("urgent"))
        return QStringLiteral("Urgent / Important");
    if (type == QStringLiteral("pedagogique"))
        return QStringLiteral("Pédagogique");
    if (type == QStringLiteral("evenement"))
        return QStringLiteral("Vie de l'École");
    return QStringLiteral("Information Générale");
}

// Only "urgent" alarms; every other type, known or not, gets the good tone.
Tone SchoolBoards::noticeBoardTone(const QString& type)
{
    return type == QStringLiteral("urgent") ? Tone::Alarm : Tone::Good;
}

QString SchoolBoards::dayMonthYear(const QString& isoDate)
{
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    // For example, "2026-03-12T10:00" → "12/03/2026", while "bientôt" comes back unchanged, so a
    // bad stored value is shown rather than hidden.
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : isoDate;
}

QList<SchoolBoards::EventCard> SchoolBoards::events(DbService& db)
{
    QList<EventCard> cards;
    // Sorting by date_start and then rowid keeps events with the same start in insertion order;
    // past events are not filtered out.
    auto rows = db.select(QStringLiteral("SELECT id, title, type, date_start, date_end, description, lieu, is_synced "
                                         "FROM school_events ORDER BY date_start, rowid"));
    // A failed query is only logged; the caller gets an empty list and shows its empty state.
    if (!rows) {
        qWarning().noquote() << "Erreur chargement agenda:" << rows.error().message;
        return cards;
    }
    // A failed refusal lookup falls back to an empty set, so the cards then show as merely
    // unsynced, never as refused.
    const QSet<QString> refused = LocalRows::refusedEntityIds(db, QStringLiteral("school_event")).value_or(QSet<QString>{});
    for (const DbRow& row : std::as_const(*rows)) {
        EventCard card;
        card.id = textOf(row.value("id"));
        const QString start = textOf(row.value("date_start"));
        const QString end = textOf(row.value("date_end"));
        // The day comes from the same ten-character parse as the month, so both read "?" together
        // when the start cannot be read.
        const QDate startDate = QDate::fromString(start.left(10), Qt::ISODate);
        card.month = shortMonth(start);
        card.day = startDate.isValid() ? QString::number(startDate.day()) : QStringLiteral("?");
        const QString type = textOf(row.value("type"));
        card.badge = eventTypeLabel(type);
        // An unknown type is first mapped to "autre" through its label, so it gets the Plain tone,
        // like a stored "autre".
        card.tone = eventTypeTone(eventTypeLabel(type) == QStringLiteral("Autre Événement") ? QStringLiteral("autre") : type);
        // is_synced 0 marks a row the service has not yet taken; a null column also reads as 0
        // through toInt().
        card.unsynced = row.value("is_synced").toInt() == 0;
        // Refused is only set while unsynced, so a synced row whose id still appears among the
        // refusals is not flagged.
        card.refused = card.unsynced && refused.contains(card.id);
        card.title = textOf(row.value("title"));
        card.description = textOf(row.value("description")).trimmed();
        QStringList detail;
        // The range line appears only when start and end fall on different days, compared on the
        // date part; for example, "2026-03-12" to "2026-03-14" gives "📅 Du 12/03/2026 au
        // 14/03/2026", while a one-day event shows only its date block.
        if (start.left(10) != end.left(10))
            detail << QStringLiteral("📅 Du %1 au %2").arg(dayMonthYear(start), dayMonthYear(end));
        const QString place = textOf(row.value("lieu")).trimmed();
        // A blank or whitespace-only place adds nothing.
        if (!place.isEmpty())
            detail << QStringLiteral("📍 ") + place;
        // With both parts present they are joined by four spaces on one line; with neither, detail
        // stays empty and the view adds no line.
        card.detail = detail.join(QStringLiteral("    "));
        cards.append(card);
    }
    return cards;
}

QList<SchoolBoards::NoticeCard> SchoolBoards::notices(DbService& db)
{
    QList<NoticeCard> cards;
    // Newest publication day first; within a day, a later created_at comes first, then the higher
    // rowid, so two notices saved in the same second still come out newest first.
    auto rows = db.select(QStringLiteral("SELECT id, titre, contenu, type, audience, date_publication, is_synced "
                                         "FROM offline_annonces "
                                         "ORDER BY date_publication DESC, created_at DESC, rowid DESC"));
    if (!rows) {
        qWarning().noquote() << "Erreur chargement annonces:" << rows.error().message;
        return cards;
    }
    // Same fallback as for events: an unreadable refusal list marks nothing as refused.
    const QSet<QString> refused = LocalRows::refusedEntityIds(db, QStringLiteral("annonce")).value_or(QSet<QString>{});
    for (const DbRow& row : std::as_const(*rows)) {
        NoticeCard card;
        card.id = textOf(row.value("id"));
        const QString type = textOf(row.value("type"));
        card.badge = noticeBoardLabel(type);
        card.tone = noticeBoardTone(type);
        card.audience = QStringLiteral("Audience : ") + textOf(row.value("audience"));
        // A publication date that cannot be parsed is shown as stored, after the calendar icon.
        card.date = QStringLiteral("📅 ") + dayMonthYear(textOf(row.value("date_publication")));
        card.unsynced = row.value("is_synced").toInt() == 0;
        card.refused = card.unsynced && refused.contains(card.id);
        card.title = textOf(row.value("titre"));
        card.content = textOf(row.value("contenu"));
        cards.append(card);
    }
    return cards;
}

RecordForm::Spec SchoolBoards::eventForm()
{
    RecordForm::Spec spec;
    spec.icon = QStringLiteral("📅");
    spec.title = QStringLiteral("Ajouter un Événement Scolaire");
    spec.submitLabel = QStringLiteral("Créer");
    spec.errorsInRed = true;
    spec.failureText = kLocalFailure;

    Field title = RecordForm::textField(QStringLiteral("title"), QStringLiteral("Titre de l'événement *"),
                                        QStringLiteral("ex: Examen Blanc Trimestre 2"));
    // Title, place and description are the fields marked to reset after a save; type and both
    // dates are not marked.
    title.resetAfterSave = true;
    Field type = RecordForm::choiceField(QStringLiteral("type"), QStringLiteral("Type d'événement *"), eventTypes(),
                                         QStringLiteral("examen"));
    Field start = RecordForm::dateField(QStringLiteral("date_start"), QStringLiteral("Date début *"), true, true);
    start.line = 2;
    Field end = RecordForm::dateField(QStringLiteral("date_end"), QStringLiteral("Date fin *"), true, true);
    end.line = 2;
    // notBefore names the start field, tying the end to it in the form; check below enforces the
    // same rule at save time.
    end.notBefore = QStringLiteral("date_start");
    Field place = RecordForm::textField(QStringLiteral("lieu"), QStringLiteral("Lieu"),
                                        QStringLiteral("ex: Salle de conférence ou Ensemble du campus"));
    place.resetAfterSave = true;
    Field description = RecordForm::longTextField(QStringLiteral("description"),
                                                  QStringLiteral("Description / Précisions"), 2,
                                                  QStringLiteral("Détails supplémentaires..."));
    description.resetAfterSave = true;
    spec.fields = {title, type, start, end, place, description};

    // Runs before build; the first failing rule returns its message, and nullopt lets the save go
    // on.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.trimmed(QStringLiteral("title")).isEmpty())
            return QStringLiteral("Titre obligatoire.");
        // The dates are read as ISO text, so an empty field gives an invalid date and the "dates
        // are required" message.
        const QDate from = QDate::fromString(in.text(QStringLiteral("date_start")), Qt::ISODate);
        const QDate to = QDate::fromString(in.text(QStringLiteral("date_end")), Qt::ISODate);
        if (!from.isValid() || !to.isValid())
            return QStringLiteral("Les dates sont obligatoires.");
        // Equal dates pass, so a one-day event has start == end; a start of 2026-03-14 with an end
        // of 2026-03-12 is refused.
        if (to < from)
            return QStringLiteral("La date de fin doit être après la date de début.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        Write write;
        write.table = QStringLiteral("school_events");
        // Both optional texts are read once and reused, so the column and the payload carry the
        // same value.
        const QVariant place = in.textOrNull(QStringLiteral("lieu"));
        const QVariant description = in.textOrNull(QStringLiteral("description"));
        // revision_id 0 is set only on the local row; the payload does not carry it.
        write.columns = {{QStringLiteral("title"), in.trimmed(QStringLiteral("title"))},
                         {QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("date_start"), in.text(QStringLiteral("date_start"))},
                         {QStringLiteral("date_end"), in.text(QStringLiteral("date_end"))},
                         {QStringLiteral("description"), description},
                         {QStringLiteral("lieu"), place},
                         {QStringLiteral("revision_id"), 0}};
        write.entityType = QStringLiteral("school_event");
        write.action = QStringLiteral("CREATE_SCHOOL_EVENT");
        // fromVariant turns a null QVariant into JSON null, so whatever textOrNull gives as null
        // reaches the service as null, not as an empty string.
        write.payload = {{QStringLiteral("title"), in.trimmed(QStringLiteral("title"))},
                         {QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("date_start"), in.text(QStringLiteral("date_start"))},
                         {QStringLiteral("date_end"), in.text(QStringLiteral("date_end"))},
                         {QStringLiteral("lieu"), QJsonValue::fromVariant(place)},
                         {QStringLiteral("description"), QJsonValue::fromVariant(description)}};
        return write;
    };
    // The leading ✅ matters: SchoolBoardView closes its dialog and reloads only for good-toned
    // messages that start with it.
    spec.success = [](const Input& in) {
        return QStringLiteral("✅ Événement « %1 » ajouté à l'agenda.").arg(in.trimmed(QStringLiteral("title")));
    };
    return spec;
}

RecordForm::Spec SchoolBoards::noticeForm()
{
    RecordForm::Spec spec;
    spec.icon = QStringLiteral("📢");
    spec.title = QStringLiteral("Rédiger une Annonce / Note");
    spec.submitLabel = QStringLiteral("Publier");
    spec.errorsInRed = true;
    spec.failureText = kLocalFailure;

    Field title = RecordForm::textField(QStringLiteral("titre"), QStringLiteral("Titre de l'annonce *"),
                                        QStringLiteral("ex: Réunion de rentrée du personnel enseignant"));
    title.resetAfterSave = true;
    Field type = RecordForm::choiceField(QStringLiteral("type"), QStringLiteral("Type de communication"),
                                         noticeTypes(), QStringLiteral("information"));
    // Type and audience share line value 1; title and content have none set.
    type.line = 1;
    Field audience = RecordForm::choiceField(QStringLiteral("audience"), QStringLiteral("Audience ciblée"),
                                             noticeAudiences(), QStringLiteral("tous"));
    audience.line = 1;
    Field content = RecordForm::longTextField(QStringLiteral("contenu"), QStringLiteral("Contenu du message *"), 4,
                                              QStringLiteral("Texte officiel de la communication..."));
    content.resetAfterSave = true;
    spec.fields = {title, type, audience, content};

    // Both texts are trimmed first, so a title made only of spaces counts as empty.
    spec.check = [](const Input& in) -> std::optional<QString> {
        if (in.trimmed(QStringLiteral("titre")).isEmpty() || in.trimmed(QStringLiteral("contenu")).isEmpty())
            return QStringLiteral("Titre et contenu obligatoires.");
        return std::nullopt;
    };
    spec.build = [](const Input& in) {
        Write write;
        write.table = QStringLiteral("offline_annonces");
        // The publication date is the form's today, the same in the row and the payload, so the
        // board's sort by date_publication places the new notice among today's.
        write.columns = {{QStringLiteral("titre"), in.trimmed(QStringLiteral("titre"))},
                         {QStringLiteral("contenu"), in.trimmed(QStringLiteral("contenu"))},
                         {QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("audience"), in.text(QStringLiteral("audience"))},
                         {QStringLiteral("date_publication"), in.today}};
        write.entityType = QStringLiteral("annonce");
        write.action = QStringLiteral("CREATE_ANNONCE");
        write.payload = {{QStringLiteral("titre"), in.trimmed(QStringLiteral("titre"))},
                         {QStringLiteral("contenu"), in.trimmed(QStringLiteral("contenu"))},
                         {QStringLiteral("type"), in.text(QStringLiteral("type"))},
                         {QStringLiteral("audience"), in.text(QStringLiteral("audience"))},
                         {QStringLiteral("date_publication"), in.today}};
        return write;
    };
    // Starts with ✅ like the event text, which is what lets the board page treat it as a success.
    spec.success = [](const Input& in) {
        return QStringLiteral("✅ Annonce « %1 » publiée.").arg(in.trimmed(QStringLiteral("titre")));
    };
    return spec;
}
