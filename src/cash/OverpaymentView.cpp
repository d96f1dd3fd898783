/*
 * Builds the overpayment page over an OverpaymentModel it takes ownership of: an empty-state
 * block, a settlement form and a history table. Each changed signal from the model runs showRows,
 * which swaps the empty block and the form, refills the pupil picker, resets the amount and
 * refills the history. submit passes the form values to record and, on success, rests the save
 * button for one double-click interval, after which a single-shot timer enables it again.
 */
#include "cash/OverpaymentView.h"

#include "cash/OverpaymentModel.h"
#include "host/platform/ClockTimer.h"
#include "ui/ChoicePicker.h"
#include "ui/DataTable.h"
#include "ui/Format.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OverpaymentView::OverpaymentView(OverpaymentModel* model, QWidget* parent)
    : Page(QStringLiteral("⚖️ Trop-Perçus & Régularisations de Soldes"),
           QStringLiteral("Traitement des soldes créditeurs, remboursements et reports d'avoirs hors-ligne."), parent),
      m_model(model)
{
    // The page becomes the model's parent, so the model is destroyed with the page.
    m_model->setParent(this);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("noOverpayment"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    auto* emptyTitle = new QLabel(QStringLiteral("Aucun trop-perçu détecté actuellement."), m_empty);
    emptyTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(new QLabel(QStringLiteral("Tous les soldes élèves sont équilibrés ou débiteurs."), m_empty));
    body()->addWidget(m_empty);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("settlementForm"));
    auto* form = new QFormLayout(m_form);
    m_pupil = new ChoicePicker(m_form);
    m_pupil->setObjectName(QStringLiteral("overpaidPupil"));
    m_pupil->setAccessibleName(QStringLiteral("Élève avec solde créditeur"));
    form->addRow(QStringLiteral("Élève avec solde créditeur *"), m_pupil);
    m_amount = new QLineEdit(m_form);
    m_amount->setObjectName(QStringLiteral("settlementAmount"));
    m_amount->setAccessibleName(QStringLiteral("Montant à régulariser en francs CFA"));
    form->addRow(QStringLiteral("Montant à régulariser (FCFA) *"), m_amount);
    m_kind = new QComboBox(m_form);
    m_kind->setObjectName(QStringLiteral("settlementKind"));
    m_kind->setAccessibleName(QStringLiteral("Nature de la régularisation"));
    for (const Choice& kind : OverpaymentModel::kinds())
        m_kind->addItem(kind.label, kind.value);
    // findData locates the default code among the items just added, so the combo opens on it.
    m_kind->setCurrentIndex(m_kind->findData(OverpaymentModel::defaultKind()));
    form->addRow(QStringLiteral("Nature de la régularisation *"), m_kind);
    m_reason = new QLineEdit(m_form);
    m_reason->setObjectName(QStringLiteral("settlementReason"));
    m_reason->setPlaceholderText(QStringLiteral("ex: Double versement Wave / Réclamation parent approuvée"));
    m_reason->setAccessibleName(QStringLiteral("Motif ou justificatif"));
    form->addRow(QStringLiteral("Motif / Justificatif"), m_reason);
    m_save = new QPushButton(QStringLiteral("Enregistrer la Régularisation de Solde"), m_form);
    m_save->setObjectName(QStringLiteral("settlementSave"));
    m_save->setAccessibleName(QStringLiteral("Enregistrer la régularisation de solde"));
    form->addRow(m_save);
    body()->addWidget(m_form);

    m_historyTitle = new QLabel(QStringLiteral("Historique des régularisations"), this);
    m_historyTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    body()->addWidget(m_historyTitle);
    m_history = new DataTable(
        {{.header = QStringLiteral("Élève"), .key = QStringLiteral("name")},
         {.header = QStringLiteral("Montant"),
          .key = QStringLiteral("montant"),
          .format = [](const QVariantMap& row) {
              return Format::groupedAmount(row.value(QStringLiteral("montant"))) + QStringLiteral(" F");
          },
          .alignment = Qt::AlignRight | Qt::AlignVCenter},
         {.header = QStringLiteral("Action"), .key = QStringLiteral("kind_label")},
         {.header = QStringLiteral("Date / Motif"),
          .key = QStringLiteral("motif"),
          .format = [](const QVariantMap& row) {
              return row.value(QStringLiteral("motif")).toString() + QLatin1Char('\n')
                     + row.value(QStringLiteral("date_demande")).toString();
          }},
         {.header = QStringLiteral("Synchro"), .key = QStringLiteral("synchro"), .alignment = Qt::AlignCenter}},
        QString(), this);
    m_history->setObjectName(QStringLiteral("settlementsTable"));
    m_history->setAccessibleName(QStringLiteral("Historique des régularisations"));
    m_history->setWordWrap(true);
    // Rows are two text lines high plus 12 pixels, because the date/motif column puts the reason
    // and the date on separate lines.
    m_history->verticalHeader()->setDefaultSectionSize(m_history->fontMetrics().lineSpacing() * 2 + 12);
    body()->addWidget(m_history, 1);

    connect(m_pupil, &ChoicePicker::valueChanged, this, &OverpaymentView::prefillAmount);
    m_rest = new ClockTimer(this);
    // Single shot: each success starts one rest period, at whose end the button is enabled again.
    m_rest->setSingleShot(true);
    connect(m_rest, &ClockTimer::timeout, m_save, [this] { m_save->setEnabled(true); });
    connect(m_save, &QPushButton::clicked, this, &OverpaymentView::submit);
    // Enter in the amount or reason field submits like the button, through the same enabled check.
    connect(m_amount, &QLineEdit::returnPressed, this, &OverpaymentView::submit);
    connect(m_reason, &QLineEdit::returnPressed, this, &OverpaymentView::submit);
    connect(m_model, &OverpaymentModel::changed, this, &OverpaymentView::showRows);
    // Loaded after the connections are made, so this first changed already fills the widgets.
    m_model->load();
}

