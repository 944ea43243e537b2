#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Counts the frames a window presents, as the X server sees them: every put
// into the window damages it. Non-empty reports with the damage taken away at
// once give one event per flush; events within CoalesceMs of a frame's first
// belong to that frame, drawn in parts. Counting starts at the first damage after "ready".
//
//   damage_counter WINDOW SECONDS [START_TIMEOUT_SECONDS]
//   prints: ready, then: frames F events E span_ms S

namespace {
using Clock = std::chrono::steady_clock;
constexpr double CoalesceMs = 2.0;
constexpr double SettleMs = 50.0;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

/* Waits up to timeoutMs for the next DamageNotify; false on timeout. */
bool nextDamage(Display *display, int damageEvent, Damage damage, double timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double, std::milli>(timeoutMs));
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                XDamageSubtract(display, damage, None, None);
                XFlush(display);
                return true;
            }
        }
        const double left = msBetween(Clock::now(), deadline);
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left) + 1);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW SECONDS [START_TIMEOUT_SECONDS]\n", argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const double spanMs = std::atof(argv[2]) * 1000;
    const double startTimeoutMs = (argc > 3 ? std::atof(argv[3]) : 10.0) * 1000;
    Display *display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "damage_counter: no X display with the DAMAGE extension\n");
        return 1;
    }
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    // A new damage object reports the window's whole area at once: that is no frame.
    XSync(display, False);
    nextDamage(display, damageEvent, damage, SettleMs);
    std::printf("ready\n");
    std::fflush(stdout);

    if (!nextDamage(display, damageEvent, damage, startTimeoutMs)) {
        std::printf("frames 0 events 0 span_ms 0\n");
        return 0;
    }
    const auto first = Clock::now();
    auto last = first, frameStart = first;
    long frames = 1, events = 1;
    while (nextDamage(display, damageEvent, damage, spanMs - msBetween(first, Clock::now()))) {
        const auto now = Clock::now();
        if (msBetween(first, now) > spanMs)
            break;
        ++events;
        if (msBetween(frameStart, now) >= CoalesceMs) {
            ++frames;
            frameStart = now;
        }
        last = now;
    }
    std::printf("frames %ld events %ld span_ms %.1f\n", frames, events, msBetween(first, last));
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
