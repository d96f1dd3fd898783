/*
 * Implements the pre-registration desk on top of ApiClient. Free helpers turn service codes and
 * JSON into display text and check files picked from disk. Three QObject views each keep their own
 * state and emit changed() after every change. DeskFileList fetches the list into rows.
 * NewDeskFile gathers fields, a photo, a category and documents, then sends them as a chain of
 * requests; the create step runs first because its returned id addresses every later step.
 * DeskFile loads one record, plus its available classes when the file is in order, and reloads
 * after each successful action.
 */
#include "enrolment/PreinscriptionDesk.h"

#include "ui/FigureSections.h"
#include "ui/Format.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

using Figures::text;

namespace PreinscriptionDesk {

// The id passes through ApiClient::pathSegment so it stays one segment, and tail is appended as
// given. With id "42" and tail "/photo" the result is "/educateur/preinscriptions/42/photo",
// provided pathSegment leaves plain digits as they are.
QString servicePath(const QString& id, const QString& tail)
{
    return QStringLiteral("/educateur/preinscriptions/") + ApiClient::pathSegment(id) + tail;
}

QString statusLabel(const QString& code)
{
    // Built once on first call. An unknown code, and also an empty one, comes back unchanged
    // through the default argument of value().
    static const QHash<QString, QString> labels{{QStringLiteral("en_attente"), QStringLiteral("À vérifier")},
                                                {QStringLiteral("payee"), QStringLiteral("Payée")},
                                                {QStringLiteral("affectee"), QStringLiteral("Affectée")},
                                                {QStringLiteral("annulee"), QStringLiteral("Annulée")}};
    return labels.value(code, code);
}

QString categoryLabel(const QString& code)
{
    // Used by NewDeskFile only when the service sends a category without a libelle.
    static const QHash<QString, QString> labels{
        {QStringLiteral("sixieme"), QStringLiteral("Inscription en 6ème")},
        {QStringLiteral("nouvel_eleve_hors_sixieme"), QStringLiteral("Nouvel élève, hors 6ème")},
        {QStringLiteral("ancien_eleve"), QStringLiteral("Ancien élève de l'école")}};
    return labels.value(code, code);
}

QString documentLabel(const QString& code)
{
    // Used when a piece from the service has a code but no libelle.
    static const QHash<QString, QString> labels{
        {QStringLiteral("extrait_naissance"), QStringLiteral("Extrait de naissance")},
        {QStringLiteral("releve_cepe"), QStringLiteral("Relevé du CEPE")},
        {QStringLiteral("fiche_inscription_ligne"), QStringLiteral("Fiche d'inscription en ligne")},
        {QStringLiteral("livret_scolaire"), QStringLiteral("Livret scolaire")},
        {QStringLiteral("dernier_bulletin"), QStringLiteral("Dernier bulletin")}};
    return labels.value(code, code);
}

QString failureText(const ApiError& error, const QString& fallback)
{
    // A message made only of spaces counts as absent, so the fallback is shown instead of a blank
    // notice.
    return error.message.trimmed().isEmpty() ? fallback : error.message;
}

QString displayName(const QString& prenom, const QString& nom)
{
    return Figures::fullNameCapitals(prenom, nom);
}

QList<ListRow> listRows(const QJsonValue& answer)
{
    QList<ListRow> rows;
    // Missing keys or wrong types collapse to empty values along this chain, so any other answer
    // shape gives an empty array and no rows.
    const QJsonValue list =
        answer.toObject().value(QLatin1StringView("data")).toObject().value(QLatin1StringView("data"));
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject file = value.toObject();
        ListRow row;
        row.id = text(file, "id");
        row.name = displayName(text(file, "prenom"), text(file, "nom"));
        // Level libelle, then the status label; empty parts are dropped so no stray separator
        // appears. A level "6ème" with status "payee" gives "6ème · Payée", and with no level just
        // "Payée".
        QStringList parts;
        for (const QString& part :
             {text(Figures::object(file, "niveau"), "libelle"), statusLabel(text(file, "statut"))})
            if (!part.isEmpty())
                parts.append(part);
        row.detail = parts.join(QStringLiteral(" · "));
        // Rows without an id get no link, so the view cannot open "/educateur/rentree/" with an
        // empty id.
        row.link = row.id.isEmpty() ? QString() : filePath(row.id);
        rows.append(row);
    }
    return rows;
}

