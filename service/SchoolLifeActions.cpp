/*
 * Checks, stores and looks up the school-life records that desktops send during sync, such as
 * infirmary visits, early exits, leave requests, book loans, canteen and bus taps, and absence
 * justifications. apply is the entry point: it refuses an empty entity id, sends RETURN_BOOK_LOAN
 * to returnLoan, and acknowledges an id already present in life_records without storing it again.
 * For any other entry, check() validates the payload member by member through Checker and builds a
 * Record; apply then writes it to life_records. Justifications also update attendances, and events
 * and canteen taps are also written to events and school_records. Any failed rule throws Refused,
 * which apply turns into the error side of its result; the admin routes read the same tables back
 * for loopback callers only.
 */
#include "SchoolLifeActions.h"

#include "Accounts.h"

#include "Http.h"
#include "Json.h"
#include "ServiceServer.h"
#include "ServiceStore.h"
#include "Text.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTime>

#include <cmath>

namespace schoollife {

namespace {

// Carries the French message sent back for a refused entry. It is thrown by refuse and caught only
// in apply, so a failing rule anywhere in the helpers stops the whole entry at once.
struct Refused
{
    QString message;
};

// Marked noreturn so that callers can write `if (bad) refuse(...)` with no else branch; control
// never returns to the caller.
[[noreturn]] void refuse(const QString& message)
{
    throw Refused{message};
}

// entity type → action
const QHash<QString, QString>& pairs()
{
    // Built once on the first call. Each entity type maps to the only action accepted for it. A
    // hash holds one action per key, so the second action for book_loan is checked separately in
    // handles.
    static const QHash<QString, QString> known = {
        {QStringLiteral("infirmerie_visite"), QStringLiteral("RECORD_INFIRMERIE_VISITE")},
        {QStringLiteral("sortie_anticipee"), QStringLiteral("RECORD_SORTIE_ANTICIPEE")},
        {QStringLiteral("signalement"), QStringLiteral("CREATE_SIGNALEMENT")},
        {QStringLiteral("conge"), QStringLiteral("CREATE_CONGE")},
        {QStringLiteral("demande_raf"), QStringLiteral("CREATE_DEMANDE_RAF")},
        {QStringLiteral("internat_pointage"), QStringLiteral("RECORD_INTERNAT_POINTAGE")},
        {QStringLiteral("billet_reprise"), QStringLiteral("CREATE_BILLET_REPRISE")},
        {QStringLiteral("attendance_justification"), QStringLiteral("JUSTIFY_ATTENDANCE")},
        {QStringLiteral("suppleance"), QStringLiteral("CREATE_SUPPLEANCE")},
        {QStringLiteral("delegation"), QStringLiteral("CREATE_DELEGATION")},
        {QStringLiteral("book_loan"), QStringLiteral("RECORD_BOOK_LOAN")},
        {QStringLiteral("school_event"), QStringLiteral("CREATE_SCHOOL_EVENT")},
        {QStringLiteral("annonce"), QStringLiteral("CREATE_ANNONCE")},
        {QStringLiteral("cantine_pointage"), QStringLiteral("RECORD_CANTINE_POINTAGE")},
        {QStringLiteral("transport_pointage"), QStringLiteral("RECORD_TRANSPORT_POINTAGE")},
        {QStringLiteral("supply_distribution"), QStringLiteral("DISTRIBUTE_SUPPLIES")},
    };
    return known;
}

// Reads one member of the entry's payload, checks it against one rule, and returns the normalized
// value or refuses. It keeps references to the connection and the entry, so it must not outlive
// either; it is only ever created on the stack inside check and returnLoan.
class Checker
{
public:
    Checker(SqliteConnection& db, const Entry& entry) : m_db(db), m_entry(entry) {}

    // A pupil of the school, or one registered offline by this device and already created here.
    QString pupil(const QString& member = QStringLiteral("student_id"))
    {
        // An empty identifier is refused before any query runs.
        const QString id = json::identifier(m_entry.payload.value(member));
        if (id.isEmpty())
            refuse(QStringLiteral("Élève non précisé (%1).").arg(member));
        // The server's own id is tried first. Otherwise the value is taken as the id the sending
        // device gave a pupil it created offline, so that pupil's creation must have been applied
        // here before any record that names it.
        if (sql::scalar(m_db, QStringLiteral("SELECT 1 FROM students WHERE id = $1"), {id}).isValid())
            return id;
        const QString created =
            sql::scalar(m_db,
                        QStringLiteral("SELECT id FROM students WHERE origin_device_id = $1 AND origin_local_id = $2"),
                        {m_entry.deviceId, id})
                .toString();
        if (created.isEmpty())
            refuse(QStringLiteral("Élève inconnu : %1.").arg(id));
        // The server id is returned, never the device's local one, so stored records always point
        // at students.id.
        return created;
    }

    // An employee of the school.
    QString employee(const QString& member)
    {
        // Unlike pupils, employees have no offline-id mapping: only server ids are accepted.
        // Because of the short-circuit, an empty id is refused without a query.
        const QString id = json::identifier(m_entry.payload.value(member));
        if (id.isEmpty() || !sql::scalar(m_db, QStringLiteral("SELECT 1 FROM employees WHERE id = $1"), {id}).isValid())
            refuse(QStringLiteral("Employé inconnu : %1 (%2).").arg(id, member));
        return id;
    }

