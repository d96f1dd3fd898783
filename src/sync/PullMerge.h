#pragma once

#include "store/SqliteConnection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// Merges the data sets of a pull answer into offline.db, in the fixed order that the foreign keys
// need. Rows are committed in short batches (one reused statement per set) so that the interface's
// own writes can interleave. The first failure ends the merge: what came before it stays committed,
// the rest of the answer is dropped.
class PullMerge final
{
public:
    struct Options
    {
        int batchRows = 5000; // commit at least this often...
        int batchMillis = 25; // ...or when a batch has held the write lock this long
        // Rows merged so far, after each committed batch; called on the merging thread.
        std::function<void(qint64 rows)> progress;
    };

    explicit PullMerge(SqliteConnection& connection) : PullMerge(connection, Options{}) {}
    PullMerge(SqliteConnection& connection, Options options) : m_db(connection), m_options(options) {}

    // `data` is the answer's `data` member; `serverTime` its top-level `server_time`.
    DbResult<void> merge(const QJsonObject& data, const QJsonValue& serverTime);

    // Statements that wrote or skipped a row (for the benchmark).
    qint64 rowsProcessed() const { return m_rows; }

    // Longest text accepted for an identifier and for any other text member.
    static constexpr qsizetype maxIdLength = 255;
    static constexpr qsizetype maxTextLength = 65536;

    // Text form of a service value, as a text conversion would write it (12 → "12", not "12.0").
    static QString textOf(const QJsonValue& value);

private:
    DbResult<void> begin();
    DbResult<void> commit();
    DbResult<void> afterRow();
    DbResult<void> stop(DbError error);

    SqliteConnection& m_db;
    Options m_options;
    bool m_open = false;
    int m_batchCount = 0;
    qint64 m_batchStartedMs = 0;
    qint64 m_rows = 0;
};
