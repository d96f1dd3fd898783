/*
 * Captures Qt log messages into a list shared by all LogCapture objects and builds the sync stack
 * on a temporary database with a network monitor set by hand. The harness also provides signIn and
 * SQL helpers that report failure through qWarning or QFAIL.
 */
#include "support/SyncHarness.h"

#include <QTest>

namespace {
QMutex g_logMutex;
QStringList g_lines;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    // The shared list is cleared at construction, so each capture starts empty.
    g_lines.clear();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_lines;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_logMutex);
    // Messages from any thread arrive here, hence the mutex. Type and context are dropped, and
    // nothing is passed on to the previous handler, so captured lines do not reach the console.
    g_lines.append(message);
}

SyncHarness::SyncHarness(const QString& apiBase, bool online)
{
    auto monitor = std::make_unique<ManualNetworkMonitor>(online);
    m_network = monitor.get();
    // Platform takes ownership of the monitor; the raw pointer is kept for network().
    Platform::setNetwork(std::move(monitor));
    m_settings = std::make_unique<SettingsStore>(QDir(m_tmp.dataDir()).filePath(SettingsStore::defaultFileName()));
    m_api = std::make_unique<ApiClient>(*m_settings, apiBase, &m_nam);
    m_sync = std::make_unique<SyncService>(m_tmp.db(), *m_api, *m_settings);
}

SyncHarness::~SyncHarness()
{
    // Let detached sync tasks finish before their objects go away.
    QTRY_VERIFY_WITH_TIMEOUT(!m_sync->isSyncing(), 10000);
    // The sync service is released before the ApiClient it was built on.
    m_sync.reset();
    m_api.reset();
}

void SyncHarness::signIn(const QString& token, const QString& userJson)
{
    m_settings->setValue(SyncService::tokenKey(), token);
    m_settings->setValue(SyncService::userKey(), userJson);
}

QVariant SyncHarness::scalar(const QString& sql, const QVariantList& values)
{
    auto rows = db().select(sql, values);
    if (!rows) {
        qWarning() << "query failed:" << sql << rows.error().message;
        return QVariant();
    }
    // Returns the first value of the first row. An empty result gives an invalid QVariant, the
    // same as a failed query.
    if (rows->isEmpty() || rows->first().isEmpty())
        return QVariant();
    return rows->first().constBegin().value();
}

void SyncHarness::exec(const QString& sql, const QVariantList& values)
{
    auto done = db().execute(sql, values);
    if (!done)
        QFAIL(qPrintable(QStringLiteral("%1: %2").arg(sql, done.error().message)));
}
