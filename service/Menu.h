#pragma once

#include "Accounts.h"

#include <QJsonArray>

// The sidebar menu the service sends for a user: sections of groups and entries, each
// entry opening a route of the client (native_path) or a page of the web portal (web_path).
namespace menu {

QJsonArray sectionsFor(const Account& account);

// True when the user's menu holds an entry opening that route: the service's own access rule for
// the data behind it.
bool allows(const Account& account, const QString& nativePath);

// Every native_path the menus can hold, for tests that compare them with the client's routes.
QStringList allNativePaths();

} // namespace menu