std::optional<ChosenFile> readChosenFile(const QString& path, bool imageOnly)
{
    QFile file(path);
    // The size check is made before opening so an oversized file is rejected without reading it. A
    // missing file also ends here because open() fails.
    if (path.isEmpty() || file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte more than the limit detects a file that grew between the size check and the
    // read; that extra byte makes the check below reject it.
    ChosenFile chosen{file.read(maxFileBytes + 1), QFileInfo(path).fileName(), {}};
    // Empty files are refused as well as oversized ones.
    if (chosen.bytes.isEmpty() || chosen.bytes.size() > maxFileBytes)
        return std::nullopt;
    // The content decides, not the name.
    chosen.contentType = QMimeDatabase().mimeTypeForData(chosen.bytes).name();
    const bool image = chosen.contentType.startsWith(QLatin1String("image/"));
    // Images always pass. Anything else is refused when imageOnly is set, and otherwise passes
    // only if it is exactly a PDF, so a text or office file is rejected in both modes.
    if (!image && (imageOnly || chosen.contentType != QLatin1String("application/pdf")))
        return std::nullopt;
    return chosen;
}

} // namespace PreinscriptionDesk

using namespace PreinscriptionDesk;

// ---- the list ----

DeskFileList::DeskFileList(ApiClient& api, QObject* parent) : QObject(parent), m_api(api) {}

void DeskFileList::load()
{
    // Rows from an earlier load are kept while this one runs; only the state and the error are
    // reset.
    m_state = State::Loading;
    m_error.clear();
    Q_EMIT changed();
    // With this as context, the callback is not run once the list object is gone.
    QCoro::connect(m_api.get(QStringLiteral("/educateur/preinscriptions")), this, [this](const ApiResult& answer) {
        if (answer) {
            m_rows = listRows(*answer);
            m_state = State::Ready;
        } else {
            // On failure m_rows keeps its previous content; the view is expected to look at the
            // state first.
            m_error = failureText(answer.error(), loadFallback());
            m_state = State::Failed;
        }
        Q_EMIT changed();
    });
}

// ---- the new file ----

NewDeskFile::NewDeskFile(ApiClient& api, QObject* parent) : QObject(parent), m_api(api) {}

void NewDeskFile::loadChoices()
{
    m_loadingChoices = true;
    // Two requests go out at once; each answer decrements this counter, and loading ends only when
    // both have answered, in whichever order.
    m_choicesPending = 2;
    m_notice.clear();
    Q_EMIT changed();
    auto finished = [this](const ApiResult& answer) {
        // Only the first failure is reported, so a second failing answer does not overwrite the
        // notice.
        if (!answer && m_notice.isEmpty())
            m_notice = failureText(answer.error(), loadFallback());
        if (--m_choicesPending == 0)
            m_loadingChoices = false;
        Q_EMIT changed();
    };
    QCoro::connect(m_api.get(QStringLiteral("/educateur/preinscriptions/niveaux")), this,
                   [this, finished](const ApiResult& answer) {
                       if (answer) {
                           // Levels are replaced only on success; a failed answer keeps the
                           // previous list.
                           m_levels.clear();
                           for (const QJsonValue& value :
                                answer->toObject().value(QLatin1StringView("data")).toArray()) {
                               const QJsonObject level = value.toObject();
                               // Entries without an id are skipped because the id becomes
                               // niveau_id in the create form.
                               if (!text(level, "id").isEmpty())
                                   m_levels.append({text(level, "id"), text(level, "libelle")});
                           }
                       }
                       finished(answer);
                   });
    QCoro::connect(m_api.get(QStringLiteral("/educateur/preinscriptions/categories")), this,
                   [this, finished](const ApiResult& answer) {
                       if (answer) {
                           m_categories.clear();
                           for (const QJsonValue& value :
                                answer->toObject().value(QLatin1StringView("data")).toArray()) {
                               const QJsonObject row = value.toObject();
                               DeskCategory category{text(row, "code"), text(row, "libelle"), {}};
                               // A category without a code cannot be sent, so it is dropped; a
                               // missing label falls back to the fixed table.
                               if (category.code.isEmpty())
                                   continue;
                               if (category.label.isEmpty())
                                   category.label = categoryLabel(category.code);
                               for (const QJsonValue& piece : Figures::list(row, "pieces")) {
                                   const QString code = text(piece.toObject(), "code");
                                   const QString label = text(piece.toObject(), "libelle");
                                   // Pieces without a code are dropped; a missing libelle falls
                                   // back to documentLabel.
                                   if (!code.isEmpty())
                                       category.documents.append({code, label.isEmpty() ? documentLabel(code) : label});
                               }
                               m_categories.append(category);
                           }
                       }
                       finished(answer);
                   });
}

