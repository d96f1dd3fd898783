/*
 * Exam result entry page over an ExamSessionModel, which the view takes over by reparenting it to
 * itself. The class and session pickers push their values into the model. The table edits the
 * model directly through ExamDelegate, which gives the score column a line edit and the mention
 * column a choice list. Save asks the model to record the session and shows the returned message
 * in a tone chosen from the outcome. Print hands the model's document to the print helper. The
 * recent card is refreshed whenever the model emits recentChanged, and showCounts must follow
 * every class change so the title, table and empty label match the model's row count.
 */
#include "pedagogy/ExamResultsView.h"

#include "pedagogy/ExamSessionModel.h"
#include "pedagogy/Pedagogy.h"
#include "pedagogy/PedagogyViewKit.h"
#include "ui/Card.h"
#include "ui/DataTable.h"
#include "ui/MessageBand.h"
#include "ui/Theme.h"
#include "ui/ViewHeader.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The score field suggests the mention as it is typed; the mention is a choice list.
class ExamDelegate final : public QStyledItemDelegate
{
public:
    // Keeps the model so the score editor can pass typed text to it while editing.
    ExamDelegate(ExamSessionModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == ExamSessionModel::ScoreColumn) {
            auto* editor = new QLineEdit(parent);
            editor->setObjectName(QStringLiteral("scoreEditor"));
            editor->setAccessibleName(QStringLiteral("Note / Moyenne (/20)"));
            editor->setPlaceholderText(QStringLiteral("ex: 14.50"));
            // The row is captured when the editor is made. textEdited fires only on user typing,
            // not when setEditorData fills the field, so only real keystrokes reach setScoreText.
            const int row = index.row();
            // The model is the connection's context, so the lambda is dropped if the model or the
            // editor is destroyed.
            QObject::connect(editor, &QLineEdit::textEdited, m_model,
                             [model = m_model, row](const QString& text) { model->setScoreText(row, text); });
            return editor;
        }
        if (index.column() == ExamSessionModel::MentionColumn) {
            auto* editor = PedagogyViewKit::choiceBox(QStringLiteral("mentionEditor"),
                                                      QStringLiteral("Mention / Décision"), parent);
            PedagogyViewKit::setChoices(editor, Pedagogy::mentions());
            return editor;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Selects the choice whose data equals the cell's edit value. When nothing matches,
        // findData gives -1 and the first choice is selected.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole))));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The combo writes the chosen item's data, not its visible text. The score line edit falls
        // back to the default handling.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentData(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    ExamSessionModel* m_model;
};
} // namespace