    // A text that must be there once trimmed.
    QString text(const QString& member, const QString& label)
    {
        const QJsonValue value = m_entry.payload.value(member);
        // Numbers and booleans are refused rather than converted, and a whitespace-only string
        // counts as missing. The returned value is trimmed.
        if (!value.isString() || value.toString().trimmed().isEmpty())
            refuse(QStringLiteral("Champ obligatoire manquant : %1 (%2).").arg(label, member));
        return value.toString().trimmed();
    }

    // A text or nothing (null, absent or blank).
    QVariant optionalText(const QString& member, const QString& label)
    {
        // Null, absent and blank all give a null QVariant. Callers turn that into JSON null
        // through fromVariant, or into their own default. A non-string value such as a number is
        // refused, not ignored.
        const QJsonValue value = m_entry.payload.value(member);
        if (value.isNull() || value.isUndefined())
            return {};
        if (!value.isString())
            refuse(QStringLiteral("%1 doit être un texte ou null (%2).").arg(label, member));
        const QString trimmed = value.toString().trimmed();
        return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
    }

    // A missing or non-string member is treated as an empty text, so it fails whenever minimum is
    // above zero. The length is counted after trimming; with minimum 10, "  trop court " trims to
    // 10 characters and passes, while "  court  " trims to 5 and is refused.
    QString longText(const QString& member, const QString& label, int minimum)
    {
        const QJsonValue value = m_entry.payload.value(member);
        const QString trimmed = value.isString() ? value.toString().trimmed() : QString();
        if (trimmed.size() < minimum)
            refuse(QStringLiteral("%1 trop court : au moins %2 caractères sont attendus (%3).")
                       .arg(label)
                       .arg(minimum)
                       .arg(member));
        return trimmed;
    }

    // The match is exact and case-sensitive. A non-string member turns into an empty string, which
    // none of the lists in this file contains, so it is refused with an empty value in the
    // message.
    QString oneOf(const QString& member, const QString& label, const QStringList& allowed)
    {
        const QString value = m_entry.payload.value(member).toString();
        if (!allowed.contains(value))
            refuse(QStringLiteral("%1 inconnu : « %2 » (%3 attendu).")
                       .arg(label, value, allowed.join(QStringLiteral(", "))));
        return value;
    }

    // The length check forces zero-padded months and days. Because the original string is returned
    // unchanged, dates from here can be ordered by plain string comparison, as endNotBeforeStart
    // and returnLoan do.
    QString date(const QString& member, const QString& label)
    {
        const QString value = m_entry.payload.value(member).toString();
        const QDate parsed = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        if (value.size() != 10 || !parsed.isValid())
            refuse(QStringLiteral("%1 invalide : « %2 » (AAAA-MM-JJ attendu).").arg(label, value));
        return value;
    }

