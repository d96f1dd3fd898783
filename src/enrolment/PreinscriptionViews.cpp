/*
 * Builds the pre-registration wizard's step pages and the follow-up page shown after submitting.
 * Each step page takes ownership of its PreinscriptionModel and fills the form for its step from
 * the model's saved draft. On submit it hands the field values to that step's save method and
 * moves to the next step's path when the outcome is accepted. Step 7 instead runs an asynchronous
 * submit whose outcome navigates on, shows an error or offers a link back to an incomplete step.
 * The follow-up page redraws its error, Wave button and offline note whenever its model or the
 * connectivity changes.
 */
#include "enrolment/PreinscriptionViews.h"

#include "enrolment/Preinscription.h"
#include "sync/Connectivity.h"
#include "ui/Card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The date field's lowest value stands for "no date yet".
const QDate kNoDate(1900, 1, 1);

// Numbers come back as integer digits (a stored 3 gives "3", a non-integral 3.5 gives "0") and
// strings as they are; a missing key or any other type gives an empty string.
QString draftText(const QJsonObject& draft, const char* name)
{
    const QJsonValue value = draft.value(QLatin1StringView(name));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// Builds a word-wrapped label whose "secondary" role property is available to styling and whose
// object name lets it be found by name.
QLabel* note(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setProperty("role", "secondary");
    return label;
}
} // namespace

PreinscriptionStepView::PreinscriptionStepView(PreinscriptionModel* model, int step, Connectivity& connectivity,
                                               QWidget* parent)
    : WizardStepPage(Preinscription::heading(), step, Preinscription::stepCount, Preinscription::stepSubtitle(step),
                     parent),
      m_model(model), m_step(step), m_connectivity(connectivity)
{
    // Parenting the model to the view means the model is deleted together with the page.
    m_model->setParent(this);
    // Step 1 has no back link; every later step links to the step before it.
    if (step > 1)
        setBackLink(Preinscription::backText(step), Preinscription::stepPath(step - 1));
    // The resume button stays hidden until a final submit reports an incomplete step; inserting it
    // at index 0 places it above the form.
    m_resume = new QPushButton(this);
    m_resume->setObjectName(QStringLiteral("resumeStep"));
    m_resume->setProperty("kind", "link");
    m_resume->setAccessibleName(QStringLiteral("Reprendre l'étape"));
    m_resume->hide();
    body()->insertWidget(0, m_resume, 0, Qt::AlignLeft);
    // The target is read from a property at click time because submitFamilyAccess sets it only
    // once it knows which step to resume.
    connect(m_resume, &QPushButton::clicked, this,
            [this] { navigate(m_resume->property("target").toString()); });
    buildFields();
    connect(this, &WizardStepPage::submitted, this, &PreinscriptionStepView::submit);
}

// Adds one labelled form row; with secret set the typed text is masked, as for the step-7
// passwords.
QLineEdit* PreinscriptionStepView::addText(const QString& objectName, const QString& label, const QString& value,
                                           bool secret)
{
    auto* edit = new QLineEdit(value, this);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    form()->addRow(label, edit);
    return edit;
}

