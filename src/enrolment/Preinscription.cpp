/*
 * Holds the family pre-registration wizard's rules and the two models built on them. The free
 * functions give each step's path and texts, find the first incomplete step of a draft, and turn a
 * draft into the full submission payload. PreinscriptionModel merges each step's fields into a
 * WizardDraft and mirrors the whole draft into the single preinscription_drafts row. It also loads
 * levels, checks for an existing family account and submits, either online by POST or offline as a
 * queued sync mutation. On success it clears the draft and writes a follow-up record into the
 * RunStore under followUpKey; PreinscriptionFollowUp reads that record when constructed and writes
 * back any Wave link it obtains.
 */
#include "enrolment/Preinscription.h"

#include "host/platform/Clock.h"
#include "host/platform/LinkOpener.h"
#include "session/SettingsStore.h"
#include "sync/ApiClient.h"
#include "sync/SyncService.h"
#include "ui/Format.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

Q_LOGGING_CATEGORY(lcPreinscription, "korvane.enrolment")

namespace {
// Used when the service gives no usable message and when the offline queue refuses the entry.
const QString kSubmitFailure = QStringLiteral("Soumission impossible.");

// Missing or non-string members (a number, a bool) give an empty string, so callers treat them as
// absent.
QString member(const QJsonObject& draft, const char* name)
{
    return draft.value(QLatin1StringView(name)).toString().trimmed();
}

// Only an absent member becomes null; a present value, even an empty string or false, passes
// through unchanged.
QJsonValue orNull(const QJsonObject& draft, const char* name)
{
    const QJsonValue value = draft.value(QLatin1StringView(name));
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// The service's message, unless no answer came at all (the HTTP layer's text is not for the user).
QString messageOf(const ApiError& error, const QString& fallback)
{
    // Transport errors mean no answer came; a blank service message also falls back.
    if (error.kind == ApiError::Kind::Transport || error.message.trimmed().isEmpty())
        return fallback;
    return error.message;
}

QJsonObject dataOf(const QJsonValue& answer)
{
    // A non-object answer or a missing "data" gives an empty object, so later lookups read
    // undefined values.
    return answer.toObject().value(QLatin1String("data")).toObject();
}

// The follow-up record from the answer's data (the guardian's phone is added by the caller).
QJsonObject followUpOf(const QJsonObject& data)
{
    QJsonObject record;
    const QJsonObject file = data.value(QLatin1String("preinscription")).toObject();
    // Maps the file object's member names to the record's names: "id" becomes "preinscription_id",
    // the other two keep their names.
    const QList<std::pair<QString, QString>> fromFile = {{QStringLiteral("id"), QStringLiteral("preinscription_id")},
                                                         {QStringLiteral("numero_dossier"), QStringLiteral("numero_dossier")},
                                                         {QStringLiteral("school_relation"), QStringLiteral("school_relation")}};
    for (const auto& [from, to] : fromFile) {
        const QJsonValue value = file.value(from);
        // Null and absent values are left out, so a null numero_dossier leaves no key and
        // fileNumber later shows "—".
        if (!value.isUndefined() && !value.isNull())
            record.insert(to, value);
    }
    // These three are read from data itself, not from its preinscription object.
    for (const QString& name : {QStringLiteral("facturation"), QStringLiteral("wave_url"), QStringLiteral("options_paiement")}) {
        const QJsonValue value = data.value(name);
        if (!value.isUndefined() && !value.isNull())
            record.insert(name, value);
    }
    return record;
}
} // namespace

namespace Preinscription {
QString draftKey() { return QStringLiteral("preinscription_wizard_v1"); }
QString followUpKey() { return QStringLiteral("preinscription_suivi_v1"); }
QString entityType() { return QStringLiteral("preinscription"); }
QString createAction() { return QStringLiteral("CREATE_PREINSCRIPTION"); }
QString heading() { return QStringLiteral("Préinscription famille"); }
QString followUpPath() { return QStringLiteral("/preinscriptions/suivi"); }
QString levelsHint() { return QStringLiteral("Synchronisez pour charger les niveaux hors-ligne."); }

QString stepPath(int step)
{
    static const QStringList paths = {
        QStringLiteral("/preinscriptions"),        QStringLiteral("/preinscriptions/origine"),
        QStringLiteral("/preinscriptions/niveau"), QStringLiteral("/preinscriptions/statut"),
        QStringLiteral("/preinscriptions/tuteur"), QStringLiteral("/preinscriptions/complements"),
        QStringLiteral("/preinscriptions/acces")};
    // Steps are numbered from 1; value() returns an empty string outside 1..7, for example for
    // step 0 or 8.
    return paths.value(step - 1);
}

QString stepSubtitle(int step)
{
    static const QStringList subtitles = {QStringLiteral("Qui est l'élève ?"),     QStringLiteral("D'où vient l'élève ?"),
                                          QStringLiteral("Niveau demandé"),        QStringLiteral("Statut et matricule"),
                                          QStringLiteral("Tuteur / parent"),       QStringLiteral("Compléments"),
                                          QStringLiteral("Créer l'accès famille")};
    return subtitles.value(step - 1);
}

QString backText(int step)
{
    // Step 1 has no back link, hence the empty first entry.
    static const QStringList texts = {QString(),
                                      QStringLiteral("← Identité"),
                                      QStringLiteral("← Origine"),
                                      QStringLiteral("← Niveau"),
                                      QStringLiteral("← Statut"),
                                      QStringLiteral("← Tuteur"),
                                      QStringLiteral("← Compléments")};
    return texts.value(step - 1);
}

QString incompleteMessage(int step)
{
    return QStringLiteral("Dossier incomplet : reprenez l'étape %1.").arg(step);
}

QJsonObject payloadOf(const QJsonObject& draft)
{
    QJsonObject payload;
    // The school is copied only when the draft holds that member at all; otherwise the payload has
    // no etablissement_id.
    if (draft.contains(QLatin1String("etablissement_id")))
        payload.insert(QStringLiteral("etablissement_id"), draft.value(QLatin1String("etablissement_id")));
    // Required members missing from the draft are sent as null rather than omitted.
    for (const char* name : {"niveau_id", "nom", "prenom", "date_naissance"})
        payload.insert(QLatin1StringView(name), orNull(draft, name));
    payload.insert(QStringLiteral("lieu_naissance"), orNull(draft, "lieu_naissance"));
    payload.insert(QStringLiteral("ecole_precedente"), orNull(draft, "ecole_precedente"));
    payload.insert(QStringLiteral("classe_precedente"), orNull(draft, "classe_precedente"));
    payload.insert(QStringLiteral("preinscription_etat_faite"),
                   draft.value(QLatin1String("preinscription_etat_faite")).toBool(false));
    payload.insert(QStringLiteral("reference_inscription_etat"), orNull(draft, "reference_inscription_etat"));
    payload.insert(QStringLiteral("numero_extrait_naissance"), orNull(draft, "numero_extrait_naissance"));
    payload.insert(QStringLiteral("statut_eleve"), orNull(draft, "statut_eleve"));
    // When sans_matricule is set, null is sent even if an earlier save stored a matricule.
    payload.insert(QStringLiteral("matricule_desps"), draft.value(QLatin1String("sans_matricule")).toBool()
                                                          ? QJsonValue(QJsonValue::Null)
                                                          : orNull(draft, "matricule_desps"));
    payload.insert(QStringLiteral("nom_parent"), orNull(draft, "nom_parent"));
    payload.insert(QStringLiteral("prenom_parent"), orNull(draft, "prenom_parent"));
    // profession_parent, redoublant and parcours_court are fixed values the wizard never asks for.
    payload.insert(QStringLiteral("profession_parent"), QJsonValue(QJsonValue::Null));
    payload.insert(QStringLiteral("telephone_parent"), orNull(draft, "telephone_parent"));
    payload.insert(QStringLiteral("telephone_eleve"), orNull(draft, "telephone_eleve"));
    payload.insert(QStringLiteral("redoublant"), false);
    const QString saisiPar = member(draft, "saisi_par");
    // An empty or missing saisi_par defaults to "parent".
    payload.insert(QStringLiteral("saisi_par"), saisiPar.isEmpty() ? QStringLiteral("parent") : saisiPar);
    // The passwords come from the draft, where submit merges them just before building the
    // payload.
    payload.insert(QStringLiteral("password"), orNull(draft, "password"));
    payload.insert(QStringLiteral("password_confirmation"), orNull(draft, "password_confirmation"));
    payload.insert(QStringLiteral("parcours_court"), false);
    payload.insert(QStringLiteral("device_name"), QStringLiteral("Orsel Desktop Client"));
    return payload;
}

// Checks the steps in order and returns the first that fails, so a draft lacking both the name and
// the guardian returns 1. Step 7 is not checked here; submit validates the passwords itself.
std::optional<int> missingStep(const QJsonObject& draft)
{
    const auto lacks = [&draft](const char* name) { return member(draft, name).isEmpty(); };
    if (lacks("nom") || lacks("prenom") || lacks("date_naissance"))
        return 1;
    if (lacks("ecole_precedente") || lacks("classe_precedente"))
        return 2;
    // saveLevel stores the level as a JSON number, so a string id fails this check.
    if (!draft.value(QLatin1String("niveau_id")).isDouble())
        return 3;
    const QString statut = member(draft, "statut_eleve");
    // The status must be exactly "NAFF" or "AFF". For example, "AFF" with sans_matricule false and
    // an empty matricule_desps returns 4.
    if ((statut != QLatin1String("NAFF") && statut != QLatin1String("AFF")) ||
        (statut == QLatin1String("AFF") && !draft.value(QLatin1String("sans_matricule")).toBool() &&
         lacks("matricule_desps")))
        return 4;
    if (lacks("nom_parent") || lacks("prenom_parent") || !isValidPhone(member(draft, "telephone_parent")))
        return 5;
    // The reference is needed only when the flag is set.
    if (draft.value(QLatin1String("preinscription_etat_faite")).toBool() && lacks("reference_inscription_etat"))
        return 6;
    return std::nullopt;
}

bool isValidPhone(const QString& phone)
{
    // The "+" may only lead. An empty string fails the match, since at least one character is
    // required.
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 .\\-]+$"));
    const QString trimmed = phone.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return false;
    qsizetype digits = 0;
    // Separators are allowed but not counted. For example, "+225 07 12 34" matches the shape and
    // holds 9 digits, so it passes, while "12-34-56" holds 6 and fails.
    for (const QChar c : trimmed)
        digits += c.isDigit() ? 1 : 0;
    return digits >= 8;
}

void clearRunState()
{
    // Both wizards keep their drafts and the follow-up record in the per-run store, and nothing else
    // lives there: a new session starts from nothing.
    RunStore::instance().clear();
}

QJsonObject withoutPasswords(QJsonObject payload)
{
    // Works on the copy taken by value, so the caller's object keeps its members.
    payload.remove(QStringLiteral("password"));
    payload.remove(QStringLiteral("password_confirmation"));
    return payload;
}
} // namespace Preinscription

