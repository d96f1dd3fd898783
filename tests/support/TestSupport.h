#pragma once

#include "store/DbService.h"

#include <QTemporaryDir>

#include <memory>

// A fresh data folder with an initialised offline.db, removed at the end of the test.
class TempDatabase final
{
public:
    TempDatabase();
    QString dataDir() const { return m_dir.path(); }
    DbService& db() { return *m_db; }
    // Reopens the folder as a new process would (new service, migration bookkeeping re-read).
    void reopen();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DbService> m_db;
};

// Rows of a single-column query, as text, for compact comparisons.
QStringList columnTexts(DbService& db, const QString& sql, const QVariantList& values = {});
// Reads a whole file.
QByteArray readAll(const QString& path);
