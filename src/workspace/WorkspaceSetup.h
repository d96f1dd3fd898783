#pragma once

class Root;

// Registers every route view of the client (each feature folder adds its own call here).
void registerAllRoutes();

// Plugs the sign-in view, the workspace, the search palette and the assistant panel into the root.
void installWorkspace(Root& root);
