#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// Every "now" and UTC "today" of the product is read here, so tests can set the time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime currentDateTimeUtc() const = 0;

    static const Clock& instance();
    // Installs a clock (tests); nullptr restores the system clock.
    static void install(std::unique_ptr<Clock> clock);

    static QDateTime nowUtc() { return instance().currentDateTimeUtc(); }
    static QDateTime nowLocal() { return nowUtc().toLocalTime(); }
    // The current UTC calendar date, YYYY-MM-DD.
    static QString todayUtc() { return nowUtc().date().toString(Qt::ISODate); }
    // ISO 8601 UTC with milliseconds and a final "Z".
    static QString nowIsoUtc() { return nowUtc().toString(Qt::ISODateWithMs); }
};

class SystemClock final : public Clock
{
public:
    QDateTime currentDateTimeUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

class ClockTimer;

// Test double: a fixed time that tests set and advance. Timers made with ClockTimer follow it:
// advancing the clock fires every timer that fell due, in order, so no test sleeps.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime utc) : m_now(std::move(utc)) {}
    ~ManualClock() override;
    QDateTime currentDateTimeUtc() const override { return m_now; }
    void set(QDateTime utc);
    void advanceSecs(qint64 seconds) { set(m_now.addSecs(seconds)); }
    void advanceMs(qint64 ms) { set(m_now.addMSecs(ms)); }

    // Installs a manual clock at `utc` and returns it (tests).
    static ManualClock& install(QDateTime utc);
    // The installed manual clock, or none while the system clock runs.
    static ManualClock* installed();

private:
    friend class ClockTimer;
    void arm(ClockTimer* timer) { if (!m_timers.contains(timer)) m_timers.append(timer); }
    void disarm(ClockTimer* timer) { m_timers.removeAll(timer); }

    QDateTime m_now;
    QList<ClockTimer*> m_timers;
};
