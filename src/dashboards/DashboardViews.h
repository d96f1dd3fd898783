#pragma once

#include <QString>

#include <functional>

class InterfaceServices;
class QWidget;

// The three steering dashboards, each a snapshot page drawing its model's sections.
namespace DashboardViews {
enum class Which { Pilotage, Strategie, Suivi };
QWidget* create(Which which, InterfaceServices& services, std::function<void(const QString&)> navigate);
} // namespace DashboardViews
