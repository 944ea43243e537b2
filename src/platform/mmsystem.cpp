#include "platform/mmsystem.h"

#include <chrono>

namespace Platform {

namespace {
std::function<std::uint32_t()> &clockOverride()
{
    static std::function<std::uint32_t()> clock;
    return clock;
}
} // namespace

std::uint32_t timeGetTime()
{
    if (const auto &clock = clockOverride())
        return clock();
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

void timeBeginPeriod(unsigned) {}

void setMillisecondClock(std::function<std::uint32_t()> clock)
{
    clockOverride() = std::move(clock);
}

} // namespace Platform
