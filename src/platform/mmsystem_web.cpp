#include "platform/mmsystem_web.h"

#include <emscripten.h>

#include <cmath>

namespace Platform::Web {

std::uint32_t clockReading(double msSincePageStart)
{
    // A page open for 2^53 ms is not a concern: the double holds whole
    // milliseconds exactly up to there, and the remainder keeps the wrap.
    const double whole = std::floor(msSincePageStart);
    const auto wrapped = static_cast<std::uint32_t>(std::fmod(whole, 4294967296.0));
    return wrapped + ClockOrigin;
}

std::uint32_t pageMilliseconds()
{
    return clockReading(emscripten_get_now());
}

} // namespace Platform::Web
