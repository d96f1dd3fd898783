#pragma once

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies the write-ahead log back into offline.db on a thread and connection of its own. SQLite's
// automatic checkpoint runs inside the commit that crosses its threshold, so one tap or mark in
// seventy waited for it on the interface thread; with this, a commit only asks for a checkpoint.
class LogCheckpointer final
{
public:
    explicit LogCheckpointer(QString path);
    ~LogCheckpointer(); // waits for a checkpoint under way

    // Replaces the connection's automatic checkpoint: its commits ask this one past `frames` pages.
    void watch(sqlite3* db, int frames = 1000);

    // Checkpoints finished (tests).
    int completed() const;

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int frames);
    void request();
    void run();

    const QString m_path;
    int m_threshold = 1000;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    int m_completed = 0;
    std::thread m_thread; // started by the first request
};