// Steps reuse the same generic members (m_first to m_fourth, m_choice, m_box, m_hint, m_notice)
// for different fields, so submit must read them with the same per-step meaning that is assigned
// here.
void PreinscriptionStepView::buildFields()
{
    const QJsonObject draft = m_model->draft();
    switch (m_step) {
    case 1: {
        m_first = addText(QStringLiteral("prenom"), QStringLiteral("Prénom"), draftText(draft, "prenom"));
        m_second = addText(QStringLiteral("nom"), QStringLiteral("Nom"), draftText(draft, "nom"));
        m_date = new QDateEdit(this);
        m_date->setObjectName(QStringLiteral("dateNaissance"));
        m_date->setAccessibleName(QStringLiteral("Date de naissance"));
        m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        m_date->setCalendarPopup(true);
        m_date->setMinimumDate(kNoDate);
        m_date->setSpecialValueText(QStringLiteral("jj/mm/aaaa"));
        // The draft stores the date as ISO text; missing or unparsable text gives an invalid date,
        // which shows as the empty placeholder.
        const QDate stored = QDate::fromString(draftText(draft, "date_naissance"), Qt::ISODate);
        m_date->setDate(stored.isValid() ? stored : kNoDate);
        form()->addRow(QStringLiteral("Date de naissance"), m_date);
        m_third = addText(QStringLiteral("lieuNaissance"), QStringLiteral("Lieu de naissance"),
                          draftText(draft, "lieu_naissance"));
        break;
    }
    case 2:
        m_first = addText(QStringLiteral("ecolePrecedente"), QStringLiteral("École précédente"),
                          draftText(draft, "ecole_precedente"));
        m_second = addText(QStringLiteral("classePrecedente"), QStringLiteral("Classe précédente"),
                           draftText(draft, "classe_precedente"));
        break;
    case 3: {
        m_choice = new QComboBox(this);
        m_choice->setObjectName(QStringLiteral("niveau"));
        m_choice->setAccessibleName(QStringLiteral("Niveau"));
        form()->addRow(QStringLiteral("Niveau"), m_choice);
        m_hint = note(QStringLiteral("levelsHint"), Preinscription::levelsHint(), this);
        form()->addRow(QString(), m_hint);
        // Connecting before the first fill and the load means levels that arrive later still
        // repopulate the combo.
        connect(m_model, &PreinscriptionModel::levelsChanged, this, &PreinscriptionStepView::updateLevels);
        updateLevels();
        // The returned task is not awaited here; loaded levels reach the combo through
        // levelsChanged.
        auto loading = m_model->loadLevels();
        break;
    }
    case 4: {
        m_choice = new QComboBox(this);
        m_choice->setObjectName(QStringLiteral("statut"));
        m_choice->setAccessibleName(QStringLiteral("Statut"));
        m_choice->addItem(QStringLiteral("Non affecté (NAFF)"), QStringLiteral("NAFF"));
        m_choice->addItem(QStringLiteral("Affecté (AFF)"), QStringLiteral("AFF"));
        // Any stored status other than "AFF", including none, selects NAFF.
        m_choice->setCurrentIndex(draftText(draft, "statut_eleve") == QLatin1String("AFF") ? 1 : 0);
        form()->addRow(QStringLiteral("Statut"), m_choice);
        m_box = new QCheckBox(QStringLiteral("Sans matricule DESPS"), this);
        m_box->setObjectName(QStringLiteral("sansMatricule"));
        m_box->setAccessibleName(QStringLiteral("Sans matricule DESPS"));
        m_box->setChecked(draft.value(QLatin1String("sans_matricule")).toBool());
        form()->addRow(QString(), m_box);
        m_first = addText(QStringLiteral("matriculeDesps"), QStringLiteral("Matricule DESPS"),
                          draftText(draft, "matricule_desps"));
        // The matricule row is hidden while "without matricule" is ticked; calling follow once
        // matches the row to the draft's initial state.
        const auto follow = [this] { form()->setRowVisible(m_first, !m_box->isChecked()); };
        connect(m_box, &QCheckBox::toggled, this, follow);
        follow();
        break;
    }
    case 5:
        m_first = addText(QStringLiteral("nomParent"), QStringLiteral("Nom du parent"), draftText(draft, "nom_parent"));
        m_second = addText(QStringLiteral("prenomParent"), QStringLiteral("Prénom du parent"),
                           draftText(draft, "prenom_parent"));
        m_third = addText(QStringLiteral("telephoneParent"), QStringLiteral("Téléphone parent"),
                          draftText(draft, "telephone_parent"));
        m_fourth = addText(QStringLiteral("telephoneEleve"), QStringLiteral("Téléphone élève (optionnel)"),
                           draftText(draft, "telephone_eleve"));
        break;
    case 6: {
        m_first = addText(QStringLiteral("extraitNaissance"), QStringLiteral("N° extrait de naissance"),
                          draftText(draft, "numero_extrait_naissance"));
        m_box = new QCheckBox(QStringLiteral("Pré-inscription État déjà faite"), this);
        m_box->setObjectName(QStringLiteral("etatFaite"));
        m_box->setAccessibleName(QStringLiteral("Pré-inscription État déjà faite"));
        m_box->setChecked(draft.value(QLatin1String("preinscription_etat_faite")).toBool());
        form()->addRow(QString(), m_box);
        m_second = addText(QStringLiteral("referenceEtat"), QStringLiteral("Référence inscription État"),
                           draftText(draft, "reference_inscription_etat"));
        // The state reference row is shown only while the box is ticked.
        const auto follow = [this] { form()->setRowVisible(m_second, m_box->isChecked()); };
        connect(m_box, &QCheckBox::toggled, this, follow);
        follow();
        break;
    }
    case 7: {
        m_notice = note(QStringLiteral("offlineNotice"),
                        QStringLiteral("Hors-ligne : le dossier sera mis en file d'attente. Wave disponible après "
                                       "synchronisation."),
                        this);
        form()->addRow(m_notice);
        m_hint = note(QStringLiteral("accountText"), QString(), this);
        form()->addRow(m_hint);
        // Password fields always start empty; they are never filled from the draft.
        m_first = addText(QStringLiteral("password"), QStringLiteral("Mot de passe"), {}, true);
        m_second = addText(QStringLiteral("passwordConfirmation"), QStringLiteral("Confirmer le mot de passe"), {}, true);
        connect(m_model, &PreinscriptionModel::accountChanged, this, &PreinscriptionStepView::updateAccess);
        connect(m_model, &PreinscriptionModel::sendingChanged, this, &PreinscriptionStepView::updateAccess);
        // When connectivity changes, the notice and button text are refreshed and the account is
        // checked again.
        connect(&m_connectivity, &Connectivity::onlineChanged, this, [this] {
            updateAccess();
            auto checking = m_model->checkAccount();
        });
        updateAccess();
        auto checking = m_model->checkAccount();
        break;
    }
    default:
        break;
    }
}

