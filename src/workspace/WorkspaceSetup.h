#pragma once

#include <QStringList>

class RouteTable;
class Root;

// Every route of the client: each feature's table, one line per feature in WorkspaceSetup.cpp.
const RouteTable& applicationRoutes();
// "/", the web portal paths and every pattern of the tables: the paths the workspace knows.
QStringList applicationPaths();

// Plugs the sign-in view, the workspace, the search palette and the assistant panel into the root.
void installWorkspace(Root& root);