    // A 24-hour clock with exactly five characters: "7:05" is refused for its length, and "24:00"
    // because QTime rejects it.
    QString time(const QString& member, const QString& label)
    {
        const QString value = m_entry.payload.value(member).toString();
        if (value.size() != 5 || !QTime::fromString(value, QStringLiteral("HH:mm")).isValid())
            refuse(QStringLiteral("%1 invalide : « %2 » (HH:MM attendu).").arg(label, value));
        return value;
    }

private:
    // References only; see the note on the class.
    SqliteConnection& m_db;
    const Entry& m_entry;
};

// The lists below hold the exact values oneOf accepts. Devices must send these labels character
// for character, including accents, spaces and punctuation.
const QStringList kDecisions = {QStringLiteral("retour_classe"), QStringLiteral("repos_infirmerie"),
                                QStringLiteral("retour_domicile"), QStringLiteral("evacuation_urgence")};
const QStringList kRelations = {QStringLiteral("Parent (Père/Mère)"), QStringLiteral("Tuteur légal"),
                                QStringLiteral("Chauffeur mandaté"), QStringLiteral("Oncle/Tante"),
                                QStringLiteral("Autre adulte autorisé")};
const QStringList kReportTypes = {QStringLiteral("relance_bloquee"), QStringLiteral("absence_sensible"),
                                  QStringLiteral("litige"), QStringLiteral("autre")};
const QStringList kLeaveTypes = {QStringLiteral("permission"), QStringLiteral("conge_maladie"),
                                 QStringLiteral("absence_autorisee"), QStringLiteral("formation"),
                                 QStringLiteral("mission")};
const QStringList kBoardingStatuses = {QStringLiteral("present"), QStringLiteral("permission_weekend"),
                                       QStringLiteral("infirmerie"), QStringLiteral("absent_injustifie")};
const QStringList kDelegationScopes = {QStringLiteral("caisse"), QStringLiteral("recouvrement"),
                                       QStringLiteral("negociation"), QStringLiteral("admission"),
                                       QStringLiteral("pedagogie")};


// Plain string comparison orders the dates correctly only because date() guarantees zero-padded
// yyyy-MM-dd. Equal dates pass, so a one-day span is allowed.
void endNotBeforeStart(const QString& start, const QString& end)
{
    if (end < start)
        refuse(QStringLiteral("La date de fin (%1) précède la date de début (%2).").arg(end, start));
}

const QStringList kEventTypes = {QStringLiteral("examen"),   QStringLiteral("reunion"),
                                 QStringLiteral("ferie"),    QStringLiteral("vacances"),
                                 QStringLiteral("pedagogique"), QStringLiteral("autre")};
const QStringList kNoticeTypes = {QStringLiteral("information"), QStringLiteral("urgent"),
                                  QStringLiteral("pedagogique"), QStringLiteral("evenement")};
const QStringList kAudiences = {QStringLiteral("tous"), QStringLiteral("enseignants"), QStringLiteral("parents"),
                                QStringLiteral("eleves")};
// The em dashes and spacing are part of each accepted value; a line name typed with a hyphen
// instead is refused.
const QStringList kBusLines = {QStringLiteral("Ligne 1 — Plateau / Cocody"), QStringLiteral("Ligne 2 — Yopougon / Attécoubé"),
                               QStringLiteral("Ligne 3 — Marcory / Koumassi / Port-Bouët"),
                               QStringLiteral("Ligne 4 — Riviera / Bingerville"), QStringLiteral("Ligne 5 — Abobo / Anyama")};
const QStringList kTrips = {QStringLiteral("matin"), QStringLiteral("soir")};

// A strict boolean: absent, null, 0/1 and "true" are all refused. Its callers therefore make the
// member mandatory, unlike contact_parent_appele, which may be left out.
bool flag(const Entry& entry, const QString& member)
{
    const QJsonValue value = entry.payload.value(member);
    if (!value.isBool())
        refuse(QStringLiteral("%1 doit valoir true ou false.").arg(member));
    return value.toBool();
}

// Allowed values for conditions_reprise, matched exactly by oneOf.
const QStringList kReentryDecisions = {QStringLiteral("Admis en classe sans restriction"),
                                       QStringLiteral("Admis sous réserve de mot écrit des parents"),
                                       QStringLiteral("Admis avec convocation parent ultérieure"),
                                       QStringLiteral("Admis pour devoir sur table")};

// What one record keeps: its pupil, its owner, its day and its checked members.
struct Record
{
    // The three keys are QVariants so that a branch that leaves one unset stores NULL in the
    // matching life_records column. studentId and day hold strings, and userId holds a qint64.
    QVariant studentId;
    QVariant userId;
    QVariant day;
    // Rebuilt only from checked values, so members the device sent but no branch reads are dropped
    // before storage.
    QJsonObject payload;
};

// The owner of a leave request: the user it names when that user belongs to the caller's school,
// else the caller (the request was made on this desk by the one signed in).
qint64 leaveOwner(SqliteConnection& db, const Entry& entry)
{
    // If the member is absent, not a whole number, zero or negative, the caller is used. The same
    // happens when no user with that id shares the caller's school: the entry falls back to the
    // caller rather than being refused. IS also matches NULL to NULL, so two users who both have
    // no etablissement_id count as the same school.
    const auto named = json::wholeNumber(entry.payload.value(QStringLiteral("user_id")));
    if (named && *named > 0) {
        const QVariant found = sql::scalar(
            db,
            QStringLiteral("SELECT u.id FROM users u JOIN users c ON c.id = $2 "
                           "WHERE u.id = $1 AND u.etablissement_id IS c.etablissement_id"),
            {*named, entry.userId});
        if (found.isValid())
            return found.toLongLong();
    }
    return entry.userId;
}

// Dispatches on entity type; the last branch takes any type not matched above. Members inside a
// braced initializer list are evaluated left to right, so when several are wrong, the refusal
// names the first one in the order written.
Record check(SqliteConnection& db, const Entry& entry)
{
    Checker c(db, entry);
    Record r;
    const QString type = entry.entityType;
    if (type == QLatin1String("infirmerie_visite")) {
        const QString pupil = c.pupil();
        const QJsonValue t = entry.payload.value(QStringLiteral("temperature"));
        QJsonValue temperature;
        // Null or absent leaves the default QJsonValue, which is null, and null is what gets
        // stored. Otherwise the value must be a finite number from 30 to 45 inclusive: 38.5 is
        // kept, while 46, NaN or "38" are refused.
        if (!t.isNull() && !t.isUndefined()) {
            if (!t.isDouble() || !std::isfinite(t.toDouble()) || t.toDouble() < 30 || t.toDouble() > 45)
                refuse(QStringLiteral("Température invalide (30 à 45 °C, ou null)."));
            temperature = t.toDouble();
        }
        const QJsonValue called = entry.payload.value(QStringLiteral("contact_parent_appele"));
        // Absent is allowed and becomes false through toBool(false), but an explicit null is
        // neither undefined nor a bool, so it is refused.
        if (!called.isUndefined() && !called.isBool())
            refuse(QStringLiteral("contact_parent_appele doit valoir true ou false."));
        r.studentId = pupil;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("heure_arrivee"), c.time(QStringLiteral("heure_arrivee"), QStringLiteral("Heure d'arrivée"))},
                     {QStringLiteral("symptomes"), c.text(QStringLiteral("symptomes"), QStringLiteral("symptômes"))},
                     {QStringLiteral("soins_administres"),
                      c.text(QStringLiteral("soins_administres"), QStringLiteral("soins administrés"))},
                     {QStringLiteral("decision"),
                      c.oneOf(QStringLiteral("decision"), QStringLiteral("Décision médicale"), kDecisions)},
                     {QStringLiteral("temperature"), temperature},
                     {QStringLiteral("contact_parent_appele"), called.toBool(false)}};
    } else if (type == QLatin1String("sortie_anticipee")) {
        const QString pupil = c.pupil();
        r.studentId = pupil;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("personne_retrait_nom"),
                      c.text(QStringLiteral("personne_retrait_nom"), QStringLiteral("personne accompagnatrice"))},
                     {QStringLiteral("personne_retrait_lien"),
                      c.oneOf(QStringLiteral("personne_retrait_lien"), QStringLiteral("Lien de parenté"), kRelations)},
                     {QStringLiteral("motif"), c.text(QStringLiteral("motif"), QStringLiteral("motif de la sortie"))},
                     {QStringLiteral("heure_sortie"),
                      c.time(QStringLiteral("heure_sortie"), QStringLiteral("Heure de sortie"))}};
    } else if (type == QLatin1String("signalement")) {
        const QString pupil = c.pupil();
        // The date is also copied into Record.day, which fills life_records.record_date.
        const QString day = c.date(QStringLiteral("date"), QStringLiteral("Date"));
        r.studentId = pupil;
        r.day = day;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("type"),
                      c.oneOf(QStringLiteral("type"), QStringLiteral("Type de signalement"), kReportTypes)},
                     {QStringLiteral("description"),
                      c.longText(QStringLiteral("description"), QStringLiteral("Description"), 10)},
                     {QStringLiteral("date"), day}};
    } else if (type == QLatin1String("conge")) {
        // The date-order test here is the same one endNotBeforeStart makes, written inline. The
        // long reason is checked only after both dates pass.
        const QString kind = c.oneOf(QStringLiteral("type"), QStringLiteral("Type de demande"), kLeaveTypes);
        const QString start = c.date(QStringLiteral("date_debut"), QStringLiteral("Date de début"));
        const QString end = c.date(QStringLiteral("date_fin"), QStringLiteral("Date de fin"));
        if (end < start)
            refuse(QStringLiteral("La date de fin (%1) précède la date de début (%2).").arg(end, start));
        const QString reason = c.longText(QStringLiteral("motif"), QStringLiteral("Motif"), 10);
        // The statut set below is always en_attente, whatever the payload says, so a new leave
        // request always starts out waiting.
        const qint64 owner = leaveOwner(db, entry);
        r.userId = owner;
        r.day = start;
        r.payload = {{QStringLiteral("type"), kind},     {QStringLiteral("date_debut"), start},
                     {QStringLiteral("date_fin"), end},  {QStringLiteral("motif"), reason},
                     {QStringLiteral("user_id"), owner}, {QStringLiteral("statut"), QStringLiteral("en_attente")}};
    } else if (type == QLatin1String("demande_raf")) {
        const QString pupil = c.pupil();
        r.studentId = pupil;
        // Both optional texts are stored as JSON null when absent or blank, so the keys are always
        // present in the stored payload.
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("etablissement_origine"),
                      QJsonValue::fromVariant(c.optionalText(QStringLiteral("etablissement_origine"),
                                                             QStringLiteral("L'établissement d'origine")))},
                     {QStringLiteral("motif"),
                      QJsonValue::fromVariant(c.optionalText(QStringLiteral("motif"), QStringLiteral("Le motif")))},
                     {QStringLiteral("statut"), QStringLiteral("en_attente")}};
    } else if (type == QLatin1String("internat_pointage")) {
        const QString pupil = c.pupil();
        const QString night = c.date(QStringLiteral("date_nuit"), QStringLiteral("Date de la nuitée"));
        r.studentId = pupil;
        r.day = night;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("numero_chambre"),
                      c.text(QStringLiteral("numero_chambre"), QStringLiteral("chambre / pavillon"))},
                     {QStringLiteral("date_nuit"), night},
                     {QStringLiteral("statut"),
                      c.oneOf(QStringLiteral("statut"), QStringLiteral("Statut de présence"), kBoardingStatuses)}};
    } else if (type == QLatin1String("billet_reprise")) {
        const QString pupil = c.pupil();
        const QString day = c.date(QStringLiteral("date_reprise"), QStringLiteral("Date de réadmission"));
        r.studentId = pupil;
        r.day = day;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("date_reprise"), day},
                     {QStringLiteral("motif"), c.text(QStringLiteral("motif"), QStringLiteral("motif de régularisation"))},
                     {QStringLiteral("conditions_reprise"),
                      c.oneOf(QStringLiteral("conditions_reprise"), QStringLiteral("Décision de reprise"),
                              kReentryDecisions)}};
    } else if (type == QLatin1String("suppleance")) {
        // Both ids must exist as employees before the two are compared, so a self-replacement with
        // an unknown id is refused as unknown first.
        const QString absent = c.employee(QStringLiteral("enseignant_absent_id"));
        const QString replacing = c.employee(QStringLiteral("enseignant_remplacant_id"));
        if (absent == replacing)
            refuse(QStringLiteral("Un enseignant ne peut pas se remplacer lui-même (%1).").arg(absent));
        const QString day = c.date(QStringLiteral("date"), QStringLiteral("Date du remplacement"));
        r.day = day;
        r.payload = {{QStringLiteral("enseignant_absent_id"), absent},
                     {QStringLiteral("enseignant_remplacant_id"), replacing},
                     {QStringLiteral("date"), day},
                     {QStringLiteral("motif"), c.text(QStringLiteral("motif"), QStringLiteral("motif"))},
                     {QStringLiteral("statut"), QStringLiteral("confirme")}};
    } else if (type == QLatin1String("delegation")) {
        // The caller's role is checked before any payload member, so a caller outside the
        // management is refused whatever was sent. The stored user is the delegating caller, not
        // the employee who receives the delegation.
        if (!accounts::directs(db, entry.userId))
            refuse(QStringLiteral("Seule la direction peut déléguer des responsabilités."));
        const QString employee = c.employee(QStringLiteral("employee_id"));
        const QString scope =
            c.oneOf(QStringLiteral("type_delegation"), QStringLiteral("Périmètre délégué"), kDelegationScopes);
        const QString start = c.date(QStringLiteral("date_debut"), QStringLiteral("Date d'effet"));
        const QString end = c.date(QStringLiteral("date_fin"), QStringLiteral("Date d'expiration"));
        endNotBeforeStart(start, end);
        r.userId = entry.userId;
        r.day = start;
        r.payload = {{QStringLiteral("employee_id"), employee},  {QStringLiteral("type_delegation"), scope},
                     {QStringLiteral("date_debut"), start},      {QStringLiteral("date_fin"), end},
                     {QStringLiteral("motif"), c.text(QStringLiteral("motif"), QStringLiteral("motif"))},
                     {QStringLiteral("statut"), QStringLiteral("active")}};
    } else if (type == QLatin1String("book_loan")) {
        const QString pupil = c.pupil();
        const QString loaned = c.date(QStringLiteral("date_emprunt"), QStringLiteral("Date d'emprunt"));
        const QString due = c.date(QStringLiteral("date_retour_prevue"), QStringLiteral("Date limite de restitution"));
        endNotBeforeStart(loaned, due);
        // A blank or absent shelf code is stored as BIB-GEN. The return date starts as null and
        // the statut as en_cours, which is the state returnLoan later closes.
        const QVariant code = c.optionalText(QStringLiteral("code_isbn_ou_cote"), QStringLiteral("La cote"));
        r.studentId = pupil;
        r.day = loaned;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("titre_livre"), c.text(QStringLiteral("titre_livre"), QStringLiteral("titre de l'ouvrage"))},
                     {QStringLiteral("code_isbn_ou_cote"), code.isNull() ? QStringLiteral("BIB-GEN") : code.toString()},
                     {QStringLiteral("date_emprunt"), loaned},
                     {QStringLiteral("date_retour_prevue"), due},
                     {QStringLiteral("date_retour_effective"), QJsonValue()},
                     {QStringLiteral("statut"), QStringLiteral("en_cours")}};
    } else if (type == QLatin1String("school_event")) {
        // The start date becomes Record.day. apply also copies title, type, dates, lieu and
        // description into the events table.
        const QString start = c.date(QStringLiteral("date_start"), QStringLiteral("Date début"));
        const QString end = c.date(QStringLiteral("date_end"), QStringLiteral("Date fin"));
        endNotBeforeStart(start, end);
        r.day = start;
        r.payload = {{QStringLiteral("title"), c.text(QStringLiteral("title"), QStringLiteral("titre de l'événement"))},
                     {QStringLiteral("type"),
                      c.oneOf(QStringLiteral("type"), QStringLiteral("Type d'événement"), kEventTypes)},
                     {QStringLiteral("date_start"), start},
                     {QStringLiteral("date_end"), end},
                     {QStringLiteral("lieu"),
                      QJsonValue::fromVariant(c.optionalText(QStringLiteral("lieu"), QStringLiteral("Le lieu")))},
                     {QStringLiteral("description"),
                      QJsonValue::fromVariant(c.optionalText(QStringLiteral("description"), QStringLiteral("La description")))}};
    } else if (type == QLatin1String("annonce")) {
        // The author is always the caller; the payload carries no user member for it.
        const QString day = c.date(QStringLiteral("date_publication"), QStringLiteral("Date de publication"));
        r.userId = entry.userId;
        r.day = day;
        r.payload = {{QStringLiteral("titre"), c.text(QStringLiteral("titre"), QStringLiteral("titre de l'annonce"))},
                     {QStringLiteral("contenu"), c.text(QStringLiteral("contenu"), QStringLiteral("contenu du message"))},
                     {QStringLiteral("type"),
                      c.oneOf(QStringLiteral("type"), QStringLiteral("Type de communication"), kNoticeTypes)},
                     {QStringLiteral("audience"),
                      c.oneOf(QStringLiteral("audience"), QStringLiteral("Audience ciblée"), kAudiences)},
                     {QStringLiteral("date_publication"), day}};
    } else if (type == QLatin1String("cantine_pointage")) {
        const QString pupil = c.pupil();
        const QString day = c.date(QStringLiteral("date_repas"), QStringLiteral("Date du repas"));
        // Unlike the other optional texts, a missing menu is stored as an empty string, not null.
        // That empty string is also what apply copies into school_records.
        const QVariant menu = c.optionalText(QStringLiteral("menu"), QStringLiteral("Le menu"));
        r.studentId = pupil;
        r.day = day;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("date_repas"), day},
                     {QStringLiteral("menu"), menu.isNull() ? QString() : menu.toString()},
                     {QStringLiteral("a_mange"), flag(entry, QStringLiteral("a_mange"))}};
    } else if (type == QLatin1String("transport_pointage")) {
        const QString pupil = c.pupil();
        const QString day = c.date(QStringLiteral("date_trajet"), QStringLiteral("Date du trajet"));
        r.studentId = pupil;
        r.day = day;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("ligne_bus"),
                      c.oneOf(QStringLiteral("ligne_bus"), QStringLiteral("Ligne de bus"), kBusLines)},
                     {QStringLiteral("arret"), c.text(QStringLiteral("arret"), QStringLiteral("arrêt de bus"))},
                     {QStringLiteral("type_trajet"), c.oneOf(QStringLiteral("type_trajet"), QStringLiteral("Trajet"), kTrips)},
                     {QStringLiteral("date_trajet"), day},
                     {QStringLiteral("est_present"), flag(entry, QStringLiteral("est_present"))}};
    } else if (type == QLatin1String("supply_distribution")) {
        const QString pupil = c.pupil();
        // The supply must exist and belong to the pupil's class. The class ids are compared as
        // strings, so a supply assigned to another class is refused even when the pupil and the
        // supply both exist.
        const QString supply = json::identifier(entry.payload.value(QStringLiteral("supply_id")));
        const auto held = sql::selectOne(db, QStringLiteral("SELECT class_id FROM supplies WHERE id = $1"), {supply});
        if (supply.isEmpty() || !held)
            refuse(QStringLiteral("Fourniture inconnue : %1.").arg(supply));
        const QString pupilClass =
            sql::scalar(db, QStringLiteral("SELECT class_id FROM students WHERE id = $1"), {pupil}).toString();
        if (held->value(QStringLiteral("class_id")).toString() != pupilClass)
            refuse(QStringLiteral("La fourniture %1 n'appartient pas à la liste de la classe de l'élève.").arg(supply));
        const QString day = c.date(QStringLiteral("date_remise"), QStringLiteral("Date de remise"));
        r.studentId = pupil;
        r.day = day;
        r.payload = {{QStringLiteral("student_id"), pupil},
                     {QStringLiteral("supply_id"), supply},
                     {QStringLiteral("date_remise"), day},
                     {QStringLiteral("est_complet"), flag(entry, QStringLiteral("est_complet"))},
                     {QStringLiteral("remarque"),
                      QJsonValue::fromVariant(c.optionalText(QStringLiteral("remarque"), QStringLiteral("La remarque")))}};
    } else { // attendance_justification
        // attendance_id is copied as sent, without any check. The actual update of the attendances
        // table is done by justify, using the pupil and the day.
        const QString pupil = c.pupil();
        const QString day = c.date(QStringLiteral("date"), QStringLiteral("Date de l'absence"));
        r.studentId = pupil;
        r.day = day;
        r.payload = {{QStringLiteral("attendance_id"), entry.payload.value(QStringLiteral("attendance_id"))},
                     {QStringLiteral("student_id"), pupil},
                     {QStringLiteral("date"), day},
                     {QStringLiteral("motif"), c.text(QStringLiteral("motif"), QStringLiteral("motif"))}};
    }
    return r;
}