void NewDeskFile::setField(const QString& name, const QString& value)
{
    // An unchanged value emits nothing. For a missing key value() returns an empty string, so
    // setting an empty value on a new name is also a no-op.
    if (m_fields.value(name) == value)
        return;
    m_fields.insert(name, value);
    Q_EMIT changed();
}

bool NewDeskFile::setPhoto(const QString& path)
{
    // On failure the previous photo, if any, is kept and only the notice changes.
    auto chosen = readChosenFile(path, true);
    if (!chosen) {
        m_notice = badFileText();
        Q_EMIT changed();
        return false;
    }
    m_photo = std::move(chosen);
    Q_EMIT changed();
    return true;
}

void NewDeskFile::setCategory(const QString& code)
{
    if (m_category == code)
        return;
    m_category = code;
    Q_EMIT changed();
}

const DeskCategory* NewDeskFile::chosenCategory() const
{
    for (const DeskCategory& category : m_categories)
        if (category.code == m_category)
            return &category;
    return nullptr;
}

void NewDeskFile::toggleDocument(const QString& code)
{
    // The first touch fixes the code's place in documentsToSend; later toggles never move it.
    if (!m_touched.contains(code))
        m_touched.append(code);
    // This only flips the on/off state; a file already chosen for this code stays in m_files.
    if (m_on.contains(code))
        m_on.remove(code);
    else
        m_on.insert(code);
    Q_EMIT changed();
}

bool NewDeskFile::chooseDocumentFile(const QString& code, const QString& path)
{
    auto chosen = readChosenFile(path, false);
    if (!chosen) {
        m_notice = badFileText();
        Q_EMIT changed();
        return false;
    }
    // Choosing a file counts as a touch, so a document never toggled by hand still gets an order.
    if (!m_touched.contains(code))
        m_touched.append(code);
    // A second file for the same code replaces the first.
    m_files.insert(code, *chosen);
    m_on.insert(code);
    Q_EMIT changed();
    return true;
}

QStringList NewDeskFile::documentsToSend() const
{
    const DeskCategory* category = chosenCategory();
    // With no chosen category, or a code absent from the loaded categories, nothing is sent.
    if (!category)
        return {};
    QStringList codes;
    // Walks the touch order and keeps codes that the chosen category lists and that are either on
    // or have a file. With touched [a, b, c], a category listing a and c, a on and c with a file,
    // the result is [a, c].
    for (const QString& code : m_touched) {
        const bool listed = std::any_of(category->documents.begin(), category->documents.end(),
                                        [&code](const DeskChoice& d) { return d.value == code; });
        if (listed && (m_on.contains(code) || m_files.contains(code)))
            codes.append(code);
    }
    return codes;
}

