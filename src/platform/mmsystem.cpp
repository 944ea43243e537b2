#include "platform/mmsystem.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>

namespace {
std::uint32_t systemMilliseconds()
{
    return ::timeGetTime();
}

void requestResolution(unsigned milliseconds)
{
    // One request a process: the system keeps it until the process ends.
    static const bool requested = ::timeBeginPeriod(milliseconds) == TIMERR_NOERROR;
    (void)requested;
}
} // namespace
#elif defined(__EMSCRIPTEN__)
#include "platform/mmsystem_web.h"

namespace {
std::uint32_t systemMilliseconds()
{
    return Platform::Web::pageMilliseconds();
}

// Meaningless in a browser: it clamps timers as it sees fit, and the frames
// follow its animation frames.
void requestResolution(unsigned) {}
} // namespace
#else
#include <chrono>

namespace {
std::uint32_t systemMilliseconds()
{
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

// Linux timers already fire at sub-millisecond resolution.
void requestResolution(unsigned) {}
} // namespace
#endif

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
    return systemMilliseconds();
}

void timeBeginPeriod(unsigned milliseconds)
{
    requestResolution(milliseconds);
}

void setMillisecondClock(std::function<std::uint32_t()> clock)
{
    clockOverride() = std::move(clock);
}

} // namespace Platform
