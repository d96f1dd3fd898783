/*
 * Builds three printable pages over the cash models. Each view takes its model as a child, wires
 * its widgets to the model, calls load, and redraws when the model signals. The statement page
 * maps the rows of its filtered list back to model pupils and shows the sheet only once a pupil is
 * selected. The duplicate page passes the clicked row straight to the model and shows the model's
 * text lines. The ledger page filters and totals the book and prints it in slices through the
 * event loop, keeping its button disabled until the printer reports the end.
 */
#include "cash/AccountBooksViews.h"

#include "cash/AccountStatementModel.h"
#include "cash/ReceiptDuplicateModel.h"
#include "host/platform/Clock.h"
#include "host/platform/Printer.h"
#include "ui/DataTable.h"
#include "ui/Theme.h"
#include "ui/Format.h"
#include "ui/StatusButtonGroup.h"
#include "ui/ViewHeader.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Prints the document alone, whole; a refusal of the printer is said on the page.
void printWhole(Page* page, const PrintDocument& document, const QString& name)
{
    // printDocument returns false when the print does not happen; the page then shows a message
    // instead of staying silent.
    if (!Printer::instance().printDocument(document, name))
        page->reportFailure(QStringLiteral("Impression annulée ou impossible."));
}

QPushButton* printButton(const QString& text, const QString& name, const QString& accessible, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    return button;
}

QLabel* strong(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

// A grouped amount with the unit appended, " F" in the tables and " FCFA" on the statement sheet.
QString money(const QVariant& value, const QString& unit)
{
    return Format::groupedAmount(value) + unit;
}
} // namespace