bool NewDeskFile::canCreate() const
{
    // A value made only of spaces does not count as filled.
    auto filled = [this](const char* name) { return !m_fields.value(QString::fromLatin1(name)).trimmed().isEmpty(); };
    // The parent's phone must have at least 8 characters after trimming, so "0701 02" (7) fails.
    // The !m_creating term also blocks a second press while a chain is running.
    return filled("nom") && filled("prenom") && filled("nom_parent") && filled("sexe") && filled("niveau_id") &&
           filled("statut_eleve") && m_fields.value(QStringLiteral("telephone_parent")).trimmed().size() >= 8 &&
           !m_creating;
}

QString NewDeskFile::createButtonText() const
{
    if (!m_creating)
        return QStringLiteral("Créer le dossier");
    // m_step is 1-based once a step has started, for example "Création… (étape 2/4)".
    return QStringLiteral("Création… (étape %1/%2)").arg(m_step).arg(m_stepCount);
}

QList<NewDeskFile::Step> NewDeskFile::remainingSteps() const
{
    QList<Step> steps;
    // Once the service has created the file, this step is never rebuilt, so a retry after a later
    // failure does not make a second file.
    if (!m_doneSteps.contains(QStringLiteral("create"))) {
        FormData form;
        auto add = [&form](const char* name, const QString& value) {
            form.append(FormPart{QString::fromLatin1(name), value.toUtf8(), {}, {}});
        };
        add("niveau_id", field(QStringLiteral("niveau_id")));
        add("nom", field(QStringLiteral("nom")));
        add("prenom", field(QStringLiteral("prenom")));
        add("sexe", field(QStringLiteral("sexe")));
        add("statut_eleve", field(QStringLiteral("statut_eleve")));
        // matricule_desps is left out entirely when empty rather than sent blank.
        if (!field(QStringLiteral("matricule_desps")).isEmpty())
            add("matricule_desps", field(QStringLiteral("matricule_desps")));
        add("nom_parent", field(QStringLiteral("nom_parent")));
        add("telephone_parent", field(QStringLiteral("telephone_parent")));
        add("canal", QStringLiteral("desktop"));
        // The photo rides in the create form as a file part; without one the form has only text
        // parts.
        if (m_photo)
            form.append(FormPart{QStringLiteral("photo"), m_photo->bytes, m_photo->fileName, m_photo->contentType});
        steps.append({QStringLiteral("create"), {}, form, {}});
    }
    // The key contains the category code, so choosing another category after a partial run adds a
    // new category step.
    if (!m_category.isEmpty() && !m_doneSteps.contains(QStringLiteral("categorie:") + m_category))
        steps.append({QStringLiteral("categorie:") + m_category, QStringLiteral("/categorie"), std::nullopt,
                      QJsonObject{{QStringLiteral("categorie"), m_category}}});
    for (const QString& code : documentsToSend()) {
        const auto file = m_files.constFind(code);
        // The key records whether a file was sent or the document was only marked conforme, so
        // adding a file later to a document already marked makes a new step.
        const QString key = QStringLiteral("piece:") + code +
                            (file != m_files.cend() ? QStringLiteral(":fichier") : QStringLiteral(":conforme"));
        if (m_doneSteps.contains(key))
            continue;
        const QString tail = QStringLiteral("/pieces/") + ApiClient::pathSegment(code);
        // With a file the step is multipart, sending conforme=1 and the file; without one it is a
        // JSON body with conforme true.
        if (file != m_files.cend())
            steps.append({key,
                          tail,
                          FormData{FormPart{QStringLiteral("conforme"), "1", {}, {}},
                                   FormPart{QStringLiteral("fichier"), file->bytes, file->fileName, file->contentType}},
                          {}});
        else
            steps.append({key, tail, std::nullopt, QJsonObject{{QStringLiteral("conforme"), true}}});
    }
    return steps;
}

void NewDeskFile::create()
{
    // The same enabling rule as the button, so a call while creating or with an incomplete form
    // does nothing.
    if (!canCreate())
        return;
    m_notice.clear();
    m_creating = true;
    // Steps are computed once here; fields changed during the run do not affect this chain.
    const QList<Step> steps = remainingSteps();
    m_stepCount = int(steps.size());
    m_step = 0;
    Q_EMIT changed();
    runStep(steps, 0, m_stepCount, 0);
}