void PreinscriptionStepView::updateLevels()
{
    // Once the combo holds more than the placeholder, the user's current pick survives a reload;
    // on the first fill the draft's niveau_id is used instead.
    const QString chosen = m_choice->count() > 1 ? m_choice->currentData().toString()
                                                 : draftText(m_model->draft(), "niveau_id");
    m_choice->clear();
    m_choice->addItem(QStringLiteral("Choisir un niveau"), QString());
    for (const Choice& level : m_model->levels())
        m_choice->addItem(level.label, level.value);
    const int index = m_choice->findData(chosen);
    // For a draft niveau_id of "4" whose level arrives in second place, findData returns 2 and it
    // is selected; an unknown id gives -1 and the placeholder at 0 stays.
    m_choice->setCurrentIndex(index > 0 ? index : 0);
    // The hint appears only while the model offers no level.
    m_hint->setVisible(m_model->levels().isEmpty());
}

void PreinscriptionStepView::updateAccess()
{
    const bool online = m_connectivity.isOnline();
    const bool existing = m_model->existingAccount();
    m_notice->setVisible(!online);
    m_hint->setText(existing ? QStringLiteral("Compte parent existant — saisissez le mot de passe du parent.")
                             : QStringLiteral("Créez le mot de passe du compte parent."));
    // With an existing parent account only the parent's password is asked for, so the confirmation
    // row is hidden.
    form()->setRowVisible(m_second, !existing);
    QPushButton* button = submitButton();
    // While sending, the button is disabled so the account cannot be submitted twice from it.
    if (m_model->isSending()) {
        button->setText(QStringLiteral("Envoi…"));
        button->setEnabled(false);
    } else {
        button->setText(online ? QStringLiteral("Enregistrer le dossier") : QStringLiteral("Enregistrer hors-ligne"));
        button->setEnabled(true);
    }
    // The accessible name follows the visible label, whichever of the three texts it shows.
    button->setAccessibleName(button->text());
}

