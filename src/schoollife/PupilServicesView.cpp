/*
 * Builds the two pages over SupplyHandover and PupilCardModel. Each view takes ownership of its
 * model, loads it, fills its pickers from it and forwards picker changes to the model's setters.
 * The model's signal then drives a refresh, showClass or showCard, that redraws from the model's
 * state. The supply page rebuilds its supply rows and picker choices on each class change and
 * reports the message returned by each hand-over. The card page shows or hides the card and its
 * print button according to whether a card is available, and prints the model's document.
 */
#include "schoollife/PupilServicesView.h"

#include "host/platform/Printer.h"
#include "ui/Badge.h"
#include "ui/Card.h"
#include "ui/RecordFormView.h"
#include "ui/ResponsiveRow.h"
#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/ViewHeader.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes the visible label for a field and gives the field an accessible name from the same text,
// without the required marker and the trailing colon. For example, "Élève bénéficiaire *" gives
// "Élève bénéficiaire" and "Classe concernée :" gives "Classe concernée".
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    QString name = text;
    name.remove(QStringLiteral(" *"));
    if (name.endsWith(QStringLiteral(" :")))
        name.chop(2);
    buddy->setAccessibleName(name);
    return label;
}
} // namespace

SupplyHandoverView::SupplyHandoverView(SupplyHandover* model, QWidget* parent)
    : Page(QStringLiteral("📦 Fournitures & Matériel Scolaire"),
           QStringLiteral("Consultation des listes de fournitures par classe et pointage des remises aux élèves."),
           parent),
      m_model(model)
{
    m_model->setParent(this);
    // Loaded before the pickers are built, so they start with the model's classes and current
    // class.
    m_model->load();

    auto* classLine = new QHBoxLayout;
    auto* classes = new ChoicePicker(this);
    classes->setObjectName(QStringLiteral("classChoice"));
    classes->setChoices(m_model->classes());
    // The picker's signals are connected only further down, after its initial value is set.
    classes->setCurrentValue(m_model->classId());
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLabel"));
    classLine->addWidget(buddyLabel(QStringLiteral("Classe concernée :"), classes, this));
    classLine->addWidget(classes, 1);
    classLine->addWidget(m_count);
    classLine->addStretch(1);
    body()->addLayout(classLine);

    // Side by side when the window is wide enough, one under the other in the smallest window.
    auto* panels = new ResponsiveRow(this);
    auto* left = new Card(QStringLiteral("Liste officielle des fournitures"), this);
    left->setObjectName(QStringLiteral("supplyList"));
    m_supplyList = new QVBoxLayout;
    left->body()->addLayout(m_supplyList);
    m_noSupply = new QLabel(QStringLiteral("Aucune fourniture spécifique répertoriée pour cette classe."), left);
    m_noSupply->setObjectName(QStringLiteral("emptySupplies"));
    left->body()->addWidget(m_noSupply);
    left->body()->addStretch(1);
    panels->addWidget(left, 1);

    auto* right = new Card(QStringLiteral("Enregistrer une remise de matériel"), this);
    auto* form = new QFormLayout;
    // Each label sits above its field.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_pupil = new ChoicePicker(right);
    m_pupil->setObjectName(QStringLiteral("pupilChoice"));
    m_pupil->setSearchable(true);
    m_supply = new ChoicePicker(right);
    m_supply->setObjectName(QStringLiteral("supplyChoice"));
    m_remark = new QLineEdit(right);
    m_remark->setObjectName(QStringLiteral("remarkEdit"));
    m_remark->setPlaceholderText(QStringLiteral("ex: Manuel neuf remis avec protège-cahier"));
    form->addRow(buddyLabel(QStringLiteral("Élève bénéficiaire *"), m_pupil, right), m_pupil);
    form->addRow(buddyLabel(QStringLiteral("Article / Manuel remis *"), m_supply, right), m_supply);
    form->addRow(buddyLabel(QStringLiteral("Observation / État du matériel"), m_remark, right), m_remark);
    right->body()->addLayout(form);
    m_submit = new QPushButton(QStringLiteral("Valider la Remise"), right);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setAccessibleName(QStringLiteral("Valider la Remise"));
    right->body()->addWidget(m_submit, 0, Qt::AlignLeft);
    right->body()->addStretch(1);
    panels->addWidget(right, 1);
    body()->addWidget(panels, 1);

    connect(classes, &ChoicePicker::valueChanged, this, [this](const QString& id) { m_model->setClassId(id); });
    connect(m_model, &SupplyHandover::classChanged, this, &SupplyHandoverView::showClass);
    connect(m_pupil, &ChoicePicker::valueChanged, this, [this](const QString& id) { m_model->setPupilId(id); });
    connect(m_supply, &ChoicePicker::valueChanged, this, [this](const QString& id) { m_model->setSupplyId(id); });
    connect(m_remark, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setRemark(text); });
    // Setting the text emits textChanged, which stores the same remark again; setRemark emits
    // nothing, so the exchange stops there.
    connect(m_model, &SupplyHandover::remarkChanged, this, [this] { m_remark->setText(m_model->remark()); });
    // Enter in the remark field submits too, which is why submit checks the button state itself.
    connect(m_remark, &QLineEdit::returnPressed, this, &SupplyHandoverView::submit);
    connect(m_submit, &QPushButton::clicked, this, &SupplyHandoverView::submit);
    showClass();
}

