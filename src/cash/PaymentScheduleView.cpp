/*
 * Shows the schedule page: three counter tiles, a filter group and a table of deadlines filled on
 * demand, plus the dialog that records a family's payment promise. The view keeps m_shown, the
 * model indexes of the rows under the current filter, and rebuilds it in showRows whenever the
 * model signals changed or the filter moves. Every table row and every "+ Promesse" click reads
 * its deadline through that list. The dialog is prepared with a copy of one deadline and hands the
 * typed fields to the model's recordPromise. It reports success back to the page through its
 * recorded signal.
 */
#include "cash/PaymentScheduleView.h"

#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Theme.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/StatusButtonGroup.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Keys of the three filter buttons: choose turns them into model filters, and showRows looks the
// buttons up by them to rewrite their counts.
const QString kAll = QStringLiteral("toutes");
const QString kOverdue = QStringLiteral("en_retard");
const QString kUpcoming = QStringLiteral("a_venir");

// Up to 17 significant digits, so a remainder goes into the amount field as the model holds it: an
// amount of 75000 with 25000 paid gives "50000".
QString amountText(double value)
{
    return QString::number(value, 'g', 17);
}

// The date typed as dd/mm/yyyy (or already YYYY-MM-DD) as YYYY-MM-DD; other text is passed on unchanged
// so that the model refuses it.
QString isoDate(const QString& typed)
{
    // Spaces around the typed date are dropped before parsing. A date typed directly as YYYY-MM-DD
    // fails the dd/MM/yyyy parse below and leaves through the last line unchanged.
    const QString text = typed.trimmed();
    const QDate french = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (french.isValid())
        return french.toString(Qt::ISODate);
    return text;
}

// Flattens one deadline into the map the table columns read by key. "student" holds name and class
// on two lines, which the fixed two-line row height expects. "remainder" is precomputed for the
// tone and action lambdas.
QVariantMap rowOf(const ScheduleDeadline& d)
{
    return {{QStringLiteral("student"), d.lastName + QLatin1Char(' ') + d.firstName + QLatin1Char('\n') + d.className},
            {QStringLiteral("libelle"), d.libelle},
            {QStringLiteral("due_date"), d.dueDate},
            {QStringLiteral("overdue"), d.overdue},
            {QStringLiteral("amount"), d.amount},
            {QStringLiteral("paid"), d.paid},
            {QStringLiteral("remainder"), d.remainder()}};
}
} // namespace

// Built once: the page reuses this dialog for every deadline and refills it through prepare.
PromiseDialog::PromiseDialog(PaymentScheduleModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("promiseDialog"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("promiseTitle"));
    // The title is two below the theme's view-title size.
    m_title->setFont(Theme::displayFont(Theme::viewTitleSize - 2));
    layout->addWidget(m_title);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("promiseDeadline"));
    layout->addWidget(m_line);
    m_band = new MessageBand(this);
    m_band->setObjectName(QStringLiteral("promiseMessage"));
    layout->addWidget(m_band);

    auto* form = new QFormLayout();
    m_date = new QLineEdit(this);
    m_date->setObjectName(QStringLiteral("promiseDate"));
    m_date->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    m_date->setAccessibleName(QStringLiteral("Date promise"));
    form->addRow(QStringLiteral("Date promise *"), m_date);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("promiseAmount"));
    m_amount->setAccessibleName(QStringLiteral("Montant promis en francs CFA"));
    form->addRow(QStringLiteral("Montant promis (FCFA) *"), m_amount);
    m_contact = new QLineEdit(this);
    m_contact->setObjectName(QStringLiteral("promiseContact"));
    m_contact->setPlaceholderText(QStringLiteral("ex: 07 12 34 56 78"));
    // Asks touch keyboards for a phone pad. This is only a hint and does not filter what is typed.
    m_contact->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_contact->setAccessibleName(QStringLiteral("Contact ou téléphone du parent"));
    form->addRow(QStringLiteral("Contact / Téléphone Parent"), m_contact);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("promiseNote"));
    m_note->setPlaceholderText(QStringLiteral("ex: Le père passe en fin de semaine après la paie"));
    // Tab leaves the note instead of inserting a tab character, so the keyboard can reach the
    // buttons.
    m_note->setTabChangesFocus(true);
    // Leaves room for two lines of text plus 16 pixels for frame and margins.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 16);
    m_note->setAccessibleName(QStringLiteral("Note ou motif"));
    form->addRow(QStringLiteral("Note / Motif"), m_note);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("promiseCancel"));
    m_cancel->setProperty("kind", QStringLiteral("secondary"));
    // Cancel never takes over Enter, so Enter inside the dialog stays on the default Save button.
    m_cancel->setAutoDefault(false);
    m_cancel->setAccessibleName(QStringLiteral("Annuler la promesse"));
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Enregistrer"), this);
    m_save->setObjectName(QStringLiteral("promiseSave"));
    m_save->setDefault(true);
    m_save->setAccessibleName(QStringLiteral("Enregistrer la promesse"));
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Cancel empties the fields and any error so the next prepare starts blank, then closes with a
    // rejected result.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        clearFields();
        reject();
    });
    connect(m_save, &QPushButton::clicked, this, &PromiseDialog::save);
}

