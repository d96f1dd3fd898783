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
    return QStringLiteral("Échec de synchronisation");
}

void RefreshModel::refresh()
{
    if (m_running)
        return;
    m_running = true;
    Q_EMIT runningChanged(true);
    m_clearTimer.stop();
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
    if (!self)
        co_return;
    Q_EMIT reloadRequested();
    setMessage(messageFor(result));
    m_clearTimer.start();
    m_running = false;
    Q_EMIT runningChanged(false);
}

void RefreshModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged(message);
}
