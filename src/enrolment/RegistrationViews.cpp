/*
 * Builds the widgets for the registration wizard steps and the class confirmation page on top of
 * their models. RegistrationStepView shows step 1's identity fields, step 2's class and contact
 * fields, or step 3's summary with a save button. On submit it passes the fields to the model and
 * moves to the next step only when the model accepts them. ClassConfirmationView starts the
 * model's load in its constructor and redraws whenever the model signals a change. It shows either
 * links to each pending registration or a class picker that posts the choice and returns to the
 * list on success. Both views take ownership of their model by reparenting it.
 */
#include "enrolment/RegistrationViews.h"

#include "enrolment/Registration.h"
#include "ui/Card.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The date field's lowest value stands for "no date".
const QDate kNoDate(1900, 1, 1);

QLabel* line(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

QPushButton* linkButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setProperty("kind", "link");
    return button;
}
} // namespace

RegistrationStepView::RegistrationStepView(RegistrationModel* model, int step, QWidget* parent)
    : WizardStepPage(Registration::heading(step), step, Registration::stepCount, Registration::stepSubtitle(step), parent),
      m_model(model), m_step(step)
{
    // Reparenting makes the view delete the model along with itself.
    m_model->setParent(this);
    if (step > 1)
        setBackLink(QStringLiteral("← Retour"), Registration::stepPath(step - 1));
    switch (step) {
    case 1: {
        m_first = addText(QStringLiteral("prenom"), QStringLiteral("Prénom"));
        m_second = addText(QStringLiteral("nom"), QStringLiteral("Nom"));
        m_date = new QDateEdit(this);
        m_date->setObjectName(QStringLiteral("dateNaissance"));
        m_date->setAccessibleName(QStringLiteral("Date de naissance"));
        m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        m_date->setCalendarPopup(true);
        // Dates before 1900 cannot be entered; a fresh field shows "jj/mm/aaaa".
        m_date->setMinimumDate(kNoDate);
        m_date->setSpecialValueText(QStringLiteral("jj/mm/aaaa"));
        m_date->setDate(kNoDate);
        form()->addRow(QStringLiteral("Date de naissance"), m_date);
        m_choice = new QComboBox(this);
        m_choice->setObjectName(QStringLiteral("statutEleve"));
        m_choice->setAccessibleName(QStringLiteral("Statut élève"));
        // The item data are the status codes stored in the draft.
        m_choice->addItem(QStringLiteral("Non affecté (NAFF)"), QStringLiteral("NAFF"));
        m_choice->addItem(QStringLiteral("Affecté (AFF)"), QStringLiteral("AFF"));
        form()->addRow(QStringLiteral("Statut élève"), m_choice);
        break;
    }
    case 2: {
        m_choice = new QComboBox(this);
        m_choice->setObjectName(QStringLiteral("classe"));
        const QString label = QStringLiteral("Classe (optionnel — sans classe = pré-inscrit)");
        m_choice->setAccessibleName(label);
        // The no-class item carries an empty string, which the model reads as no class.
        m_choice->addItem(Registration::noClassLabel(), QString());
        // The classes are read from the local database each time step 2 is built.
        m_model->loadClasses();
        for (const Choice& cls : m_model->classes())
            m_choice->addItem(cls.label, cls.value);
        // The first class by name is the likely one; "no class" stays one step up.
        m_choice->setCurrentIndex(m_choice->count() > 1 ? 1 : 0);
        form()->addRow(label, m_choice);
        m_first = addText(QStringLiteral("telephoneParent"), QStringLiteral("Téléphone parent"));
        m_first->setPlaceholderText(QStringLiteral("07XXXXXXXX"));
        m_second = addText(QStringLiteral("matriculeDesps"), QStringLiteral("Matricule DESPS"));
        // The DESPS row is visible only for an AFF pupil, matching the model, which ignores the
        // number for other pupils.
        form()->setRowVisible(m_second,
                              m_model->draft().value(QLatin1String("statut_eleve")).toString() == QLatin1String("AFF"));
        break;
    }
    case 3: {
        m_summary = new QWidget(this);
        m_summary->setObjectName(QStringLiteral("summary"));
        form()->addRow(m_summary);
        showSummary();
        submitButton()->setObjectName(QStringLiteral("saveLocal"));
        auto* again = linkButton(QStringLiteral("registerAnother"), QStringLiteral("Inscrire un autre élève"), this);
        body()->insertWidget(body()->count() - 1, again, 0, Qt::AlignLeft);
        connect(again, &QPushButton::clicked, this, [this] { navigate(Registration::stepPath(1)); });
        // Following savingChanged keeps the button text current while the save runs; the call just
        // after sets its starting state.
        connect(m_model, &RegistrationModel::savingChanged, this, &RegistrationStepView::updateSaving);
        updateSaving();
        break;
    }
    default:
        break;
    }
    // Every step submits through the same slot, which switches on the step.
    connect(this, &WizardStepPage::submitted, this, &RegistrationStepView::submit);
}