AccountStatementView::AccountStatementView(AccountStatementModel* model, QWidget* parent)
    : Page(QStringLiteral("📑 Relevés de Compte Élève & Fiches Financières"),
           QStringLiteral("Historique des versements, solde débiteur et édition de fiches financières pour les parents."),
           parent),
      m_model(model)
{
    // The view takes the model as a child, so the model is deleted with the page.
    m_model->setParent(this);
    m_print = printButton(QStringLiteral("🖨️ Imprimer le Relevé"), QStringLiteral("printStatement"),
                          QStringLiteral("Imprimer le relevé de compte"), this);
    header()->addAction(m_print);

    auto* columns = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pupilSearch"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher un élève..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher un élève"));
    left->addWidget(m_search);
    m_pupils = new DataTable({{.header = QStringLiteral("Élève"), .key = QStringLiteral("label")}}, QString(), this);
    m_pupils->setObjectName(QStringLiteral("statementPupils"));
    m_pupils->setAccessibleName(QStringLiteral("Élèves"));
    m_pupils->setWordWrap(true);
    // Each pupil row holds two lines, the name and then the registration, so the row is two line
    // spacings tall plus 12 pixels of padding.
    m_pupils->verticalHeader()->setDefaultSectionSize(m_pupils->fontMetrics().lineSpacing() * 2 + 12);
    left->addWidget(m_pupils, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    m_none = new QLabel(QStringLiteral("Sélectionnez un élève pour afficher son relevé financier."), this);
    m_none->setObjectName(QStringLiteral("noStatement"));
    right->addWidget(m_none);
    m_sheet = new QFrame(this);
    m_sheet->setObjectName(QStringLiteral("statementSheet"));
    auto* sheet = new QVBoxLayout(m_sheet);
    auto* top = new QHBoxLayout();
    auto* heading = new QVBoxLayout();
    heading->addWidget(strong(QStringLiteral("KORVANE — SERVICE COMPTABILITÉ"), m_sheet));
    heading->addWidget(new QLabel(QStringLiteral("Relevé de compte individuel & État des versements"), m_sheet));
    top->addLayout(heading, 1);
    m_date = new QLabel(m_sheet);
    m_date->setObjectName(QStringLiteral("statementDate"));
    top->addWidget(m_date, 0, Qt::AlignRight | Qt::AlignTop);
    sheet->addLayout(top);
    auto* facts = new QGridLayout();
    // Puts a caption at (row, column) and an empty bold value beside it at column + 1, and returns
    // the value label so it can be filled later; all of these labels belong to the sheet frame.
    const auto fact = [&](int row, int column, const QString& caption, const QString& name) {
        facts->addWidget(new QLabel(caption, m_sheet), row, column);
        auto* value = strong(QString(), m_sheet);
        value->setObjectName(name);
        facts->addWidget(value, row, column + 1);
        return value;
    };
    m_name = fact(0, 0, QStringLiteral("Élève :"), QStringLiteral("statementName"));
    // The registration has no caption of its own: it sits under the name's value in column 1, and
    // its text carries its own prefix.
    m_registration = new QLabel(m_sheet);
    m_registration->setObjectName(QStringLiteral("statementRegistration"));
    facts->addWidget(m_registration, 1, 1);
    m_class = fact(2, 0, QStringLiteral("Classe :"), QStringLiteral("statementClass"));
    m_collected = fact(0, 2, QStringLiteral("Total Encaissé (Hors-Ligne) :"), QStringLiteral("statementCollected"));
    m_balance = fact(1, 2, QStringLiteral("Solde / Reliquat :"), QStringLiteral("statementBalance"));
    sheet->addLayout(facts);
    sheet->addWidget(strong(QStringLiteral("Historique des transactions & reçus délivrés :"), m_sheet));
    // The columns read the keys that the model writes into each payment map; only the amount
    // column is right-aligned.
    m_payments = new DataTable(
        {{.header = QStringLiteral("Date"),
          .key = QStringLiteral("created_at"),
          .format = [](const QVariantMap& r) { return Format::shortDate(r.value(QStringLiteral("created_at")).toString()); }},
         {.header = QStringLiteral("N° Reçu"),
          .key = QStringLiteral("receipt_number"),
          .format = [](const QVariantMap& r) {
              // An empty or zero receipt number shows a fixed placeholder instead of a number.
              return AccountStatementModel::receiptLabel(r.value(QStringLiteral("receipt_number")));
          }},
         {.header = QStringLiteral("Mode"),
          .key = QStringLiteral("method"),
          .format = [](const QVariantMap& r) { return r.value(QStringLiteral("method")).toString().toUpper(); }},
         {.header = QStringLiteral("Montant"),
          .key = QStringLiteral("amount"),
          .format = [](const QVariantMap& r) { return money(r.value(QStringLiteral("amount")), QStringLiteral(" F")); },
          .alignment = Qt::AlignRight | Qt::AlignVCenter}},
        QStringLiteral("Aucun versement enregistré en local."), m_sheet);
    m_payments->setObjectName(QStringLiteral("statementPayments"));
    m_payments->setAccessibleName(QStringLiteral("Historique des transactions"));
    sheet->addWidget(m_payments, 1);
    auto* footer = new QHBoxLayout();
    footer->addWidget(new QLabel(QStringLiteral("Document certifié par le registre local de caisse Korvane."), m_sheet), 1);
    footer->addWidget(new QLabel(QStringLiteral("La Caissière / Le Régisseur :\n\n______________________"), m_sheet));
    sheet->addLayout(footer);
    right->addWidget(m_sheet, 1);
    columns->addLayout(right, 2);
    body()->addLayout(columns, 1);

    connect(m_search, &QLineEdit::textChanged, this, &AccountStatementView::showPupils);
    // Table rows are positions in m_shown, not in the model. With a search that lists pupils 4 and
    // 9, m_shown is {4, 9}, and clicking row 1 selects pupil 9's id. The bound check skips any row
    // beyond the current list.
    const auto pick = [this](const QModelIndex& index) {
        if (index.row() < m_shown.size())
            m_model->select(m_model->pupils().at(m_shown.at(index.row())).id);
    };
    // clicked covers the mouse; activated also covers the keyboard, so a pupil can be chosen with
    // Enter.
    connect(m_pupils, &QAbstractItemView::clicked, this, pick);
    connect(m_pupils, &QAbstractItemView::activated, this, pick);
    connect(m_print, &QPushButton::clicked, this, [this] {
        printWhole(this, m_model->document(), QStringLiteral("Relevé de compte"));
    });
    // pupilsChanged refills the list under the current search text, and statementChanged redraws
    // the sheet.
    connect(m_model, &AccountStatementModel::pupilsChanged, this, &AccountStatementView::showPupils);
    connect(m_model, &AccountStatementModel::statementChanged, this, &AccountStatementView::showStatement);
    // load emits pupilsChanged and, when the school has pupils, selects the first one. The
    // explicit showStatement covers the case where nothing got selected: the hint is shown, and
    // the sheet and print button are hidden.
    m_model->load();
    showStatement();
}

