/*
 * Builds the roll-call sheet page from a loaded RollCallSheetModel. It shows a row of summary
 * cards, then a table with one row per pupil: the name, a StatusButtonGroup and a status badge. A
 * button choice goes to the model's mark, and the model's markChanged signal repaints the row and
 * the counts. A failed write is therefore shown by the same path as a success, plus a failure
 * message. The page owns the model and finds each pupil's widgets by pupil id in m_rows.
 */
#include "attendance/RollCallSheetView.h"

#include "attendance/RollCall.h"
#include "attendance/RollCallSheetModel.h"
#include "ui/Badge.h"
#include "ui/RouteQuery.h"
#include "ui/StatusButtonGroup.h"
#include "ui/SummaryCardRow.h"
#include "ui/Theme.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Unknown or empty statuses take the neutral tone, so an unmarked pupil's badge is neutral.
Theme::Tone toneOf(const QString& status)
{
    if (status == QLatin1String("present") || status == QLatin1String("excuse"))
        return Theme::Tone::Good;
    if (status == QLatin1String("absent"))
        return Theme::Tone::Alarm;
    if (status == QLatin1String("retard"))
        return Theme::Tone::Caution;
    return Theme::Tone::Neutral;
}
} // namespace

namespace {
QString titleOf(const RollCallSheetModel& model)
{
    return (model.isDaily() ? QStringLiteral("Feuille d'appel — ") : QStringLiteral("Appel créneau — ")) +
           model.className();
}

QString lineOf(const RollCallSheetModel& model)
{
    // The per-period line adds the period label between the step and the date.
    return model.isDaily() ? QStringLiteral("Étape 2/2 · ") + model.date()
                           : QStringLiteral("Étape 3/3 · ") + model.periodLabel() + QStringLiteral(" · ") + model.date();
}
} // namespace

RollCallSheetView::RollCallSheetView(RollCallSheetModel* model, QWidget* parent)
    : Page(titleOf(*model), lineOf(*model), parent), m_model(model)
{
    // The page takes ownership of the model.
    m_model->setParent(this);
    QVBoxLayout* layout = body();
    const bool daily = m_model->isDaily();
    if (daily) {
        setBackLink(QStringLiteral("← Changer classe ou date"), QStringLiteral("/appel"));
    } else {
        setBackLink(QStringLiteral("← Retour aux créneaux"),
                    RouteQuery::link(QStringLiteral("/appel-creneau/liste"),
                                     {{QStringLiteral("classe"), m_model->classId()},
                                      {QStringLiteral("date"), m_model->date()}}));
    }

    const auto& pupils = m_model->pupils();
    // The summary cards are only created when there are pupils; the markChanged handler checks
    // m_summary before updating it.
    if (!pupils.isEmpty()) {
        m_summary = new SummaryCardRow(RollCall::cardCaptions(), this);
        m_summary->setCounts(m_model->counts());
        layout->addWidget(m_summary);
    }

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("sheetTable"));
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Élève"), QStringLiteral("Pointage"), QStringLiteral("Statut")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Tab goes straight to the status buttons; the table itself holds nothing to act on.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // An empty class gets one spanned message row instead of pupil rows, so there are no buttons
    // to mark with.
    if (pupils.isEmpty()) {
        m_table->setRowCount(1);
        m_table->setItem(
            0, 0, new QTableWidgetItem(QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin.")));
        m_table->setSpan(0, 0, 1, 3);
    } else {
        m_table->setRowCount(int(pupils.size()));
        const ChoiceList buttons = RollCall::statusButtons();
        for (int row = 0; row < pupils.size(); ++row) {
            const LocalChoices::Pupil& pupil = pupils.at(row);
            m_table->setItem(row, 0, new QTableWidgetItem(pupil.displayName()));
            PupilRow widgets;
            widgets.buttons = new StatusButtonGroup(buttons, m_table);
            widgets.buttons->setObjectName(QStringLiteral("statusButtons_") + pupil.id);
            widgets.buttons->setSubject(pupil.displayName());
            widgets.badge = new Badge({}, Theme::Tone::Neutral, m_table);
            widgets.badge->setObjectName(QStringLiteral("statusBadge_") + pupil.id);
            m_table->setCellWidget(row, 1, widgets.buttons);
            m_table->setCellWidget(row, 2, widgets.badge);
            m_rows.insert(pupil.id, widgets);
            // Shows the stored mark for this row before its signals are connected.
            showMark(pupil.id, m_model->statusOf(pupil.id));
            // The model is the context object, and the pupil id is captured by value, so each row
            // marks its own pupil.
            connect(widgets.buttons, &StatusButtonGroup::chosen, m_model,
                    [this, id = pupil.id](const QString& status) { m_model->mark(id, status); });
            // The keyboard goes from pupil to pupil: the same button in the row above or below.
            connect(widgets.buttons, &StatusButtonGroup::moveRequested, this, [this, row](int delta, int position) {
                // delta is added to this row's index. On the first row, a delta of -1 gives -1 and
                // the move is ignored.
                const int next = row + delta;
                if (next < 0 || next >= m_table->rowCount())
                    return;
                // The cast fails on a row that has no status buttons, and then nothing happens.
                if (auto* group = qobject_cast<StatusButtonGroup*>(m_table->cellWidget(next, 1))) {
                    m_table->scrollTo(m_table->model()->index(next, 1));
                    group->focusButton(position);
                }
            });
        }
        // Rows grow to fit the button groups placed in them.
        m_table->resizeRowsToContents();
    }
    layout->addWidget(m_table, 1);

    connect(m_model, &RollCallSheetModel::markChanged, this, [this](const QString& pupilId, const QString& status) {
        showMark(pupilId, status);
        if (m_summary)
            m_summary->setCounts(m_model->counts());
    });
    connect(m_model, &RollCallSheetModel::markFailed, this, [this](const QString& pupilId) {
        // The pupil is looked up by id only for the message text; if no pupil matches, the name is
        // left empty.
        QString name;
        for (const LocalChoices::Pupil& pupil : m_model->pupils())
            if (pupil.id == pupilId)
                name = pupil.displayName();
        reportFailure(QStringLiteral("Le pointage de %1 n'a pas été enregistré sur ce poste. Réessayez.").arg(name));
    });
}

void RollCallSheetView::showMark(const QString& pupilId, const QString& status)
{
    // An id without a row in the table returns here. value() gives a default PupilRow for a
    // missing key.
    const PupilRow row = m_rows.value(pupilId);
    if (!row.buttons)
        return;
    row.buttons->setSelected(status);
    // The badge shows the raw status code, or a dash when the pupil is unmarked.
    row.badge->setText(status.isEmpty() ? QStringLiteral("—") : status);
    row.badge->setTone(toneOf(status));
}
