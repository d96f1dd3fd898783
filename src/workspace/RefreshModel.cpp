/*
 * Runs one sync at a time for the refresh button and turns each result into a message. refresh()
 * marks the run as started, then run() awaits the sync call, asks for a reload and posts the
 * message. A success message clears after messageDelayMs, while a failure message stays. noteSync
 * folds in syncs started elsewhere, and setMessage ties the failure flag to the message.
 */
#include "workspace/RefreshModel.h"

#include <QPointer>

RefreshModel::RefreshModel(SyncCall sync, QObject* parent) : QObject(parent), m_sync(std::move(sync))
{
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(messageDelayMs);
    connect(&m_clearTimer, &ClockTimer::timeout, this, [this] { setMessage(QString()); });
}

QString RefreshModel::messageFor(const SyncResult& result)
{
    switch (result.status) {
    case SyncResult::Status::Synced:
        return QStringLiteral("Actualisé");
    case SyncResult::Status::Offline:
        return QStringLiteral("Données locales actualisées");
    case SyncResult::Status::Unauthenticated:
        return QStringLiteral("Session absente");
    case SyncResult::Status::Failed:
        break;
    }
    const QString failed = QStringLiteral("Échec de synchronisation");
    return result.message.isEmpty() ? failed : failed + QStringLiteral(" : ") + result.message;
}

void RefreshModel::refresh()
{
    if (m_running)
        return;
    m_running = true;
    Q_EMIT runningChanged(true);
    m_clearTimer.stop();
    // A failure stays until a sync succeeds.
    if (!m_failure)
        setMessage(QString());
    QCoro::connect(run(), this, [] {});
}

QCoro::Task<void> RefreshModel::run()
{
    QPointer<RefreshModel> self(this);
    // Not a conditional expression: GCC 12 miscompiles co_await inside one.
    SyncResult result = SyncResult::failed(QString());
    if (m_sync)
        result = co_await m_sync();
    // The model may have been destroyed during the await; touching its members then would use
    // freed memory.
    if (!self)
        co_return;
    // reloadRequested is emitted for every outcome, failures included, before the message is set.
    Q_EMIT reloadRequested();
    const bool failed = result.status == SyncResult::Status::Failed;
    setMessage(messageFor(result), failed);
    if (!failed)
        m_clearTimer.start();
    m_running = false;
    Q_EMIT runningChanged(false);
}

void RefreshModel::dismissMessage()
{
    m_clearTimer.stop();
    setMessage(QString());
}

void RefreshModel::noteSync(const SyncResult& result)
{
    // The button's own run says how it went when it ends.
    if (m_running)
        return;
    if (result.status == SyncResult::Status::Failed) {
        m_clearTimer.stop();
        setMessage(messageFor(result), true);
    }
    else if (result.status == SyncResult::Status::Synced && m_failure)
        setMessage(QString());
}

void RefreshModel::setMessage(const QString& message, bool failure)
{
    // A failure flag only stands with a non-empty message, so clearing the message also clears the
    // failure. An unchanged pair emits nothing.
    failure = failure && !message.isEmpty();
    if (message == m_message && failure == m_failure)
        return;
    m_message = message;
    m_failure = failure;
    Q_EMIT messageChanged(message);
}
