#pragma once

#include <cstdint>

// The millisecond clock in a browser, read from the page's monotonic clock.
namespace Platform::Web {

/* Half the clock's range, added to the page's time: the first reading is then
   as far from 0 as a clock can be, so the trainer's first tick, which counts
   from 0, finds any fade long over and the first board shows at once, as it
   does where the clock counts from the system's start. */
#ifdef FRETLARK_PLANTED_FAULT
constexpr std::uint32_t ClockOrigin = 0; // the fault tests/web plants: the page's start
#else
constexpr std::uint32_t ClockOrigin = 0x8000'0000u;
#endif

/* The clock's reading at msSincePageStart (>= 0) whole and fractional
   milliseconds since the page's time origin: the whole milliseconds from
   ClockOrigin on, wrapping modulo 2^32 as winmm's clock does. */
std::uint32_t clockReading(double msSincePageStart);

/* The clock's reading now, from performance.now(). */
std::uint32_t pageMilliseconds();

} // namespace Platform::Web
