#pragma once

#include <cstdint>
#include <functional>

// The multimedia timer services the trainer relies on: a millisecond clock
// that wraps after 2^32 ms, and a request for 1 ms timer resolution.
namespace Platform {

/* Milliseconds from a monotonic clock, wrapping modulo 2^32: winmm's own on
   Windows, the page's in a browser, the steady clock elsewhere. */
std::uint32_t timeGetTime();

// On Windows, winmm's request, made once a process; Linux timers already fire
// at sub-millisecond resolution, so there it needs no action, and in a browser
// it means nothing (no page can ask for finer timers). Harmless if made more
// than once.
void timeBeginPeriod(unsigned milliseconds);

// Tests drive time through this seam; an empty function restores the system clock.
void setMillisecondClock(std::function<std::uint32_t()> clock);

} // namespace Platform