void PreinscriptionStepView::submit()
{
    // The last step does not save a step; it submits the whole file through a separate
    // asynchronous path.
    if (m_step == 7) {
        submitFamilyAccess();
        return;
    }
    // A previous error and resume link are cleared before each attempt so only the new outcome
    // shows.
    showError({});
    m_resume->hide();
    StepOutcome outcome;
    switch (m_step) {
    case 1:
        outcome = m_model->saveIdentity(m_first->text(), m_second->text(),
                                        m_date->date() == kNoDate ? QDate() : m_date->date(), m_third->text());
        break;
    case 2: outcome = m_model->saveOrigin(m_first->text(), m_second->text()); break;
    case 3: outcome = m_model->saveLevel(m_choice->currentData().toString()); break;
    case 4: outcome = m_model->saveStatus(m_choice->currentData().toString(), m_box->isChecked(), m_first->text()); break;
    case 5: outcome = m_model->saveGuardian(m_first->text(), m_second->text(), m_third->text(), m_fourth->text()); break;
    case 6: outcome = m_model->saveComplements(m_first->text(), m_box->isChecked(), m_second->text()); break;
    default: return;
    }
    // The error and acceptance are checked separately: any error text is shown, and an accepted
    // outcome still navigates.
    if (!outcome.error.isEmpty())
        showError(outcome.error);
    if (outcome.accepted)
        navigate(Preinscription::stepPath(m_step + 1));
}

void PreinscriptionStepView::submitFamilyAccess()
{
    // A second click while a submit is running does nothing.
    if (m_model->isSending())
        return;
    showError({});
    m_resume->hide();
    // The coroutine resumes after the model finishes; if the page has been deleted by then, the
    // QPointer is null and the outcome is dropped.
    QPointer<PreinscriptionStepView> self(this);
    // The texts are copied at click time, so later edits do not change what is sent.
    const QString password = m_first->text();
    const QString confirmation = m_second->text();
    // Pointer and texts travel as parameters rather than captures, because a coroutine frame
    // copies its parameters while this lambda's closure is destroyed at the end of the statement.
    auto running = [](QPointer<PreinscriptionStepView> view, QString password, QString confirmation) -> QCoro::Task<void> {
        const SubmitOutcome outcome = co_await view->m_model->submit(password, confirmation);
        if (!view)
            co_return;
        switch (outcome.kind) {
        // Busy means a submit was already in progress, so nothing on the page changes.
        case SubmitOutcome::Kind::Busy:
            break;
        case SubmitOutcome::Kind::Incomplete:
            view->showError(outcome.error);
            // For an outcome naming step 3 the button reads "Reprendre l'étape 3 →" and leads to
            // stepPath(3).
            view->m_resume->setText(QStringLiteral("Reprendre l'étape %1 →").arg(outcome.step));
            view->m_resume->setAccessibleName(view->m_resume->text());
            view->m_resume->setProperty("target", Preinscription::stepPath(outcome.step));
            view->m_resume->show();
            break;
        case SubmitOutcome::Kind::Refused:
            view->showError(outcome.error);
            break;
        // Whether the file was sent or only queued offline, the model's outcome supplies where to
        // go next.
        case SubmitOutcome::Kind::Sent:
        case SubmitOutcome::Kind::Queued:
            view->navigate(outcome.target);
            break;
        }
    }(self, password, confirmation);
}