void NewDeskFile::runStep(QList<Step> steps, int index, int total, int offset)
{
    Q_UNUSED(offset)
    if (index >= steps.size()) {
        m_creating = false;
        Q_EMIT changed();
        Q_EMIT created(m_createdId);
        return;
    }
    m_step = index + 1;
    Q_EMIT changed();
    const Step& step = steps.at(index);
    const bool isCreate = step.key == QLatin1String("create");
    // Only the create step posts to the collection; every later step is addressed under the id
    // returned by it, so create must come first in the list.
    const QString path = isCreate ? QStringLiteral("/educateur/preinscriptions") : servicePath(m_createdId, step.path);
    QCoro::Task<ApiResult> request = step.form ? m_api.postForm(path, *step.form) : m_api.post(path, step.body);
    // steps is captured by value so the list outlives this call while the request is pending. Each
    // success calls runStep again with the next index, making the chain strictly sequential.
    QCoro::connect(std::move(request), this, [this, steps, index, total, isCreate](const ApiResult& answer) {
        if (!answer) {
            // A failure stops the chain without marking the step done, so the next create()
            // retries from this step.
            fail(failureText(answer.error(), creationFallback()));
            return;
        }
        if (isCreate) {
            const QString id = text(answer->toObject().value(QLatin1StringView("data")).toObject(), "id");
            // A success without data.id is treated as a failure; m_createdId stays as it was and
            // the create step is not marked done.
            if (id.isEmpty()) {
                fail(creationFallback());
                return;
            }
            m_createdId = id;
        }
        // Marked done only after the service accepted it, so remainingSteps() skips it on the next
        // press.
        m_doneSteps.insert(steps.at(index).key);
        runStep(steps, index + 1, total, 0);
    });
}

void NewDeskFile::fail(const QString& message)
{
    // m_doneSteps and m_createdId are kept on purpose so a retry sends only the steps left.
    m_notice = message;
    m_creating = false;
    Q_EMIT changed();
}

// ---- one file ----

DeskFile::DeskFile(ApiClient& api, QString id, std::function<QString()> token, QObject* parent)
    : QObject(parent), m_api(api), m_id(std::move(id)), m_token(std::move(token))
{
}

QStringList DeskFile::identityFields()
{
    // Sent by saveIdentity in this order. Together with completionFields, these are the names
    // copied from the first answer into the form.
    return {QStringLiteral("nom"),
            QStringLiteral("prenom"),
            QStringLiteral("sexe"),
            QStringLiteral("date_naissance"),
            QStringLiteral("lieu_naissance"),
            QStringLiteral("statut_eleve"),
            QStringLiteral("matricule_desps"),
            QStringLiteral("ecole_precedente"),
            QStringLiteral("classe_precedente"),
            QStringLiteral("nom_parent"),
            QStringLiteral("telephone_parent")};
}

QStringList DeskFile::completionFields()
{
    // Sent by saveCompletion, every field included even when empty.
    return {QStringLiteral("nationalite"),
            QStringLiteral("adresse_eleve"),
            QStringLiteral("telephone_eleve"),
            QStringLiteral("email_eleve"),
            QStringLiteral("lien_parente"),
            QStringLiteral("email_parent"),
            QStringLiteral("profession_parent"),
            QStringLiteral("quartier_residence_parent"),
            QStringLiteral("numero_piece_identite_parent")};
}

