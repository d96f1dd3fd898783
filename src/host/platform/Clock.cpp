/*
 * Serves the process-wide clock: the installed replacement if there is one, otherwise a shared
 * system clock. ManualClock keeps the ClockTimers armed on it, and each time it is set it fires
 * due timers one at a time until none is due.
 */
#include "host/platform/Clock.h"

#include "host/platform/ClockTimer.h"

namespace {
std::unique_ptr<Clock>& installed()
{
    static std::unique_ptr<Clock> clock;
    return clock;
}
const SystemClock g_systemClock;
} // namespace

const Clock& Clock::instance()
{
    const auto& clock = installed();
    // The cast gives both branches of the conditional the same type.
    return clock ? *clock : static_cast<const Clock&>(g_systemClock);
}

void Clock::install(std::unique_ptr<Clock> clock)
{
    installed() = std::move(clock);
}

ManualClock::~ManualClock()
{
    // Clearing each timer's back pointer stops its later stop() or destructor from calling disarm
    // on this destroyed clock.
    for (ClockTimer* timer : std::as_const(m_timers))
        timer->clockGone();
}

void ManualClock::set(QDateTime utc)
{
    m_now = std::move(utc);
    // Fire what fell due, earliest first; a timeout may start or stop timers.
    for (;;) {
        ClockTimer* due = nullptr;
        for (ClockTimer* timer : std::as_const(m_timers)) {
            // The strict < keeps the first-armed of equal deadlines, so two timers due at the same
            // instant fire in the order they were armed.
            if (timer->deadline() <= m_now && (!due || timer->deadline() < due->deadline()))
                due = timer;
        }
        if (!due)
            return;
        due->fire();
    }
}

ManualClock& ManualClock::install(QDateTime utc)
{
    auto clock = std::make_unique<ManualClock>(std::move(utc));
    ManualClock& installedClock = *clock;
    Clock::install(std::move(clock));
    return installedClock;
}

ManualClock* ManualClock::installed()
{
    // Yields nullptr when the system clock or any other Clock subclass is installed.
    return dynamic_cast<ManualClock*>(const_cast<Clock*>(&Clock::instance()));
}
