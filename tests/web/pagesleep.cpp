#include <QCoreApplication>
#include <QtTest/private/qtestlog_p.h>

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

// What a suite needs of a page beyond Qt Test, linked into the suites only.

// Qt Test waits for a window, a timer or a signal by processing events and
// sleeping between the passes (std::this_thread::sleep_for, which ends here).
// A page has one thread, and the browser delivers a window's exposure (in an
// animation frame) and every timer only when that thread gives it back:
// emscripten's own sleep spins and never does. This one hands the thread to
// the browser for the time asked (asyncify unwinds the suite and resumes it).
// It replaces the C library's.
extern "C" int nanosleep(const timespec *request, timespec *remaining)
{
    if (!request || request->tv_sec < 0 || request->tv_nsec < 0 || request->tv_nsec > 999999999L) {
        errno = EINVAL;
        return -1;
    }
    emscripten_sleep(unsigned(request->tv_sec * 1000 + (request->tv_nsec + 999999) / 1000000));
    if (remaining)
        *remaining = {};
    return 0;
}

// A suite's main that has slept returns into a resumed stack, where
// emscripten drops its status. The status Qt Test returns is taken as its
// application ends (the last thing QTEST_MAIN does), and ends the runtime once
// the application is gone, whatever timers are still pending: the page learns
// it. A main that never slept has ended the runtime itself by then.
static void endWithStatus(void *status)
{
    emscripten_force_exit(int(reinterpret_cast<std::intptr_t>(status)));
}
static void endOnceTheApplicationIsGone()
{
    const std::intptr_t status = std::min(QTestLog::failCount(), 127);
    emscripten_async_call(endWithStatus, reinterpret_cast<void *>(status), 0);
}
static const bool statusEndsTheRuntime = (qAddPostRoutine(endOnceTheApplicationIsGone), true);
