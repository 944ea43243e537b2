#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

// Built with AddressSanitizer (GCC says so by a macro, Clang by a feature), the
// process carries LeakSanitizer, whose check normally runs at exit.
#if defined(__SANITIZE_ADDRESS__)
#define FRETLARK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define FRETLARK_LEAK_CHECKED 1
#endif
#endif
#ifdef FRETLARK_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {
#ifndef _WIN32
/* Ends the process now, as the system would, with what the sanitizers have to
   say on the way. An exit that skips the normal path skips LeakSanitizer's
   check, so it runs here first and fails the process on a leak. _exit, not
   _Exit: ThreadSanitizer intercepts _exit alone, and there ends its run and
   turns a status of 0 into its own after a report. */
[[noreturn]] void endNow(int status)
{
    std::fflush(nullptr);
#ifdef FRETLARK_LEAK_CHECKED
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

bool isWayland()
{
    // Qt's Wayland plugins are named wayland, wayland-egl, wayland-brcm, ...
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
#endif
} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = AnswerCommandLine(argc, argv))
        return *status;
    // Start-up runs on this one thread, in this order, until the application
    // exists: the Wayland choice may set Qt's environment, which Qt reads as the
    // application starts, and Qt takes the first thread to use it as its main
    // one. Only then may the window's making use a second thread.
#ifndef _WIN32
    UseSharedMemoryOnWayland();
#endif
    const std::unique_ptr<QApplication> app = OpenApplication(argc, argv);
    const int status = RunFretlark();
#ifndef _WIN32
    // Qt's Wayland client (6.4 and 6.8 alike) can hang for good while the
    // application is destroyed: its display waits for its event thread, which
    // waits in wl_display_read_events for a reader that never comes. The window
    // is closed and nothing is left to save, so there the process ends now.
    if (isWayland())
        endNow(status);
#endif
    return status;
}
