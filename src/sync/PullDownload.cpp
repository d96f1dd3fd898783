/*
 * Feeds a streamed pull response to a PullReader on a worker thread started in the constructor.
 * write queues chunks under a mutex and returns false once highWaterBytes are queued. The worker
 * drains the queue and, when it falls below lowWaterBytes, posts resume to the object's thread.
 * finish marks the end and awaits the outcome the worker sets in m_done. abort drops queued data
 * and stops the worker, and the destructor aborts, then joins.
 */
#include "sync/PullDownload.h"

#include "sync/ProcessMemory.h"

PullDownload::PullDownload(QObject* parent) : QObject(parent), m_done(this)
{
    m_worker = std::thread([this] { run(); });
}

PullDownload::~PullDownload()
{
    abort();
    if (m_worker.joinable())
        m_worker.join();
}

bool PullDownload::write(QByteArray chunk)
{
    std::lock_guard lock(m_mutex);
    m_queued += chunk.size();
    m_queue.push_back(std::move(chunk));
    m_wake.notify_one();
    if (m_queued < highWaterBytes)
        return true;
    // The chunk is still queued. false tells the caller to hold further writes until resume runs.
    m_paused = true;
    return false;
}

void PullDownload::abort()
{
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    m_queue.clear();
    m_wake.notify_one();
}

QCoro::Task<PullDownload::Outcome> PullDownload::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_wake.notify_one();
    }
    co_return co_await m_done;
}

void PullDownload::run()
{
    PullReader reader;
    bool readable = true;
    for (;;) {
        QByteArray chunk;
        bool resume = false;
        {
            std::unique_lock lock(m_mutex);
            // Abort is checked first, so it drops pending chunks even after finish.
            m_wake.wait(lock, [this] { return m_aborted || m_ended || !m_queue.empty(); });
            if (m_aborted)
                return;
            if (m_queue.empty()) // ended, and everything read
                break;
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= chunk.size();
            if (m_paused && m_queued < lowWaterBytes) {
                m_paused = false;
                resume = true;
            }
        }
        if (resume) // queued to the interface thread; dropped if this object is gone by then
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (this->resume)
                        this->resume();
                },
                Qt::QueuedConnection);
        // After a fault the rest is still taken, so that the download ends normally.
        if (readable)
            readable = reader.feed(chunk);
        ProcessMemory::sample();
        chunk = QByteArray(); // freed here, not on the interface thread
    }
    auto answer = reader.finish();
    ProcessMemory::sample();
    if (answer)
        m_done.set(Outcome{*answer, {}});
    else
        m_done.set(Outcome{nullptr, answer.error()});
}
