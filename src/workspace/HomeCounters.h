#pragma once

#include "store/DbService.h"

#include <QObject>
#include "host/platform/ClockTimer.h"

// The two local figures of the teacher and school-life homes, re-read every 8 seconds while shown.
class HomeCounters final : public QObject
{
    Q_OBJECT
public:
    struct Counts
    {
        qint64 absencesToday = 0;
        qint64 pendingSync = 0;
        bool operator==(const Counts&) const = default;
    };

    // logPrefix: "Accueil enseignant:" or "Accueil vie scolaire:".
    HomeCounters(DbService& db, QString logPrefix, QObject* parent = nullptr);

    static constexpr int intervalMs = 8000;

    // Reads now and every interval until stop().
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // One reading; a failure leaves the counts as they were and logs a line.
    bool read();
    DbResult<Counts> count() const;
    Counts counts() const { return m_counts; }

Q_SIGNALS:
    void countsChanged();

private:
    DbService& m_db;
    QString m_logPrefix;
    ClockTimer m_timer;
    Counts m_counts;
};
