/*
 * Builds the journal page from two counter tiles, for the collected total and the pending total,
 * and a table over CashJournalModel. The status column of the table is coloured by the sync state.
 * A label replaces the table when there are no rows. A ClockTimer calls poll every pollIntervalMs
 * while the page is visible, and poll asks the model to refresh. The model's figuresChanged signal
 * drives showFigures, so the tiles and the empty state change only after an actual reload. The
 * view takes ownership of the model it is given.
 */
#include "cash/CashJournalView.h"

#include "cash/CashJournalModel.h"
#include "ui/Card.h"
#include "ui/CounterTile.h"
#include "ui/Format.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include "host/platform/ClockTimer.h"
#include <QVBoxLayout>

namespace {
// The push status as a coloured badge text: forest when synced, gold while waiting, coral when refused.
class PushStatusDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills in the cell's text first; only the colours and the weight are
        // overridden after it.
        QStyledItemDelegate::initStyleOption(option, index);
        // Caution is the default, so Waiting and any unexpected integer both get the waiting
        // colours.
        Theme::Tone tone = Theme::Tone::Caution;
        switch (CashRegister::SyncState(index.data(CashJournalModel::SyncStateRole).toInt())) {
        case CashRegister::SyncState::Sent:
            tone = Theme::Tone::Good;
            break;
        case CashRegister::SyncState::Refused:
            tone = Theme::Tone::Alarm;
            break;
        case CashRegister::SyncState::Waiting:
            break;
        }
        option->palette.setColor(QPalette::Text, Theme::toneColor(tone));
        option->backgroundBrush = Theme::toneBackground(tone);
        option->font.setWeight(QFont::DemiBold);
    }
};
} // namespace

CashJournalView::CashJournalView(CashJournalModel* model, QWidget* parent)
    : Page(QStringLiteral("🗄️ Journal de Caisse Local"), {}, parent), m_model(model)
{
    // Reparenting ties the model's lifetime to the view; the route factory creates the model
    // without a parent.
    m_model->setParent(this);
    header()->setOfflineText(QStringLiteral("Mode Hors-Ligne"));
    QVBoxLayout* layout = body();

    auto* cards = new QHBoxLayout();
    m_total = new CounterTile(QStringLiteral("Total Encaissé (Local)"), {}, this);
    m_total->setObjectName(QStringLiteral("totalCard"));
    m_total->setNote(QStringLiteral("Depuis ce poste"));
    cards->addWidget(m_total, 1);
    auto* pendingBox = new QWidget(this);
    auto* pendingRow = new QHBoxLayout(pendingBox);
    pendingRow->setContentsMargins(0, 0, 0, 0);
    m_pending = new CounterTile(QStringLiteral("En Attente de Synchro"), {}, pendingBox);
    m_pending->setObjectName(QStringLiteral("pendingCard"));
    m_pending->setNote(QStringLiteral("Sera poussé dès le retour réseau"));
    m_pending->setTone(Theme::Tone::Caution);
    pendingRow->addWidget(m_pending, 1);
    auto* turning = new Spinner(18, m_pending);
    turning->setAccessibleName(QStringLiteral("Synchronisation en attente"));
    pendingRow->addWidget(turning, 0, Qt::AlignTop);
    cards->addWidget(pendingBox, 1);
    layout->addLayout(cards);

    auto* history = new Card(QStringLiteral("Historique des reçus émis hors-ligne"), this);
    m_table = new QTableView(history);
    m_table->setObjectName(QStringLiteral("journalTable"));
    m_table->setAccessibleName(QStringLiteral("Historique des reçus émis hors-ligne"));
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(CashJournalModel::PushStatus, new PushStatusDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->setVisible(false);
    // Two lines per row (the pupil, the class under it), one height for all: no measuring of 50 000 rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Two text lines in the view's font plus 12 pixels of padding give one fixed height for every
    // row.
    m_table->verticalHeader()->setDefaultSectionSize(2 * fontMetrics().height() + 12);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(CashJournalModel::Pupil, QHeaderView::Stretch);
    history->body()->addWidget(m_table, 1);
    m_empty = new QLabel(CashJournalModel::emptyText(), history);
    m_empty->setObjectName(QStringLiteral("journalEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", "secondary");
    history->body()->addWidget(m_empty);
    layout->addWidget(history, 1);

    m_poll = new ClockTimer(this);
    m_poll->setObjectName(QStringLiteral("journalPoll"));
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &ClockTimer::timeout, this, &CashJournalView::poll);
    // Connected before the first refresh, so a reload during construction already updates the
    // tiles.
    connect(m_model, &CashJournalModel::figuresChanged, this, &CashJournalView::showFigures);
    (void)m_model->refresh();
    // Called directly as well, because a refresh that fails or finds nothing new emits no signal
    // and the tiles and empty label would stay unset.
    showFigures();
}

void CashJournalView::poll()
{
    (void)m_model->refresh();
}

void CashJournalView::showFigures()
{
    m_total->setValue(Format::groupedAmount(m_model->totalCollected()) + QStringLiteral(" FCFA"));
    m_pending->setValue(Format::groupedAmount(m_model->pendingTotal()) + QStringLiteral(" FCFA"));
    const bool empty = m_model->rowCount() == 0;
    m_empty->setVisible(empty);
    // The table is hidden when empty, so only the empty text shows.
    m_table->setVisible(!empty);
}

void CashJournalView::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    // Shown again after a hide, the page polls at once rather than waiting a full interval. The
    // isActive check keeps repeated show events from restarting the timer.
    if (!m_poll->isActive()) {
        poll();
        m_poll->start();
    }
}

void CashJournalView::hideEvent(QHideEvent* event)
{
    Page::hideEvent(event);
    // A hidden page stops polling, so it does not query the store in the background.
    m_poll->stop();
}
