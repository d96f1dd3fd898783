#pragma once

#include <QString>

// The stand-in's own tables (its state file, not the client's offline.db).
QString serviceSchemaSql();

// Bumped when the tables change: an older state file is then seeded again from scratch.
constexpr int kServiceSchemaVersion = 3;