ExamResultsView::ExamResultsView(ExamSessionModel* model, QWidget* parent) : Page(QStringLiteral("🏆 Résultats d'Examens & Jurys Blancs"),
                              QStringLiteral("Saisie des résultats d'examens officiels et jurys d'examens blancs "
                                             "hors-ligne."), parent), m_model(model)
{
    // The model now belongs to the view and is deleted with it.
    m_model->setParent(this);
    auto* layout = body();

    auto* choices = new Card({}, this);
    auto* form = new QFormLayout();
    m_classes = PedagogyViewKit::choiceBox(QStringLiteral("classPicker"), QStringLiteral("Classe"), choices);
    // The pickers are filled before their signals are connected below, so this does not call
    // setClass or setSession.
    PedagogyViewKit::setChoices(m_classes, m_model->classes(), m_model->classId());
    form->addRow(QStringLiteral("Classe"), m_classes);
    m_sessions = PedagogyViewKit::choiceBox(QStringLiteral("sessionPicker"), QStringLiteral("Session / Type d'Examen"),
                                            choices);
    PedagogyViewKit::setChoices(m_sessions, Pedagogy::examSessions(), m_model->session());
    form->addRow(QStringLiteral("Session / Type d'Examen"), m_sessions);
    choices->body()->addLayout(form);
    layout->addWidget(choices);


    m_entry = new Card({}, this);
    m_table = new QTableView(m_entry);
    m_table->setObjectName(QStringLiteral("examTable"));
    m_table->setAccessibleName(QStringLiteral("Saisie des notes et mentions"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ExamDelegate(m_model, m_table));
    // Any trigger starts editing, so keyboard entry with Tab moves from cell to cell without
    // double-clicks.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setTabKeyNavigation(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The pupil column takes the spare width; the other columns fit their contents.
    m_table->horizontalHeader()->setSectionResizeMode(ExamSessionModel::PupilColumn, QHeaderView::Stretch);
    m_entry->body()->addWidget(m_table);
    m_empty = PedagogyViewKit::label(QStringLiteral("Aucun élève dans cette classe."), m_entry, "secondary");
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_entry->body()->addWidget(m_empty);
    layout->addWidget(m_entry, 1);

    auto* buttons = new QHBoxLayout();
    m_save = new QPushButton(QStringLiteral("💾 Enregistrer la session"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAccessibleName(QStringLiteral("Enregistrer la session"));
    m_print = new QPushButton(QStringLiteral("🖨️ Imprimer les résultats"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("Imprimer les résultats"));
    m_print->setProperty("kind", "secondary");
    buttons->addWidget(m_save);
    buttons->addWidget(m_print);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_recentCard = new Card(QStringLiteral("Derniers résultats saisis localement"), this);
    m_recent = new DataTable({{QStringLiteral("Élève"), QStringLiteral("eleve")},
                              {QStringLiteral("Examen"), QStringLiteral("examen")},
                              {QStringLiteral("Moyenne"), QStringLiteral("moyenne")},
                              {QStringLiteral("Mention"), QStringLiteral("mention")},
                              {QStringLiteral("Synchro"), QStringLiteral("synchro")}},
                             {}, m_recentCard);
    m_recent->setObjectName(QStringLiteral("recentTable"));
    m_recentCard->body()->addWidget(m_recent);
    layout->addWidget(m_recentCard, 1);

    // Both are called once here, because their signals only fire on later changes.
    showCounts();
    showRecent();
    // A class change resets the counts after setClass. A session change calls only setSession and
    // leaves the counts alone.
    connect(m_classes, &QComboBox::currentIndexChanged, this, [this] {
        m_model->setClass(PedagogyViewKit::currentValue(m_classes));
        showCounts();
    });
    connect(m_sessions, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setSession(PedagogyViewKit::currentValue(m_sessions)); });
    connect(m_model, &ExamSessionModel::recentChanged, this, &ExamResultsView::showRecent);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const auto outcome = m_model->recordSession();
        // A recorded session shows as success. A message starting with "⚠️" shows in the caution
        // tone for 5 seconds. Anything else shows as an error, so the choice depends on the
        // model's message prefix.
        if (outcome.recorded)
            messages()->showSuccess(outcome.message, 5000);
        else if (outcome.message.startsWith(QStringLiteral("⚠️")))
            messages()->showMessage(outcome.message, Theme::Tone::Caution, 5000);
        else
            messages()->showError(outcome.message);
    });
    connect(m_print, &QPushButton::clicked, this,
            [this] {
        // The message band is handed over along with the document and its title.
        PedagogyViewKit::printDocument(m_model->print(), QStringLiteral("Résultats d'examens"), messages());
    });
}

void ExamResultsView::showCounts()
{
    // The model's row count is the number of pupils shown. For example, 0 hides the table and
    // shows "Aucun élève dans cette classe.".
    const int count = m_model->rowCount();
    m_entry->setTitle(QStringLiteral("Saisie des Notes & Mentions (%1 élèves)").arg(count));
    m_table->setVisible(count > 0);
    m_empty->setVisible(count == 0);
}

void ExamResultsView::showRecent()
{
    m_recent->setRows(m_model->recent());
    // The card is hidden whenever the model has no recent results.
    m_recentCard->setVisible(!m_model->recent().isEmpty());
}