void DeskFile::load()
{
    // Each call bumps the generation; callbacks compare their captured value and drop answers that
    // belong to an older load.
    const quint64 generation = ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    QCoro::connect(m_api.get(servicePath(m_id)), this, [this, generation](const ApiResult& answer) {
        if (generation != m_generation)
            return;
        if (!answer) {
            m_loading = false;
            // A failed reload keeps the data already shown and sets no error; the error text is
            // set only when nothing has loaded yet.
            if (!m_hasData)
                m_loadError = failureText(answer.error(), loadFallback());
            Q_EMIT changed();
            return;
        }
        const QJsonObject data = answer->toObject().value(QLatin1StringView("data")).toObject();
        // The available classes are fetched only for a file in order; a missing or false
        // dossier_conforme applies the record with no classes.
        if (data.value(QLatin1StringView("dossier_conforme")).toBool() != true) {
            apply(data, {});
            return;
        }
        QCoro::connect(m_api.get(servicePath(m_id, QStringLiteral("/classes-disponibles"))), this,
                       [this, generation, data](const ApiResult& classes) {
                           if (generation != m_generation)
                               return;
                           // If the second request fails, the record from the first answer is not
                           // applied either.
                           if (!classes) {
                               m_loading = false;
                               if (!m_hasData)
                                   m_loadError = failureText(classes.error(), loadFallback());
                               Q_EMIT changed();
                               return;
                           }
                           apply(data, classes->toObject().value(QLatin1StringView("data")).toArray());
                       });
    });
}

void DeskFile::apply(const QJsonObject& data, const QJsonArray& classes)
{
    m_loading = false;
    m_loadError.clear();
    m_record = data.value(QLatin1StringView("preinscription")).toObject();
    m_categories.clear();
    // Non-string entries are skipped here and in the required list below.
    for (const QJsonValue& code : Figures::list(data, "categories"))
        if (code.isString())
            m_categories.append(code.toString());
    m_required.clear();
    for (const QJsonValue& code : Figures::list(data, "pieces_requises"))
        if (code.isString())
            m_required.append(code.toString());
    m_inOrder = data.value(QLatin1StringView("dossier_conforme")).toBool();
    m_classes.clear();
    for (const QJsonValue& value : classes) {
        const QJsonObject row = value.toObject();
        const QJsonValue id = row.value(QLatin1StringView("id"));
        // Class ids may arrive as text or numbers; rows with any other id type are dropped.
        if (id.isString() || id.isDouble())
            m_classes.append({id, classLabel(row)});
    }
    const bool first = !m_hasData;
    m_hasData = true;
    // Fields are copied only on the first answer, so reloads after an action never overwrite what
    // the user is typing.
    if (first) {
        for (const QString& name : identityFields() + completionFields())
            m_fields.insert(name, text(m_record, name.toLatin1().constData()));
        m_redoublant = m_record.value(QLatin1StringView("redoublant")).toBool();
    }
    // Called on every apply so a changed photo_chemin starts a new fetch.
    followPhoto();
    Q_EMIT changed();
    if (first)
        Q_EMIT firstLoaded();
}

QString DeskFile::category() const
{
    return text(m_record, "categorie_dossier");
}

QString DeskFile::photoPath() const
{
    return text(m_record, "photo_chemin");
}

bool DeskFile::documentInOrder(const QString& code) const
{
    // The first piece with a matching code_piece decides; a code not listed counts as not in
    // order.
    for (const QJsonValue& value : Figures::list(m_record, "pieces")) {
        const QJsonObject piece = value.toObject();
        if (text(piece, "code_piece") == code)
            return piece.value(QLatin1StringView("conforme")).toBool();
    }
    return false;
}

bool DeskFile::documentHasFile(const QString& code) const
{
    for (const QJsonValue& value : Figures::list(m_record, "pieces")) {
        const QJsonObject piece = value.toObject();
        // A piece counts as having a file when its chemin_stockage is non-empty.
        if (text(piece, "code_piece") == code)
            return !text(piece, "chemin_stockage").isEmpty();
    }
    return false;
}

QString DeskFile::heading() const
{
    return displayName(text(m_record, "prenom"), text(m_record, "nom"));
}

QString DeskFile::level() const
{
    return text(Figures::object(m_record, "niveau"), "libelle");
}

QString DeskFile::amountLine() const
{
    QString line = Figures::francs(m_record.value(QLatin1StringView("montant_du")));
    // The paid part is added only when montant_paye is above zero; a missing value counts as 0.
    if (Figures::numberOr0(m_record.value(QLatin1StringView("montant_paye"))) > 0)
        line += QStringLiteral(" (payé : ") + Figures::francs(m_record.value(QLatin1StringView("montant_paye"))) +
                QStringLiteral(")");
    return line;
}