// Sets the pupil's absences of that day "JUSTIFIED"; refuses when the day holds none to justify.
void justify(SqliteConnection& db, const Record& record)
{
    // Every absent slot of that pupil on that day is updated together, whatever the case of the
    // stored statut, and all of them are stamped with one fresh revision.
    const qint64 changed =
        sql::exec(db,
                  QStringLiteral("UPDATE attendances SET statut = 'JUSTIFIED', revision_id = $3 "
                                 "WHERE student_id = $1 AND date = $2 AND lower(statut) = 'absent'"),
                  {record.studentId, record.day, sql::nextRevision(db)})
            .rowsAffected;
    if (changed > 0)
        return;
    // If nothing was left to change, a day that is already justified still counts as success. This
    // lets a second justification of the same day be stored instead of refused.
    const bool already = sql::scalar(db,
                                     QStringLiteral("SELECT 1 FROM attendances WHERE student_id = $1 AND date = $2 "
                                                    "AND statut = 'JUSTIFIED'"),
                                     {record.studentId, record.day})
                             .isValid();
    // The day is shown to the user as dd/MM/yyyy, while the stored and compared form stays ISO.
    if (!already)
        refuse(QStringLiteral("Aucune absence de l'élève %1 le %2 à justifier.")
                   .arg(record.studentId.toString(),
                        QDate::fromString(record.day.toString(), Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"))));
}

// Turns database rows into JSON objects for the admin views. The payload column is parsed back
// into a nested object rather than left as a string, and a payload that cannot be parsed becomes
// an empty object. Every other column goes through json::fromVariant.
QJsonArray rowsJson(const QList<DbRow>& rows)
{
    QJsonArray list;
    for (const DbRow& row : rows) {
        QJsonObject object;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            if (it.key() == QLatin1String("payload"))
                object.insert(it.key(), json::parse(it.value().toString().toStdString())
                                            .value_or(QJsonDocument())
                                            .object());
            else
                object.insert(it.key(), json::fromVariant(it.value()));
        }
        list.append(object);
    }
    return list;
}

// Closes a loan held here; a loan already returned is acknowledged again without change.
QJsonObject returnLoan(SqliteConnection& db, const Entry& entry)
{
    // The entry's entity_id must be the id of the original loan record, and only book_loan rows
    // qualify.
    const auto held = sql::selectOne(
        db, QStringLiteral("SELECT payload FROM life_records WHERE id = $1 AND record_type = 'book_loan'"),
        {entry.entityId});
    if (!held)
        refuse(QStringLiteral("Emprunt inconnu : %1.").arg(entry.entityId));
    Checker c(db, entry);
    // The date and statut are checked before the stored state is read, so a malformed return is
    // refused even for a loan that has already been returned.
    const QString returned = c.date(QStringLiteral("date_retour_effective"), QStringLiteral("Date de retour"));
    if (entry.payload.value(QStringLiteral("statut")).toString() != QLatin1String("rendu"))
        refuse(QStringLiteral("Statut de retour inconnu : « %1 » (rendu attendu).")
                   .arg(entry.payload.value(QStringLiteral("statut")).toString()));
    QJsonObject loan =
        json::parse(held->value(QStringLiteral("payload")).toString().toStdString()).value_or(QJsonDocument()).object();
    // A repeated return is acknowledged as applied without comparing dates or writing, so
    // resending after a success does no harm.
    if (loan.value(QStringLiteral("statut")).toString() == QLatin1String("rendu"))
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                           {QStringLiteral("message"), QStringLiteral("Livre déjà restitué.")}};
    // ISO strings compare in calendar order, and a return on the loan day itself is accepted.
    if (returned < loan.value(QStringLiteral("date_emprunt")).toString())
        refuse(QStringLiteral("Le retour (%1) précède l'emprunt.").arg(returned));
    loan.insert(QStringLiteral("statut"), QStringLiteral("rendu"));
    loan.insert(QStringLiteral("date_retour_effective"), returned);
    // Only the payload is rewritten. record_date, device_id and recorded_at keep the values from
    // the loan, and no revision is taken here.
    sql::exec(db, QStringLiteral("UPDATE life_records SET payload = $2 WHERE id = $1"),
              {entry.entityId, QString::fromUtf8(QJsonDocument(loan).toJson(QJsonDocument::Compact))});
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                       {QStringLiteral("message"), QStringLiteral("Livre marqué comme restitué.")}};
}

} // namespace

