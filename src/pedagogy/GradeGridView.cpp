/*
 * Grade grid page: a card with a class picker and a subject combo sits above a table bound to
 * GradeGridModel, which the page adopts as a child. Picker changes clear the message band and
 * forward to setClass or setSubject, and each resulting model reset reruns showEmptyText.
 * saveFailed goes to the band as an error. MarkDelegate gives the mark a plain line editor and
 * colours cells by the model's UserRole tone.
 */
#include "pedagogy/GradeGridView.h"

#include "pedagogy/GradeGridModel.h"
#include "pedagogy/Pedagogy.h"
#include "pedagogy/PedagogyViewKit.h"
#include "ui/Card.h"
#include "ui/ChoicePicker.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The mark field: a plain line (a decimal comma is read by the model), committed when it is left
// (Enter, Tab, a click elsewhere, the arrows to the next pupil). The status in its tone.
class MarkDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Other columns keep the default editor, but the model marks only the mark column
        // editable.
        if (index.column() != GradeGridModel::MarkColumn)
            return QStyledItemDelegate::createEditor(parent, option, index);
        // No validator is set, so any text reaches commit, where parsing decides.
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("markEditor"));
        editor->setAccessibleName(QStringLiteral("Note / 20"));
        editor->setPlaceholderText(QStringLiteral("Ex: 14.5"));
        return editor;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // "error" colours the text coral and "good" forest; an empty tone keeps the default
        // palette.
        const QString tone = index.data(Qt::UserRole).toString();
        if (tone == QLatin1String("error"))
            option->palette.setColor(QPalette::Text, Theme::Color::coral);
        else if (tone == QLatin1String("good"))
            option->palette.setColor(QPalette::Text, Theme::Color::forest);
    }
};
} // namespace

GradeGridView::GradeGridView(GradeGridModel* model, QWidget* parent) : Page(QStringLiteral("📚 Grille de notes (Hors-Ligne)"), {}, parent), m_model(model)
{
    // Parenting the model to the page ties its lifetime to the view.
    m_model->setParent(this);
    auto* layout = body();

    auto* card = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = new ChoicePicker(QStringLiteral("Sélectionner une classe"), card);
    m_classes->setObjectName(QStringLiteral("classPicker"));
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    // Both pickers are filled before the signals are connected, so the initial selection does not
    // trigger a reload.
    m_classes->setChoices(m_model->classes());
    m_classes->setCurrentValue(m_model->classId());
    form->addRow(QStringLiteral("Classe"), m_classes);
    m_subjects = PedagogyViewKit::choiceBox(QStringLiteral("subjectPicker"), QStringLiteral("Matière"), card);
    PedagogyViewKit::setChoices(m_subjects, Pedagogy::gridSubjects(), m_model->subject());
    form->addRow(QStringLiteral("Matière"), m_subjects);
    card->body()->addLayout(form);
    layout->addWidget(card);


    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("gradeTable"));
    m_table->setAccessibleName(QStringLiteral("Notes des élèves"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new MarkDelegate(m_table));
    // Any trigger, including typing, opens the editor, and Tab moves between cells, which closes
    // the editor and commits the mark.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(GradeGridModel::PupilColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(GradeGridModel::MarkColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(GradeGridModel::StatusColumn, QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 1);
    m_empty = PedagogyViewKit::label(QStringLiteral("Aucun élève trouvé pour cette classe."), this, "secondary");
    m_empty->setObjectName(QStringLiteral("emptyText"));
    layout->addWidget(m_empty);
    // Called once here because the model was loaded before the view existed, so no reset will
    // arrive for that state.
    showEmptyText();

    connect(m_classes, &ChoicePicker::valueChanged, this, [this](const QString& id) {
        messages()->clearMessage();
        m_model->setClass(id);
    });
    connect(m_subjects, &QComboBox::currentIndexChanged, this, [this] {
        messages()->clearMessage();
        m_model->setSubject(PedagogyViewKit::currentValue(m_subjects));
    });
    // Every setClass and setSubject resets the model, which refreshes the empty text.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GradeGridView::showEmptyText);
    connect(m_model, &GradeGridModel::saveFailed, messages(), &MessageBand::showError);
}

void GradeGridView::showEmptyText()
{
    // With no rows the table is hidden, and the text shows only when a class is chosen. A failed
    // pupil read also shows it, while no class at all shows neither.
    const bool none = m_model->rowCount() == 0;
    m_empty->setVisible(none && !m_model->classId().isEmpty());
    m_table->setVisible(!none);
}
