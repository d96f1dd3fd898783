/*
 * Implements the local pupil registration wizard and the head's class confirmation. Registration's
 * free functions give each of the three steps its heading, subtitle and path, and turn the stored
 * draft into an outbox payload and display text. RegistrationModel merges each step's checked
 * fields into a WizardDraft under draftKey(). Its save() checks the draft again, then hands
 * SyncService::recordChange both the student insert and the CREATE_STUDENT request, and clears the
 * draft on success. ClassConfirmationModel fetches either the pending list or one registration's
 * classes, depending on whether it got an id, and posts the chosen class. Both coroutines drop an
 * answer that arrives after the model is destroyed.
 */
#include "enrolment/Registration.h"

#include "session/SettingsStore.h"
#include "store/LocalChoices.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QUuid>

Q_LOGGING_CATEGORY(lcRegistration, "korvane.enrolment.registration")

namespace {
// A missing, null or non-string field gives an empty string, because QJsonValue::toString()
// returns empty for those; surrounding spaces are removed.
QString member(const QJsonObject& draft, const char* name)
{
    return draft.value(QLatin1StringView(name)).toString().trimmed();
}

// Ids may come as JSON numbers or strings: 42 or 42.0 gives "42", a string is kept as is, and null
// or missing gives an empty string.
QString idText(const QJsonValue& value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// The service's message, unless no answer came at all.
QString messageOf(const ApiError& error, const QString& fallback)
{
    // A blank service message also falls back, so the user is never shown empty text.
    if (error.kind == ApiError::Kind::Transport || error.message.trimmed().isEmpty())
        return fallback;
    return error.message;
}

// Only these seven draft keys reach the outbox payload; any other key in the draft is left out.
const QStringList kPayloadFields = {QStringLiteral("first_name"),       QStringLiteral("last_name"),
                                    QStringLiteral("class_id"),         QStringLiteral("statut_eleve"),
                                    QStringLiteral("date_naissance"),   QStringLiteral("telephone_parent"),
                                    QStringLiteral("matricule_desps")};
} // namespace

namespace Registration {
// Shared by the model, currentDraftHasNames and the route samples; a draft stored under another
// key is not read back.
QString draftKey() { return QStringLiteral("inscription_wizard_v1"); }
QString entityType() { return QStringLiteral("student"); }
QString createAction() { return QStringLiteral("CREATE_STUDENT"); }
QString saveFailure() { return QStringLiteral("Erreur lors de l'enregistrement local."); }
QString noClassLabel() { return QStringLiteral("— Aucune classe —"); }
QString despsRequired() { return QStringLiteral("Matricule DESPS obligatoire pour un élève affecté."); }

// Steps count from 1, and QStringList::value gives an empty string out of range, so step 0 or 4
// gets an empty heading.
QString heading(int step)
{
    static const QStringList headings = {QStringLiteral("Inscription élève"), QStringLiteral("Classe et contact"),
                                         QStringLiteral("Confirmation")};
    return headings.value(step - 1);
}

QString stepSubtitle(int step)
{
    static const QStringList subtitles = {QStringLiteral("Identité de l'élève"),
                                          QStringLiteral("Classe (optionnelle) et téléphone parent"),
                                          QStringLiteral("Vérifiez et enregistrez en local")};
    return subtitles.value(step - 1);
}

// An out-of-range step gives an empty path.
QString stepPath(int step)
{
    static const QStringList paths = {QStringLiteral("/inscriptions"), QStringLiteral("/inscriptions/classe"),
                                      QStringLiteral("/inscriptions/confirmation")};
    return paths.value(step - 1);
}

bool hasNames(const QJsonObject& draft)
{
    // The names are trimmed first, so a name made only of spaces does not count.
    return !member(draft, "first_name").isEmpty() && !member(draft, "last_name").isEmpty();
}

bool currentDraftHasNames()
{
    // Reads the stored draft on each call, so route checks see the latest merge.
    return hasNames(WizardDraft(draftKey()).read());
}

// Keys that are missing or null are skipped: a draft with class_id null yields a payload with no
// class_id key.
QJsonObject payloadOf(const QJsonObject& draft)
{
    QJsonObject payload;
    for (const QString& name : kPayloadFields) {
        const QJsonValue value = draft.value(name);
        if (!value.isUndefined() && !value.isNull())
            payload.insert(name, value);
    }
    return payload;
}

QString classText(DbService& db, const QString& classId)
{
    if (classId.isEmpty())
        return QStringLiteral("Pré-inscrit (sans classe)");
    // The name is used only when the lookup succeeds and finds one. Otherwise an id such as 12
    // that is unknown locally gives "Classe #12".
    if (auto name = LocalChoices::className(db, classId); name && *name)
        return **name;
    return QStringLiteral("Classe #") + classId;
}

QString successMessage(const QJsonObject& draft)
{
    return QStringLiteral("Élève ") + member(draft, "last_name") + QLatin1Char(' ') + member(draft, "first_name") +
           QStringLiteral(" enregistré en local. Synchronisation à la reconnexion.");
}
} // namespace Registration

RegistrationModel::RegistrationModel(DbService& db, SyncService& sync, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_draft(Registration::draftKey())
{
}

// Both names are trimmed before the check and before storage, and the last name is upper-cased, so
// " koné " is stored as "KONÉ". An invalid date is stored as null, and any status other than "AFF"
// is stored as "NAFF".
RegistrationStepOutcome RegistrationModel::saveIdentity(const QString& firstName, const QString& lastName,
                                                        const QDate& birthDate, const QString& statut)
{
    if (firstName.trimmed().isEmpty() || lastName.trimmed().isEmpty())
        return {false, QStringLiteral("Nom et prénom sont obligatoires.")};
    m_draft.merge({{QStringLiteral("first_name"), firstName.trimmed()},
                   {QStringLiteral("last_name"), lastName.trimmed().toUpper()},
                   {QStringLiteral("date_naissance"),
                    birthDate.isValid() ? QJsonValue(birthDate.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)},
                   {QStringLiteral("statut_eleve"),
                    statut == QLatin1String("AFF") ? QStringLiteral("AFF") : QStringLiteral("NAFF")}});
    return {true, {}};
}

RegistrationStepOutcome RegistrationModel::saveClassAndContact(const QString& classId, const QString& phone,
                                                               const QString& desps)
{
    // Uses the status stored by step 1, not a field of this form.
    const bool assigned = member(m_draft.read(), "statut_eleve") == QLatin1String("AFF");
    // The number only counts for an assigned pupil: the field is hidden for the others.
    const QString number = assigned ? desps.trimmed() : QString();
    if (assigned && number.isEmpty())
        return {false, Registration::despsRequired()};
    // All three keys are written on every pass, so an earlier DESPS number is replaced once the
    // pupil is no longer AFF.
    m_draft.merge({{QStringLiteral("class_id"), WizardDraft::textOrNull(classId)},
                   {QStringLiteral("telephone_parent"), WizardDraft::textOrNull(phone)},
                   {QStringLiteral("matricule_desps"), WizardDraft::textOrNull(number)}});
    return {true, {}};
}

void RegistrationModel::loadClasses()
{
    auto classes = LocalChoices::classes(m_db);
    // On a read failure the list is emptied, so step 2 offers only the no-class item.
    if (!classes) {
        qCWarning(lcRegistration).noquote() << "Classes locales illisibles :" << classes.error().message;
        m_classes.clear();
        return;
    }
    m_classes = *classes;
}

// Built from summaryRecord(), so after a save it still shows the saved pupil although the draft
// was cleared. Name, status and class always appear; birth date, phone and DESPS appear only when
// not empty.
QList<std::pair<QString, QString>> RegistrationModel::summary() const
{
    const QJsonObject record = summaryRecord();
    QList<std::pair<QString, QString>> lines;
    lines.append({QStringLiteral("Nom :"), member(record, "last_name") + QLatin1Char(' ') + member(record, "first_name")});
    if (!member(record, "date_naissance").isEmpty())
        lines.append({QStringLiteral("Naissance :"), member(record, "date_naissance")});
    lines.append({QStringLiteral("Statut :"), member(record, "statut_eleve")});
    // An empty class id gives "Pré-inscrit (sans classe)".
    lines.append({QStringLiteral("Classe :"), Registration::classText(m_db, idText(record.value(QLatin1String("class_id"))))});
    if (!member(record, "telephone_parent").isEmpty())
        lines.append({QStringLiteral("Téléphone parent :"), member(record, "telephone_parent")});
    if (!member(record, "matricule_desps").isEmpty())
        lines.append({QStringLiteral("DESPS :"), member(record, "matricule_desps")});
    return lines;
}

RegistrationSaveOutcome RegistrationModel::save()
{
    // A saved summary stays on screen: a second click must not register the pupil twice.
    if (m_saving || m_saved)
        return {};
    // This single read feeds the checks, the insert, the payload and m_savedDraft, so all four see
    // the same values.
    const QJsonObject draft = m_draft.read();
    // Step 3 can be opened by its address: the earlier steps' rules are checked again here.
    if (!Registration::hasNames(draft))
        return {false, QStringLiteral("Nom et prénom sont obligatoires."), {}};
    if (member(draft, "statut_eleve") == QLatin1String("AFF") && member(draft, "matricule_desps").isEmpty())
        return {false, Registration::despsRequired(), {}};

    // Set and signalled before the write so the view can show its busy text; it is reset after
    // both outcomes.
    m_saving = true;
    Q_EMIT savingChanged(true);
    // The same new UUID names the student row and the outbox entry, and it is returned as pupilId.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString classId = idText(draft.value(QLatin1String("class_id")));
    const MutationRequest request{Registration::entityType(), id, Registration::createAction(),
                                  Registration::payloadOf(draft)};
    auto recorded = m_sync.recordChange(
        [&]() -> DbResult<void> {
            // An empty class id is bound as a null QVariant, so the column gets NULL rather than
            // an empty string.
            auto inserted = m_db.execute(
                QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id, revision_id, is_local_only) "
                               "VALUES ($1, $2, $3, $4, 0, 1)"),
                {id, member(draft, "first_name"), member(draft, "last_name"),
                 classId.isEmpty() ? QVariant() : QVariant(classId)});
            // The insert error is passed back so recordChange sees the failure.
            if (!inserted)
                return std::unexpected(inserted.error());
            return {};
        },
        request);
    RegistrationSaveOutcome outcome;
    // On failure the draft and m_saved are left as they were, so the user can try again.
    if (!recorded) {
        qCWarning(lcRegistration).noquote() << "Erreur lors de l'enregistrement local :" << recorded.error().message;
        outcome = {false, Registration::saveFailure(), {}};
    } else {
        // The draft is copied before it is cleared so the summary can keep showing it. Clearing it
        // makes currentDraftHasNames() false, so steps 2 and 3 opened later send the user back to
        // step 1.
        m_savedDraft = draft;
        m_saved = true;
        m_draft.clear();
        outcome = {true, Registration::successMessage(draft), id};
    }
    m_saving = false;
    Q_EMIT savingChanged(false);
    return outcome;
}