void AccountStatementView::showPupils()
{
    // The whole school when nothing is typed: each line is made when drawn.
    m_shown = m_model->matching(m_search->text());
    // The source reads m_shown through this when each row is drawn, so it must match the count
    // given here; both are set together on every call.
    m_pupils->setRowSource(m_shown.size(), [this](qsizetype row) {
        const AccountStatementModel::Pupil& pupil = m_model->pupils().at(m_shown.at(row));
        return QVariantMap{{QStringLiteral("id"), pupil.id},
                           {QStringLiteral("label"), AccountStatementModel::pupilLabel(pupil)}};
    });
}

void AccountStatementView::showStatement()
{
    // Without a selection only the hint is visible; the print button is hidden too, since there is
    // no statement to print.
    const bool any = m_model->hasSelection();
    m_none->setVisible(!any);
    m_sheet->setVisible(any);
    m_print->setVisible(any);
    if (!any)
        return;
    const auto& s = m_model->statement();
    // The date is today's date, taken when the sheet is drawn, not the date of any payment.
    m_date->setText(QStringLiteral("Date : ") + Format::shortDate(Clock::todayUtc()));
    m_name->setText((s.lastName + QLatin1Char(' ') + s.firstName).toUpper());
    m_registration->setText(QStringLiteral("Matricule: ") + AccountStatementModel::registration(s.studentId));
    m_class->setText(s.className);
    m_collected->setText(money(s.collected, QStringLiteral(" FCFA")));
    m_balance->setText(money(s.balance, QStringLiteral(" FCFA")));
    // A negative balance is drawn in the alarm tone; a zero or positive balance stays plain bold.
    m_balance->setStyleSheet(s.balance < 0 ? QStringLiteral("font-weight: 600; color: %1;")
                                                 .arg(Theme::toneColor(Theme::Tone::Alarm).name())
                                           : QStringLiteral("font-weight: 600;"));
    m_payments->setRows(s.payments);
}