QString DeskFile::classLabel(const QJsonObject& row)
{
    const auto effectif = Figures::number(row.value(QLatin1StringView("effectif")));
    const auto capacite = Figures::number(row.value(QLatin1StringView("capacite")));
    // A missing effectif shows as "0" and a missing capacite as "∞". With effectif 12 and capacite
    // 40 the middle reads "12/40".
    return text(row, "nom") + QStringLiteral(" — ") + (effectif ? Figures::decimal(*effectif) : QStringLiteral("0")) +
           QStringLiteral("/") + (capacite ? Figures::decimal(*capacite) : QStringLiteral("∞")) +
           QStringLiteral(" · ") + Figures::francs(row.value(QLatin1StringView("frais_inscription"))) +
           QStringLiteral(" inscription");
}

QJsonValue DeskFile::classIdValue(const QJsonValue& id)
{
    if (id.isString()) {
        bool ok = false;
        // "12" becomes the number 12. "12a", "+12" (the regex refuses the sign) and a value too
        // large for qint64 (ok is false) stay as text, and numbers pass through unchanged.
        const qint64 number = id.toString().toLongLong(&ok);
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
        if (ok && digits.match(id.toString()).hasMatch())
            return QJsonValue(number);
    }
    return id;
}

QString DeskFile::photoUrl() const
{
    return m_api.apiBase() + servicePath(m_id, QStringLiteral("/photo"));
}

void DeskFile::followPhoto()
{
    const QString path = photoPath();
    // Unchanged paths do nothing, so a reload does not refetch the same photo.
    if (path == m_photoPath)
        return;
    // A new photo (or none): the old image is released at once.
    m_photoPath = path;
    m_photoBytes.clear();
    // The previous request is aborted so its late answer cannot overwrite the new photo.
    if (m_photoReply)
        m_photoReply->abort();
    if (path.isEmpty())
        return;
    QNetworkRequest request{QUrl(photoUrl())};
    const QString token = m_token ? m_token() : QString();
    // The Authorization header is added only when the token callback gives a non-empty value.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = m_api.network()->get(request);
    // Parented to this so the reply is destroyed with the view even if it never finishes.
    reply->setParent(this);
    m_photoReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A reply that is no longer the current one is ignored; it is still deleted above.
        if (reply != m_photoReply)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Non-2xx statuses and network errors leave the bytes empty. At most one byte past the
        // limit is read so an oversized body is detected.
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            m_photoBytes = reply->read(maxFileBytes + 1);
        if (m_photoBytes.size() > maxFileBytes)
            m_photoBytes.clear();
        Q_EMIT changed();
    });
}

// Shared path for every action: the caller's done sets its busy flag and result first, then
// changed() shows them, and only a success triggers a reload.
void DeskFile::act(QCoro::Task<ApiResult> request, std::function<void(const ApiResult&)> done)
{
    QCoro::connect(std::move(request), this, [this, done](const ApiResult& answer) {
        done(answer);
        Q_EMIT changed();
        if (answer)
            load();
    });
}

void DeskFile::saveIdentity()
{
    // While a save is pending a second press is ignored.
    if (m_identityBusy)
        return;
    m_identityBusy = true;
    m_identityResult.clear();
    Q_EMIT changed();
    QJsonObject body;
    static const QStringList optional{QStringLiteral("date_naissance"), QStringLiteral("lieu_naissance"),
                                      QStringLiteral("matricule_desps"), QStringLiteral("ecole_precedente"),
                                      QStringLiteral("classe_precedente")};
    for (const QString& name : identityFields()) {
        const QString value = m_fields.value(name);
        // These five are left out when empty; the other identity fields are always sent, even
        // empty.
        if (optional.contains(name) && value.isEmpty())
            continue;
        body.insert(name, value);
    }
    body.insert(QStringLiteral("redoublant"), m_redoublant);
    act(m_api.post(servicePath(m_id, QStringLiteral("/identite")), body), [this](const ApiResult& answer) {
        m_identityBusy = false;
        m_identityResult =
            answer ? QStringLiteral("Identité mise à jour.") : failureText(answer.error(), QStringLiteral("Échec."));
    });
}