void PromiseDialog::prepare(const ScheduleDeadline& deadline)
{
    // The dialog keeps its own copy, so the deadline it saves for stays the same even if the model
    // reloads its list while the dialog is open.
    m_deadline = deadline;
    // Clearing must come before the amount is set; if it ran after, it would wipe the suggested
    // remainder.
    clearFields();
    const QString title = QStringLiteral("Engagement de Paiement — ") + deadline.lastName + QLatin1Char(' ') + deadline.firstName;
    m_title->setText(title);
    setWindowTitle(title);
    m_line->setText(QStringLiteral("Échéance : ") + deadline.libelle + QStringLiteral(" (") + deadline.className
                    + QLatin1Char(')'));
    // The suggested amount is the whole remainder still owed on the deadline.
    m_amount->setText(amountText(deadline.remainder()));
    // Focus goes to the date, the required field left empty.
    m_date->setFocus();
}

QString PromiseDialog::headline() const
{
    return m_title->text();
}

QString PromiseDialog::deadlineLine() const
{
    return m_line->text();
}

void PromiseDialog::save()
{
    // save is public and can be called without a click, so a disabled button also blocks it here.
    if (!m_save->isEnabled())
        return;
    // Only the date is rewritten to ISO first. The amount, contact and note go as typed, and the
    // model does the checking.
    const auto answer = m_model->recordPromise(m_deadline, isoDate(m_date->text()), m_amount->text(), m_contact->text(),
                                               m_note->toPlainText());
    // On a refusal the dialog stays open, the fields keep what was typed and the reason appears in
    // the band.
    if (!answer.ok) {
        m_band->showError(answer.message);
        return;
    }
    // Fields are cleared before accept so a later open shows no old text. recorded is emitted
    // last, after the dialog has closed.
    clearFields();
    accept();
    Q_EMIT recorded(answer.message);
}

void PromiseDialog::clearFields()
{
    m_band->clearMessage();
    m_date->clear();
    m_amount->clear();
    m_contact->clear();
    m_note->clear();
}

