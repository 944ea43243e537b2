#include "windowmodel.h"
#include "xdisplay.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// What scripts/bench asks of a window from outside, as a player's X server sees it.
//
//   xprobe first-pixel X Y RRGGBB             prints "ready" once it watches the display, then
//                                             reads "PID T0_US" from standard input and prints
//                                             WINDOW MS: the ms from T0 (realtime µs) until the
//                                             window of PID shows RRGGBB at client (X, Y)
//   xprobe prepare WINDOW                     finds the note the trainer asks for and marks three
//                                             of its four places; prints NOTE X Y of the fourth
//   xprobe press WINDOW X Y                   a left click at client (X, Y)

using namespace WindowModel;

namespace {

constexpr auto SettleTimeout = std::chrono::seconds(3);

template <typename Clock = std::chrono::steady_clock>
double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "xprobe: %s\n", what);
    std::exit(1);
}

bool pixelIs(const XDisplay &x, XDisplay::WindowId window, QPoint at, QRgb rgb)
{
    const QImage pixel = x.grab(window, QRect(at, QSize(1, 1)));
    return !pixel.isNull() && (pixel.pixel(0, 0) & 0xffffff) == rgb;
}

// Ready before the window is started, so that its start does not share the
// machine with this probe's own.
int firstPixel(XDisplay &x, QPoint at, QRgb rgb)
{
    x.watchNewWindows();
    std::printf("ready\n");
    std::fflush(stdout);
    long long pid = 0;
    double t0Us = 0;
    if (std::scanf("%lld %lf", &pid, &t0Us) != 2)
        fail("expected PID T0_US on standard input");
    XDisplay::WindowId window = 0;
    const double deadline = nowMs() + 30'000;
    while (nowMs() < deadline) {
        if (!window && (window = x.findWindowOf(pid)) && !x.watch(window))
            fail("no DAMAGE extension");
        if (window && pixelIs(x, window, at, rgb)) {
            std::printf("%lu %.1f\n", window, nowMs<std::chrono::system_clock>() - t0Us / 1000);
            return 0;
        }
        // Woken by the new window and by every put into it; the timeout only guards a missed event.
        x.waitForEvents(5);
    }
    fail("the window never showed the colour");
}

void press(XDisplay &x, XDisplay::WindowId window, QPoint at)
{
    x.click(window, at, XDisplay::LeftButton);
}

/* The status line once it differs from before (or equals it, if same) and holds still. */
QImage settledStatus(const XDisplay &x, XDisplay::WindowId window, const QImage &before, bool same)
{
    const auto deadline = std::chrono::steady_clock::now() + SettleTimeout;
    QImage seen = x.grab(window, StatusLabelArea);
    while ((seen == before) != same) {
        if (std::chrono::steady_clock::now() > deadline)
            fail("the status line did not change after a press");
        sleepMs(2);
        seen = x.grab(window, StatusLabelArea);
    }
    for (QImage again;; seen = again) {
        sleepMs(10);
        if ((again = x.grab(window, StatusLabelArea)) == seen)
            return seen;
    }
}

/* The fret of the asked note on the top string (its twelve frets hold the twelve notes):
   a mark there reads "one fewer to find" where any other reads "one wrong", so it is the odd one out. */
int askedFret(XDisplay &x, XDisplay::WindowId window)
{
    const QImage fresh = settledStatus(x, window, {}, false);
    std::vector<QImage> readings;
    for (int fret = 0; fret < PitchColumns; ++fret) {
        const QPoint at = clientPoint(0, fret);
        press(x, window, at);
        readings.push_back(settledStatus(x, window, fresh, false));
        press(x, window, at);
        settledStatus(x, window, fresh, true);
        // Three readings, or two that differ, settle it whenever two agree.
        for (int odd = 0; odd < int(readings.size()); ++odd) {
            int agreeing = 0, others = 0;
            for (int i = 0; i < int(readings.size()); ++i)
                if (i != odd)
                    (readings[i] == readings[odd] ? agreeing : others) += 1;
            if (agreeing == 0 && others >= 2)
                return odd;
        }
    }
    fail("no press read differently from the others");
}

int prepare(XDisplay &x, XDisplay::WindowId window)
{
    const int note = noteAt(0, askedFret(x, window));
    QPoint fourth;
    QImage before = settledStatus(x, window, {}, false);
    for (int row = 0; row < StringCount; ++row) {
        fourth = clientPoint(row, fretOf(note, row));
        if (row == StringCount - 1)
            break;
        press(x, window, fourth);
        before = settledStatus(x, window, before, false);
    }
    std::printf("%d %d %d\n", note, fourth.x(), fourth.y());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    XDisplay x;
    if (!x.isOpen())
        fail("cannot open the X display");
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "first-pixel" && argc == 5)
        return firstPixel(x, QPoint(std::atoi(argv[2]), std::atoi(argv[3])),
                          QRgb(std::strtoul(argv[4], nullptr, 16)));
    if (command == "prepare" && argc == 3)
        return prepare(x, std::strtoul(argv[2], nullptr, 0));
    if (command == "press" && argc == 5) {
        press(x, std::strtoul(argv[2], nullptr, 0), QPoint(std::atoi(argv[3]), std::atoi(argv[4])));
        return 0;
    }
    std::fprintf(stderr, "usage: xprobe first-pixel X Y RRGGBB | prepare WINDOW"
                         " | press WINDOW X Y\n");
    return 2;
}
