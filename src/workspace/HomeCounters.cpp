/*
 * Keeps two figures from the local database: today's absences and the pending offline changes.
 * start reads at once and then on every timer tick, and read emits countsChanged only when a new
 * reading differs.
 */
#include "workspace/HomeCounters.h"

#include "host/platform/Clock.h"

#include <QDebug>

HomeCounters::HomeCounters(DbService& db, QString logPrefix, QObject* parent)
    : QObject(parent), m_db(db), m_logPrefix(std::move(logPrefix))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &ClockTimer::timeout, this, &HomeCounters::read);
}

void HomeCounters::start()
{
    read();
    m_timer.start();
}

void HomeCounters::stop()
{
    m_timer.stop();
}

DbResult<HomeCounters::Counts> HomeCounters::count() const
{
    auto absences = m_db.select(QStringLiteral("SELECT COUNT(*) AS n FROM attendances WHERE date = $1 AND status = $2"),
                                {Clock::todayUtc(), QStringLiteral("absent")});
    // The first query that fails returns its error, and the second query is not run.
    if (!absences)
        return std::unexpected(absences.error());
    auto pending = m_db.select(QStringLiteral("SELECT COUNT(*) AS n FROM offline_mutations WHERE status = $1"),
                               {QStringLiteral("PENDING")});
    if (!pending)
        return std::unexpected(pending.error());
    return Counts{absences->value(0).value(QStringLiteral("n")).toLongLong(),
                  pending->value(0).value(QStringLiteral("n")).toLongLong()};
}

bool HomeCounters::read()
{
    const auto counted = count();
    if (!counted) {
        qWarning().noquote() << m_logPrefix << counted.error().message;
        return false;
    }
    // Equal readings, compared with the defaulted operator==, emit nothing, so the view is not
    // refreshed every 8 seconds.
    if (*counted != m_counts) {
        m_counts = *counted;
        Q_EMIT countsChanged();
    }
    return true;
}
