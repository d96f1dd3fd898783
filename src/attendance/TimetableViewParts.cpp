/*
 * Builds the small widgets the timetable views share: buttons that call the page's navigate with a
 * fixed address, and combo boxes filled from a choice list that carry each value as item data and
 * can be set by that data.
 */
#include "attendance/TimetableViewParts.h"

#include "ui/Page.h"

#include <QComboBox>
#include <QPushButton>

QPushButton* TimetableViewParts::link(const QString& text, const QString& objectName, const QString& target, Page* page,
                                      QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setProperty("kind", "secondary");
    // Not auto-default, so pressing Enter inside a dialog does not fire this button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, page, [page, target] { page->navigate(target); });
    return button;
}

QComboBox* TimetableViewParts::choices(const ChoiceList& list, const QString& objectName, const QString& accessibleName,
                                       QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    for (const Choice& c : list)
        box->addItem(c.label, c.value);
    return box;
}

void TimetableViewParts::select(QComboBox* box, const QString& value)
{
    // A null value clears the selection; a value that no item holds also gives -1 from findData.
    box->setCurrentIndex(value.isNull() ? -1 : box->findData(value));
}