PreinscriptionModel::PreinscriptionModel(DbService& db, SyncService& sync, ApiClient& api, OnlineFlag isOnline,
                                         qint64 schoolId, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_api(api), m_isOnline(std::move(isOnline)),
      m_schoolId(schoolId), m_draft(Preinscription::draftKey())
{
}

StepOutcome PreinscriptionModel::accept(const QJsonObject& fields)
{
    // The fields stay merged into the draft even when the row write below fails.
    m_draft.merge(fields);
    const QString text = QString::fromUtf8(QJsonDocument(m_draft.read()).toJson(QJsonDocument::Compact));
    // The whole merged draft is written as compact JSON under the fixed id "active"; INSERT OR
    // REPLACE keeps a single row.
    auto written = m_db.execute(QStringLiteral("INSERT OR REPLACE INTO preinscription_drafts (id, payload, updated_at) "
                                               "VALUES ($1, $2, CURRENT_TIMESTAMP)"),
                                {QStringLiteral("active"), text});
    if (!written) {
        qCWarning(lcPreinscription).noquote() << "Brouillon préinscription non enregistré :" << written.error().message;
        // An empty error with accepted false tells the caller that the database write failed
        // rather than the input.
        return {false, {}};
    }
    return {true, {}};
}

StepOutcome PreinscriptionModel::saveIdentity(const QString& prenom, const QString& nom, const QDate& birthDate,
                                              const QString& lieu)
{
    if (prenom.trimmed().isEmpty() || nom.trimmed().isEmpty() || !birthDate.isValid())
        return {false, QStringLiteral("Nom, prénom et date de naissance sont obligatoires.")};
    // Checked after the required fields, against today's local date, so a birth date of today is
    // accepted.
    if (birthDate > Clock::nowLocal().date())
        return {false, QStringLiteral("Date de naissance invalide.")};
    // The family name is stored uppercased.
    QJsonObject fields{{QStringLiteral("nom"), nom.trimmed().toUpper()},
                       {QStringLiteral("prenom"), prenom.trimmed()},
                       {QStringLiteral("date_naissance"), birthDate.toString(Qt::ISODate)},
                       {QStringLiteral("lieu_naissance"), WizardDraft::textOrNull(lieu)},
                       {QStringLiteral("saisi_par"), QStringLiteral("parent")}};
    // A school id of 0 or less is sent as null.
    fields.insert(QStringLiteral("etablissement_id"),
                  m_schoolId > 0 ? QJsonValue(double(m_schoolId)) : QJsonValue(QJsonValue::Null));
    return accept(fields);
}

StepOutcome PreinscriptionModel::saveOrigin(const QString& ecole, const QString& classe)
{
    if (ecole.trimmed().isEmpty() || classe.trimmed().isEmpty())
        return {false, QStringLiteral("École et classe précédentes sont obligatoires.")};
    return accept({{QStringLiteral("ecole_precedente"), ecole.trimmed()},
                   {QStringLiteral("classe_precedente"), classe.trimmed()}});
}

StepOutcome PreinscriptionModel::saveLevel(const QString& niveauId)
{
    bool whole = false;
    // toLongLong rejects non-integers such as "3a" or "2.5".
    const qint64 id = niveauId.trimmed().toLongLong(&whole);
    if (niveauId.trimmed().isEmpty() || !whole)
        return {false, QStringLiteral("Sélectionnez un niveau.")};
    // Stored as a double because JSON numbers are doubles; missingStep requires a number here.
    return accept({{QStringLiteral("niveau_id"), double(id)}});
}

StepOutcome PreinscriptionModel::saveStatus(const QString& statut, bool sansMatricule, const QString& matricule)
{
    // Any status other than "AFF", including an empty one, is saved as "NAFF".
    const QString status = statut == QLatin1String("AFF") ? statut : QStringLiteral("NAFF");
    // The matricule is dropped when sans_matricule is set, otherwise trimmed and uppercased.
    const QString number = sansMatricule ? QString() : matricule.trimmed().toUpper();
    if (status == QLatin1String("AFF") && !sansMatricule && number.isEmpty())
        return {false, QStringLiteral("Matricule DESPS requis pour un élève affecté.")};
    return accept({{QStringLiteral("statut_eleve"), status},
                   {QStringLiteral("sans_matricule"), sansMatricule},
                   {QStringLiteral("matricule_desps"), WizardDraft::textOrNull(number)}});
}

StepOutcome PreinscriptionModel::saveGuardian(const QString& nom, const QString& prenom, const QString& telephone,
                                              const QString& telephoneEleve)
{
    // Presence is checked first, so an empty phone gets the required-fields message rather than
    // the invalid-phone one.
    if (nom.trimmed().isEmpty() || prenom.trimmed().isEmpty() || telephone.trimmed().isEmpty())
        return {false, QStringLiteral("Nom, prénom et téléphone du tuteur sont obligatoires.")};
    if (!Preinscription::isValidPhone(telephone))
        return {false, QStringLiteral("Téléphone du tuteur invalide.")};
    return accept({{QStringLiteral("nom_parent"), nom.trimmed()},
                   {QStringLiteral("prenom_parent"), prenom.trimmed()},
                   {QStringLiteral("telephone_parent"), telephone.trimmed()},
                   {QStringLiteral("telephone_eleve"), WizardDraft::textOrNull(telephoneEleve)}});
}

StepOutcome PreinscriptionModel::saveComplements(const QString& extrait, bool etatFaite, const QString& reference)
{
    if (etatFaite && reference.trimmed().isEmpty())
        return {false, QStringLiteral("Référence pré-inscription État requise.")};
    return accept({{QStringLiteral("numero_extrait_naissance"), WizardDraft::textOrNull(extrait)},
                   {QStringLiteral("preinscription_etat_faite"), etatFaite},
                   {QStringLiteral("reference_inscription_etat"),
                    etatFaite ? WizardDraft::textOrNull(reference) : QJsonValue(QJsonValue::Null)}});
}

QCoro::Task<void> PreinscriptionModel::loadLevels()
{
    // The list is rebuilt from nothing on each call.
    m_levels.clear();
    auto rows = m_db.select(QStringLiteral("SELECT id, libelle FROM preinscription_niveaux ORDER BY libelle"));
    if (rows) {
        for (const DbRow& row : std::as_const(*rows))
            m_levels.append({row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("libelle")).toString()});
    } else {
        qCWarning(lcPreinscription).noquote() << "Options niveaux:" << rows.error().message;
    }
    // The service is asked only when the local table gave nothing, a school is known and the
    // client is online; its list is not written to the table.
    if (m_levels.isEmpty() && m_schoolId > 0 && m_isOnline()) {
        QPointer<PreinscriptionModel> self(this);
        const ApiResult answer =
            co_await m_api.get(QStringLiteral("/preinscriptions/etablissements/%1/options").arg(m_schoolId));
        // The model may be destroyed while waiting; the guard then returns without touching
        // members.
        if (!self)
            co_return;
        if (!answer) {
            qCWarning(lcPreinscription).noquote() << "Options niveaux:" << answer.error().message;
        } else {
            const QJsonArray list = dataOf(*answer).value(QLatin1String("niveaux")).toArray();
            for (const QJsonValue& entry : list) {
                const QJsonObject level = entry.toObject();
                const QJsonValue id = level.value(QLatin1String("id"));
                const QString label = level.value(QLatin1String("libelle")).toString();
                // Numeric ids become integer text, for example 12 gives "12". Entries without an
                // id or a label are skipped.
                const QString idText = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
                if (idText.isEmpty() || label.isEmpty())
                    continue;
                m_levels.append({idText, label});
            }
        }
    }
    // Emitted whether the list came from the table, came from the service or stayed empty.
    Q_EMIT levelsChanged();
}

