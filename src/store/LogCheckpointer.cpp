#include "store/LogCheckpointer.h"

#include "store/SqliteConnection.h"

#include <QLoggingCategory>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcSqlite)

LogCheckpointer::LogCheckpointer(QString path) : m_path(std::move(path)) {}

LogCheckpointer::~LogCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LogCheckpointer::watch(sqlite3* db, int frames)
{
    m_threshold = frames;
    sqlite3_wal_hook(db, &LogCheckpointer::onCommit, this);
}

int LogCheckpointer::completed() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

int LogCheckpointer::onCommit(void* self, sqlite3* db, const char*, int frames)
{
    auto* checkpointer = static_cast<LogCheckpointer*>(self);
    if (frames >= checkpointer->m_threshold)
        checkpointer->request();
    // Under a long burst of commits the thread never catches up and the log would only grow: past
    // four times the mark the commit finishes the copy itself (most of it is done), and the next
    // write starts the log again.
    if (frames >= 4 * checkpointer->m_threshold)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void LogCheckpointer::request()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_requested = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void LogCheckpointer::run()
{
    auto connection = SqliteConnection::open(m_path);
    if (!connection) {
        qCWarning(lcSqlite) << "point de reprise du journal impossible :" << connection.error().message;
        return;
    }
    sqlite3* db = (*connection)->handle();
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            break;
        m_requested = false;
        lock.unlock();
        // Passive: copies what no reader still needs, never waits for readers or blocks a writer.
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(lcSqlite) << "point de reprise du journal impossible :" << sqlite3_errmsg(db);
        lock.lock();
        ++m_completed;
    }
    lock.unlock();
    connection->reset(); // closed on this thread, which opened it
}
