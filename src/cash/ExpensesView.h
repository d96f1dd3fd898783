#pragma once

class InterfaceServices;
class QWidget;

// "/depenses": a snapshot page over the school's expense claims, with "Approuver" on each
// submitted claim.
namespace ExpensesView {
QWidget* create(InterfaceServices& services);
}