void OverpaymentView::showRows()
{
    const bool any = !m_model->overpaid().isEmpty();
    m_empty->setVisible(!any);
    m_form->setVisible(any);
    // Picker signals are blocked while its choices and value are reset, so prefillAmount runs
    // once, explicitly, below, and not for each change on the way.
    const QSignalBlocker quiet(m_pupil);
    m_pupil->setChoices(m_model->pupilChoices());
    // Every reading selects the first overpaid pupil again, its credit as the amount.
    const QString first = any ? m_model->overpaid().first().value(QStringLiteral("student_id")).toString() : QString();
    // Overpaid rows come largest balance first, so the default pupil has the biggest credit; with
    // no pupil, the empty id clears the amount.
    m_pupil->setCurrentValue(first);
    prefillAmount(first);
    m_historyTitle->setVisible(!m_model->settlements().isEmpty());
    m_history->setVisible(!m_model->settlements().isEmpty());
    m_history->setRows(m_model->settlements());
}

void OverpaymentView::prefillAmount(const QString& studentId)
{
    for (const QVariantMap& row : m_model->overpaid()) {
        if (row.value(QStringLiteral("student_id")).toString() == studentId) {
            // Written with 17 significant digits: 5000 reads "5000" and a fractional balance keeps
            // its full precision.
            m_amount->setText(QString::number(row.value(QStringLiteral("balance")).toDouble(), 'g', 17));
            return;
        }
    }
    // An id not in the list, including the empty one, leaves the field empty.
    m_amount->clear();
}

void OverpaymentView::submit()
{
    // A double click (or Enter held down) records once: the button rests for a double-click interval.
    if (!m_save->isEnabled())
        return;
    // The combo's current data is the kind code; record checks it against kinds() in any case.
    const auto answer = m_model->record(m_pupil->currentValue(), m_amount->text(), m_kind->currentData().toString(),
                                        m_reason->text());
    // On failure the form keeps what was typed, so the user can correct it.
    if (!answer.ok) {
        reportFailure(answer.message);
        return;
    }
    // Only the reason is cleared here: record's reload has already run showRows, which reselected
    // the first pupil and its amount.
    m_reason->clear();
    reportSuccess(answer.message);
    // Disabled after the report, so a second click or an Enter during the rest is dropped by the
    // check at the top.
    m_save->setEnabled(false);
    m_rest->start(QApplication::doubleClickInterval());
}
