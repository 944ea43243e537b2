#include "shell/commandline.h"
#include "shell/startup.h"
#include "shell/waylandbuffers.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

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
    // Qt's Wayland client (6.4 and 6.8 alike) can hang for good while the
    // application is destroyed: its display waits for its event thread, which
    // waits in wl_display_read_events for a reader that never comes. The window
    // is closed and nothing is left to save, so there the process ends now, as
    // the system would end it.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
