#include "xdisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Press-to-screen latency, as a player's X server sees it: an XTEST left click
// on a cell of a window, then the time until the X server holds a changed
// centre of that cell. Every put into the window damages it; at each damage the
// cell is read back, so a repaint that shows nothing new does not count.
//
//   press_latency WINDOW X Y COUNT GAP_MS
//       COUNT clicks at client (X, Y), each after GAP_MS of stillness
//   press_latency --fade SOLVE_X SOLVE_Y WINDOW X Y COUNT GAP_MS
//       first a click at (SOLVE_X, SOLVE_Y), which starts a fade, then the
//       clicks at (X, Y) every GAP_MS from FadeFirstMs after it
//
// prints one latency in ms a line; a click the window never shows prints TimeoutMs.

namespace {
using Clock = std::chrono::steady_clock;
constexpr int Patch = 5;              // the centre of the cell, Patch by Patch pixels
constexpr int ChangedLevel = 24;      // a step of any channel this large is the mark, not the fade
constexpr double TimeoutMs = 500;
constexpr int FadeFirstMs = 400;      // the mark shows in the blend's growing share from about here
constexpr int FadeLastMs = 1300;

Display *display;
int damageEvent = 0;
XDisplay *clicks; // XTEST on a connection of its own

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

struct Pixels
{
    unsigned long values[Patch * Patch] = {};
    bool valid = false;
};

Pixels readPatch(Window window, int x, int y)
{
    Pixels pixels;
    XImage *image = XGetImage(display, window, x - Patch / 2, y - Patch / 2, Patch, Patch, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int i = 0; i < Patch * Patch; ++i)
        pixels.values[i] = XGetPixel(image, i % Patch, i / Patch);
    XDestroyImage(image);
    pixels.valid = true;
    return pixels;
}

bool changed(const Pixels &before, const Pixels &now)
{
    if (!before.valid || !now.valid)
        return false;
    for (int i = 0; i < Patch * Patch; ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>(before.values[i] >> shift & 0xff);
            const int b = static_cast<int>(now.values[i] >> shift & 0xff);
            if (std::abs(a - b) >= ChangedLevel)
                return true;
        }
    return false;
}

/* Takes every damage report so far; true if there was any. */
bool takeDamage(Damage damage)
{
    bool any = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify)
            any = true;
    }
    if (any)
        XDamageSubtract(display, damage, None, None);
    return any;
}

/* One click at (x, y) and the ms until the cell reads differently. */
double measure(Window window, Damage damage, int x, int y)
{
    XSync(display, False);
    takeDamage(damage);
    const Pixels before = readPatch(window, x, y);
    const auto start = Clock::now();
    clicks->click(window, {x, y}, XDisplay::LeftButton);
    for (;;) {
        const double left = TimeoutMs - msSince(start);
        if (left <= 0)
            return TimeoutMs;
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left) + 1);
        }
        if (takeDamage(damage) && changed(before, readPatch(window, x, y)))
            return msSince(start);
    }
}

void sleepMs(double ms)
{
    if (ms > 0)
        usleep(static_cast<useconds_t>(ms * 1000));
}
} // namespace

int main(int argc, char *argv[])
{
    const bool fade = argc > 1 && std::strcmp(argv[1], "--fade") == 0;
    const int first = fade ? 4 : 1;
    if (argc != first + 5) {
        std::fprintf(stderr, "usage: %s [--fade SOLVE_X SOLVE_Y] WINDOW X Y COUNT GAP_MS\n", argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[first], nullptr, 0);
    const int x = std::atoi(argv[first + 1]), y = std::atoi(argv[first + 2]);
    const int count = std::atoi(argv[first + 3]);
    const double gapMs = std::atof(argv[first + 4]);
    display = XOpenDisplay(nullptr);
    XDisplay xtest;
    clicks = &xtest;
    int damageError = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError) || !xtest.hasXTest()) {
        std::fprintf(stderr, "press_latency: no X display with DAMAGE and XTEST\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);

    if (!fade) {
        for (int i = 0; i < count; ++i) {
            sleepMs(gapMs);
            std::printf("%.3f\n", measure(window, damage, x, y));
        }
    } else {
        xtest.click(window, {std::atoi(argv[2]), std::atoi(argv[3])}, XDisplay::LeftButton);
        const auto solved = Clock::now();
        for (int i = 0; i < count; ++i) {
            const double at = FadeFirstMs + i * gapMs;
            if (at > FadeLastMs)
                break;
            sleepMs(at - msSince(solved));
            std::printf("%.3f\n", measure(window, damage, x, y));
        }
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