PreinscriptionFollowUpView::PreinscriptionFollowUpView(PreinscriptionFollowUp* model, Connectivity& connectivity,
                                                       QWidget* parent)
    : Page(QStringLiteral("Suivi préinscription"), {}, parent), m_model(model)
{
    // The view owns the follow-up model, so it is deleted together with the page.
    m_model->setParent(this);
    if (m_model->hasNothing()) {
        // Nothing submitted in this run: back to step 1, leaving no history entry behind.
        QTimer::singleShot(0, this, [this] { navigate(Preinscription::stepPath(1), true); });
    }
    // A queued file has no number yet, so a waiting notice replaces the file number and fee lines.
    if (m_model->isQueued()) {
        auto* card = new Card(QStringLiteral("Dossier en attente de synchronisation"), this);
        card->setObjectName(QStringLiteral("queuedNotice"));
        card->body()->addWidget(note(QStringLiteral("queuedText"),
                                     QStringLiteral("Reconnectez-vous et synchronisez pour obtenir le numéro de dossier "
                                                    "et le lien Wave."),
                                     card));
        body()->addWidget(card);
    } else {
        auto* card = new Card(QStringLiteral("Numéro de dossier"), this);
        card->setObjectName(QStringLiteral("fileCard"));
        auto* number = new QLabel(m_model->fileNumber(), card);
        number->setObjectName(QStringLiteral("fileNumber"));
        number->setProperty("role", "mono");
        // The file number can be selected with mouse or keyboard, so it can be copied.
        number->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        card->body()->addWidget(number);
        int i = 0;
        for (const QString& line : m_model->feeLines()) {
            auto* fee = new QLabel(line, card);
            // Fee labels are named feeLine0, feeLine1 and so on, in the model's order.
            fee->setObjectName(QStringLiteral("feeLine%1").arg(i++));
            card->body()->addWidget(fee);
        }
        body()->addWidget(card);
    }
    if (m_model->awaitsSchool())
        body()->addWidget(note(QStringLiteral("schoolPending"),
                               QStringLiteral("L'école doit confirmer le rattachement avant tout paiement en ligne."),
                               this));
    // Its text and visibility are set only in refresh.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("followUpError"));
    m_error->setProperty("tone", "alarm");
    m_error->setWordWrap(true);
    body()->addWidget(m_error);
    m_wave = new QPushButton(QStringLiteral("Payer avec Wave"), this);
    m_wave->setObjectName(QStringLiteral("payWave"));
    m_wave->setAccessibleName(QStringLiteral("Payer avec Wave"));
    body()->addWidget(m_wave, 0, Qt::AlignLeft);
    m_offline = note(QStringLiteral("waveOffline"), QStringLiteral("Connexion requise pour le paiement Wave."), this);
    body()->addWidget(m_offline);
    auto* again = new QPushButton(QStringLiteral("Nouvelle préinscription"), this);
    again->setObjectName(QStringLiteral("newPreinscription"));
    again->setAccessibleName(again->text());
    again->setProperty("kind", "link");
    body()->addWidget(again, 0, Qt::AlignLeft);
    body()->addStretch(1);
    // Unlike the automatic redirect, this move to step 1 keeps a history entry.
    connect(again, &QPushButton::clicked, this, [this] { navigate(Preinscription::stepPath(1)); });
    // The payment task is not awaited; progress and errors come back through the model's changed
    // signal.
    connect(m_wave, &QPushButton::clicked, this, [this] { auto paying = m_model->payWithWave(); });
    connect(m_model, &PreinscriptionFollowUp::changed, this, &PreinscriptionFollowUpView::refresh);
    connect(&connectivity, &Connectivity::onlineChanged, this, &PreinscriptionFollowUpView::refresh);
    // One call at the end gives the error, Wave button and offline note their initial state.
    refresh();
}

void PreinscriptionFollowUpView::refresh()
{
    m_error->setText(m_model->error());
    // The error label is shown only when the model holds error text.
    m_error->setVisible(!m_model->error().isEmpty());
    m_wave->setVisible(m_model->showsWaveButton());
    // While a link is being made the button is disabled and reads "Génération…", so a second
    // request cannot start.
    m_wave->setEnabled(!m_model->isMakingLink());
    m_wave->setText(m_model->isMakingLink() ? QStringLiteral("Génération…") : QStringLiteral("Payer avec Wave"));
    // The offline note appears only when offline and not queued, since the queued card already
    // asks the user to reconnect.
    m_offline->setVisible(!m_model->isOnline() && !m_model->isQueued());
}