QCoro::Task<void> PreinscriptionModel::checkAccount()
{
    // Incremented before any early return, so a call that stops (no phone, offline) still voids an
    // earlier pending answer.
    const int query = ++m_accountQuery;
    const QString phone = m_draft.read().value(QStringLiteral("telephone_parent")).toString().trimmed();
    if (phone.isEmpty() || !m_isOnline()) {
        co_return;
    }
    QPointer<PreinscriptionModel> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("telephone_parent"), phone);
    const ApiResult answer = co_await m_api.post(QStringLiteral("/auth/famille/compte-existant"), body);
    // A newer check (another phone, connectivity changed) speaks for the current state.
    if (!self || query != m_accountQuery)
        co_return;
    // A failed call keeps the previous account state.
    if (!answer) {
        qCWarning(lcPreinscription).noquote() << "Compte famille:" << answer.error().message;
        co_return;
    }
    const bool existing = dataOf(*answer).value(QLatin1String("compte_existant")).toBool();
    // The signal fires only on a change of state.
    if (existing != m_existingAccount) {
        m_existingAccount = existing;
        Q_EMIT accountChanged(existing);
    }
}

void PreinscriptionModel::setSending(bool sending)
{
    // Repeated values emit nothing.
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged(sending);
}

QCoro::Task<SubmitOutcome> PreinscriptionModel::submit(QString password, QString confirmation)
{
    // A second submission while one is running is turned away without touching the draft.
    if (m_sending)
        co_return SubmitOutcome{SubmitOutcome::Kind::Busy, {}, 0, {}};
    // An existing account needs only a non-empty password. A new one needs at least 8 characters
    // and a matching confirmation.
    const bool existing = m_existingAccount;
    if (!existing) {
        // size() counts UTF-16 code units.
        if (password.size() < 8)
            co_return SubmitOutcome{SubmitOutcome::Kind::Refused, QStringLiteral("Mot de passe minimum 8 caractères."), 0, {}};
        if (confirmation != password)
            co_return SubmitOutcome{SubmitOutcome::Kind::Refused,
                                    QStringLiteral("Les mots de passe ne correspondent pas."), 0, {}};
    } else if (password.isEmpty()) {
        co_return SubmitOutcome{SubmitOutcome::Kind::Refused, QStringLiteral("Mot de passe requis."), 0, {}};
    }
    // The whole draft first: steps can be opened in any order and offline nothing else checks it.
    if (const auto step = Preinscription::missingStep(m_draft.read()))
        co_return SubmitOutcome{SubmitOutcome::Kind::Incomplete, Preinscription::incompleteMessage(*step), *step, {}};

    // For an existing account the confirmation is set to the password itself.
    m_draft.merge({{QStringLiteral("password"), password},
                   {QStringLiteral("password_confirmation"), existing ? password : confirmation}});
    const QJsonObject draft = m_draft.read();
    const QJsonObject payload = Preinscription::payloadOf(draft);
    const QString phone = draft.value(QStringLiteral("telephone_parent")).toString().trimmed();
    // Raised only after validation, so refused or incomplete attempts never toggle the sending
    // state.
    setSending(true);
    RunStore& store = RunStore::instance();
    SubmitOutcome outcome;
    if (m_isOnline()) {
        QPointer<PreinscriptionModel> self(this);
        const ApiResult answer = co_await m_api.post(QStringLiteral("/auth/famille/inscrire"), payload);
        if (!self)
            co_return SubmitOutcome{};
        if (!answer) {
            // The draft is kept on failure so the family can retry.
            outcome = {SubmitOutcome::Kind::Refused, messageOf(answer.error(), kSubmitFailure), 0, {}};
        } else {
            const QJsonObject data = dataOf(*answer);
            const QJsonObject file = data.value(QLatin1String("preinscription")).toObject();
            QJsonObject record = followUpOf(data);
            // The guardian phone goes into the record because the follow-up's Wave request sends
            // it.
            record.insert(QStringLiteral("telephone_parent"), phone);
            // The draft is cleared only once the service has accepted the file.
            m_draft.clear();
            store.setValue(Preinscription::followUpKey(),
                           QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
            outcome = {SubmitOutcome::Kind::Sent, {}, 0, Preinscription::followUpPath()};
        }
    } else {
        // Each queued entry gets a fresh UUID as its entity id.
        auto queued = m_sync.queueMutation(Preinscription::entityType(), QUuid::createUuid().toString(QUuid::WithoutBraces),
                                           Preinscription::createAction(), payload);
        if (!queued) {
            qCWarning(lcPreinscription).noquote() << "Préinscription non mise en file :" << queued.error().message;
            outcome = {SubmitOutcome::Kind::Refused, kSubmitFailure, 0, {}};
        } else {
            m_draft.clear();
            // The offline record holds only the pending flag and the phone, so the follow-up shows
            // "—" as the file number.
            const QJsonObject record{{QStringLiteral("pending_sync"), true}, {QStringLiteral("telephone_parent"), phone}};
            store.setValue(Preinscription::followUpKey(),
                           QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
            // The target carries pending=1 so the follow-up knows it is queued even without
            // reading the record.
            outcome = {SubmitOutcome::Kind::Queued, {}, 0, Preinscription::followUpPath() + QStringLiteral("?pending=1")};
        }
    }
    // Reached on every outcome, online or offline, except the destroyed-model return.
    setSending(false);
    co_return outcome;
}

PreinscriptionFollowUp::PreinscriptionFollowUp(ApiClient& api, LinkOpener& links, OnlineFlag isOnline,
                                               bool pendingParam, QObject* parent)
    : QObject(parent), m_api(api), m_links(links), m_isOnline(std::move(isOnline)), m_pendingParam(pendingParam)
{
    // No stored text leaves the record empty, and so does text that is not a JSON object.
    if (const auto text = RunStore::instance().value(Preinscription::followUpKey()))
        m_record = QJsonDocument::fromJson(text->toUtf8()).object();
}

bool PreinscriptionFollowUp::isQueued() const
{
    // Either the address's pending flag or the stored pending_sync marks the file as queued.
    return m_pendingParam || m_record.value(QLatin1String("pending_sync")).toBool();
}

QString PreinscriptionFollowUp::fileNumber() const
{
    const QJsonValue number = m_record.value(QLatin1String("numero_dossier"));
    // A numeric file number becomes integer text; anything else absent or empty gives "—".
    const QString text = number.isDouble() ? QString::number(number.toInteger()) : number.toString();
    return text.isEmpty() ? QStringLiteral("—") : text;
}

QStringList PreinscriptionFollowUp::feeLines() const
{
    const QJsonValue fees = m_record.value(QLatin1String("facturation"));
    // Without a facturation object the fees card gets no lines.
    if (!fees.isObject())
        return {};
    const QJsonObject f = fees.toObject();
    QStringList lines;
    const QString label = f.value(QLatin1String("libelle_inscription")).toString();
    if (!label.isEmpty())
        lines << label;
    const auto amount = [&f](const char* name) { return f.value(QLatin1StringView(name)); };
    // Each amount line appears only when its value is a JSON number.
    if (amount("montant_inscription").isDouble())
        lines << QStringLiteral("Inscription : ") + Format::groupedFrancs(amount("montant_inscription").toDouble()) +
                     QStringLiteral(" F");
    if (amount("montant_scolarite").isDouble())
        lines << QStringLiteral("Scolarité : ") + Format::groupedFrancs(amount("montant_scolarite").toDouble()) +
                     QStringLiteral(" F");
    return lines;
}

bool PreinscriptionFollowUp::awaitsSchool() const
{
    return m_record.value(QLatin1String("school_relation")).toString() == QLatin1String("pending");
}

bool PreinscriptionFollowUp::showsWaveButton() const
{
    const bool waveOpen = m_record.value(QLatin1String("options_paiement")).toObject().value(QLatin1String("wave_actif")).toBool();
    const bool known = !m_record.value(QLatin1String("wave_url")).toString().isEmpty();
    // All four conditions must hold: online, not queued, not awaiting the school, and either Wave
    // is active or a link is already known.
    return m_isOnline() && !isQueued() && !awaitsSchool() && (waveOpen || known);
}

void PreinscriptionFollowUp::setError(const QString& text)
{
    // Every error change notifies the view.
    m_error = text;
    Q_EMIT changed();
}

void PreinscriptionFollowUp::openWave(const QString& address)
{
    // Only a secure page, or a local one (the development service), leaves the client.
    const QUrl url(address);
    // An https link must name a host. Plain http passes only for "localhost" or a loopback
    // address; a host name that is not an address gives a null QHostAddress and fails.
    const bool secure = url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    const bool local = url.scheme() == QLatin1String("http") &&
                       (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
    // Unparsable links are refused as well.
    if (!url.isValid() || !(secure || local)) {
        setError(QStringLiteral("Lien Wave non disponible."));
        return;
    }
    m_links.open(url);
}

QCoro::Task<void> PreinscriptionFollowUp::payWithWave()
{
    // Ignores calls while a link request is running.
    if (m_makingLink)
        co_return;
    if (!m_isOnline()) {
        setError(QStringLiteral("Connexion requise pour payer avec Wave."));
        co_return;
    }
    const QString known = m_record.value(QLatin1String("wave_url")).toString();
    // A stored link is opened directly, without asking the service again.
    if (!known.isEmpty()) {
        openWave(known);
        co_return;
    }
    const QJsonValue id = m_record.value(QLatin1String("preinscription_id"));
    const QString idText = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    // Offline-queued records have no preinscription_id, so the family is asked to synchronise
    // first.
    if (idText.isEmpty()) {
        setError(QStringLiteral("Dossier non synchronisé — synchronisez d'abord."));
        co_return;
    }
    // The cleared error and the link flag are published before the request so the view can show
    // progress.
    m_error.clear();
    m_makingLink = true;
    Q_EMIT changed();
    QPointer<PreinscriptionFollowUp> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("telephone_parent"), m_record.value(QLatin1String("telephone_parent")));
    const ApiResult answer = co_await m_api.post(
        QStringLiteral("/preinscriptions/%1/paiement-wave").arg(QString::fromLatin1(QUrl::toPercentEncoding(idText))),
        body);
    if (!self)
        co_return;
    // Reset before the answer is checked, so every failure path leaves the flag cleared.
    m_makingLink = false;
    if (!answer) {
        setError(messageOf(answer.error(), QStringLiteral("Erreur Wave.")));
        co_return;
    }
    const QString url = dataOf(*answer).value(QLatin1String("url")).toString();
    if (url.isEmpty()) {
        setError(QStringLiteral("Lien Wave non disponible."));
        co_return;
    }
    // The link is stored in the record and in the RunStore, so the next call opens it directly and
    // showsWaveButton stays true.
    m_record.insert(QStringLiteral("wave_url"), url);
    RunStore::instance().setValue(Preinscription::followUpKey(),
                                  QString::fromUtf8(QJsonDocument(m_record).toJson(QJsonDocument::Compact)));
    openWave(url);
    Q_EMIT changed();
}
