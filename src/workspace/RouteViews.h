#pragma once

#include "workspace/RouteTable.h"

class InterfaceServices;
class QWidget;

// Opening a route's view: the workspace and the test harness both come through here, so a view
// is created, attached to its page scaffold and guarded the same way everywhere.
namespace RouteViews {
using Navigate = std::function<void(const QString& target, bool replace)>;

// The view of an address already resolved by the table's guard ("/appel/feuille?classe=c1"); null
// when no route of the table matches or its factory gives none. routePath, when given, names the
// route to use instead of the address's path (the home shows the view of "/caissiere" on "/").
QWidget* open(const RouteTable& table, InterfaceServices& services, const QString& address, Navigate navigate,
              const QString& routePath = {});
} // namespace RouteViews
