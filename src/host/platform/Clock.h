#pragma once

#include <QDateTime>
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

// Test double: a fixed time that tests set and advance.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime utc) : m_now(std::move(utc)) {}
    QDateTime currentDateTimeUtc() const override { return m_now; }
    void set(QDateTime utc) { m_now = std::move(utc); }
    void advanceSecs(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};
