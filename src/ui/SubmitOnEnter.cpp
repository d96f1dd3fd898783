/*
 * Installs one shared filter on a form's line edits, combo boxes and spin boxes, so that Return or
 * Enter in any of them clicks the submit button. The filter is a child of the form, and it holds
 * the button through a QPointer, so a destroyed button is simply not clicked.
 */
#include "ui/SubmitOnEnter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {
class EnterFilter final : public QObject
{
public:
    EnterFilter(QAbstractButton* submit, QObject* parent) : QObject(parent), m_submit(submit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // An open list takes Enter for its own choice.
        if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo->view() && combo->view()->isVisible())
            return false;
        // isVisibleTo checks the button against its window, so this works before the window itself
        // is shown.
        if (m_submit && m_submit->isEnabled() && m_submit->isVisibleTo(m_submit->window()))
            m_submit->click();
        // Enter is consumed even when the button is disabled, hidden or gone, so the field never
        // receives it.
        return true;
    }

private:
    QPointer<QAbstractButton> m_submit;
};
} // namespace

void SubmitOnEnter::install(QWidget* form, QAbstractButton* submit)
{
    auto* filter = new EnterFilter(submit, form);
    // Only the children present at install time are watched, and fields added later get no filter.
    for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
        // A choice list's own editor is watched through its list.
        if (!qobject_cast<QComboBox*>(field->parentWidget()))
            field->installEventFilter(filter);
    }
    for (QComboBox* field : form->findChildren<QComboBox*>())
        field->installEventFilter(filter);
    for (QAbstractSpinBox* field : form->findChildren<QAbstractSpinBox*>())
        field->installEventFilter(filter);
}
