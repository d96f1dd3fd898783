/*
 * Helpers the pedagogy pages use to build widgets the same way: combo boxes whose item data holds
 * the choice value, wrapping labels tagged with a style role, a frameless scroll area for document
 * previews, and a print call that reports failure on the page's message band.
 */
#include "pedagogy/PedagogyViewKit.h"

#include "host/platform/Printer.h"
#include "ui/MessageBand.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QComboBox* PedagogyViewKit::choiceBox(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    return box;
}

void PedagogyViewKit::setChoices(QComboBox* box, const ChoiceList& choices, const QString& current)
{
    // Signals are blocked while the entries are replaced, so listeners see no change signal for
    // the clear, the inserts or the selection; a caller that must react has to do so after the
    // call.
    const QSignalBlocker blocker(box);
    box->clear();
    for (const Choice& choice : choices)
        box->addItem(choice.label, choice.value);
    const int index = box->findData(current);
    // Selects current when found, else the first entry, else -1 for an empty list. With values
    // ["A","B"], current "B" selects index 1 and "Z" selects index 0.
    box->setCurrentIndex(index >= 0 ? index : (choices.isEmpty() ? -1 : 0));
}

QString PedagogyViewKit::currentValue(const QComboBox* box)
{
    // Gives an empty string when nothing is selected, since invalid item data converts to an empty
    // string.
    return box->currentData().toString();
}

QLabel* PedagogyViewKit::label(const QString& text, QWidget* parent, const char* role)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // A null role leaves the property unset instead of setting it empty.
    if (role)
        l->setProperty("role", role);
    return l;
}

void PedagogyViewKit::printDocument(const PrintDocument& document, const QString& name, MessageBand* band)
{
    // A false result from the printer shows a caution for five seconds; cancelling and failing
    // give the same message.
    if (!Printer::instance().printDocument(document, name))
        band->showMessage(QStringLiteral("Impression annulée ou impossible."), Theme::Tone::Caution, 5000);
}

QWidget* PedagogyViewKit::scrolling(QVBoxLayout*& slot, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setAccessibleName(QStringLiteral("Aperçu du document"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(area);
    slot = new QVBoxLayout(content);
    slot->setContentsMargins(0, 0, 0, 0);
    // Widgets appended later with addWidget land after this stretch; inserting them before the
    // last item keeps them at the top.
    slot->addStretch(1);
    area->setWidget(content);
    return area;
}