ClassConfirmationModel::ClassConfirmationModel(ApiClient& api, QString registrationId, QObject* parent)
    : QObject(parent), m_api(api), m_id(std::move(registrationId))
{
}

// For {"nom":"6e A","effectif":30,"capacite":40} this gives "6e A — 30/40". A missing count reads
// "0" and a missing capacity reads "∞".
QString ClassConfirmationModel::classLabel(const QJsonObject& entry)
{
    const QJsonValue count = entry.value(QLatin1String("effectif"));
    const QJsonValue seats = entry.value(QLatin1String("capacite"));
    const QString countText = count.isDouble() ? QString::number(count.toInteger()) : QStringLiteral("0");
    const QString seatsText = seats.isDouble() ? QString::number(seats.toInteger()) : QStringLiteral("∞");
    return entry.value(QLatin1String("nom")).toString() + QStringLiteral(" — ") + countText + QLatin1Char('/') +
           seatsText;
}

QCoro::Task<void> ClassConfirmationModel::load()
{
    // Going back to Loading with no error and emitting lets the view show "Chargement…" while the
    // request runs.
    m_state = State::Loading;
    m_error.clear();
    Q_EMIT changed();
    // The id is percent-encoded into the path, so "a b" becomes "a%20b".
    const QString path =
        m_id.isEmpty() ? QStringLiteral("/director/inscriptions-a-confirmer")
                       : QStringLiteral("/director/inscriptions-a-confirmer/%1/classes-disponibles")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_id)));
    QPointer<ClassConfirmationModel> self(this);
    const ApiResult answer = co_await m_api.get(path);
    // The view was left meanwhile: nothing to show the answer to.
    if (!self)
        co_return;
    // The answer body must hold a "data" array; any other shape counts as a failure.
    const QJsonValue data = answer ? answer->toObject().value(QLatin1String("data")) : QJsonValue();
    if (!answer || !data.isArray()) {
        m_state = State::Failed;
        // A call that succeeded but gave a bad shape gets the generic text; a failed call gets the
        // service's message when there is one.
        m_error = answer ? QStringLiteral("Chargement impossible.")
                         : messageOf(answer.error(), QStringLiteral("Chargement impossible."));
        Q_EMIT changed();
        co_return;
    }
    // Both lists are emptied before refilling, so a reload does not duplicate entries.
    m_registrations.clear();
    m_classes.clear();
    for (const QJsonValue& value : data.toArray()) {
        const QJsonObject entry = value.toObject();
        if (m_id.isEmpty()) {
            const QJsonObject pupil = entry.value(QLatin1String("eleve")).toObject();
            m_registrations.append({idText(entry.value(QLatin1String("id"))), pupil.value(QLatin1String("prenom")).toString(),
                                    pupil.value(QLatin1String("nom")).toString(),
                                    entry.value(QLatin1String("classe")).toObject().value(QLatin1String("nom")).toString()});
        } else {
            const QJsonValue id = entry.value(QLatin1String("id"));
            // The id may be a number or a numeric string. A non-positive id is skipped, and so is
            // a non-numeric string, since toLongLong gives 0.
            const qint64 number = id.isDouble() ? id.toInteger() : id.toString().toLongLong();
            if (number <= 0)
                continue;
            m_classes.append({number, entry.value(QLatin1String("nom")).toString(), classLabel(entry)});
        }
    }
    m_state = State::Ready;
    Q_EMIT changed();
}

QCoro::Task<bool> ClassConfirmationModel::confirm(qint64 classId)
{
    // Refuses while a request is running, for a non-positive class or in list mode; error() is
    // then left untouched.
    if (m_sending || classId <= 0 || m_id.isEmpty())
        co_return false;
    m_sending = true;
    m_error.clear();
    Q_EMIT changed();
    QPointer<ClassConfirmationModel> self(this);
    // Built before the await: a braced temporary inside a co_await expression trips the compiler.
    const QString path = QStringLiteral("/director/inscriptions-a-confirmer/%1/confirmer")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_id)));
    QJsonObject body;
    // QJsonObject stores numbers as double, which holds ids exactly up to 2^53.
    body.insert(QStringLiteral("classe_id"), double(classId));
    const ApiResult answer = co_await m_api.post(path, body);
    // A destroyed model returns false without touching its members.
    if (!self)
        co_return false;
    m_sending = false;
    if (!answer)
        m_error = messageOf(answer.error(), QStringLiteral("Confirmation impossible."));
    Q_EMIT changed();
    // True exactly when the POST succeeded.
    co_return bool(answer);
}