// Tells the caller whether this file applies a given type/action pair. RETURN_BOOK_LOAN is tested
// first because the hash can hold only RECORD_BOOK_LOAN for book_loan.
bool handles(const QString& entityType, const QString& action)
{
    if (entityType == QLatin1String("book_loan") && action == QLatin1String("RETURN_BOOK_LOAN"))
        return true;
    const auto found = pairs().constFind(entityType);
    return found != pairs().constEnd() && *found == action;
}

// Returns the reply object on success, or the Refused message on failure. Only Refused is caught,
// so any other exception thrown by the sql helpers passes through to the caller.
std::expected<QJsonObject, QString> apply(SqliteConnection& db, const Entry& entry)
{
    try {
        // Every table written below is keyed by the entity id, so an entry without one is refused
        // before anything else.
        if (entry.entityId.isEmpty())
            refuse(QStringLiteral("Identifiant de l'enregistrement manquant (entity_id)."));
        // Handled before the duplicate test, because a return names a loan whose id is already in
        // life_records.
        if (entry.action == QLatin1String("RETURN_BOOK_LOAN"))
            return returnLoan(db, entry);
        // An id that is already stored is never stored twice. The same type is acknowledged
        // without checking the new payload or comparing its content, while a different type is
        // refused.
        const auto held = sql::selectOne(db, QStringLiteral("SELECT record_type FROM life_records WHERE id = $1"),
                                         {entry.entityId});
        if (held) {
            if (held->value(QStringLiteral("record_type")).toString() != entry.entityType)
                refuse(QStringLiteral("L'identifiant %1 désigne déjà un autre enregistrement.").arg(entry.entityId));
            // The same record sent again under another key: kept once.
            return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                               {QStringLiteral("message"), QStringLiteral("Enregistrement déjà reçu.")}};
        }
        // check runs every validation before anything is written, so a refused entry leaves the
        // tables untouched.
        const Record record = check(db, entry);
        // justify runs before the life_records insert, so a justification with nothing to justify
        // is refused and leaves no record.
        if (entry.entityType == QLatin1String("attendance_justification"))
            justify(db, record);
        // Events and canteen taps go back to every desktop under the id this one gave them.
        if (entry.entityType == QLatin1String("school_event")) {
            // The events row reuses the entity id. Null lieu or description become NULL columns
            // through toVariant.
            sql::exec(db,
                      QStringLiteral("INSERT INTO events (id, title, type, date_start, date_end, description, lieu, "
                                     "revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"),
                      {entry.entityId, record.payload.value(QStringLiteral("title")).toString(),
                       record.payload.value(QStringLiteral("type")).toString(),
                       record.payload.value(QStringLiteral("date_start")).toString(),
                       record.payload.value(QStringLiteral("date_end")).toString(),
                       record.payload.value(QStringLiteral("description")).toVariant(),
                       record.payload.value(QStringLiteral("lieu")).toVariant(), sql::nextRevision(db)});
        } else if (entry.entityType == QLatin1String("cantine_pointage")) {
            // Only the meal members are copied; the pupil goes in its own column, with the
            // recording time and a new revision.
            const QJsonObject meal{{QStringLiteral("date_repas"), record.payload.value(QStringLiteral("date_repas"))},
                                   {QStringLiteral("menu"), record.payload.value(QStringLiteral("menu"))},
                                   {QStringLiteral("a_mange"), record.payload.value(QStringLiteral("a_mange"))}};
            sql::exec(db,
                      QStringLiteral("INSERT INTO school_records (id, record_type, student_id, payload, recorded_at, "
                                     "revision_id) VALUES ($1, 'cantine_pointage', $2, $3, $4, $5)"),
                      {entry.entityId, record.studentId,
                       QString::fromUtf8(QJsonDocument(meal).toJson(QJsonDocument::Compact)), text::nowSql(),
                       sql::nextRevision(db)});
        }
        // Each accepted entry also gets a life_records row. Record keys left unset, such as the
        // day of an infirmary visit, become NULL columns.
        sql::exec(db,
                  QStringLiteral("INSERT INTO life_records (id, record_type, student_id, user_id, record_date, payload, "
                                 "device_id, recorded_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"),
                  {entry.entityId, entry.entityType, record.studentId, record.userId, record.day,
                   QString::fromUtf8(QJsonDocument(record.payload).toJson(QJsonDocument::Compact)), entry.deviceId,
                   text::nowSql()});
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                           {QStringLiteral("message"), entry.entityType == QLatin1String("attendance_justification")
                                                           ? QStringLiteral("Absence justifiée.")
                                                           : QStringLiteral("Enregistrement conservé.")}};
    } catch (const Refused& refused) {
        return std::unexpected(refused.message);
    }
}

