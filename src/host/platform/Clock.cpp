#include "host/platform/Clock.h"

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
    return clock ? *clock : static_cast<const Clock&>(g_systemClock);
}

void Clock::install(std::unique_ptr<Clock> clock)
{
    installed() = std::move(clock);
}
