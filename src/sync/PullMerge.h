#pragma once

#include "store/SqliteConnection.h"
#include "sync/PullStream.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <optional>

class QFile;
struct sqlite3;

// A pull answer read to its end: the frame's members and, per data set, its elements turned into
// the rows to write, kept in a spool file in the answer's order, ready to merge in the fixed order.
class PullAnswer final
{
public:
    struct Set
    {
        PullStream::Shape shape = PullStream::Shape::Absent;
        qsizetype received = 0;       // elements in the answer, skipped ones included
        std::optional<QString> error; // the first element that cannot be stored
        qsizetype errorAt = -1;
        qint64 offset = 0;            // rows in the spool
        qint64 bytes = 0;
        qsizetype rows = 0;
        QStringList ids; // the timetable sets' identifiers, for the removal of rows gone at the service
    };

    PullAnswer();
    ~PullAnswer();

    bool isRevoked() const;
    bool hasData() const { return data != PullStream::Shape::Absent && data != PullStream::Shape::Null; }
    qsizetype elementCount() const;

    PullScalar terminalStatus;
    PullScalar serverTime;
    PullScalar dataTerminalStatus;
    PullScalar edtContextYear;
    PullStream::Shape data = PullStream::Shape::Absent;
    PullStream::Shape edtContext = PullStream::Shape::Absent;
    QList<Set> sets; // in the merge's order
    qint64 bodyBytes = 0;

private:
    friend class PullReader;
    friend class PullMerge;
    std::string m_memory;           // the rows, for a small answer…
    std::unique_ptr<QFile> m_spool; // …or in a temporary file
};

// Reads a pull answer as it arrives (any thread, one at a time): frame and sets through
// PullStream, each element checked and turned into its row at once.
class PullReader final
{
public:
    PullReader();
    ~PullReader();

    bool feed(const char* data, qsizetype size);
    bool feed(const QByteArray& chunk) { return feed(chunk.constData(), chunk.size()); }
    // The answer, or why it cannot be read (a French message).
    std::expected<std::shared_ptr<PullAnswer>, QString> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Figures of one pull, for `korvane sync --verbose` and the diagnostics view.
struct PullFigures
{
    bool notModified = false; // the service answered 304: nothing was read or merged
    qint64 rowsRead = 0;      // elements received
    qint64 rowsWritten = 0;   // rows inserted or changed
    qint64 bodyBytes = 0;
    double seconds = 0;
    qint64 peakResidentBytes = 0; // 0 when unknown

    QJsonObject toJson() const;
    static std::optional<PullFigures> fromJson(const QJsonObject& object);
};

// Merges the data sets of a pull answer into offline.db, in the fixed order that the foreign keys
// need. A row whose stored values already equal the incoming ones costs a read and no write. Rows
// are committed in short batches (one reused statement per set) so that the interface's own
// writes can interleave. The first failure ends the merge: what came before it stays committed,
// the rest of the answer is dropped; a set holding an element that cannot be stored is refused
// before any of its rows is written.
class PullMerge final
{
public:
    class StoredAhead;

    struct Options
    {
        int batchRows = 5000; // commit at least this often...
        int batchMillis = 25; // ...or when a batch has held the write lock this long
        // Elements read so far, after each committed batch; called on the merging thread.
        std::function<void(qint64 rows)> progress;
        // The stored rows, read while the answer downloaded; used only while nothing has been
        // written since (any connection), else each set reads its table as usual.
        std::shared_ptr<StoredAhead> storedAhead;
    };

    explicit PullMerge(SqliteConnection& connection) : PullMerge(connection, Options{}) {}
    PullMerge(SqliteConnection& connection, Options options) : m_db(connection), m_options(options) {}

    // `data` is the answer's `data` member; `serverTime` its top-level `server_time`.
    DbResult<void> merge(const QJsonObject& data, const QJsonValue& serverTime);
    // A whole answer as read by PullReader. `etag`, when not empty, is stored with the last rows,
    // beside `outboxSeq` (the outbox's last entry number when the request was sent), so that the
    // next pull can be conditional; any earlier one is forgotten before the first row.
    DbResult<void> merge(const PullAnswer& answer, const QByteArray& etag = {}, qint64 outboxSeq = 0);

