#include "sync/status/SyncStatusModel.h"

#include "sync/Connectivity.h"
#include "sync/SyncService.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSyncStatus, "korvane.sync.status")

SyncStatusModel::SyncStatusModel(DbService& db, SyncService& sync, Connectivity& connectivity, QObject* parent)
    : QObject(parent), m_db(db), m_sync(sync), m_connectivity(connectivity)
{
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(messageClearMs);
    connect(&m_clearTimer, &QTimer::timeout, this, [this] { setMessage({}); });
    connect(&connectivity, &Connectivity::onlineChanged, this, &SyncStatusModel::onlineChanged);
}

bool SyncStatusModel::isOnline() const
{
    return m_connectivity.isOnline();
}

void SyncStatusModel::load()
{
    auto rows = m_db.select(QStringLiteral("SELECT * FROM offline_mutations WHERE status = 'PENDING' "
                                           "ORDER BY created_at DESC LIMIT %1")
                                .arg(pendingLimit));
    if (!rows) {
        qCCritical(lcSyncStatus).noquote() << "Erreur diagnostic sync:" << rows.error().message;
        return;
    }
    m_pending.clear();
    for (const DbRow& row : *rows)
        m_pending.append(row);
    Q_EMIT pendingChanged();
    m_counts = countLocalTables(m_db);
    Q_EMIT countsChanged();
    auto figures = m_db.select(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"),
                               {PullMerge::figuresKey()});
    if (figures && !figures->isEmpty()) {
        const auto read = PullFigures::fromJson(
            QJsonDocument::fromJson(figures->first().value(QStringLiteral("value")).toString().toUtf8()).object());
        m_lastPull = read ? pullSummary(*read) : QString();
        Q_EMIT lastPullChanged();
    }
}

QString SyncStatusModel::pullSummary(const PullFigures& figures)
{
    const QLocale french(QLocale::French, QLocale::France);
    const QString seconds = french.toString(figures.seconds, 'f', figures.seconds < 1 ? 2 : 1);
    const QString memory = figures.peakResidentBytes > 0
                               ? QStringLiteral(" ; mémoire maximale %1 Mo").arg(figures.peakResidentBytes / (1024 * 1024))
                               : QString();
    if (figures.notModified)
        return QStringLiteral("Dernier pull : rien de nouveau côté service, en %1 s%2.").arg(seconds, memory);
    return QStringLiteral("Dernier pull : %1 lignes reçues, %2 écrites, en %3 s%4.")
        .arg(french.toString(figures.rowsRead), french.toString(figures.rowsWritten), seconds, memory);
}

QString SyncStatusModel::messageFor(const SyncResult& result)
{
    switch (result.status) {
    case SyncResult::Status::Offline:
        return QStringLiteral("ℹ️ Hors-ligne : données locales conservées.");
    case SyncResult::Status::Unauthenticated:
        return QStringLiteral("⚠️ Session absente. Reconnectez-vous.");
    case SyncResult::Status::Synced:
        return QStringLiteral("✅ Synchronisation immédiate effectuée.");
    case SyncResult::Status::Failed:
        break;
    }
    return QStringLiteral("⚠️ Échec de synchronisation : ") +
           (result.message.isEmpty() ? QStringLiteral("Serveur distant injoignable") : result.message);
}

void SyncStatusModel::forceSync()
{
    if (m_busy)
        return;
    setBusy(true);
    // The sync belongs to the interface; this page may be gone when it ends.
    QCoro::connect(m_sync.triggerSync(), this, [this](const SyncResult& result) {
        m_clearTimer.stop();
        setMessage(messageFor(result));
        if (result.status != SyncResult::Status::Failed) {
            m_clearTimer.start();
            load();
        }
        setBusy(false);
    });
}

void SyncStatusModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void SyncStatusModel::setMessage(const QString& message)
{
    m_message = message;
    Q_EMIT messageChanged(message);
}