PaymentScheduleView::PaymentScheduleView(PaymentScheduleModel* model, QWidget* parent)
    : Page(QStringLiteral("📑 Échéancier & Plans de Paiement"),
           QStringLiteral("Suivi des échéances et saisie des engagements/promesses de règlement hors-ligne."), parent),
      m_model(model)
{
    // The page takes ownership of the model, so both are destroyed together.
    m_model->setParent(this);
    auto* cards = new QHBoxLayout();
    m_total = new CounterTile(QStringLiteral("Total Échéances Suivies"), QStringLiteral("0"), this);
    m_total->setObjectName(QStringLiteral("deadlineCountCard"));
    cards->addWidget(m_total, 1);
    m_overdue = new CounterTile(QStringLiteral("Échéances en Retard"), QStringLiteral("0"), this);
    m_overdue->setObjectName(QStringLiteral("overdueCountCard"));
    m_overdue->setTone(Theme::Tone::Alarm);
    cards->addWidget(m_overdue, 1);
    m_overdueAmount = new CounterTile(QStringLiteral("Montant Total Échu Impayé"), QStringLiteral("0 F"), this);
    m_overdueAmount->setObjectName(QStringLiteral("overdueAmountCard"));
    m_overdueAmount->setTone(Theme::Tone::Alarm);
    cards->addWidget(m_overdueAmount, 1);
    body()->addLayout(cards);

    // The counts in the labels start at zero; showRows rewrites the first two labels on every
    // call.
    m_filters = new StatusButtonGroup({{kAll, QStringLiteral("Toutes (0)")},
                                       {kOverdue, QStringLiteral("⚠️ En retard (0)")},
                                       {kUpcoming, QStringLiteral("⏳ À venir")}},
                                      this);
    m_filters->setObjectName(QStringLiteral("deadlineFilters"));
    m_filters->button(kAll)->setAccessibleName(QStringLiteral("Toutes les échéances"));
    m_filters->button(kOverdue)->setAccessibleName(QStringLiteral("Échéances en retard"));
    m_filters->button(kUpcoming)->setAccessibleName(QStringLiteral("Échéances à venir"));
    m_filters->setSelected(kAll);
    body()->addWidget(m_filters);

    // Shared by the due-date column and the row tint: an overdue deadline gets the alarm tone and
    // any other gets none.
    const auto overdue = [](const QVariantMap& row) -> std::optional<Theme::Tone> {
        if (row.value(QStringLiteral("overdue")).toBool())
            return Theme::Tone::Alarm;
        return std::nullopt;
    };
    m_table = new DataTable(
        {{.header = QStringLiteral("Élève & Classe"), .key = QStringLiteral("student")},
         {.header = QStringLiteral("Tranche / Libellé"), .key = QStringLiteral("libelle")},
         {.header = QStringLiteral("Date Limite"),
          .key = QStringLiteral("due_date"),
          .format = [](const QVariantMap& row) {
              QString text = Format::shortDate(row.value(QStringLiteral("due_date")).toString());
              if (row.value(QStringLiteral("overdue")).toBool())
                  text += QStringLiteral(" ⚠️");
              return text;
          },
          .tone = overdue},
         {.header = QStringLiteral("Montant Dû"),
          .key = QStringLiteral("amount"),
          .format = [](const QVariantMap& row) {
              return Format::groupedAmount(row.value(QStringLiteral("amount"))) + QStringLiteral(" F");
          },
          .alignment = Qt::AlignRight | Qt::AlignVCenter},
         {.header = QStringLiteral("Payé"),
          .key = QStringLiteral("paid"),
          .format = [](const QVariantMap& row) {
              return Format::groupedAmount(row.value(QStringLiteral("paid"))) + QStringLiteral(" F");
          },
          .alignment = Qt::AlignRight | Qt::AlignVCenter,
          .tone = [](const QVariantMap& row) -> std::optional<Theme::Tone> {
              // Green only when exactly nothing remains on the deadline.
              if (row.value(QStringLiteral("remainder")).toDouble() == 0)
                  return Theme::Tone::Good;
              return std::nullopt;
          }},
         {.header = QStringLiteral("Action"),
          .key = QStringLiteral("action"),
          .action = [](const QVariantMap& row) {
              // An empty label leaves fully paid rows without the action; openPromise repeats the
              // same check.
              return row.value(QStringLiteral("remainder")).toDouble() > 0 ? QStringLiteral("+ Promesse") : QString();
          }}},
        QStringLiteral("Chargement..."), this);
    m_table->setObjectName(QStringLiteral("deadlinesTable"));
    m_table->setAccessibleName(QStringLiteral("Échéances des élèves"));
    m_table->setRowTint(overdue);
    m_table->setWordWrap(true);
    // Two lines per pupil (name, class), fixed so that 80 000 rows are never measured one by one.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().lineSpacing() * 2 + 12);
    body()->addWidget(m_table, 1);

    // One dialog serves every row, and openPromise refills it before each open.
    m_dialog = new PromiseDialog(m_model, this);
    connect(m_dialog, &PromiseDialog::recorded, this, [this](const QString& message) { reportSuccess(message); });
    // The action cell reports the shown row number, which openPromise maps back to a deadline
    // through m_shown.
    connect(m_table, &DataTable::actionTriggered, this, [this](int row, const QString&) { openPromise(row); });
    connect(m_filters, &StatusButtonGroup::chosen, this, &PaymentScheduleView::choose);
    connect(m_model, &PaymentScheduleModel::changed, this, &PaymentScheduleView::showRows);
    (void)m_model->load();
    showRows();
}

void PaymentScheduleView::choose(const QString& filter)
{
    // Any key other than the two named ones, kAll included, selects All.
    m_filter = filter == kOverdue    ? PaymentScheduleModel::Filter::Overdue
               : filter == kUpcoming ? PaymentScheduleModel::Filter::Upcoming
                                     : PaymentScheduleModel::Filter::All;
    m_filters->setSelected(filter);
    showRows();
}

void PaymentScheduleView::showRows()
{
    // The cards and the first two filter labels count over all deadlines, whatever filter is
    // chosen.
    const int overdue = m_model->overdueCount();
    m_total->setValue(QString::number(m_model->deadlines().size()));
    m_overdue->setValue(QString::number(overdue));
    m_overdueAmount->setValue(Format::groupedAmount(m_model->overdueRemainder()) + QStringLiteral(" F"));
    m_filters->button(kAll)->setText(QStringLiteral("Toutes (%1)").arg(m_model->deadlines().size()));
    m_filters->button(kOverdue)->setText(QStringLiteral("⚠️ En retard (%1)").arg(overdue));

    // Rebuilt on every call so the indexes match the model's current list; a stale list would
    // point rows at the wrong deadlines after a reload.
    m_shown = m_model->shownIndexes(m_filter);
    // Replaces the "Chargement..." text given at construction.
    m_table->setEmptyText(QStringLiteral("Aucune échéance dans cette catégorie."));
    // Tens of thousands of lines: each one is made when drawn, from the model's deadlines.
    m_table->setRowSource(m_shown.size(), [this](qsizetype row) {
        // row is a table line; m_shown turns it into an index into deadlines().
        return rowOf(m_model->deadlines().at(m_shown.at(row)));
    });
}

void PaymentScheduleView::openPromise(int row)
{
    // Rows outside the current shown list are ignored.
    if (row < 0 || row >= m_shown.size())
        return;
    const ScheduleDeadline& deadline = m_model->deadlines().at(m_shown.at(row));
    // Nothing is left to promise once the deadline is paid.
    if (deadline.remainder() <= 0)
        return;
    m_dialog->prepare(deadline);
    // open() returns at once; saving or cancelling closes the dialog later.
    m_dialog->open();
}
