/*
 * Builds the petty-cash page: two counter tiles with the sums of the listed movements, an entry
 * form, and a card listing recent movements. The form sends the chosen type key and the raw texts
 * to the model's record. The table and tiles are rebuilt from the model's movements on each
 * changed signal, and once more right after construction. Success clears the text fields and shows
 * the confirmation; a refusal or a save error is shown without clearing anything.
 */
#include "cash/PettyCashView.h"

#include "cash/PettyCashModel.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Seconds a message stays visible; showMessage is given the same duration in milliseconds.
constexpr int kMessageSecs = 5;

QList<DataColumn> movementColumns()
{
    // Compares against the stored type key, so any other type reads as an entry.
    const auto isWithdrawal = [](const QVariantMap& row) { return row.value("type") == PettyCashModel::withdrawal(); };
    // Each column is given by position as header, key, formatter, then optionally alignment and
    // tone.
    return {
        {QStringLiteral("Date"), QStringLiteral("created_at"),
         [](const QVariantMap& row) { return Format::shortDate(row.value("created_at").toString()); }},
        {QStringLiteral("Type"), QStringLiteral("type"),
         [isWithdrawal](const QVariantMap& row) {
             return isWithdrawal(row) ? QStringLiteral("Sortie") : QStringLiteral("Entrée");
         },
         Qt::AlignLeft | Qt::AlignVCenter,
         [isWithdrawal](const QVariantMap& row) { return isWithdrawal(row) ? Theme::Tone::Alarm : Theme::Tone::Good; }},
        {QStringLiteral("Motif & Bénéficiaire"), QStringLiteral("motif"),
         [](const QVariantMap& row) {
             // The beneficiary adds a second line only when present, which is why the rows are
             // sized to their content.
             const QString who = row.value("beneficiaire").toString();
             return row.value("motif").toString() + (who.isEmpty() ? QString() : QStringLiteral("\nPour : ") + who);
         }},
        {QStringLiteral("Montant"), QStringLiteral("amount"),
         [isWithdrawal](const QVariantMap& row) {
             return (isWithdrawal(row) ? QStringLiteral("-") : QStringLiteral("+")) +
                    Format::groupedAmount(row.value("amount")) + QStringLiteral(" F");
         },
         Qt::AlignRight | Qt::AlignVCenter,
         [isWithdrawal](const QVariantMap& row) { return isWithdrawal(row) ? Theme::Tone::Alarm : Theme::Tone::Good; }},
        {QStringLiteral("Synchro"), QStringLiteral("sync"), {}, Qt::AlignCenter},
    };
}
} // namespace

