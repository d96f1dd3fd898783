#pragma once

#include "ui/Choice.h"

#include <QString>

class Page;
class QComboBox;
class QPushButton;
class QWidget;

// Small pieces the timetable views share.
namespace TimetableViewParts {
// A secondary button that takes the page to an address ("Modifier", "Grille par classe").
QPushButton* link(const QString& text, const QString& objectName, const QString& target, Page* page, QWidget* parent);
// A choice list of value/label pairs, with an accessible name.
QComboBox* choices(const ChoiceList& list, const QString& objectName, const QString& accessibleName, QWidget* parent);
// Selects the entry with this value; none (index -1) when no entry has it.
void select(QComboBox* box, const QString& value);
} // namespace TimetableViewParts
