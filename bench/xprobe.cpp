#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// What scripts/bench asks of a window from outside, as a player's X server sees it.
//
//   xprobe first-pixel PID X Y RRGGBB T0_US   ms from T0 (realtime µs) until the window of
//                                             PID shows RRGGBB at client (X, Y); prints WINDOW MS
//   xprobe prepare WINDOW                     finds the note the trainer asks for and marks three
//                                             of its four places; prints NOTE X Y of the fourth
//   xprobe press WINDOW X Y                   a left click at client (X, Y)

namespace {

constexpr int BoardLeft = 24, BoardTop = 24, CellSize = 40, Columns = 12, Strings = 4;
// The status line, "remaining: r, wrong: w"; it reads differently for every press that changes the game.
constexpr int StatusX = 384, StatusY = 200, StatusWidth = 313, StatusHeight = 52;
constexpr long SettleTimeoutMs = 3000;

Display *display;

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

template <typename Clock = std::chrono::steady_clock>
double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "xprobe: %s\n", what);
    std::exit(1);
}

long windowPid(Window window)
{
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

bool viewable(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/* Without a window manager a program's top-level windows are the root's children. */
Window viewableWindowOf(long pid)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            if (windowPid(children[i]) == pid && viewable(children[i]))
                found = children[i];
        if (children)
            XFree(children);
    }
    return found;
}

/* The pixels of a rectangle of the window, empty when it cannot be read. */
std::vector<char> grab(Window window, int x, int y, int width, int height)
{
    XImage *image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<char> bytes(image->data, image->data + image->bytes_per_line * height);
    XDestroyImage(image);
    return bytes;
}

bool pixelIs(Window window, int x, int y, unsigned long rgb)
{
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const bool same = (XGetPixel(image, 0, 0) & 0xffffff) == rgb;
    XDestroyImage(image);
    return same;
}

/* Waits for X events for up to ms; true if any came. */
bool waitEvents(int ms)
{
    if (XPending(display))
        return true;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return poll(&fd, 1, ms) > 0 && XPending(display);
}

int firstPixel(long pid, int x, int y, unsigned long rgb, double t0Us)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
        fail("no DAMAGE extension");
    Window window = 0;
    Damage damage = 0;
    const double deadline = nowMs() + 30'000;
    while (nowMs() < deadline) {
        if (!window && (window = viewableWindowOf(pid)))
            damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        if (window && pixelIs(window, x, y, rgb)) {
            std::printf("%lu %.1f\n", window, nowMs<std::chrono::system_clock>() - t0Us / 1000);
            return 0;
        }
        // Woken by the map and by every put into the window; the timeout only guards a missed event.
        if (waitEvents(5)) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (damage && event.type == damageEvent + XDamageNotify)
                    XDamageSubtract(display, damage, None, None);
            }
        }
    }
    fail("the window never showed the colour");
}

void press(Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

std::vector<char> status(Window window)
{
    return grab(window, StatusX, StatusY, StatusWidth, StatusHeight);
}

/* The status line once it differs from before (or equals it, if same) and holds still. */
std::vector<char> settledStatus(Window window, const std::vector<char> &before, bool same)
{
    const double deadline = nowMs() + SettleTimeoutMs;
    std::vector<char> seen = status(window);
    while ((seen == before) != same) {
        if (nowMs() > deadline)
            fail("the status line did not change after a press");
        sleepMs(2);
        seen = status(window);
    }
    for (std::vector<char> again;; seen = again) {
        sleepMs(10);
        if ((again = status(window)) == seen)
            return seen;
    }
}

struct Point { int x, y; };

Point place(int string, int column)
{
    return {BoardLeft + column * CellSize + CellSize / 2, BoardTop + string * CellSize + CellSize / 2};
}

/* The column of the asked note on the top string (its twelve columns hold the twelve notes):
   a mark there reads "one fewer to find" where any other reads "one wrong", so it is the odd one out. */
int askedColumn(Window window)
{
    const std::vector<char> fresh = settledStatus(window, {}, false);
    std::vector<std::vector<char>> readings;
    for (int column = 0; column < Columns; ++column) {
        const Point at = place(0, column);
        press(window, at.x, at.y);
        readings.push_back(settledStatus(window, fresh, false));
        press(window, at.x, at.y);
        settledStatus(window, fresh, true);
        // Three readings, or two that differ, settle it whenever two agree.
        for (int odd = 0; odd < static_cast<int>(readings.size()); ++odd) {
            int agreeing = 0, others = 0;
            for (int i = 0; i < static_cast<int>(readings.size()); ++i)
                if (i != odd)
                    (readings[i] == readings[odd] ? agreeing : others) += 1;
            if (agreeing == 0 && others >= 2)
                return odd;
        }
    }
    fail("no press read differently from the others");
}

int prepare(Window window)
{
    const int column = askedColumn(window);
    const int note = (column + 7) % Columns;
    Point fourth{};
    std::vector<char> before = settledStatus(window, {}, false);
    for (int string = 0; string < Strings; ++string) {
        const int at = ((note - string * 7 - 7) % Columns + 2 * Columns) % Columns;
        fourth = place(string, at);
        if (string == Strings - 1)
            break;
        press(window, fourth.x, fourth.y);
        before = settledStatus(window, before, false);
    }
    std::printf("%d %d %d\n", note, fourth.x, fourth.y);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the X display");
    XSetErrorHandler(ignoreErrors);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "first-pixel" && argc == 7)
        return firstPixel(std::atol(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                          std::strtoul(argv[5], nullptr, 16), std::atof(argv[6]));
    if (command == "prepare" && argc == 3)
        return prepare(std::strtoul(argv[2], nullptr, 0));
    if (command == "press" && argc == 5) {
        press(std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    std::fprintf(stderr, "usage: xprobe first-pixel PID X Y RRGGBB T0_US | prepare WINDOW"
                         " | press WINDOW X Y\n");
    return 2;
}
