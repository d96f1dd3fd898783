/*
 * Builds the closure page: three tiles (system total, counted total, gap), a form with five note
 * counts, a coin amount and a comment, and a table of recent closures. Each edit to a count field
 * recomputes the tiles from the model's system total and ClosureCount::liveTotal. Submitting hands
 * the typed count and comment to CashClosureModel::close and shows the message it returns. The
 * model's changed signal refreshes the table. The submit button is disabled after a recorded
 * closure and re-enabled by any edit, so an unchanged form is not recorded twice.
 */
#include "cash/CashClosureView.h"

#include "cash/CashClosureModel.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/DataTable.h"
#include "ui/Format.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// How long success and caution messages stay shown, in seconds; showMessage receives it multiplied
// by 1000.
constexpr int kMessageSecs = 5;

// Each column key matches a key that showHistory puts in the row maps. Only the Écart column is
// coloured: Good for an exact zero gap, Alarm for any other gap, surplus included.
QList<DataColumn> closureColumns()
{
    return {
        {QStringLiteral("Date"), QStringLiteral("date_jour"),
         [](const QVariantMap& row) { return Format::shortDate(row.value("date_jour").toString()); }},
        {QStringLiteral("Système"), QStringLiteral("total_systeme"),
         [](const QVariantMap& row) {
             return Format::groupedAmount(row.value("total_systeme")) + QStringLiteral(" F");
         },
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Déclaré"), QStringLiteral("total_declare"),
         [](const QVariantMap& row) {
             return Format::groupedAmount(row.value("total_declare")) + QStringLiteral(" F");
         },
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Écart"), QStringLiteral("ecart"),
         [](const QVariantMap& row) { return CashClosureModel::gapColumnText(row.value("ecart").toDouble()); },
         Qt::AlignRight | Qt::AlignVCenter,
         [](const QVariantMap& row) {
             return row.value("ecart").toDouble() == 0 ? Theme::Tone::Good : Theme::Tone::Alarm;
         }},
        {QStringLiteral("Synchro"), QStringLiteral("sync"), {}, Qt::AlignCenter},
    };
}

// The validator allows at most `digits` ASCII digits. Callers pass noteDigits or coinDigits, so
// any text the field accepts also passes ClosureCount::exactTotal.
QLineEdit* countField(const QString& name, const QString& placeholder, int digits, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(name);
    field->setPlaceholderText(placeholder);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits only, so a pasted "12abc" is refused and totals stay exact.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), field));
    return field;
}
} // namespace

CashClosureView::CashClosureView(CashClosureModel* model, QWidget* parent)
    : Page(QStringLiteral("🔒 Clôture de Caisse Journalière"), {}, parent), m_model(model)
{
    // With the page as parent, the model is destroyed together with the page.
    m_model->setParent(this);
    // open must run before the header and tiles read day() and systemTotal().
    m_model->open();
    header()->setLine(QStringLiteral("Arrêté de caisse physique du jour (") + Format::shortDate(m_model->day()) +
                      QStringLiteral(") et calcul d'écart."));
    QVBoxLayout* layout = body();
    auto* cards = new QHBoxLayout();
    m_system = new CounterTile(QStringLiteral("Encaissements Système"), {}, this);
    m_system->setObjectName(QStringLiteral("systemCard"));
    m_system->setNote(QStringLiteral("Total encaissé aujourd'hui"));
    cards->addWidget(m_system, 1);
    m_counted = new CounterTile(QStringLiteral("Total Compté (Physique)"), {}, this);
    m_counted->setObjectName(QStringLiteral("countedCard"));
    m_counted->setNote(QStringLiteral("D'après le décompte ci-dessous"));
    cards->addWidget(m_counted, 1);
    m_gap = new CounterTile(QStringLiteral("Écart de Caisse"), {}, this);
    m_gap->setObjectName(QStringLiteral("gapCard"));
    cards->addWidget(m_gap, 1);
    layout->addLayout(cards);

    auto* panels = new QHBoxLayout();
    auto* form = new Card(QStringLiteral("Décompte des Billets & Pièces"), this);
    auto* fields = new QFormLayout();
    // Fields are created in noteValues order, so m_notes[i] matches ClosureCount::notes[i] in
    // typedCount.
    for (const qint64 value : ClosureCount::noteValues) {
        const QString label = QStringLiteral("Billets de %1 F").arg(Format::groupedAmount(double(value)));
        QLineEdit* field = countField(label, QStringLiteral("Nb"), ClosureCount::noteDigits, form);
        field->setObjectName(QStringLiteral("notes%1").arg(value));
        fields->addRow(label, field);
        m_notes.append(field);
    }
    m_coins = countField(QStringLiteral("Total Pièces (Montant global)"), QStringLiteral("Montant F"),
                         ClosureCount::coinDigits, form);
    m_coins->setObjectName(QStringLiteral("coinsInput"));
    fields->addRow(QStringLiteral("Total Pièces (Montant global)"), m_coins);
    m_comment = new QPlainTextEdit(form);
    m_comment->setObjectName(QStringLiteral("commentInput"));
    m_comment->setAccessibleName(QStringLiteral("Commentaire / Justification de l'écart"));
    m_comment->setPlaceholderText(QStringLiteral("Si un écart existe, précisez la raison..."));
    // Tab moves to the next widget instead of inserting a tab into the comment.
    m_comment->setTabChangesFocus(true);
    // About three lines of text plus a little padding.
    m_comment->setFixedHeight(3 * m_comment->fontMetrics().lineSpacing() + 16);
    // The filter lets Enter in the comment submit the form; see eventFilter.
    m_comment->installEventFilter(this);
    fields->addRow(QStringLiteral("Commentaire / Justification de l'écart"), m_comment);
    form->body()->addLayout(fields);
    m_submit = new QPushButton(QStringLiteral("Valider la Clôture Journalière"), form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setDefault(true);
    form->body()->addWidget(m_submit);
    form->body()->addStretch(1);
    panels->addWidget(form, 1);

    auto* list = new Card(QStringLiteral("Historique des clôtures locales"), this);
    // m_list keeps the history card so showHistory can hide it when there is no closure.
    m_list = list;
    m_table = new DataTable(closureColumns(), {}, list);
    m_table->setObjectName(QStringLiteral("closuresTable"));
    m_table->setAccessibleName(QStringLiteral("Historique des clôtures locales"));
    list->body()->addWidget(m_table, 1);
    panels->addWidget(list, 1);
    layout->addLayout(panels, 1);

    // The coin field joins the note fields, so all six refresh the totals and submit on Enter.
    QList<QLineEdit*> counts = m_notes;
    counts.append(m_coins);
    for (QLineEdit* field : std::as_const(counts)) {
        connect(field, &QLineEdit::textChanged, this, &CashClosureView::countChanged);
        connect(field, &QLineEdit::returnPressed, this, &CashClosureView::submit);
    }
    // Editing only the comment also re-enables submit. After a recorded closure, the same count
    // can be sent again with a changed comment.
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] { m_submit->setEnabled(true); });
    connect(m_submit, &QPushButton::clicked, this, &CashClosureView::submit);
    connect(m_model, &CashClosureModel::changed, this, &CashClosureView::showHistory);
    // First fill: with empty fields the counted total is 0, so the gap shown is minus the system
    // total.
    showTotals();
    showHistory();
}