PettyCashView::PettyCashView(PettyCashModel* model, QWidget* parent)
    : Page(QStringLiteral("💸 Petite Caisse & Mouvements de Fonds"),
           QStringLiteral("Enregistrer les menues dépenses (achats fournitures, avances) et apports de monnaie "
                          "hors-ligne."),
           parent),
      m_model(model)
{
    // The page takes ownership of the model.
    m_model->setParent(this);
    QVBoxLayout* layout = body();
    auto* cards = new QHBoxLayout();
    // The tiles start empty; showMovements writes both sums.
    m_withdrawals = new CounterTile(QStringLiteral("Décaissements locaux récents"), {}, this);
    m_withdrawals->setObjectName(QStringLiteral("withdrawalsCard"));
    m_withdrawals->setTone(Theme::Tone::Alarm);
    cards->addWidget(m_withdrawals, 1);
    m_deposits = new CounterTile(QStringLiteral("Apports de fonds locaux récents"), {}, this);
    m_deposits->setObjectName(QStringLiteral("depositsCard"));
    m_deposits->setTone(Theme::Tone::Good);
    cards->addWidget(m_deposits, 1);
    layout->addLayout(cards);

    auto* panels = new QHBoxLayout();
    auto* form = new Card(QStringLiteral("Nouveau mouvement"), this);
    auto* fields = new QFormLayout();
    m_type = new QComboBox(form);
    m_type->setObjectName(QStringLiteral("typePicker"));
    m_type->setAccessibleName(QStringLiteral("Type d'opération"));
    // The item data holds the stored type key that submit passes to record; the label is for
    // display only.
    m_type->addItem(QStringLiteral("Décaissement (Dépense / Achat / Sortie)"), PettyCashModel::withdrawal());
    m_type->addItem(QStringLiteral("Apport de fond (Alimentation caisse)"), PettyCashModel::deposit());
    fields->addRow(QStringLiteral("Type d'opération *"), m_type);
    m_amount = new QLineEdit(form);
    m_amount->setObjectName(QStringLiteral("amountInput"));
    m_amount->setAccessibleName(QStringLiteral("Montant (FCFA)"));
    m_amount->setPlaceholderText(QStringLiteral("ex: 15000"));
    // Only a hint for touch keyboards; the amount text is still parsed and refused by the model.
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    fields->addRow(QStringLiteral("Montant (FCFA) *"), m_amount);
    m_motif = new QLineEdit(form);
    m_motif->setObjectName(QStringLiteral("motifInput"));
    m_motif->setAccessibleName(QStringLiteral("Motif / Justification"));
    m_motif->setPlaceholderText(QStringLiteral("ex: Achat boîtes de craie blanche"));
    fields->addRow(QStringLiteral("Motif / Justification *"), m_motif);
    m_beneficiaire = new QLineEdit(form);
    m_beneficiaire->setObjectName(QStringLiteral("beneficiaireInput"));
    m_beneficiaire->setAccessibleName(QStringLiteral("Bénéficiaire / Demandeur"));
    m_beneficiaire->setPlaceholderText(QStringLiteral("ex: M. Kouadio (Surveillant général)"));
    fields->addRow(QStringLiteral("Bénéficiaire / Demandeur"), m_beneficiaire);
    form->body()->addLayout(fields);
    m_submit = new QPushButton(QStringLiteral("Enregistrer le Mouvement de Caisse"), form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setDefault(true);
    form->body()->addWidget(m_submit);
    form->body()->addStretch(1);
    panels->addWidget(form, 1);

    auto* list = new Card(QStringLiteral("Derniers mouvements enregistrés"), this);
    // Kept so the whole list card can be hidden when there is no movement.
    m_list = list;
    // No empty text is given, because the card is hidden instead of showing an empty table.
    m_table = new DataTable(movementColumns(), {}, list);
    m_table->setObjectName(QStringLiteral("movementsTable"));
    m_table->setAccessibleName(QStringLiteral("Derniers mouvements enregistrés"));
    m_table->setWordWrap(true);
    list->body()->addWidget(m_table, 1);
    panels->addWidget(list, 2);
    layout->addLayout(panels, 1);

    connect(m_submit, &QPushButton::clicked, this, &PettyCashView::submit);
    // Enter in any of the three text fields submits, as the button does; the type picker is not
    // wired to submit.
    for (QLineEdit* field : {m_amount, m_motif, m_beneficiaire})
        connect(field, &QLineEdit::returnPressed, this, &PettyCashView::submit);
    connect(m_model, &PettyCashModel::changed, this, &PettyCashView::showMovements);
    (void)m_model->load();
    // Also called directly, so the tiles and the table are set whatever load returned.
    showMovements();
}

void PettyCashView::showMovements()
{
    m_withdrawals->setValue(QStringLiteral("-") + Format::groupedAmount(m_model->recentWithdrawals()) +
                            QStringLiteral(" F"));
    m_deposits->setValue(QStringLiteral("+") + Format::groupedAmount(m_model->recentDeposits()) + QStringLiteral(" F"));
    QList<QVariantMap> rows;
    for (const CashMovement& movement : m_model->movements())
        rows.append({{QStringLiteral("created_at"), movement.createdAt},
                     {QStringLiteral("type"), movement.type},
                     {QStringLiteral("motif"), movement.motif},
                     {QStringLiteral("beneficiaire"), movement.beneficiaire},
                     {QStringLiteral("amount"), movement.amount},
                     {QStringLiteral("sync"), CashRegister::syncMark(movement.sync)}});
    m_table->setRows(rows);
    // At most listedCount rows, so measuring each one for its wrapped lines stays cheap.
    m_table->resizeRowsToContents();
    // The list card shows only when there is at least one movement.
    m_list->setVisible(!rows.isEmpty());
}

void PettyCashView::submit()
{
    // currentData is the type key, not the visible label.
    const auto result =
        m_model->record(m_type->currentData().toString(), m_amount->text(), m_motif->text(), m_beneficiaire->text());
    // The type stays as chosen so several movements of one kind can follow, and focus returns to
    // the amount.
    if (result.isSuccess()) {
        m_amount->clear();
        m_motif->clear();
        m_beneficiaire->clear();
        m_amount->setFocus();
        reportSuccess(result.message, kMessageSecs);
    } else {
        // A refusal of the form clears like the confirmation; a failed save is reported as such.
        if (result.message.startsWith(QStringLiteral("Erreur")))
            reportFailure(result.message);
        else
            messages()->showMessage(result.message, Theme::Tone::Alarm, kMessageSecs * 1000);
    }
}
