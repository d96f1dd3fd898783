#pragma once

#include "store/DbService.h"

#include <QList>
#include <QPair>
#include <QStringList>

// The main local tables whose sizes the diagnostics show, in display order.
const QStringList& countedLocalTables();

struct TableCount
{
    QString table;
    qint64 count = 0;
};

// Counts each table of countedLocalTables(); a table whose count fails is left out.
QList<TableCount> countLocalTables(DbService& db);

// Number of outbox rows still waiting to be pushed.
DbResult<qint64> countPendingMutations(DbService& db);
