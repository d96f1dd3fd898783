#pragma once

#include "host/platform/ClockTimer.h"
#include "sync/SyncService.h"

#include <QCoroTask>
#include <QObject>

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
    // "Échec de synchronisation : <reason>" for a failure that says why.
    static QString messageFor(const SyncResult& result);

    // Does nothing while a refresh runs.
    void refresh();
    bool isRunning() const { return m_running; }
    QString message() const { return m_message; }
    // The message reports a failed sync: shown in the error colour, kept until dismissed or the next
    // successful sync, never cleared by the timer.
    bool isFailure() const { return m_failure; }
    void dismissMessage();
    // A sync that ran without the button (a reconnection, a recorded change): a failure is shown like
    // the button's, a success clears a failure still shown.
    void noteSync(const SyncResult& result);
    bool isMessageTimerActive() const { return m_clearTimer.isActive(); }

Q_SIGNALS:
    void runningChanged(bool running);
    void messageChanged(const QString& message);
    // The route views must be created anew so that they read their data again.
    void reloadRequested();

private:
    QCoro::Task<void> run();
    void setMessage(const QString& message, bool failure = false);

    SyncCall m_sync;
    bool m_running = false;
    QString m_message;
    bool m_failure = false;
    ClockTimer m_clearTimer;
};