void SupplyHandoverView::submit()
{
    // Enter in the remark field calls this even while the button is disabled, so this guard keeps
    // a class without pupils or supplies from reaching the model.
    if (!m_submit->isEnabled())
        return;
    const RecordForm::Message shown = m_model->submit();
    // Only the good tone counts as success; its clear time is passed in seconds, e.g. 5000 ms
    // becomes 5.
    if (shown.tone == RecordForm::Tone::Good)
        reportSuccess(shown.text, shown.clearAfterMs / 1000);
    else
        reportFailure(shown.text);
}

void SupplyHandoverView::showClass()
{
    m_count->setText(m_model->countText());
    // Empties the rows of the previous class. Deleting each row widget also removes its label and
    // badge. The inner loop also clears any nested layout item.
    while (QLayoutItem* item = m_supplyList->takeAt(0)) {
        if (item->layout()) {
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    // New rows are parented to the supply card, the widget that holds the empty-list label.
    QWidget* panel = m_noSupply->parentWidget();
    for (const SupplyHandover::Supply& supply : m_model->supplies()) {
        auto* line = new QWidget(panel);
        line->setObjectName(QStringLiteral("supply"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(supply.label + QLatin1Char('\n') + supply.quantity, line);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true); // a long supply name wraps instead of widening the page
        layout->addWidget(text, 1);
        auto* badge = new Badge(supply.badge, RecordFormView::themeTone(supply.tone), line);
        badge->setObjectName(QStringLiteral("badge"));
        layout->addWidget(badge);
        m_supplyList->addWidget(line);
    }
    // The empty-list label shows only when the class has no supplies.
    m_noSupply->setVisible(m_model->supplies().isEmpty());
    // Choices and current values come from the model after the class change, which has selected
    // its first pupil and first supply.
    m_pupil->setChoices(m_model->pupils());
    m_pupil->setCurrentValue(m_model->pupilId());
    m_supply->setChoices(m_model->supplyChoices());
    m_supply->setCurrentValue(m_model->supplyId());
    // The button state is recomputed for each class.
    m_submit->setEnabled(m_model->submitEnabled());
}

PupilCardView::PupilCardView(PupilCardModel* model, QString schoolName, QWidget* parent)
    : Page(QStringLiteral("🪪 Cartes d'Identité Scolaires & Badges"),
           QStringLiteral("Génération visuelle et impression locale des badges et cartes d'élèves sans connexion "
                          "internet."),
           parent),
      m_model(model), m_schoolName(std::move(schoolName))
{
    // Owned and loaded as in the supply page.
    m_model->setParent(this);
    m_model->load();

    m_print = new QPushButton(QStringLiteral("🖨️ Imprimer la Carte"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("Imprimer la Carte"));
    // The print button sits in the page header and is visible only while a card is shown.
    header()->addAction(m_print);
    connect(m_print, &QPushButton::clicked, this, &PupilCardView::print);

    auto* choices = new QHBoxLayout;
    m_class = new ChoicePicker(this);
    m_class->setObjectName(QStringLiteral("classChoice"));
    m_class->setChoices(m_model->classes());
    m_class->setCurrentValue(m_model->classId());
    m_pupil = new ChoicePicker(this);
    m_pupil->setObjectName(QStringLiteral("pupilChoice"));
    m_pupil->setSearchable(true);
    choices->addWidget(buddyLabel(QStringLiteral("Classe :"), m_class, this));
    choices->addWidget(m_class, 1);
    choices->addWidget(buddyLabel(QStringLiteral("Élève sélectionné :"), m_pupil, this));
    choices->addWidget(m_pupil, 2);
    body()->addLayout(choices);

    auto* card = new Card({}, this);
    card->setObjectName(QStringLiteral("card"));
    card->setMaximumWidth(460);
    m_card = card;
    auto* country = new QLabel(QStringLiteral("République de Côte d'Ivoire"), card);
    country->setProperty("role", "secondary");
    QFont capitals = country->font();
    // The capitals come from the font, so the label keeps its mixed-case text.
    capitals.setCapitalization(QFont::AllUppercase);
    country->setFont(capitals);
    auto* heading = new QHBoxLayout;
    auto* cardTitle = new QLabel(QStringLiteral("<b>CARTE D'IDENTITÉ SCOLAIRE</b>"), card);
    heading->addWidget(cardTitle, 1);
    heading->addWidget(new QLabel(QStringLiteral("🎓"), card));
    card->body()->addWidget(country);
    card->body()->addLayout(heading);
    auto* middle = new QHBoxLayout;
    auto* photo = new QLabel(QStringLiteral("👤\nPhoto"), card);
    photo->setAlignment(Qt::AlignCenter);
    photo->setFrameShape(QFrame::Box);
    photo->setMinimumSize(90, 110);
    middle->addWidget(photo);
    auto* fields = new QFormLayout;
    m_name = new QLabel(card);
    m_name->setObjectName(QStringLiteral("cardName"));
    m_className = new QLabel(card);
    m_className->setObjectName(QStringLiteral("cardClass"));
    m_matricule = new QLabel(card);
    m_matricule->setObjectName(QStringLiteral("cardMatricule"));
    // Names, classes and matricules are shown as plain text, never as markup.
    for (QLabel* label : {m_name, m_className, m_matricule})
        label->setTextFormat(Qt::PlainText);
    fields->addRow(QStringLiteral("Nom & Prénom"), m_name);
    fields->addRow(QStringLiteral("Classe"), m_className);
    fields->addRow(QStringLiteral("Matricule"), m_matricule);
    middle->addLayout(fields, 1);
    card->body()->addLayout(middle);
    auto* footer = new QHBoxLayout;
    m_year = new QLabel(card);
    m_year->setObjectName(QStringLiteral("cardYear"));
    footer->addWidget(m_year, 1);
    footer->addWidget(new Badge(QStringLiteral("VALIDE"), Theme::Tone::Good, card));
    card->body()->addLayout(footer);
    body()->addWidget(card, 0, Qt::AlignHCenter);

    m_noPupil = new QLabel(QStringLiteral("Veuillez sélectionner un élève pour visualiser sa carte scolaire."), this);
    m_noPupil->setObjectName(QStringLiteral("noPupilLabel"));
    m_noPupil->setAlignment(Qt::AlignCenter);
    body()->addWidget(m_noPupil);
    body()->addStretch(1);

    // Both pickers write to the model; its changed signal then refreshes the whole card through
    // showCard.
    connect(m_class, &ChoicePicker::valueChanged, this, [this](const QString& id) { m_model->setClassId(id); });
    connect(m_pupil, &ChoicePicker::valueChanged, this, [this](const QString& id) { m_model->setPupilId(id); });
    connect(m_model, &PupilCardModel::changed, this, &PupilCardView::showCard);
    showCard();
}

void PupilCardView::showCard()
{
    // Choices are replaced only when the pupil list has changed, so a pupil pick just moves the
    // current value.
    if (m_pupil->choices() != m_model->pupils())
        m_pupil->setChoices(m_model->pupils());
    // After a class change this selects the model's first pupil, or none.
    m_pupil->setCurrentValue(m_model->pupilId());
    const auto card = m_model->card();
    // The card, the print button and the no-pupil label follow whether card() returned a card;
    // card() also returns none when the pupil row cannot be read.
    m_card->setVisible(card.has_value());
    m_print->setVisible(card.has_value());
    m_noPupil->setVisible(!card);
    if (!card)
        return;
    m_name->setText(card->name);
    m_className->setText(card->className);
    m_matricule->setText(card->matricule);
    m_year->setText(card->year);
}

void PupilCardView::print()
{
    // Nothing is printed without a card; the print job is named by appending the pupil's name to
    // "Carte scolaire ".
    if (!m_model->card())
        return;
    Printer::instance().printDocument(m_model->document(m_schoolName),
                                      QStringLiteral("Carte scolaire ") + m_model->card()->name);
}
