/*
 * Builds the per-class time-range page: a table bound to the PlagesModel, with a combo-box
 * delegate on the mode column, and a save button below it. Choosing a mode in the combo commits it
 * to the model at once. The save button calls the model's save and shows the outcome as a page
 * message. The button's text and enabled state follow the model's savingChanged signal. The page
 * takes the model as its child, so the model lives as long as the page.
 */
#include "attendance/PlagesView.h"

#include "attendance/PlagesModel.h"
#include "attendance/TimetableViewParts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The mode cell opens a choice of the four modes.
class ModeDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The combo's accessible name adds the row's class name, read from the sibling cell in the
        // class column.
        auto* box = TimetableViewParts::choices(
            Timetable::plageModes(), QStringLiteral("modeChoice"),
            QStringLiteral("Plage de ") + index.siblingAtColumn(PlagesModel::ClassColumn).data().toString(), parent);
        // A choice made in the list applies at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            // commitData is a non-const signal, but createEditor is const. Emitting it makes the
            // view call setModelData at once, instead of waiting for the editor to close.
            auto* self = const_cast<ModeDelegate*>(this);
            Q_EMIT self->commitData(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        TimetableViewParts::select(static_cast<QComboBox*>(editor), index.data(PlagesModel::ModeCodeRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The combo's item data is the mode code, which setData accepts under ModeCodeRole; a code
        // the model does not know is refused there.
        model->setData(index, static_cast<QComboBox*>(editor)->currentData(), PlagesModel::ModeCodeRole);
    }
};
} // namespace

PlagesView::PlagesView(PlagesModel* model, QWidget* parent)
    : Page(QStringLiteral("Plages par classe"), {}, parent), m_model(model)
{
    // Reparenting makes the page own the model and delete it with itself.
    m_model->setParent(this);
    setBackLink(QStringLiteral("← Hub EDT"), QStringLiteral("/emploi-du-temps"));
    QVBoxLayout* layout = body();

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("plagesTable"));
    m_table->setAccessibleName(QStringLiteral("Plages par classe"));
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(PlagesModel::ModeColumn, new ModeDelegate(m_table));
    // Any trigger, such as a click or a key press, opens the mode editor; flags make only the mode
    // column editable, so the class column never opens one.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(PlagesModel::ClassColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(PlagesModel::ModeColumn, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(PlagesModel::ModeColumn, 260);
    layout->addWidget(m_table, 1);

    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &PlagesView::save);
    layout->addWidget(m_save, 0, Qt::AlignLeft);
    connect(m_model, &PlagesModel::savingChanged, this, &PlagesView::showSaveState);
    // Sets the initial text and enabled state; without this call the button would stay blank until
    // the first savingChanged.
    showSaveState();
}

void PlagesView::showSaveState()
{
    m_save->setText(m_model->isSaving() ? QStringLiteral("Enregistrement…") : QStringLiteral("Enregistrer les plages"));
    m_save->setEnabled(m_model->canSave());
}

void PlagesView::save()
{
    auto saved = m_model->save();
    if (!saved) {
        reportFailure(QStringLiteral("Enregistrement impossible : ") + saved.error().message);
        return;
    }
    // The constant is in milliseconds and is divided by 1000, which gives 3 here.
    reportSuccess(QStringLiteral("Plages enregistrées."), PlagesModel::messageClearMs / 1000);
}
