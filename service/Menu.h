#pragma once

#include "Accounts.h"

#include <QJsonArray>

// The sidebar menu the service sends for a user: sections of groups and entries, each
// entry opening a route of the client (native_path) or a page of the web portal (web_path).
namespace menu {

QJsonArray sectionsFor(const Account& account);

// Every native_path the menus can hold, for tests that compare them with the client's routes.
QStringList allNativePaths();

} // namespace menu
