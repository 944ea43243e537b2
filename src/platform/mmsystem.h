#pragma once

#include <cstdint>
#include <functional>

// The multimedia timer services the trainer relies on: a millisecond clock
// that wraps after 2^32 ms, and a request for 1 ms timer resolution.
namespace Platform {

/* Milliseconds from a monotonic clock, wrapping modulo 2^32. */
std::uint32_t timeGetTime();

// Linux timers already fire at sub-millisecond resolution, so the request is
// accepted and needs no action; it stays harmless if made more than once.
void timeBeginPeriod(unsigned milliseconds);

// Tests drive time through this seam; an empty function restores the system clock.
void setMillisecondClock(std::function<std::uint32_t()> clock);

} // namespace Platform
