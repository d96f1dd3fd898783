#pragma once

#include "sync/ApiClient.h"
#include "sync/AsyncResult.h"
#include "sync/PullMerge.h"

#include <QCoroTask>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <thread>

// Takes the pull's body from the HTTP layer on the interface thread and reads it on a thread of
// its own as it arrives (PullReader): the interface thread only passes chunks along. When the
// reader falls behind, the download pauses until it has caught up, so memory stays bounded.
class PullDownload final : public QObject, public BodySink
{
    Q_OBJECT
public:
    explicit PullDownload(QObject* parent = nullptr);
    ~PullDownload() override;

    // The answer once the worker has read it all, or why it cannot be used.
    struct Outcome
    {
        std::shared_ptr<PullAnswer> answer;
        QString error; // when there is no answer
    };

    bool write(QByteArray chunk) override;
    // The body is complete.
    QCoro::Task<Outcome> finish();
    // The request failed or is not needed any more: the worker stops and the answer is dropped.
    void abort();

    // Pause above this many bytes waiting for the reader; resume below the second.
    static constexpr qint64 highWaterBytes = 16 * 1024 * 1024;
    static constexpr qint64 lowWaterBytes = 4 * 1024 * 1024;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    bool m_ended = false;
    bool m_aborted = false;
    bool m_paused = false;
    AsyncResult<Outcome> m_done;
    std::thread m_worker;
};