QLineEdit* RegistrationStepView::addText(const QString& objectName, const QString& label)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    form()->addRow(label, edit);
    return edit;
}

// Deleting the layout does not delete its widgets, so the old labels are deleted too; otherwise
// each call would stack new rows under the old ones. Values are named summaryValue0, summaryValue1
// and so on, in the order summary() returns them.
void RegistrationStepView::showSummary()
{
    delete m_summary->layout();
    qDeleteAll(m_summary->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    auto* layout = new QFormLayout(m_summary);
    layout->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const auto& [label, value] : m_model->summary()) {
        auto* text = new QLabel(value, m_summary);
        text->setObjectName(QStringLiteral("summaryValue%1").arg(i++));
        text->setAccessibleName(label + QLatin1Char(' ') + value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addRow(new QLabel(label, m_summary), text);
    }
}

// While saving, the button reads "Enregistrement…" and is disabled. Afterwards it reads
// "Enregistrer en local" again, but stays disabled once the pupil is saved.
void RegistrationStepView::updateSaving()
{
    QPushButton* button = submitButton();
    const bool saving = m_model->isSaving();
    button->setText(saving ? QStringLiteral("Enregistrement…") : QStringLiteral("Enregistrer en local"));
    button->setAccessibleName(button->text());
    // Once saved the summary stays, without a second save.
    button->setEnabled(!saving && !m_model->isSaved());
}

void RegistrationStepView::submit()
{
    // A success stays on screen for successSeconds (6). A refused save with no message, as when
    // one is already running or done, shows nothing.
    if (m_step == 3) {
        const RegistrationSaveOutcome outcome = m_model->save();
        if (outcome.saved)
            reportSuccess(outcome.message, Registration::successSeconds);
        else if (!outcome.message.isEmpty())
            reportFailure(outcome.message);
        updateSaving();
        return;
    }
    // Clears the previous error before the model checks the fields again.
    showError({});
    RegistrationStepOutcome outcome;
    if (m_step == 1)
        outcome = m_model->saveIdentity(m_first->text(), m_second->text(),
                                        m_date->date() == kNoDate ? QDate() : m_date->date(),
                                        m_choice->currentData().toString());
    else
        outcome = m_model->saveClassAndContact(m_choice->currentData().toString(), m_first->text(), m_second->text());
    if (!outcome.accepted) {
        showError(outcome.error);
        return;
    }
    // Reached only when the model accepted the fields: step 1 moves to step 2, and step 2 to step
    // 3.
    navigate(Registration::stepPath(m_step + 1));
}

// An empty registration id gives the list with its title and subtitle; any other id gives the
// class picker.
ClassConfirmationView::ClassConfirmationView(ClassConfirmationModel* model, const QString& registrationId,
                                             QWidget* parent)
    : Page(registrationId.isEmpty() ? QStringLiteral("Classes à confirmer") : QStringLiteral("Confirmer la classe"),
           registrationId.isEmpty() ? QStringLiteral("Élèves inscrits dont la classe reste à confirmer") : QString(),
           parent),
      m_model(model), m_isList(registrationId.isEmpty())
{
    m_model->setParent(this);
    m_status = line(QStringLiteral("loadStatus"), QStringLiteral("Chargement…"), this);
    m_status->setAccessibleName(QStringLiteral("État du chargement"));
    body()->addWidget(m_status);
    if (m_isList) {
        m_rows = new QVBoxLayout();
        body()->addLayout(m_rows);
    } else {
        auto* card = new Card({}, this);
        auto* form = new QFormLayout();
        card->body()->addLayout(form);
        m_choice = new QComboBox(card);
        m_choice->setObjectName(QStringLiteral("classeChoice"));
        m_choice->setAccessibleName(QStringLiteral("Classe"));
        // The placeholder carries an invalid QVariant, so refresh keeps confirm disabled while it
        // is selected.
        m_choice->addItem(QStringLiteral("Choisir une classe"), QVariant());
        form->addRow(QStringLiteral("Classe"), m_choice);
        m_confirm = new QPushButton(QStringLiteral("Confirmer la classe"), card);
        m_confirm->setObjectName(QStringLiteral("confirmClass"));
        m_confirm->setAccessibleName(m_confirm->text());
        m_confirm->setDefault(true);
        card->body()->addWidget(m_confirm, 0, Qt::AlignLeft);
        auto* back = linkButton(QStringLiteral("backToList"), QStringLiteral("← Retour aux classes à confirmer"), card);
        card->body()->addWidget(back, 0, Qt::AlignLeft);
        body()->addWidget(card);
        // A new selection runs refresh again, which decides whether confirm is enabled.
        connect(m_choice, &QComboBox::currentIndexChanged, this, &ClassConfirmationView::refresh);
        connect(m_confirm, &QPushButton::clicked, this, &ClassConfirmationView::confirm);
        connect(back, &QPushButton::clicked, this,
                [this] { navigate(QStringLiteral("/director/classes-a-confirmer")); });
    }
    body()->addStretch(1);
    // Connected before load() is started, so the Loading signal and the answer's signal both reach
    // refresh.
    connect(m_model, &ClassConfirmationModel::changed, this, &ClassConfirmationView::refresh);
    auto loading = m_model->load();
}

void ClassConfirmationView::refresh()
{
    using State = ClassConfirmationModel::State;
    const State state = m_model->state();
    QString status;
    // Loading comes first, then an error, then the empty-list text; an empty status hides the
    // label.
    if (state == State::Loading)
        status = QStringLiteral("Chargement…");
    else if (!m_model->error().isEmpty())
        status = m_model->error();
    else if (state == State::Ready && m_isList && m_model->registrations().isEmpty())
        status = QStringLiteral("Aucune classe en attente de confirmation.");
    m_status->setText(status);
    // The "alarm" tone is set only while the model holds an error.
    m_status->setProperty("tone", m_model->error().isEmpty() ? QVariant() : QVariant(QStringLiteral("alarm")));
    m_status->setVisible(!status.isEmpty());

    if (m_isList) {
        // The rows are built once, when the layout is still empty and the data is ready, so later
        // signals do not add them again.
        if (m_rows->count() == 0 && state == State::Ready) {
            for (const PendingRegistration& entry : m_model->registrations()) {
                auto* row = linkButton(QStringLiteral("registration_") + entry.id,
                                       entry.pupilText() + QStringLiteral(" — Classe proposée : ") + entry.proposedClass,
                                       this);
                const QString target = QStringLiteral("/director/classes-a-confirmer/") + entry.id;
                connect(row, &QPushButton::clicked, this, [this, target] { navigate(target); });
                m_rows->addWidget(row, 0, Qt::AlignLeft);
            }
        }
        return;
    }
    // The classes are added once, while only the placeholder is present. Blocking signals keeps
    // currentIndexChanged from re-entering refresh while items are added.
    if (m_choice->count() == 1 && !m_model->classes().isEmpty()) {
        const QSignalBlocker quiet(m_choice);
        for (const AvailableClass& cls : m_model->classes())
            m_choice->addItem(cls.label, cls.id);
    }
    const bool sending = m_model->isSending();
    m_confirm->setText(sending ? QStringLiteral("Confirmation…") : QStringLiteral("Confirmer la classe"));
    // Enabled only when no request is running and a real class (valid data) is selected.
    m_confirm->setEnabled(!sending && m_choice->currentData().isValid());
}

void ClassConfirmationView::confirm()
{
    // Runs only under the same conditions refresh uses to enable the button.
    if (!m_confirm->isEnabled())
        return;
    const qint64 classId = m_choice->currentData().toLongLong();
    // The coroutine holds the view through a QPointer. It navigates back to the list only if the
    // view still exists and the service confirmed.
    auto running = [](QPointer<ClassConfirmationView> view, qint64 classId) -> QCoro::Task<void> {
        const bool done = co_await view->m_model->confirm(classId);
        if (view && done)
            view->navigate(QStringLiteral("/director/classes-a-confirmer"));
    }(QPointer<ClassConfirmationView>(this), classId);
}
