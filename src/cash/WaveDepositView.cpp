/*
 * Builds the form for entering a Wave deposit and the table of recent local deposits, and passes
 * submissions to WaveDepositModel. The view owns the model, loads it at construction and redraws
 * on each changed(). submit() clears the form only when the model accepts the deposit. It then
 * disables the save button for one double-click interval, so a repeated click or Enter cannot
 * record the deposit twice.
 */
#include "cash/WaveDepositView.h"

#include "cash/WaveDepositModel.h"
#include "host/platform/ClockTimer.h"
#include "ui/ChoicePicker.h"
#include "ui/DataTable.h"
#include "ui/Format.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shows the reference in capitals as it is typed; the model trims and upper-cases it again.
class UpperCaseValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts everything, so the field never blocks typing.
    // Trimming and the empty check are left to the model.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};
} // namespace

WaveDepositView::WaveDepositView(WaveDepositModel* model, QWidget* parent)
    : Page(QStringLiteral("🌊 Encaissements & Dépôts Wave (Hors-Ligne)"),
           QStringLiteral("Enregistrer les paiements effectués par Wave ou Mobile Money même sans connexion internet."),
           parent),
      m_model(model)
{
    m_model->setParent(this);
    auto* form = new QFormLayout();
    m_reference = new QLineEdit(this);
    m_reference->setObjectName(QStringLiteral("waveReference"));
    m_reference->setPlaceholderText(QStringLiteral("ex: WV-2026-987654"));
    // The validator is parented to the line edit, so it is deleted with it.
    m_reference->setValidator(new UpperCaseValidator(m_reference));
    m_reference->setAccessibleName(QStringLiteral("Identifiant de transaction ou référence Wave"));
    form->addRow(QStringLiteral("ID Transaction / Réf. Wave *"), m_reference);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("waveAmount"));
    m_amount->setPlaceholderText(QStringLiteral("ex: 50000"));
    m_amount->setAccessibleName(QStringLiteral("Montant reçu en francs CFA"));
    form->addRow(QStringLiteral("Montant Reçu (FCFA) *"), m_amount);
    m_pupil = new ChoicePicker(QStringLiteral("Sélectionner un élève..."), this);
    m_pupil->setObjectName(QStringLiteral("wavePupil"));
    m_pupil->setSearchable(true);
    m_pupil->setAccessibleName(QStringLiteral("Élève concerné, optionnel"));
    form->addRow(QStringLiteral("Élève concerné (optionnel)"), m_pupil);
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("wavePhone"));
    m_phone->setPlaceholderText(QStringLiteral("ex: 07 00 11 22 33"));
    // This is only a hint for on-screen keyboards. Any text is still accepted and passed to the
    // model, which trims it.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setAccessibleName(QStringLiteral("Numéro de téléphone émetteur"));
    form->addRow(QStringLiteral("N° Téléphone Émetteur"), m_phone);
    m_save = new QPushButton(QStringLiteral("Enregistrer le Reçu Wave"), this);
    m_save->setObjectName(QStringLiteral("waveSave"));
    m_save->setAccessibleName(QStringLiteral("Enregistrer le reçu Wave"));
    form->addRow(m_save);
    body()->addLayout(form);

    m_recentTitle = new QLabel(QStringLiteral("Derniers dépôts Wave locaux"), this);
    m_recentTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    body()->addWidget(m_recentTitle);
    m_recent = new DataTable(
        {{.header = QStringLiteral("Référence"), .key = QStringLiteral("reference")},
         {.header = QStringLiteral("Élève"), .key = QStringLiteral("name")},
         {.header = QStringLiteral("Montant"),
          .key = QStringLiteral("montant"),
          .format = [](const QVariantMap& row) {
              // Formats the row's raw "montant" value with grouping and a short " F" suffix.
              return Format::groupedAmount(row.value(QStringLiteral("montant"))) + QStringLiteral(" F");
          },
          .alignment = Qt::AlignRight | Qt::AlignVCenter},
         {.header = QStringLiteral("Synchro"), .key = QStringLiteral("synchro"), .alignment = Qt::AlignCenter}},
        QString(), this);
    m_recent->setObjectName(QStringLiteral("waveDepositsTable"));
    m_recent->setAccessibleName(QStringLiteral("Derniers dépôts Wave locaux"));
    body()->addWidget(m_recent, 1);

    // Single-shot: each successful submit restarts it, and its timeout re-enables the save button.
    m_rest = new ClockTimer(this);
    m_rest->setSingleShot(true);
    connect(m_rest, &ClockTimer::timeout, m_save, [this] { m_save->setEnabled(true); });
    connect(m_save, &QPushButton::clicked, this, &WaveDepositView::submit);
    // Enter in the reference, amount or phone field also submits; the pupil picker is not
    // connected.
    for (QLineEdit* field : {m_reference, m_amount, m_phone})
        connect(field, &QLineEdit::returnPressed, this, &WaveDepositView::submit);
    connect(m_model, &WaveDepositModel::changed, this, &WaveDepositView::showRows);
    // load() ends in loadRecent(), which emits changed(), so showRows() fills the picker and the
    // table without a direct call.
    m_model->load();
}

void WaveDepositView::showRows()
{
    // The picker's choices are replaced only when the pupil list differs from what it already
    // holds.
    if (m_pupil->choices() != m_model->pupils())
        m_pupil->setChoices(m_model->pupils());
    // The title and the table are hidden while there is no deposit.
    const bool any = !m_model->recent().isEmpty();
    m_recentTitle->setVisible(any);
    m_recent->setVisible(any);
    m_recent->setRows(m_model->recent());
}

void WaveDepositView::submit()
{
    // A double click records once: the button rests for a double-click interval after a receipt.
    if (!m_save->isEnabled())
        return;
    // The model stores an empty pupil value or an empty phone as NULL.
    const auto answer = m_model->record(m_reference->text(), m_amount->text(), m_pupil->currentValue(), m_phone->text());
    // On refusal the fields keep their text so the user can correct it.
    if (!answer.ok) {
        reportFailure(answer.message);
        return;
    }
    m_reference->clear();
    m_amount->clear();
    m_pupil->setCurrentValue({});
    m_phone->clear();
    reportSuccess(answer.message);
    m_save->setEnabled(false);
    // The button stays disabled for the platform's double-click interval, after which the timer
    // re-enables it.
    m_rest->start(QApplication::doubleClickInterval());
}
