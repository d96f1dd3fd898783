#pragma once

#include "sync/SyncService.h"

#include <QCoroTask>
#include <QObject>
#include "host/platform/ClockTimer.h"

#include <functional>

// The header's refresh: one synchronisation at a time, then every route view is re-created
// and a short message says how it went.
class RefreshModel final : public QObject
{
    Q_OBJECT
public:
    using SyncCall = std::function<QCoro::Task<SyncResult>()>;

    explicit RefreshModel(SyncCall sync, QObject* parent = nullptr);

    static constexpr int messageDelayMs = 3500;
    static QString messageFor(const SyncResult& result);

    // Does nothing while a refresh runs.
    void refresh();
    bool isRunning() const { return m_running; }
    QString message() const { return m_message; }
    bool isMessageTimerActive() const { return m_clearTimer.isActive(); }

Q_SIGNALS:
    void runningChanged(bool running);
    void messageChanged(const QString& message);
    // The route views must be created anew so that they read their data again.
    void reloadRequested();

private:
    QCoro::Task<void> run();
    void setMessage(const QString& message);

    SyncCall m_sync;
    bool m_running = false;
    QString m_message;
    ClockTimer m_clearTimer;
};
