/*
 * Each start picks its mode from the clock installed at that moment. Under a ManualClock the timer
 * records a deadline and arms itself on that clock; otherwise it runs the inner QTimer. Both paths
 * signal through the same timeout.
 */
#include "host/platform/ClockTimer.h"

#include "host/platform/Clock.h"

ClockTimer::ClockTimer(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
}

ClockTimer::~ClockTimer()
{
    if (m_manual)
        m_manual->disarm(this);
}

bool ClockTimer::isActive() const
{
    // Under a manual clock the inner QTimer stays idle, so being armed is what counts as active.
    return m_manual || m_timer.isActive();
}

void ClockTimer::start(int ms)
{
    m_intervalMs = ms;
    start();
}

void ClockTimer::start()
{
    // Stopping first means a restart never stays armed on an earlier clock and never runs on both
    // paths at once.
    stop();
    if (ManualClock* manual = ManualClock::installed()) {
        m_manual = manual;
        // A negative interval is clamped to 0; for example, -5 gives a deadline of now, which
        // fires on the next set().
        m_deadline = manual->currentDateTimeUtc().addMSecs(std::max(m_intervalMs, 0));
        manual->arm(this);
        return;
    }
    m_timer.setSingleShot(m_singleShot);
    m_timer.start(m_intervalMs);
}

void ClockTimer::stop()
{
    m_timer.stop();
    if (m_manual) {
        m_manual->disarm(this);
        m_manual = nullptr;
    }
}

void ClockTimer::fire()
{
    if (m_singleShot) {
        stop();
    } else {
        // A repeating timer keeps its rhythm; never zero, or advancing would loop for ever.
        m_deadline = m_deadline.addMSecs(std::max(m_intervalMs, 1));
    }
    Q_EMIT timeout();
}