void DeskFile::saveCompletion()
{
    if (m_completionBusy)
        return;
    m_completionBusy = true;
    m_completionResult.clear();
    Q_EMIT changed();
    QJsonObject body;
    for (const QString& name : completionFields())
        body.insert(name, m_fields.value(name));
    act(m_api.post(servicePath(m_id, QStringLiteral("/completer")), body), [this](const ApiResult& answer) {
        m_completionBusy = false;
        m_completionResult =
            answer ? QStringLiteral("Informations complétées.") : failureText(answer.error(), QStringLiteral("Échec."));
    });
}

void DeskFile::setCategory(const QString& code)
{
    // There is no busy guard here, so each call sends its own request.
    m_categoryError.clear();
    Q_EMIT changed();
    act(m_api.post(servicePath(m_id, QStringLiteral("/categorie")), QJsonObject{{QStringLiteral("categorie"), code}}),
        [this](const ApiResult& answer) {
            if (!answer)
                m_categoryError = failureText(answer.error(), QStringLiteral("Catégorie non modifiée."));
        });
}

void DeskFile::toggleDocument(const QString& code)
{
    // The per-code busy set blocks a second toggle of the same document until the answer comes
    // back.
    if (m_documentBusy.contains(code))
        return;
    m_documentBusy.insert(code);
    m_documentErrors.remove(code);
    Q_EMIT changed();
    // The value sent is the opposite of the conforme flag in the last loaded record.
    act(m_api.post(servicePath(m_id, QStringLiteral("/pieces/") + ApiClient::pathSegment(code)),
                   QJsonObject{{QStringLiteral("conforme"), !documentInOrder(code)}}),
        [this, code](const ApiResult& answer) {
            m_documentBusy.remove(code);
            if (!answer)
                m_documentErrors.insert(code, failureText(answer.error(), QStringLiteral("Échec.")));
        });
}

void DeskFile::sendDocumentFile(const QString& code, const QString& path)
{
    // An empty path, typically a cancelled file dialog, is ignored without an error.
    if (m_documentBusy.contains(code) || path.isEmpty())
        return;
    const auto chosen = readChosenFile(path, false);
    if (!chosen) {
        // A bad file shows its error next to this document only and sends nothing.
        m_documentErrors.insert(code, badFileText());
        Q_EMIT changed();
        return;
    }
    m_documentBusy.insert(code);
    m_documentErrors.remove(code);
    Q_EMIT changed();
    act(m_api.postForm(
            servicePath(m_id, QStringLiteral("/pieces/") + ApiClient::pathSegment(code)),
            FormData{FormPart{QStringLiteral("conforme"), "1", {}, {}},
                     FormPart{QStringLiteral("fichier"), chosen->bytes, chosen->fileName, chosen->contentType}}),
        [this, code](const ApiResult& answer) {
            m_documentBusy.remove(code);
            if (!answer)
                m_documentErrors.insert(code, failureText(answer.error(), QStringLiteral("Échec.")));
        });
}

void DeskFile::proposeClass(const QJsonValue& classId)
{
    // Undefined or null class ids are ignored, as is a call while a proposal is pending.
    if (m_proposing || classId.isUndefined() || classId.isNull())
        return;
    m_proposing = true;
    m_classResult.clear();
    Q_EMIT changed();
    // classIdValue turns a numeric text id into a JSON number before it is sent.
    act(m_api.post(servicePath(m_id, QStringLiteral("/proposer-classe")),
                   QJsonObject{{QStringLiteral("classe_id"), classIdValue(classId)}}),
        [this](const ApiResult& answer) {
            m_proposing = false;
            m_classResult = answer
                                ? QStringLiteral("Classe proposée. Autorisation d'inscription prête.")
                                : failureText(answer.error(), QStringLiteral("Impossible de proposer cette classe."));
        });
}