bool CashClosureView::eventFilter(QObject* watched, QEvent* event)
{
    // Enter submits from the comment too; Shift+Enter starts a new line.
    if (watched == m_comment && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter falls through to the base filter, so the text edit inserts the newline
        // itself.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            // Returning true consumes the key, so the plain Enter adds no newline to the comment.
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

ClosureCount CashClosureView::typedCount() const
{
    ClosureCount count;
    // Copies by position, relying on m_notes holding the five fields in noteValues order, as the
    // constructor builds them.
    for (qsizetype i = 0; i < m_notes.size(); ++i)
        count.notes[std::size_t(i)] = m_notes.at(i)->text();
    count.coins = m_coins->text();
    return count;
}

void CashClosureView::countChanged()
{
    // The fields keep their values after a closure: only a changed count may close again.
    m_submit->setEnabled(true);
    showTotals();
}

void CashClosureView::showTotals()
{
    const qint64 counted = typedCount().liveTotal();
    // For example, a system total of 50000 with two 10000 notes typed gives a counted 20000 and a
    // gap of -30000, shown as a deficit.
    const double gap = double(counted) - m_model->systemTotal();
    m_system->setValue(Format::groupedAmount(m_model->systemTotal()) + QStringLiteral(" F"));
    m_counted->setValue(Format::groupedAmount(double(counted)) + QStringLiteral(" F"));
    m_gap->setValue(CashClosureModel::gapCardText(gap));
    m_gap->setNote(CashClosureModel::gapVerdict(gap));
    // Here a surplus is Good like a zero gap and only a deficit is Alarm. The history column
    // instead marks any non-zero gap as Alarm.
    m_gap->setTone(gap >= 0 ? Theme::Tone::Good : Theme::Tone::Alarm);
}

void CashClosureView::showHistory()
{
    QList<QVariantMap> rows;
    for (const CashClosure& closure : m_model->history())
        rows.append({{QStringLiteral("date_jour"), closure.dateJour},
                     {QStringLiteral("total_systeme"), closure.totalSysteme},
                     {QStringLiteral("total_declare"), closure.totalDeclare},
                     {QStringLiteral("ecart"), closure.ecart},
                     {QStringLiteral("sync"), CashRegister::syncMark(closure.sync)}});
    m_table->setRows(rows);
    // The history card stays hidden while there is no closure to list.
    m_list->setVisible(!rows.isEmpty());
}

void CashClosureView::submit()
{
    // Enter in a field reaches submit even after a recorded closure. This check is what stops the
    // same count from being recorded again.
    if (!m_submit->isEnabled())
        return;
    const auto result = m_model->close(typedCount(), m_comment->toPlainText());
    if (result.recorded) {
        m_submit->setEnabled(false);
        reportSuccess(result.message, kMessageSecs);
    } else if (result.message.startsWith(QStringLiteral("Erreur"))) {
        reportFailure(result.message);
    } else {
        messages()->showMessage(result.message, Theme::Tone::Caution, kMessageSecs * 1000);
    }
}
