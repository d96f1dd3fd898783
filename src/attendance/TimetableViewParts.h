#pragma once

#include "ui/Choice.h"

#include <QString>

#include <functional>

class QComboBox;
class QPushButton;
class QWidget;

// Small pieces the timetable views share.
namespace TimetableViewParts {
using Navigate = std::function<void(const QString& path, bool replace)>;

// A secondary button that goes to a path ("← Hub EDT", "← Grille").
QPushButton* link(const QString& text, const QString& objectName, const QString& path, const Navigate& navigate,
                  QWidget* parent);
// A choice list of value/label pairs, with an accessible name.
QComboBox* choices(const ChoiceList& list, const QString& objectName, const QString& accessibleName, QWidget* parent);
// Selects the entry with this value; none (index -1) when no entry has it.
void select(QComboBox* box, const QString& value);
} // namespace TimetableViewParts