ReceiptDuplicateView::ReceiptDuplicateView(ReceiptDuplicateModel* model, QWidget* parent)
    : Page(QStringLiteral("🧾 Duplicatas de Reçus de Caisse"),
           QStringLiteral("Recherche et réimpression officielle de reçus d'encaissement délivrés en mode hors-ligne."),
           parent),
      m_model(model)
{
    // As on the statement page, the model becomes the page's child and is deleted with it.
    m_model->setParent(this);
    m_print = printButton(QStringLiteral("🖨️ Imprimer le Duplicata"), QStringLiteral("printDuplicate"),
                          QStringLiteral("Imprimer le duplicata"), this);
    header()->addAction(m_print);
    auto* columns = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("receiptSearch"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher par n° reçu ou élève..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher par numéro de reçu ou élève"));
    left->addWidget(m_search);
    m_receipts = new DataTable(
        {{.header = QStringLiteral("Reçu"),
          .key = QStringLiteral("label"),
          .format = [](const QVariantMap& r) {
              // The single column is keyed on label, but its text also uses the amount, name,
              // created_at and method of the receipt map, laid out on three lines.
              return r.value(QStringLiteral("label")).toString() + QStringLiteral("  ·  ")
                     + money(r.value(QStringLiteral("amount")), QStringLiteral(" F")) + QLatin1Char('\n')
                     + r.value(QStringLiteral("name")).toString() + QLatin1Char('\n')
                     + Format::shortDate(r.value(QStringLiteral("created_at")).toString()) + QStringLiteral(" - ")
                     + r.value(QStringLiteral("method")).toString().toUpper();
          }}},
        QStringLiteral("Aucun reçu trouvé."), this);
    m_receipts->setObjectName(QStringLiteral("receiptList"));
    m_receipts->setAccessibleName(QStringLiteral("Reçus"));
    m_receipts->setWordWrap(true);
    // Three lines per receipt row (number and amount, name, date and method), plus 12 pixels of
    // padding.
    m_receipts->verticalHeader()->setDefaultSectionSize(m_receipts->fontMetrics().lineSpacing() * 3 + 12);
    left->addWidget(m_receipts, 1);
    columns->addLayout(left, 1);
    m_duplicate = new QPlainTextEdit(this);
    m_duplicate->setObjectName(QStringLiteral("duplicateText"));
    m_duplicate->setReadOnly(true);
    m_duplicate->setFont(Theme::monoFont(10));
    m_duplicate->setAccessibleName(QStringLiteral("Duplicata du reçu"));
    columns->addWidget(m_duplicate, 1);
    body()->addLayout(columns, 1);

    // Each keystroke goes straight to the model's search; the list is redrawn when the model emits
    // changed.
    connect(m_search, &QLineEdit::textChanged, m_model, &ReceiptDuplicateModel::search);
    // The row index is passed unchanged, because the table's rows are exactly the model's receipt
    // list, as set in showReceipts.
    connect(m_receipts, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { m_model->select(i.row()); });
    connect(m_receipts, &QAbstractItemView::activated, this, [this](const QModelIndex& i) { m_model->select(i.row()); });
    connect(m_print, &QPushButton::clicked, this, [this] {
        printWhole(this, m_model->document(), QStringLiteral("Duplicata de reçu"));
    });
    connect(m_model, &ReceiptDuplicateModel::changed, this, &ReceiptDuplicateView::showReceipts);
    m_model->load();
}

void ReceiptDuplicateView::showReceipts()
{
    // The rows are reset only when the model's list differs from what the table holds, so a change
    // that only picks a receipt leaves the list as it is.
    if (m_receipts->rowsModel()->rows() != m_model->receipts())
        m_receipts->setRows(m_model->receipts());
    const QStringList lines = m_model->duplicateLines();
    // No duplicate lines means no receipt is chosen: a hint replaces the text and the print button
    // is hidden.
    m_duplicate->setPlainText(lines.isEmpty() ? QStringLiteral("Sélectionnez un reçu pour afficher le duplicata.")
                                              : lines.join(QLatin1Char('\n')));
    m_print->setVisible(!lines.isEmpty());
}

LedgerView::LedgerView(LedgerModel* model, QWidget* parent)
    : Page(QStringLiteral("📑 Grand Livre & Journal Comptable"),
           QStringLiteral("Livre chronologique des débits (recettes) et crédits (dépenses) enregistrés en local."), parent),
      m_model(model)
{
    m_model->setParent(this);
    m_print = printButton(QStringLiteral("🖨️ Exporter / Imprimer le Journal"), QStringLiteral("printLedger"),
                          QStringLiteral("Exporter ou imprimer le journal"), this);
    header()->addAction(m_print);
    // The first label shows a count of 0 until showEntries rewrites it with the number of entries
    // in the whole book.
    m_filters = new StatusButtonGroup({{QStringLiteral("toutes"), QStringLiteral("Toutes les écritures (0)")},
                                       {QStringLiteral("debits"), QStringLiteral("Débits / Recettes")},
                                       {QStringLiteral("credits"), QStringLiteral("Crédits / Dépenses")}},
                                      this);
    m_filters->setObjectName(QStringLiteral("ledgerFilters"));
    m_filters->setSelected(QStringLiteral("toutes"));
    body()->addWidget(m_filters);
    m_totals = strong(QString(), this);
    m_totals->setObjectName(QStringLiteral("ledgerTotals"));
    body()->addWidget(m_totals);
    m_progress = secondaryLabel(QString(), this, QStringLiteral("printProgress"));
    m_progress->hide();
    body()->addWidget(m_progress);
    // Returns a formatter for one amount column; the key is turned into a QString once and
    // captured by the inner lambda. A zero shows as "-": a debit of 15000 with a credit of 0 shows
    // the grouped 15000 followed by " F" in the debit column and "-" in the credit column.
    const auto amount = [](const char* key) {
        return [key = QString::fromLatin1(key)](const QVariantMap& r) {
            const double value = r.value(key).toDouble();
            return value == 0 ? QStringLiteral("-") : money(value, QStringLiteral(" F"));
        };
    };
    m_table = new DataTable({{.header = QStringLiteral("Date"),
                              .key = QStringLiteral("date"),
                              .format = [](const QVariantMap& r) {
                                  return Format::shortDate(r.value(QStringLiteral("date")).toString());
                              }},
                             {.header = QStringLiteral("Pièce / Réf"), .key = QStringLiteral("piece")},
                             {.header = QStringLiteral("Libellé de l'écriture"), .key = QStringLiteral("libelle")},
                             {.header = QStringLiteral("Débit (+)"),
                              .key = QStringLiteral("debit"),
                              .format = amount("debit"),
                              .alignment = Qt::AlignRight | Qt::AlignVCenter},
                             {.header = QStringLiteral("Crédit (-)"),
                              .key = QStringLiteral("credit"),
                              .format = amount("credit"),
                              .alignment = Qt::AlignRight | Qt::AlignVCenter}},
                            QStringLiteral("Aucune écriture."), this);
    m_table->setObjectName(QStringLiteral("ledgerTable"));
    m_table->setAccessibleName(QStringLiteral("Écritures du grand livre"));
    body()->addWidget(m_table, 1);

    // Any code other than debits or credits falls back to All. The group is told the choice back
    // so that its pressed state matches.
    connect(m_filters, &StatusButtonGroup::chosen, this, [this](const QString& code) {
        m_filter = code == QLatin1String("debits")    ? LedgerModel::Filter::Debits
                   : code == QLatin1String("credits") ? LedgerModel::Filter::Credits
                                                      : LedgerModel::Filter::All;
        m_filters->setSelected(code);
        // Recomputes the totals and the rows under the new filter.
        showEntries();
    });
    connect(m_print, &QPushButton::clicked, this, &LedgerView::print);
    // Each change in the model redraws the count, the totals and the rows under the current
    // filter.
    connect(m_model, &LedgerModel::changed, this, &LedgerView::showEntries);
    m_model->load();
}

void LedgerView::showEntries()
{
    // The count on the first filter is always the size of the whole book, whichever filter is
    // active.
    m_filters->button(QStringLiteral("toutes"))
        ->setText(QStringLiteral("Toutes les écritures (%1)").arg(m_model->entries().size()));
    m_totals->setText(m_model->totalsLine(m_filter));
    // Tens of thousands of entries: each line is made when drawn.
    const QList<LedgerEntry> entries = m_model->filtered(m_filter);
    // The filtered list is captured by value, so the rows stay valid after this returns, until the
    // next call replaces the source.
    m_table->setRowSource(entries.size(), [entries](qsizetype row) {
        const LedgerEntry& e = entries.at(row);
        return QVariantMap{{QStringLiteral("date"), e.dateOp},
                           {QStringLiteral("piece"), e.pieceRef},
                           {QStringLiteral("libelle"), e.libelle},
                           {QStringLiteral("debit"), e.debit},
                           {QStringLiteral("credit"), e.credit}};
    });
}

void LedgerView::print()
{
    // A disabled button means a print is still running; returning here stops a second print from
    // starting while slices of the first remain.
    if (!m_print->isEnabled())
        return;
    m_print->setEnabled(false);
    m_progress->setText(QStringLiteral("Préparation de l'impression…"));
    m_progress->show();
    // The book can hold tens of thousands of lines: laid out a slice at a time, counted then painted, so
    // that the window keeps answering meanwhile.
    Printer::instance().printDocumentInSlices(
        m_model->document(m_filter), QStringLiteral("Grand livre"), this,
        [this](qsizetype done, qsizetype total) {
            // total counts both passes over the same lines, so half of it is the number of lines.
            // With a total of 20000, lines is 10000: done = 4000 shows preparation at 4000 of
            // 10000, and done = 13000 shows printing at 3000 of 10000.
            const qsizetype lines = total / 2;
            m_progress->setText(done < lines ? QStringLiteral("Préparation de l'impression… %1 / %2 lignes")
                                                   .arg(Format::groupedAmount(double(done)),
                                                        Format::groupedAmount(double(lines)))
                                             : QStringLiteral("Impression… %1 / %2 lignes")
                                                   .arg(Format::groupedAmount(double(done - lines)),
                                                        Format::groupedAmount(double(lines))));
        },
        [this](bool printed) {
            // When printing ends, whether it printed or not, the progress line is hidden and the
            // button comes back; a failure is also reported on the page.
            m_progress->hide();
            m_print->setEnabled(true);
            if (!printed)
                reportFailure(QStringLiteral("Impression annulée ou impossible."));
        },
        m_sliceMs);
}
