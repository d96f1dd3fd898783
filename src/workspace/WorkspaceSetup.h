#pragma once

#include <functional>

class Root;

// Registers every route view of the client (each feature folder adds its own call here).
void registerAllRoutes();

// Plugs the sign-in view, the workspace and the search palette into the root.
void installWorkspace(Root& root);

// What the workspace's assistant button opens (the assistant panel plugs itself in here).
void setAssistantOpener(std::function<void(Root&)> opener);