// Each route refuses callers that are not on the loopback interface with a 403 through http::fail.
// The lambdas keep a reference to service, so service must outlive the server.
void registerAdminRoutes(httplib::Server& server, ServiceServer& service)
{
    server.Get("/__admin/records", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        // The optional type filter is bound as $1 rather than pasted into the query. Ordering by
        // rowid returns the records in insertion order.
        QString query = QStringLiteral("SELECT id, record_type, student_id, user_id, record_date, payload, device_id, "
                                       "recorded_at FROM life_records");
        QVariantList values;
        if (req.has_param("type")) {
            query += QStringLiteral(" WHERE record_type = $1");
            values << http::param(req, "type");
        }
        query += QStringLiteral(" ORDER BY rowid");
        // Reads go through this access object, which stays in scope until the rows are turned into
        // JSON.
        auto access = service.store().access();
        const QJsonArray list = rowsJson(sql::select(access.db(), query, values));
        // count always equals the length of records, since both come from the same array.
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("records"), list}});
    });
    // The calendar as the pull sends it, and the canteen taps it sends back.
    server.Get("/__admin/events", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        // Listed in insertion order, with the revision stamp that apply gave each event.
        const QJsonArray list = rowsJson(sql::select(
            access.db(), QStringLiteral("SELECT id, title, type, date_start, date_end, description, lieu, revision_id "
                                        "FROM events ORDER BY rowid")));
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("events"), list}});
    });
    server.Get("/__admin/school-records", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        auto access = service.store().access();
        // Lists every school_records row, which in this file means the canteen taps apply inserts,
        // with payload parsed into an object.
        const QJsonArray list = rowsJson(sql::select(
            access.db(), QStringLiteral("SELECT id, record_type, student_id, payload, recorded_at FROM school_records "
                                        "ORDER BY rowid")));
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("records"), list}});
    });
    server.Get("/__admin/attendances", [&service](const httplib::Request& req, httplib::Response& res) {
        if (!http::isLoopback(req))
            http::fail(403, QStringLiteral("Interface d'administration réservée à la boucle locale."));
        // A pupil is required, so that this route never lists the whole attendances table.
        if (!req.has_param("student_id"))
            http::fail(422, QStringLiteral("Précisez student_id."));
        auto access = service.store().access();
        // Each row with the motif of the latest justification of its pupil and day.
        const QJsonArray list = rowsJson(sql::select(
            access.db(),
            QStringLiteral("SELECT a.id, a.student_id, a.class_id, a.creneau_id, a.date, a.statut, a.revision_id, "
                           "(SELECT json_extract(r.payload, '$.motif') FROM life_records r "
                           "WHERE r.record_type = 'attendance_justification' AND r.student_id = a.student_id "
                           "AND r.record_date = a.date ORDER BY r.rowid DESC LIMIT 1) AS motif "
                           "FROM attendances a WHERE a.student_id = $1 ORDER BY a.date, a.creneau_id"),
            {http::param(req, "student_id")}));
        http::sendJson(res, QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("attendances"), list}});
    });
}

} // namespace schoollife
