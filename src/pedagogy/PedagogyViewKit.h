#pragma once

#include "ui/Choice.h"

#include <QString>

class MessageBand;
struct PrintDocument;
class QComboBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// Small pieces the pedagogy views share (choice lists without a placeholder, printing a document).
namespace PedagogyViewKit {
// A choice list whose entries carry their value as item data.
QComboBox* choiceBox(const QString& objectName, const QString& accessibleName, QWidget* parent);
// Replaces the entries; selects `current` when offered, else the first entry.
void setChoices(QComboBox* box, const ChoiceList& choices, const QString& current = {});
QString currentValue(const QComboBox* box);
// A label with word wrap in the given role of the style sheet ("secondary", "heading"…).
QLabel* label(const QString& text, QWidget* parent, const char* role = nullptr);
// A scroll area around a new vertical layout (returned in `slot`), ended by a stretch.
QWidget* scrolling(QVBoxLayout*& slot, QWidget* parent);
// Prints the document whole (never the window) through the platform printer; a failure is said on the band.
void printDocument(const PrintDocument& document, const QString& name, MessageBand* band);
} // namespace PedagogyViewKit