    // Rows read and rows written by the last merge.
    qint64 rowsRead() const { return m_rowsRead; }
    qint64 rowsWritten() const { return m_rowsWritten; }
    qint64 rowsProcessed() const { return m_rowsRead; }

    // Where the last merge spent its time (also in the debug log, which the benchmark prints).
    struct Timings
    {
        qint64 totalNs = 0;
        qint64 readStoredNs = 0; // reading the stored rows to compare with
        qint64 commitNs = 0;     // BEGIN and COMMIT, the log's writes and checkpoints
        qint64 transactions = 0;
        int setsReadAhead = 0; // sets compared with the rows read while the answer downloaded
    };
    const Timings& timings() const { return m_timings; }

    // Longest text accepted for an identifier and for any other text member.
    static constexpr qsizetype maxIdLength = 255;
    static constexpr qsizetype maxTextLength = 8000;

    // sync_metadata keys of the conditional pull: the answer's ETag, and the outbox's last entry
    // number when it was merged (a change recorded since then makes the next pull unconditional).
    static QString etagKey() { return QStringLiteral("pull_etag"); }
    static QString etagOutboxKey() { return QStringLiteral("pull_etag_outbox_seq"); }
    static QString figuresKey() { return QStringLiteral("last_pull_figures"); }

    // Text form of a service value, as a text conversion would write it (12 → "12", not "12.0").
    static QString textOf(const QJsonValue& value);

    // One data set: its table, statement, key, compared columns and member rules.
    struct SetSpec;

private:
    class StoredRows;

    static int readStored(sqlite3* db, const SetSpec& spec, StoredRows& stored, const std::atomic_bool* stop);
    bool takeAhead(std::size_t setIndex, StoredRows& stored);
    void keepAheadAfterOwnWrite(qint64 changesBefore);

    DbResult<void> mergeAll(const PullAnswer& answer, const QByteArray& etag, qint64 outboxSeq);
    DbResult<void> ensureBatch();
    DbResult<void> commit();
    DbResult<void> afterWrite();
    DbResult<void> stop(DbError error);
    DbResult<void> mergeSet(const SetSpec& spec, const PullAnswer& answer, const PullAnswer::Set& set);
    DbResult<void> writeInKeyOrder(const SetSpec& spec, SqlStatement& statement, const PullAnswer& answer,
                                   const PullAnswer::Set& set, StoredRows& stored);
    static const char* mapSet(const PullAnswer& answer, const PullAnswer::Set& set);
    static void unmapSet(const PullAnswer& answer, const char* rows);
    DbResult<void> writeMetadata(const QString& key, const PullScalar& value, const QString& member);
    DbResult<void> refreshProtected();

    SqliteConnection& m_db;
    Options m_options;
    bool m_open = false;
    int m_batchCount = 0;
    qint64 m_batchStartedMs = 0;
    qint64 m_rowsRead = 0;
    qint64 m_rowsWritten = 0;
    const SetSpec* m_current = nullptr;
    QSet<QString> m_protected;
    Timings m_timings;
    std::shared_ptr<StoredAhead> m_ahead; // while still current
    qint64 m_aheadVersion = -1;           // this connection's data version when the merge began
    qint64 m_aheadChanges = -1;           // this connection's own changes, metadata included
};

// Reads every set's stored rows on a connection of its own and its own thread, from construction
// on, inside one read transaction: the steady-state pull then compares without waiting for them.
class PullMerge::StoredAhead final
{
public:
    explicit StoredAhead(std::unique_ptr<SqliteConnection> connection);
    ~StoredAhead(); // stops reading, waits for the thread, closes the connection
    StoredAhead(const StoredAhead&) = delete;
    StoredAhead& operator=(const StoredAhead&) = delete;

    // Waits for the reading to end; true when every set was read.
    bool wait();
    // True when nothing has been committed to the file since the rows were read.
    bool stillCurrent();

private:
    friend class PullMerge;
    struct Impl;
    std::unique_ptr<Impl> d;
};
